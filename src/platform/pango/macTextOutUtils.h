// Style and layout routines of the system text layout: Pango shapes with HarfBuzz, falls back to
// other fonts through fontconfig and draws with cairo. A style is a Pango attribute list that runs
// over the whole text; the layout is a single-line PangoLayout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/pixels/mvColorTypes.h"

// Pango's and cairo's own handle types, without their headers.
typedef struct _PangoAttrList PangoAttrList;
typedef struct _PangoAttribute PangoAttribute;
typedef struct _PangoFont PangoFont;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;

namespace sp {

// 16-bit colour channels, as the layout's colour attribute takes them.
struct RGBColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  bool operator==(const RGBColor&) const = default;
};

// Each channel shifted left by 8 (255 becomes 65280).
RGBColor GETRGBCOLOR(uint8_t R, uint8_t G, uint8_t B);

// Sets one attribute over the whole text, replacing one of the same kind; takes the attribute.
void SETSTYLEATTRIBUTES(PangoAttrList* style, PangoAttribute* value);
// Font, size, bold, italic, underline and colour of params into the style. An unknown font name
// sets no font, so the layout's default font draws. True when the style existed.
bool SETSTYLEFONT(const TFontParams& params, PangoAttrList* style);
// The installed font a name stands for: a family name, or a family and face name such as
// "DejaVu Sans Bold" (case-insensitive). Nil when there is none; the caller frees it.
PangoFontDescription* FINDFONTFROMNAME(std::u16string_view name);
// Family and face, such as "DejaVu Serif Bold"; "<bad font> " and the handle's number when the
// font has no name.
std::u16string GETFONTNAME(PangoFont* font);

// The layout controls the text element sets.
enum TLayoutControl : uint8_t { lcRightToLeft };
// What a layout line can be asked for, in whole pixels.
enum TLineMetric : uint8_t { lmAscent, lmDescent };

// A single-line layout whose font sizes are pixels and whose measures are unhinted, with
// "Sans" at 12 as its default font. The caller releases it with g_object_unref.
PangoLayout* CREATETEXTLAYOUT();
void SETLAYOUTBOOLEAN(PangoLayout* layout, TLayoutControl tag, bool value);
// Takes the context's transformation and font options into the layout; nil detaches it again.
void SETLAYOUTCONTEXT(PangoLayout* layout, cairo_t* context);
int32_t GETLINEFIXEDINT(PangoLayout* layout, int32_t line, TLineMetric tag);

// "B", "I", "U", "S" for bold, italic, underline and strike-out, in that order.
std::u16string STYLETOFONTID(TFontStyleSet styles);
// The font name, "," and the style letters: a key naming a font and style.
std::u16string PARAMSTOFONTID(const TFontParams& params);

// A UTF-16 text as the UTF-8 bytes the layout takes, with the byte offset of every code unit
// boundary (size + 1 entries). A boundary inside a surrogate pair maps to the pair's start; an
// unpaired surrogate becomes U+FFFD.
struct TLayoutText {
  std::string Bytes;
  std::vector<int32_t> Offsets;
};
TLayoutText MAKELAYOUTTEXT(std::u16string_view text);

namespace macTextOutUtils {
// Lets go of this thread's font map, and with it the fonts the layouts loaded.
void DoneUnit();
}  // namespace macTextOutUtils

}  // namespace sp
