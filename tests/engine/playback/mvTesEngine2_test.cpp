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

// A loop slide's clock goes back by whole loop lengths, however far it ran past the loop's end
// (a short loop, or a slow frame, overshoots by several).
TEST(EngineLoops, TheClockGoesBackByWholeLoopLengthsToBeforeTheLoopsEnd) {
  const struct {
    double Time, Stop, Loop, Expected;
  } cases[] = {
      {2000, 2000, 1000, 1000},    // at the end: the loop's start
      {2200, 2000, 1000, 1200},    // a little past: one length back
      {5300, 2000, 1000, 1300},    // three and a bit lengths past
      {4000, 2000, 1000, 1000},    // exactly two past: the loop's start again
      {1038, 1001, 4, 998},        // a loop of 4 ms overshot by nine lengths and a quarter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Time);
    const double back = LOOPBACKTIME(c.Time, c.Stop, c.Loop);
    EXPECT_EQ(back, c.Expected);
    EXPECT_LT(back, c.Stop);
    EXPECT_GE(back, c.Stop - c.Loop);
  }
}

}  // namespace
}  // namespace sp
