// Quadratic and cubic Bezier polynomials and the recursive subdivision of a 2-D curve into points,
// which the rasteriser uses to flatten curves and the model builds its easing curves on.
#pragma once

#include <cstdint>
#include <functional>

#include "base/math/FloatGeometry.h"

namespace sp {

// (chord dx, chord dy, user value) → true when the piece is short or flat enough to emit as is.
using TSplineBarrierFunc = bool (*)(double dx, double dy, void* user);

struct T2DSplineParams {
  std::function<void(TFloatPoint)> AddPoint;
  TSplineBarrierFunc Barrier = nullptr;
  void* User = nullptr;
  TFloatPoint P0, P1, P2, P3;
};

// (1 - t)² p0 + 2t(1 - t) p1 + t² p2.
double SQUARESPLINE(double p0, double p1, double p2, double t);
// (1 - t)³ p0 + 3t(1 - t)² p1 + 3t²(1 - t) p2 + t³ p3.
double CUBICSPLINE(double p0, double p1, double p2, double p3, double t);
// The same for single-precision control values (the easing curves keep their points as singles),
// computed in double precision.
double CUBICSPLINEOPT(float p0, float p1, float p2, float p3, double t);

// Emit the points of the curve between parameters tLow and tHigh, whose end points a and b are
// known; the caller emits the first point itself. Each level spends one unit of depth and a level
// reached with none left emits nothing. Note the order: the upper parameter comes first.
void RECSQUARESPLINE2D(T2DSplineParams& params, TFloatPoint a, TFloatPoint b, double tHigh,
                       double tLow, int32_t depth);
void RECCUBICSPLINE2D(T2DSplineParams& params, TFloatPoint a, TFloatPoint b, double tHigh,
                      double tLow, int32_t depth);

}  // namespace sp
