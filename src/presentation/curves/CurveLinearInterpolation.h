// Easing curves as functions y(x): a parametric curve whose x grows with its parameter is either
// searched for one x (QUICKCALC) or cut once into straight pieces that later lookups interpolate
// (INIT, then FINDKUSOK and CACHEDCALC).
//
// Threads: a curve belongs to one thread at a time; the piece cursor makes even lookups writes.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/math/FloatGeometry.h"

namespace sp {

// One straight piece: y = (x - X0) × Slope + Y0 over X0..X1.
class TKusochek : public TRefObject {
 public:
  double X0 = 0;
  double X1 = 0;
  double Slope = 0;
  double Y0 = 0;
  double Y(double x) const { return (x - X0) * Slope + Y0; }
};

class TCurveSeparator : public TRefObject {
 public:
  // Ordered by x; empty until INIT makes the list.
  std::vector<TRef<TKusochek>> Pieces;
  // The piece found last.
  int32_t Cursor = 0;

  // The curve's point at parameter t.
  virtual TFloatPoint FUNC(double t) = 0;

  // Cuts the parameter range t0..t1 into pieces that are flat within eps (squared distance).
  void INIT(double t0, double t1, double eps);
  // y at x, searched on the curve between parameters t0 and t1.
  double QUICKCALC(double t0, double t1, double x, double eps);
  // The piece for x, walking from the cursor; nil before INIT (an assertion) or without pieces.
  TKusochek* FINDKUSOK(double x);
  // The found piece's line at x (extrapolating beyond the ends); x itself without pieces.
  double CACHEDCALC(double x);

 private:
  bool PiecesMade = false;
  void Subdivide(double t0, double t1, TFloatPoint a, TFloatPoint b, double eps, int32_t depth);
  void AddPiece(TFloatPoint a, TFloatPoint b);
};

class TCubicBezier : public TCurveSeparator {
 public:
  TCubicBezier() = default;
  TCubicBezier(TFloatPoint p0, TFloatPoint p1, TFloatPoint p2, TFloatPoint p3)
      : P0(p0), P1(p1), P2(p2), P3(p3) {}
  TFloatPoint P0, P1, P2, P3;
  TFloatPoint FUNC(double t) override;
};

// a + (b - a) × f.
TFloatPoint LERP(TFloatPoint a, TFloatPoint b, double f);
// The cubic Bezier point of four control points at t, in double precision.
TFloatPoint CUBICBEZIERPOINT(const TFloatPoint& p0, const TFloatPoint& p1, const TFloatPoint& p2,
                             const TFloatPoint& p3, double t);

// The search and the flatness test, over any curve function (t → TFloatPoint), so that a caller
// can search a curve it keeps on its own stack.
namespace CurveLinearInterpolation {

// Huge or non-finite control values never test flat; these bounds end the subdivision far beyond
// what curves with sane control values need (easing curves take a few dozen pieces).
inline constexpr int32_t MAXDEPTH = 40;
inline constexpr size_t MAXPIECES = 4096;

inline bool IsFinite(TFloatPoint p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

// The chord from a = f(t0) to b = f(t1) is within eps (squared) of the curve at the quarter, half
// and three-quarter parameters. A non-finite point, or an interval that cannot be halved any
// more, counts as flat.
template <class TFunc>
bool IsFlat(TFunc& func, double t0, double t1, TFloatPoint a, TFloatPoint b, double eps) {
  const double tm = (t0 + t1) * 0.5;
  if (!(t0 < tm && tm < t1) || !IsFinite(a) || !IsFinite(b)) return true;
  static constexpr double quarters[] = {0.25, 0.5, 0.75};
  for (double q : quarters) {
    const TFloatPoint p = func((1 - q) * t0 + q * t1);
    if (!IsFinite(p)) return true;
    const double dx = double(p.X) - (a.X + (double(b.X) - a.X) * q);
    const double dy = double(p.Y) - (a.Y + (double(b.Y) - a.Y) * q);
    if (!(dx * dx + dy * dy <= eps)) return false;
  }
  return true;
}

// y on the chord from a to b at x; a vertical chord answers a.y.
inline double ChordY(TFloatPoint a, TFloatPoint b, double x) {
  if (b.X == a.X) return a.Y;
  return a.Y + (x - a.X) * (double(b.Y) - a.Y) / (double(b.X) - a.X);
}

// Halves the parameter interval towards x until it is flat; assumes x grows with t.
template <class TFunc>
double QuickCalc(TFunc& func, double t0, double t1, double x, double eps) {
  TFloatPoint a = func(t0), b = func(t1);
  for (int32_t depth = 0; depth < MAXDEPTH && !IsFlat(func, t0, t1, a, b, eps); ++depth) {
    const double tm = (t0 + t1) * 0.5;
    const TFloatPoint m = func(tm);
    if (x > m.X) {
      t0 = tm;
      a = m;
    } else {
      t1 = tm;
      b = m;
    }
  }
  return ChordY(a, b, x);
}

}  // namespace CurveLinearInterpolation

}  // namespace sp
