/*
 * Checks the conversions from double to int32_t that stop at the limits of the type instead of
 * overflowing, with one table run through rounding, ceiling and floor.
 */
#include "base/math/SaturatedInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sp {
namespace {

TEST(SaturatedInt, OutOfRangeStopsAtTheLimitsAndNanIsZero) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  // Halves round to the even neighbour, so 2.5 gives 2 and -2.5 gives -2. 2147483646.6 rounds up
  // to exactly INT32_MAX, while its floor is still one below.
  struct Case {
    double Value;
    int32_t Round, Ceil, Floor;
  } cases[] = {
      {2.5, 2, 3, 2},
      {-2.5, -2, -2, -3},
      {60000.0 * 1e6, INT32_MAX, INT32_MAX, INT32_MAX},
      {-1e300, INT32_MIN, INT32_MIN, INT32_MIN},
      {kInf, INT32_MAX, INT32_MAX, INT32_MAX},
      {-kInf, INT32_MIN, INT32_MIN, INT32_MIN},
      {nan, 0, 0, 0},
      {2147483646.6, INT32_MAX, INT32_MAX, 2147483646},
      {-2147483648.4, INT32_MIN, INT32_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(SATURATEDROUND(c.Value), c.Round);
    EXPECT_EQ(SATURATEDCEIL(c.Value), c.Ceil);
    EXPECT_EQ(SATURATEDFLOOR(c.Value), c.Floor);
  }
}

}  // namespace
}  // namespace sp
