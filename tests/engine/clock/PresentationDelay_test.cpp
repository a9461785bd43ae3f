// The delay frames are drawn ahead by: the median of the last frames, so that a slow frame does
// not move the next ones, bounded, and following a lasting change within half the frames kept.
#include "engine/clock/PresentationDelay.h"

#include <gtest/gtest.h>

namespace sp {
namespace {

TEST(PresentationDelay, IsTheMedianOfTheLastFramesWithinItsLimit) {
  TPresentationDelay delay;
  EXPECT_EQ(delay.GET(), 0);
  for (double ms : {8.0, 9.0, 10.0, 9.0, 8.0}) delay.ADD(ms);
  EXPECT_EQ(delay.GET(), 9);
  // One frame held up by a loader's upload does not push the next ones ahead.
  delay.ADD(250);
  EXPECT_EQ(delay.GET(), 9);
  // A lasting change (a bigger window) is followed once it is most of the frames kept.
  for (int i = 0; i < TPresentationDelay::kFrames / 2 + 1; ++i) delay.ADD(20);
  EXPECT_EQ(delay.GET(), 20);
  for (int i = 0; i < TPresentationDelay::kFrames; ++i) delay.ADD(400);
  EXPECT_EQ(delay.GET(), TPresentationDelay::kLimitMs);
  delay.ADD(-5);
  EXPECT_EQ(delay.GET(), TPresentationDelay::kLimitMs);
}

}  // namespace
}  // namespace sp
