#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/playback/mvTesEngine2.h"

namespace sp {
namespace {

// Show times become whole ms toward zero, pinned to the 32-bit range of the messages.
TEST(EngineMessages, ShowTimesBecomeSaturatedWholeMilliseconds) {
  const struct {
    double Ms;
    int32_t Expected;
  } cases[] = {
      {0, 0},
      {1.9, 1},
      {-1.9, -1},
      {2147483646.7, 2147483646},
      {3.0e9, 2147483647},
      {-3.0e9, -2147483647 - 1},
      {3.4e38, 2147483647},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SATURATEDMS(c.Ms), c.Expected) << c.Ms;
}

}  // namespace
}  // namespace sp
