/*
 * Evaluates quadratic and cubic Bezier polynomials one coordinate at a time and flattens 2-D
 * curves by repeated halving. Both recursive routines run one template that differs only in its
 * point function. The caller's barrier decides when a piece is final, and AddPoint then receives
 * that piece's end.
 */
#include "base/math/mvSplines.h"

namespace sp {

double SQUARESPLINE(double p0, double p1, double p2, double t) {
  // Grouped by powers of t: for 0, 1, 0 at t = 0.5 this gives 0 + 1 - 0.5 = 0.5.
  return p0 + 2 * t * (p1 - p0) + t * t * (p0 - 2 * p1 + p2);
}

double CUBICSPLINE(double p0, double p1, double p2, double p3, double t) {
  const double s = 1 - t;
  return (((s * p0 + 3 * t * p1) * s + 3 * t * t * p2) * s) + t * t * t * p3;
}

double CUBICSPLINEOPT(float p0, float p1, float p2, float p3, double t) {
  const double s = 1 - t;
  return (((s * p0 + 3 * t * p1) * s + 3 * t * t * p2) * s) + t * t * t * p3;
}

namespace {

TFloatPoint QuadraticPoint(const T2DSplineParams& p, double t) {
  return {float(SQUARESPLINE(p.P0.X, p.P1.X, p.P2.X, t)),
          float(SQUARESPLINE(p.P0.Y, p.P1.Y, p.P2.Y, t))};
}

TFloatPoint CubicPoint(const T2DSplineParams& p, double t) {
  return {float(CUBICSPLINE(p.P0.X, p.P1.X, p.P2.X, p.P3.X, t)),
          float(CUBICSPLINE(p.P0.Y, p.P1.Y, p.P2.Y, p.P3.Y, t))};
}

template <TFloatPoint (*Point)(const T2DSplineParams&, double)>
void Subdivide(T2DSplineParams& params, TFloatPoint a, TFloatPoint b, double tHigh, double tLow,
               int32_t depth) {
  // A call with depth 1 stops here and does not emit even b.
  if (--depth <= 0) return;
  if (tHigh - tLow > 0 && !params.Barrier(double(b.X) - a.X, double(b.Y) - a.Y, params.User)) {
    const double tMid = (tHigh + tLow) * 0.5;
    const TFloatPoint m = Point(params, tMid);
    // Lower half first, so points arrive in rising t; a piece emits only its end, so m is not
    // doubled.
    Subdivide<Point>(params, a, m, tMid, tLow, depth);
    Subdivide<Point>(params, m, b, tHigh, tMid, depth);
  } else {
    params.AddPoint(b);
  }
}

}  // namespace

void RECSQUARESPLINE2D(T2DSplineParams& params, TFloatPoint a, TFloatPoint b, double tHigh,
                       double tLow, int32_t depth) {
  Subdivide<QuadraticPoint>(params, a, b, tHigh, tLow, depth);
}

void RECCUBICSPLINE2D(T2DSplineParams& params, TFloatPoint a, TFloatPoint b, double tHigh,
                      double tLow, int32_t depth) {
  Subdivide<CubicPoint>(params, a, b, tHigh, tLow, depth);
}

}  // namespace sp
