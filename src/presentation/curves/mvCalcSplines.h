// The easing curve offered to formulas: QSplineGraph(t, x1, y1, x2, y2) is the y at x = t of the
// cubic Bezier curve from (0, 0) to (1, 1) with the inner control points (x1, y1) and (x2, y2).
// With constant control points the compiler replaces the call by a one-parameter function over a
// table of straight pieces cut once.
//
// Threads: "QSplineGraph" keeps no state between calls, so the compiler may fold it on the slide
// loader's thread while the engine runs it. A TQSplineGraph_opt belongs to the one compiled
// formula that calls it and runs on that formula's thread.
#pragma once

#include <string_view>

#include "presentation/calc/mvCalcUtils.h"
#include "presentation/curves/CurveLinearInterpolation.h"

namespace sp {

// The flatness the easing curves are searched and cut with (squared distance).
inline constexpr double QSPLINEEPS = 1e-6;

class TQSplineGraph : public TMathFunc {
 public:
  explicit TQSplineGraph(std::string_view name);
  // Pops (x2, y2) and (x1, y1) and replaces t by the curve's y at x = t.
  void EXEC(TCalcStack& stack) override;
  // With the four control values constant, offers a TQSplineGraph_opt over their curve.
  bool CANOPTIMIZE(TCalcStack& stack, TRef<TCalcFunc>& func) override;
};

// "QSplineGraph-opt(x1:y1;x2:y2)": one parameter, over a curve already cut into pieces.
class TQSplineGraph_opt : public TCalcFunc {
 public:
  explicit TQSplineGraph_opt(TRef<TCubicBezier> curve);
  void EXEC(TCalcStack& stack) override { stack.Top = Curve->CACHEDCALC(stack.Top); }
  TCubicBezier* GetCurve() const { return Curve.get(); }

 private:
  TRef<TCubicBezier> Curve;
};

// Registers a TQSplineGraph under name with the calculator.
void ADDQSPLINETOMATH(std::string_view name);

}  // namespace sp
