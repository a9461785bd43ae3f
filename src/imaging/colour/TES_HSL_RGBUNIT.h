// Integer HSL space (0..255 on every axis, a full turn of hue is 255) and the hue, saturation and
// lightness shift of a rectangle of a BGRA bitmap.
#pragma once

#include <cstdint>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "imaging/bitmaps/mvBitmap.h"

namespace sp {

// In place: (R, G, B) in, (H, S, L) out.
void RGBTOHSLINT(int32_t& a, int32_t& b, int32_t& c);
// In place: (H, S, L) in, (R, G, B) out.
void HSLTORGBINT(int32_t& a, int32_t& b, int32_t& c);
int32_t HSLVALUEINT(double hue, double m2, double m1);
// Shifts the pixels of rect (clipped to the bitmap) of a PF_BGRA8 bitmap; alpha is kept. Polls the
// load callback with sender after each row and stops when it answers false.
void ADJUSTCOLORS32(TBitmap* bitmap, const TRect& rect, TObject* sender, int32_t hueDegrees,
                    int32_t saturationPercent, int32_t lightnessPercent);

}  // namespace sp
