// Placing the overlay's pictures (the logo, the navigation panel) from one of nine anchor
// positions. Places are relative: both axes run from -100 (left or top edge) through 0 (centre)
// to 100 (right or bottom edge). The position is a point of the target rectangle; the anchor is
// the point of the placed picture, in the same scale of its own extent, put on the position.
//
// Threads: pure functions, any thread.
#pragma once

#include <cstdint>

#include "base/core/Types.h"
#include "base/math/FloatGeometry.h"

namespace sp {

// In the order of the names [main] "opt_cp" accepts.
enum TTEXTCOMMENTALIGN : uint8_t {
  tcaLeftTop = 0,
  tcaTop = 1,
  tcaRightTop = 2,
  tcaRight = 3,
  tcaRightBottom = 4,
  tcaBottom = 5,
  tcaLeftBottom = 6,
  tcaLeft = 7,
  tcaCenter = 8,
};

// The margin is in percent of half the rectangle and pulls the position inwards; "Center" and
// any value above 7 give position (0, 0) and anchor (0, 0).
void ALIGNOFFSETTOPOSITION(TTEXTCOMMENTALIGN align, float margin, TFloatPoint& position,
                           TFloatPoint& anchor);

// The rectangle of a width × height picture placed in rect. Each term is rounded to the nearest
// integer (halves to even) on its own; every result saturates to the 32-bit range.
TRect POSITIONTOSCREENRECT(TFloatPoint position, TFloatPoint anchor, const TRect& rect,
                           int32_t height, int32_t width);

// v rounded to the nearest integer, halves to even, saturated to the 32-bit range; NaN gives 0.
int32_t NEARESTSAT(double v);
// v clamped to the 32-bit range.
int32_t SATURATE32(int64_t v);

}  // namespace sp
