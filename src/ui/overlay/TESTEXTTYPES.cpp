/*
 * Turns a named place into two relative points, and two such points into a pixel rectangle.
 * ALIGNOFFSETTOPOSITION yields the position and anchor that POSITIONTOSCREENRECT takes; the latter
 * works in double, rounds each term and adds in 64 bits, so that saturation comes last. No state
 * is kept.
 */
#include "ui/overlay/TESTEXTTYPES.h"

#include <cmath>
#include <limits>

namespace sp {

void ALIGNOFFSETTOPOSITION(TTEXTCOMMENTALIGN align, float margin, TFloatPoint& position,
                           TFloatPoint& anchor) {
  // A margin of 10 gives near -90 and far 90: the picture's own corner or edge then lies 5% of the
  // rectangle's extent inside it.
  const float near = margin - 100;
  const float far = 100 - margin;
  switch (align) {
    case tcaLeftTop:
      position = {near, near};
      anchor = {-100, -100};
      break;
    case tcaTop:
      position = {0, near};
      anchor = {0, -100};
      break;
    case tcaRightTop:
      position = {far, near};
      anchor = {100, -100};
      break;
    case tcaRight:
      position = {far, 0};
      anchor = {100, 0};
      break;
    case tcaRightBottom:
      position = {far, far};
      anchor = {100, 100};
      break;
    case tcaBottom:
      position = {0, far};
      anchor = {0, 100};
      break;
    case tcaLeftBottom:
      position = {near, far};
      anchor = {-100, 100};
      break;
    case tcaLeft:
      position = {near, 0};
      anchor = {-100, 0};
      break;
    default:
      position = {0, 0};
      anchor = {0, 0};
      break;
  }
}

int32_t NEARESTSAT(double v) {
  if (std::isnan(v)) return 0;
  // The default rounding mode rounds halves to even.
  const double r = std::nearbyint(v);
  // Tested before the cast, because converting a double outside the integer's range is undefined;
  // infinities end here too.
  if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

int32_t SATURATE32(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

TRect POSITIONTOSCREENRECT(TFloatPoint position, TFloatPoint anchor, const TRect& rect,
                           int32_t height, int32_t width) {
  const double spanX = double(int64_t(rect.Right) - rect.Left);
  const double spanY = double(int64_t(rect.Bottom) - rect.Top);
  TRect result;
  // In a rectangle from 0 to 1000, position 90 with anchor 100 and width 200 gives 0 + 950 - 200 =
  // 750, so Right becomes 950.
  result.Left = SATURATE32(int64_t(rect.Left) + NEARESTSAT((position.X / 100.0 + 1) * spanX / 2) -
                           NEARESTSAT(width * (anchor.X + 100.0) / 200));
  result.Right = SATURATE32(int64_t(result.Left) + width);
  result.Top = SATURATE32(int64_t(rect.Top) + NEARESTSAT((position.Y / 100.0 + 1) * spanY / 2) -
                          NEARESTSAT(height * (anchor.Y + 100.0) / 200));
  result.Bottom = SATURATE32(int64_t(result.Top) + height);
  return result;
}

}  // namespace sp
