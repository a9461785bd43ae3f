// Text identifiers: one string that carries every parameter of a text image ("Text: ", long form)
// or the fields that decide its glyph outlines ("VectTxt2: ", short form, also the name of the
// text's stored vector-text stream), and the marking that keeps letter case in identifiers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/core/Types.h"
#include "base/text/mvStrings.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

inline constexpr std::u16string_view TEXTIDENTPREFIX = u"Text: ";
inline constexpr std::u16string_view SHORTIDENTPREFIX = u"VectTxt2: ";
inline constexpr std::u16string_view DEF_TEXT = u"Text";
// A part of a text picture: "TextPart: left:top:right:bottom:" and the long identifier of the
// whole picture; only that rectangle of the whole is painted, into a picture of its size.
inline constexpr std::u16string_view TEXTPARTPREFIX = u"TextPart: ";

struct TTextParams {
  std::u16string FontName = u"Arial";
  TFontStyleSet Style = 0;
  // 0 left, 1 centre, 2 right.
  uint8_t Alignment = 1;
  // Lines advance by (ascent + descent) × scale × (1 + spacing / 200).
  int32_t LineSpacing = 0;
  int32_t Reserved = -1;
  double Scale = 1.0;
  double Factor = 1.0;
  float OffsetX = 0;
  float OffsetY = 0;
};

extern const TTextParams DEFTEXTPARAMS;

std::u16string TOSTYLE(TFontStyleSet style);
TFontStyleSet STRINGTOFONTSTYLE(std::u16string_view text);

std::u16string STRINGS2STR(TStringList* lines);
void STR2STRINGS(std::u16string_view text, TStringList* lines);

std::u16string TXTPARAMSTOSTRING(TStringList* lines, const TTextParams& params);
// Reads into params (which the caller set to DEFTEXTPARAMS) and appends the lines.
void STRINGTOTEXTPARAMS(std::u16string_view identifier, TStringList* lines, TTextParams& params);
std::u16string LONGIDENTTOSHORTIDENT(std::u16string_view identifier);
// Name and style into font (the other fields stay), lines appended.
void SHORTIDENTTOTEXTPARAMS(std::u16string_view identifier, TStringList* lines, TFontParams& font);

std::u16string TEXTPARTTOSTRING(const TRect& part, std::u16string_view identifier);
// False when the name is no text part or its rectangle is empty.
bool STRINGTOTEXTPART(std::u16string_view name, TRect& part, std::u16string& identifier);

// A new list with every line's upper-case runs marked by "<" and ">".
TStringList* MARKUPPERCASE(TStringList* lines);
std::u16string UNMARKUPPERCASE(std::u16string_view text);

}  // namespace sp
