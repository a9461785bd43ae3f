// Typed values read from one item of the project text (sizes, colours, rectangles, points,
// font styles), and the parts of a "TextWithSize:" picture name. Every reader takes an item
// that may be nil and a default.
//
// Threads: any; the readers touch only their arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/core/Types.h"
#include "base/ini/mvIni.h"
#include "imaging/generators/ButtonGenerator2.h"  // READRGB
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

struct TDoubleRect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  bool operator==(const TDoubleRect&) const = default;
};

struct TDouble3DPoint {
  double X = 0;
  double Y = 0;
  double Z = 0;
  bool operator==(const TDouble3DPoint&) const = default;
};

// "width,height"; any other number of elements gives the default, an element that is no number
// the default's component.
TSize READSIZE(const TIniItem* item, TSize defaultValue);
TFColorA READRGBA(const TIniItem* item, TFColorA defaultValue);
// "left,top,right,bottom", as READSIZE.
TDoubleRect READFLOATRECT(const TIniItem* item, const TDoubleRect& defaultValue);
// "x,y,z", as READSIZE.
TDouble3DPoint READ3DPOINT(const TIniItem* item, const TDouble3DPoint& defaultValue);
// "Bold", "Italic", "Underline" and "StrikeOut", exactly so written; other words are ignored.
TFontStyleSet READFONTSTYLE(const TIniItem* item);

// True exactly for "1".
bool STR2BOOL_(std::u16string_view text);
// Six decimals, trailing zeros and a bare point dropped.
std::u16string FLOAT2STR_(double value);
// The text of "TextWithSize:width:height:text"; width and height go to size when present (0
// when not a number), the text may itself hold ':'.
std::u16string STRING2TEXTANDSIZE(std::u16string_view name, TSize& size);

}  // namespace sp
