/*
 * Checks the lookup of y for a given x on cubic Bezier curves. QUICKCALC searches the curve
 * directly, while INIT cuts it into straight pieces that FINDKUSOK and CACHEDCALC then use, so
 * INIT has to come first for those two. Both ways are compared with a bisection in double
 * precision. Further tests cover the cursor that FINDKUSOK moves through the pieces, x outside the
 * range, and control points so large or odd that a search might not end.
 */
#include "presentation/curves/CurveLinearInterpolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "CaptureStdout.h"
#include "base/math/mvSplines.h"

namespace sp {
namespace {

struct Easing {
  const char* name;
  TFloatPoint p1, p2;
};

// Easing curves as an animation editor offers them; the last one leaves 0..1 in y.
const Easing easings[] = {
    {"linear", {0, 0}, {1, 1}},
    {"ease", {0.25f, 0.1f}, {0.25f, 1}},
    {"ease-in", {0.42f, 0}, {1, 1}},
    {"ease-out", {0, 0}, {0.58f, 1}},
    {"ease-in-out", {0.42f, 0}, {0.58f, 1}},
    {"steep", {0.9f, 0}, {0.1f, 1}},
    {"back", {0.68f, -0.55f}, {0.27f, 1.55f}},
};

TRef<TCubicBezier> Curve(const Easing& e) {
  return TRef<TCubicBezier>(new TCubicBezier({0, 0}, e.p1, e.p2, {1, 1}));
}

// The curve's y at x, from the parameter found by bisection in double precision.
double ExactY(const Easing& e, double x) {
  double lo = 0, hi = 1;
  // The bisection needs x to rise with t, which holds because the easings keep both control x
  // values within 0 and 1. A hundred halvings go beyond what a double can tell apart.
  for (int i = 0; i < 100; ++i) {
    const double mid = (lo + hi) / 2;
    (CUBICSPLINE(0, e.p1.X, e.p2.X, 1, mid) < x ? lo : hi) = mid;
  }
  return CUBICSPLINE(0, e.p1.Y, e.p2.Y, 1, (lo + hi) / 2);
}

// Chords within 1e-6 squared of the curve lie within 1e-3 of it, which moves y by up to that
// much times the curve's slope.
double Tolerance(const Easing& e, double x) {
  // At the ends one of the two samples is held at the curve's end: for linear at x = 0 this gives
  // 1e-4 / 2e-4 = 0.5, and the minimum of 1 below keeps the tolerance from shrinking.
  const double slope = (ExactY(e, x + 1e-4) - ExactY(e, x - 1e-4)) / 2e-4;
  return 2e-3 * std::max(1.0, std::fabs(slope));
}

TEST(CurvePieces, SearchAndPiecesAgreeWithTheCurve) {
  for (const Easing& e : easings) {
    SCOPED_TRACE(e.name);
    TRef<TCubicBezier> curve = Curve(e);
    curve->INIT(0, 1, 1e-6);
    const auto& pieces = curve->Pieces;
    ASSERT_FALSE(pieces.empty());
    EXPECT_LT(pieces.size(), 512u);
    EXPECT_EQ(pieces.front()->X0, 0);
    EXPECT_EQ(pieces.back()->X1, 1);
    // Exact equality, because a gap between neighbours would leave an x without a piece.
    for (size_t i = 1; i < pieces.size(); ++i) EXPECT_EQ(pieces[i]->X0, pieces[i - 1]->X1);
    for (int i = 0; i <= 200; ++i) {
      const double x = i / 200.0;
      const double exact = ExactY(e, x);
      EXPECT_NEAR(curve->QUICKCALC(0, 1, x, 1e-6), exact, Tolerance(e, x)) << x;
      EXPECT_NEAR(curve->CACHEDCALC(x), exact, Tolerance(e, x)) << x;
    }
  }
}

TEST(CurvePieces, TheCursorWalksBothWays) {
  TRef<TCubicBezier> curve = Curve(easings[4]);
  curve->INIT(0, 1, 1e-6);
  const auto& pieces = curve->Pieces;
  auto expectFound = [&](double x) {
    const TKusochek* piece = curve->FINDKUSOK(x);
    ASSERT_NE(piece, nullptr);
    EXPECT_LE(piece->X0, x);
    EXPECT_GE(piece->X1, x);
    EXPECT_EQ(pieces[curve->Cursor].get(), piece);
  };
  for (int i = 0; i <= 100; ++i) expectFound(i / 100.0);
  EXPECT_EQ(curve->Cursor, int32_t(pieces.size()) - 1);
  for (int i = 100; i >= 0; --i) expectFound(i / 100.0);
  EXPECT_EQ(curve->Cursor, 0);
  // Jumps across nearly the whole table, where the walks above moved by small steps.
  expectFound(0.99);
  expectFound(0.01);
  // A cursor out of range is clamped first.
  curve->Cursor = 100000;
  expectFound(0.5);
  curve->Cursor = -7;
  expectFound(0.5);
}

TEST(CurvePieces, LookupsBeyondTheEndsExtendTheEndPieces) {
  TRef<TCubicBezier> curve = Curve(easings[2]);
  curve->INIT(0, 1, 1e-6);
  const TKusochek& first = *curve->Pieces.front();
  const TKusochek& last = *curve->Pieces.back();
  // The last piece ends at (1, 1) and is carried on as a line, so x = 1.05 adds 0.05 times its
  // slope; the first one starts at (0, 0) and is carried on the same way.
  EXPECT_DOUBLE_EQ(curve->CACHEDCALC(1.05), 1 + 0.05 * last.Slope);
  EXPECT_GT(curve->CACHEDCALC(1.05), 1);
  EXPECT_DOUBLE_EQ(curve->CACHEDCALC(-0.5), -0.5 * first.Slope);
}

TEST(CurvePieces, LookupsBeforeTheCutAnswerX) {
  TRef<TCubicBezier> curve = Curve(easings[2]);
  test::CaptureStdout out;
  EXPECT_EQ(curve->FINDKUSOK(0.3), nullptr);
  EXPECT_EQ(curve->CACHEDCALC(0.3), 0.3);
  EXPECT_NE(out.Finish().find("FINDKUSOK before INIT"), std::string::npos);
}

// Counts the curve's evaluations, to show that a search or a cut ends.
class TCountedBezier : public TCubicBezier {
 public:
  using TCubicBezier::TCubicBezier;
  // QUICKCALC and INIT evaluate the curve through this virtual method, so the count covers both.
  TFloatPoint FUNC(double t) override {
    ++Calls;
    return TCubicBezier::FUNC(t);
  }
  int64_t Calls = 0;
};

TEST(CurvePieces, HugeAndNonFiniteControlValuesEndAtOnce) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const TFloatPoint controls[][2] = {
      {{1e30f, -1e30f}, {-1e30f, 1e30f}},
      {{3e38f, 3e38f}, {-3e38f, -3e38f}},
      {{inf, 0}, {0.5f, 1}},
      {{0.2f, nan}, {0.5f, 1}},
      {{0.5f, 1e20f}, {0.5f, -1e20f}},
      {{-inf, inf}, {nan, nan}},
  };
  for (const auto& c : controls) {
    TRef<TCountedBezier> curve(new TCountedBezier({0, 0}, c[0], c[1], {1, 1}));
    for (double x : {0.0, 0.5, 1.0}) curve->QUICKCALC(0, 1, x, 1e-6);
    // Three lookups, with four evaluations allowed per level of depth, so a search that failed to
    // stop at MAXDEPTH would break the bound.
    EXPECT_LT(curve->Calls, 3 * 4 * (CurveLinearInterpolation::MAXDEPTH + 1));
    curve->Calls = 0;
    curve->INIT(0, 1, 1e-6);
    EXPECT_LE(curve->Pieces.size(),
              CurveLinearInterpolation::MAXPIECES + CurveLinearInterpolation::MAXDEPTH);
    EXPECT_LT(curve->Calls, 5 * int64_t(curve->Pieces.size()) + 10);
    curve->CACHEDCALC(0.5);
  }
}

TEST(CurvePieces, AVerticalChordGivesAFiniteAnswer) {
  // Every control point has x = 0.5, so a piece has no width to divide by; its slope is 0 instead.
  TRef<TCubicBezier> curve(new TCubicBezier({0.5f, 0}, {0.5f, 0.9f}, {0.5f, 0.1f}, {0.5f, 1}));
  EXPECT_TRUE(std::isfinite(curve->QUICKCALC(0, 1, 0.5, 1e-6)));
  curve->INIT(0, 1, 1e-6);
  for (const auto& piece : curve->Pieces) EXPECT_EQ(piece->Slope, 0);
  EXPECT_TRUE(std::isfinite(curve->CACHEDCALC(0.5)));
}

TEST(CurvePieces, LerpMovesAlongTheSegment) {
  const TFloatPoint p = LERP({1, 2}, {3, -2}, 0.25);
  EXPECT_FLOAT_EQ(p.X, 1.5f);
  EXPECT_FLOAT_EQ(p.Y, 1);
  // A parameter beyond 1 runs on past the end: 1 + 1.5 * 2 = 4 and 2 - 1.5 * 4 = -4.
  const TFloatPoint q = LERP({1, 2}, {3, -2}, 1.5);
  EXPECT_FLOAT_EQ(q.X, 4);
  EXPECT_FLOAT_EQ(q.Y, -4);
}

}  // namespace
}  // namespace sp
