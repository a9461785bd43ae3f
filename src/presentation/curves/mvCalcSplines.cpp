/*
 * Computes the easing curve on two paths. EXEC searches a curve built on the stack for each call,
 * while CANOPTIMIZE cuts the curve once and hands back a function that only looks up its pieces.
 */
#include "presentation/curves/mvCalcSplines.h"

#include <charconv>
#include <string>

namespace sp {

namespace {

constexpr TFloatPoint CurveStart{0, 0};
constexpr TFloatPoint CurveEnd{1, 1};

std::string FiveDigits(float value) {
  char buf[32];
  const auto result =
      std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::general, 5);
  // to_chars writes no terminating zero, so the string has to end at result.ptr; a third gives
  // 0.33333.
  return std::string(buf, result.ptr);
}

std::string OptName(TFloatPoint p1, TFloatPoint p2) {
  std::string name = "QSplineGraph-opt(";
  name.append(FiveDigits(p1.X)).append(":").append(FiveDigits(p1.Y)).append(";");
  name.append(FiveDigits(p2.X)).append(":").append(FiveDigits(p2.Y)).append(")");
  return name;
}

// The curve of one call, kept on the caller's stack.
struct TEasingCurve {
  TFloatPoint P1, P2;
  TFloatPoint operator()(double t) const {
    return CUBICBEZIERPOINT(CurveStart, P1, P2, CurveEnd, t);
  }
};

}  // namespace

TQSplineGraph::TQSplineGraph(std::string_view name) : TMathFunc(name, 5, true) {}

void TQSplineGraph::EXEC(TCalcStack& stack) {
  TEasingCurve curve;
  // The point pushed last comes off first; t then remains on top and is overwritten with the
  // result.
  curve.P2 = stack.POPPOINT();
  curve.P1 = stack.POPPOINT();
  stack.Top = CurveLinearInterpolation::QuickCalc(curve, 0, 1, stack.Top, QSPLINEEPS);
}

bool TQSplineGraph::CANOPTIMIZE(TCalcStack& stack, TRef<TCalcFunc>& func) {
  if (stack.Count < 4) return false;
  TCalcStack controls = stack;
  const TFloatPoint p2 = controls.POPPOINT();
  const TFloatPoint p1 = controls.POPPOINT();
  TRef<TCubicBezier> curve(new TCubicBezier(CurveStart, p1, p2, CurveEnd));
  curve->INIT(0, 1, QSPLINEEPS);
  func = TRef<TCalcFunc>(new TQSplineGraph_opt(std::move(curve)));
  return true;
}

// The base is initialised before Curve, so OptName reads the points before the reference is moved
// away.
TQSplineGraph_opt::TQSplineGraph_opt(TRef<TCubicBezier> curve)
    : TCalcFunc(OptName(curve->P1, curve->P2), 1, true), Curve(std::move(curve)) {}

void ADDQSPLINETOMATH(std::string_view name) { ADDMATHFUNC(MakeRef<TQSplineGraph>(name)); }

}  // namespace sp
