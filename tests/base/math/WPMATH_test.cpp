/*
 * Checks the extended-precision math functions, mostly through tables of arguments and expected
 * results. The tables dwell on the edges: zeros, NaN, infinities, INT_MIN, and values that fit the
 * extended type but not a double. Results that may be NaN go through `Same`, rounded ones through
 * a tolerance, and the others are compared exactly.
 */
#include "base/math/WPMATH.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

namespace sp {
namespace {

using E = TExtended;
constexpr E PI = std::numbers::pi_v<E>;
constexpr E INF = std::numeric_limits<E>::infinity();
constexpr E NaN = std::numeric_limits<E>::quiet_NaN();

// Same value, or both not a number.
::testing::AssertionResult Same(E actual, E expected) {
  // NaN is unequal to itself, so it needs the second test; equal infinities already pass the
  // first.
  if (actual == expected || (std::isnan(actual) && std::isnan(expected)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << static_cast<double>(actual) << " instead of " << static_cast<double>(expected);
}

TEST(CeilFloor, CorrectTheTruncatedValueByOne) {
  struct Case {
    E X;
    int32_t Ceil, Floor;
  };
  // Truncation goes toward zero, so only one of the two results needs the correction: 2.1
  // truncates to 2, which is the floor, and the ceiling is 3; -2.1 truncates to -2, which is the
  // ceiling, and the floor is -3.
  const Case cases[] = {
      {2.0L, 2, 2},
      {2.1L, 3, 2},
      {-2.1L, -2, -3},
      {-2.0L, -2, -2},
      {-0.5L, 0, -1},
      {0.5L, 1, 0},
      {0.0L, 0, 0},
      // Truncation keeps the low 32 bits of a 64-bit integer, so large values wrap.
      {2147483648.0L, INT_MIN, INT_MIN},
      {4294967296.5L, 1, 0},
      {-4294967296.5L, 0, -1},
      // Beyond 64 bits, and for NaN, the conversion's indefinite value has a zero low half.
      {1e30L, 0, 0},
      {NaN, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CEIL(c.X), c.Ceil) << static_cast<double>(c.X);
    EXPECT_EQ(FLOOR(c.X), c.Floor) << static_cast<double>(c.X);
  }
}

TEST(Power, ChoosesItsRuleInOrder) {
  struct Case {
    E Base, Exponent, Expected;
  };
  // The exponent 0 decides before the base does, so even NaN gives 1. A zero base gives 0 for a
  // positive exponent, whole or not, and infinity for -1. A negative base works only with whole
  // exponents in the 32-bit range: -8 to the power 1/3 is NaN.
  const Case cases[] = {
      {0, 0, 1},
      {NaN, 0, 1},
      {0, 3, 0},
      {0, 0.5L, 0},
      {2, -2, 0.25L},
      {-2, 3, -8},
      {0, -1, INF},
      {-8, 1.0L / 3, NaN},
      // The largest exponent that still goes to INTPOWER, and the first that does not.
      {-2, 2147483647.0L, -INF},
      {-2, 2147483648.0L, NaN},
      {-1, -2147483647.0L, -1},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(Same(POWER(c.Base, c.Exponent), c.Expected))
        << "POWER(" << static_cast<double>(c.Base) << ", " << static_cast<double>(c.Exponent)
        << ")";
  EXPECT_NEAR(static_cast<double>(POWER(2, 0.5L)), std::numbers::sqrt2, 1e-15);
}

TEST(IntPower, SquaresAndMultipliesOverTheMagnitude) {
  struct Case {
    E Base;
    int32_t Exponent;
    E Expected;
  };
  // The exponent's bits select the squares: 5 is binary 101, so 3 to the 5th is 3 * 81. A negative
  // exponent gives the reciprocal. The magnitude of INT_MIN is 2147483648, which does not fit
  // int32_t; it is even, so -1 gives 1, while 2 underflows to 0 and 0.5 overflows to infinity.
  const Case cases[] = {
      {3, 5, 243},     {-3, 3, -27},
      {2, -1, 0.5L},   {0, 0, 1},
      {7, 0, 1},       {2, 62, 4611686018427387904.0L},
      {1, INT_MIN, 1}, {-1, INT_MIN, 1},
      {2, INT_MIN, 0}, {0.5L, INT_MIN, INF},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(Same(INTPOWER(c.Base, c.Exponent), c.Expected))
        << "INTPOWER(" << static_cast<double>(c.Base) << ", " << c.Exponent << ")";
}

TEST(IsZero, ZeroToleranceStandsForTheDefault) {
  struct Case {
    E X, Eps;
    bool Zero;
  };
  // The default tolerance lies between 1e-17 and 1e-15. The limit itself still counts as zero, as
  // 0.5 with a tolerance of 0.5 shows.
  const Case cases[] = {
      {1e-17L, 0, true},  {-1e-17L, 0, true},  {1e-15L, 0, false},     {0, 0, true},
      {0.5L, 0.5L, true}, {0.6L, 0.5L, false}, {1e-15L, 1e-14L, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ISZERO(c.X, c.Eps), c.Zero)
        << static_cast<double>(c.X) << " eps " << static_cast<double>(c.Eps);
  EXPECT_TRUE(ISZERO(1e-17L));
}

TEST(Trigonometry, InverseFunctionsCoverTheirWholeRange) {
  struct Case {
    const char* Name;
    E Actual, Expected;
  };
  // ARCCOT follows the sign of its argument, so -1 gives -PI/4 and not 3*PI/4. ARCTAN2 takes the
  // ordinate first: (1, -1) lies in the second quadrant.
  const Case cases[] = {
      {"ARCCOT(0)", ARCCOT(0), PI / 2},
      {"ARCCOT(1e-17)", ARCCOT(1e-17L), PI / 2},
      {"ARCCOT(1)", ARCCOT(1), PI / 4},
      {"ARCCOT(-1)", ARCCOT(-1), -PI / 4},
      {"ARCCOS(1)", ARCCOS(1), 0},
      {"ARCCOS(0)", ARCCOS(0), PI / 2},
      {"ARCCOS(-1)", ARCCOS(-1), PI},
      {"ARCSIN(1)", ARCSIN(1), PI / 2},
      {"ARCSIN(-1)", ARCSIN(-1), -PI / 2},
      {"ARCSIN(0.5)", ARCSIN(0.5L), PI / 6},
      {"ARCTAN2(1, -1)", ARCTAN2(1, -1), 3 * PI / 4},
      {"ARCTAN2(-1, -1)", ARCTAN2(-1, -1), -3 * PI / 4},
      {"DEGTORAD(180)", DEGTORAD(180), PI},
      {"DEGTORAD(-90)", DEGTORAD(-90), -PI / 2},
      {"TAN(pi/4)", TAN(PI / 4), 1},
      {"COTAN(pi/4)", COTAN(PI / 4), 1},
      {"COT(pi/3)", COT(PI / 3), 1 / std::sqrt(3.0L)},
  };
  // EXPECT_NEAR compares doubles, whose neighbours near 1 are about 2e-16 apart, so for the
  // nonzero angles this tolerance asks both sides to round to the same double.
  for (const Case& c : cases) EXPECT_NEAR(c.Actual, c.Expected, 1e-18L) << c.Name;
  EXPECT_TRUE(std::isnan(ARCSIN(1.5L)));
}

TEST(Hypot, ScalesByTheLargerSide) {
  struct Case {
    E A, B, Expected;
  };
  const Case cases[] = {
      {3, 4, 5},
      {-4, 3, 5},
      {0, -7, 7},
      // The squares would overflow even the extended range.
      {3e4000L, 4e4000L, 5e4000L},
  };
  for (const Case& c : cases) {
    E result = HYPOT(c.A, c.B);
    // The quotient is compared because 5e4000 itself would become infinite as a double.
    EXPECT_NEAR(result / c.Expected, 1, 1e-18L)
        << static_cast<double>(c.A) << ", " << static_cast<double>(c.B);
  }
  EXPECT_EQ(HYPOT(0, 0), 0) << "no division when both sides are 0";
}

TEST(Log2, IsTheBaseTwoLogarithm) {
  EXPECT_EQ(LOG2(8), 3);
  EXPECT_EQ(LOG2(0.5L), -1);
  EXPECT_EQ(LOG2(0), -INF);
}

TEST(Sign, IsZeroForBothZeros) {
  EXPECT_EQ(SIGN(-3.5), -1);
  // A tiny value keeps its sign; there is no tolerance here as there is in ISZERO.
  EXPECT_EQ(SIGN(-1e-300), -1);
  EXPECT_EQ(SIGN(2), 1);
  EXPECT_EQ(SIGN(0.0), 0);
  EXPECT_EQ(SIGN(-0.0), 0);
}

TEST(MinMax, KeepTheArgumentType) {
  // 2 to the 40th has zeros in its low 32 bits, so a detour through int32_t would make 1 the
  // larger value.
  EXPECT_EQ(MAX(int64_t{1} << 40, int64_t{1}), int64_t{1} << 40);
  EXPECT_EQ(MIN(-(int64_t{1} << 40), int64_t{1}), -(int64_t{1} << 40));
  // As doubles both arguments would be 1, so this pair and the next show that the extended type is
  // kept.
  EXPECT_EQ(MIN(1.0L + 1e-18L, 1.0L), 1.0L);
  EXPECT_EQ(MAX(1.0L + 1e-18L, 1.0L), 1.0L + 1e-18L);
  EXPECT_EQ(MIN(int32_t{-5}, int32_t{3}), -5);
  EXPECT_EQ(MAX(0.25f, -1.0f), 0.25f);
}

}  // namespace
}  // namespace sp
