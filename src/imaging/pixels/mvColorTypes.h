// Colour values passed around by all drawing, text and generator code: 24-bit and 32-bit colours
// laid out like the BGR and BGRA pixels, colour texts, compositing and the font description.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/text/mvByteStringLists.h"

namespace sp {

// Byte order B, G, R: a PF_BGR8 row reads as an array of these.
struct TFColor {
  uint8_t B = 0;
  uint8_t G = 0;
  uint8_t R = 0;
  bool operator==(const TFColor&) const = default;
};

// Byte order B, G, R, A (little-endian $AARRGGBB): the PF_BGRA8 pixel, not premultiplied.
struct TFColorA {
  uint8_t B = 0;
  uint8_t G = 0;
  uint8_t R = 0;
  uint8_t A = 0;
  bool operator==(const TFColorA&) const = default;
};

static_assert(sizeof(TFColor) == 3 && sizeof(TFColorA) == 4);

inline constexpr TFColor CL_BLACK{0, 0, 0};
inline constexpr TFColor CL_WHITE{255, 255, 255};
inline constexpr TFColorA CLA_GREEN{0, 255, 0, 255};
inline constexpr TFColorA CLA_BLACK{0, 0, 0, 255};
inline constexpr TFColorA CLA_WHITE{255, 255, 255, 255};
inline constexpr TFColorA CLA_TRANSPARENT{0, 0, 0, 0};

// BackMode 0 is an opaque background; any other value is transparent.
struct TFontColors {
  TFColor Text;
  TFColor Background;
  uint8_t BackMode = 0;
};
static_assert(sizeof(TFontColors) == 7);

using TFontStyleSet = uint8_t;
inline constexpr TFontStyleSet fsBold = 1;
inline constexpr TFontStyleSet fsItalic = 2;
inline constexpr TFontStyleSet fsUnderline = 4;
inline constexpr TFontStyleSet fsStrikeOut = 8;

struct TFontParams {
  std::u16string Name;
  float Size = 0;
  TFontStyleSet Style = 0;
  TFontColors Colors;

  bool GETTRANSPARENT() const { return Colors.BackMode != 0; }
  // Keeps a transparent mode other than 2 that is already set.
  void SETTRANSPARENT(bool value);
};

// Which fields of TFontParams ASSIGNFONTPARAMS copies.
using TFontParamSet = uint8_t;
inline constexpr TFontParamSet fpName = 1;
inline constexpr TFontParamSet fpSize = 2;
inline constexpr TFontParamSet fpStyle = 4;
inline constexpr TFontParamSet fpColors = 8;

constexpr TFColor FCOLOR(uint8_t R, uint8_t G, uint8_t B) { return {B, G, R}; }
constexpr TFColorA FCOLORA(uint8_t R, uint8_t G, uint8_t B, uint8_t A) { return {B, G, R, A}; }
constexpr TFColorA FCOLORTOFCOLORA(TFColor c, uint8_t A) { return {c.B, c.G, c.R, A}; }
// $00BBGGRR: red in the low byte.
constexpr uint32_t FCOLORTOINT(TFColor c) {
  return (uint32_t(c.B) << 16) | (uint32_t(c.G) << 8) | c.R;
}
constexpr TFColor INTTOFCOLOR(uint32_t v) {
  return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

TFColorA MIXFCOLORSA(TFColorA a, TFColorA b);
// Composites S over D in place, straight alpha, integer arithmetic.
void DRAWFCOLORATOFCOLORA(TFColorA& D, TFColorA S);
bool ISEQUALCOLORS(TFColor a, TFColor b);
// With transparentEqual, two fully transparent colours are equal whatever their colour bytes.
bool ISEQUALCOLORSA(bool transparentEqual, TFColorA a, TFColorA b);
bool ISEQUALFONTCOLORS(const TFontColors& a, const TFontColors& b);
// Copies the selected fields that differ; true when anything changed.
bool ASSIGNFONTPARAMS(TFontParams& dst, const TFontParams& src, TFontParamSet fields);

// Item index of the list: "#" and hexadecimal digits (true), or decimal digits (false); value is
// defaultValue when the number is missing or does not parse.
bool GETLISTHEXVALUE(const TCommaList& list, int32_t index, int32_t defaultValue, int32_t& value);
// The colour texts of the project and skins: "#RRGGBB[,alpha]", a decimal $BBGGRR with an
// optional alpha, or "R,G,B[,A]"; defaultColor for no items or more than four.
TFColorA BYTESTRTOFCOLORA(const TByteString& text, TFColorA defaultColor = CLA_TRANSPARENT);
TFColorA STRINGTOFCOLORA(std::u16string_view text);

}  // namespace sp
