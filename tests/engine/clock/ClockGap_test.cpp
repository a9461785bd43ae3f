// The engine's hold after it stood: readings of the clock further apart than a stall keep the
// pictures where they stood until the music player has judged a pass read after the gap; on the
// system's clock, real time in which the process did not run tells the engine that it stood.
#include "engine/clock/ClockGap.h"

#include <gtest/gtest.h>

namespace sp {
namespace {

constexpr double kGap = 300;
constexpr double kLimit = 2000;

// Readings every 5 ms from 1000 on, then one `after` ms later; the player judged its last pass at
// `judgedAt` with its clock `ready`.
bool HoldsAfter(double after, double judgedAt, bool ready) {
  TClockGap gap(kGap, kLimit);
  for (double t = 1000; t <= 1100; t += 5) EXPECT_FALSE(gap.HOLDS(t, t, true));
  return gap.HOLDS(1100 + after, judgedAt, ready);
}

TEST(ClockGap, ReadingsFurtherApartThanAStallWaitForThePlayersVerdictOnTheGap) {
  struct Case {
    const char* Name;
    double After;
    double JudgedAt;
    bool Ready;
    bool Holds;
  };
  const Case cases[] = {
      {"a slow pass, just within a stall", 299, 1100, true, false},
      {"a stop just longer than a stall", 301, 1100, true, true},
      {"the process stood 4 s", 4000, 1100, true, true},
      // The player's pass had read its clocks before the gap ended: it knows nothing of it.
      {"a verdict from before the gap", 4000, 5099, true, true},
      {"the player passed after the gap and its clock runs on", 4000, 5100, true, false},
      {"the player held its clock after a stall", 4000, 5100, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(HoldsAfter(c.After, c.JudgedAt, c.Ready), c.Holds);
  }
}

TEST(ClockGap, AHoldEndsWithTheVerdictWithItsLimitOrWhenTheClockStops) {
  TClockGap gap(kGap, kLimit);
  EXPECT_FALSE(gap.HOLDS(1000, 1000, true));
  // Stood 4 s: held over the passes until the player judged one read after the gap.
  EXPECT_TRUE(gap.HOLDS(5000, 1000, true));
  EXPECT_TRUE(gap.HOLDS(5005, 4999, true));
  EXPECT_FALSE(gap.HOLDS(5010, 5004, true));
  EXPECT_FALSE(gap.HOLDS(5015, 5004, true));
  // A player that gives no verdict holds the pictures no longer than the limit.
  EXPECT_TRUE(gap.HOLDS(9000, 5004, true));
  for (double t = 9005; t <= 9000 + kLimit; t += 5) ASSERT_TRUE(gap.HOLDS(t, 5004, true)) << t;
  EXPECT_FALSE(gap.HOLDS(9000 + kLimit + 5, 5004, true));
  // A held show reads no running clock: the gap it saw is no longer waited for, and the
  // readings after it count from its last pass.
  EXPECT_TRUE(gap.HOLDS(20000, 5004, true));
  gap.IDLE(20005, 0);
  EXPECT_FALSE(gap.HOLDS(20010, 5004, true));
  gap.IDLE(30000, 0);
  EXPECT_FALSE(gap.HOLDS(30005, 5004, true));
}

// On a clock that runs on by itself (the system's) the engine judges a gap alone: more real time
// than a stall in which the process did not run is a stop. Time that it ran, on one thread or on
// several, is a frame that took long to draw.
TEST(ClockGap, OnAClockThatRunsOnByItselfAStopIsRealTimeInWhichTheProcessDidNotRun) {
  struct Case {
    const char* Name;
    double After;
    double Ran;
    bool Stood;
  };
  const Case cases[] = {
      {"a slow pass, just within a stall", 299, 0, false},
      {"a stop just longer than a stall", 301, 0, true},
      {"the process stood 4 s", 4000, 20, true},
      {"a frame that took 4 s to draw", 4000, 4000, false},
      {"a frame drawn on three threads", 1000, 3000, false},
      {"a frame that waited more than a stall for the processor", 1000, 650, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TClockGap gap(kGap, kLimit);
    // Passes every 5 ms that use a fifth of the processor.
    for (double t = 1000; t <= 1100; t += 5) ASSERT_FALSE(gap.STOOD(t, t / 5));
    EXPECT_EQ(gap.STOOD(1100 + c.After, 220 + c.Ran), c.Stood);
    // How long it stood: the real time in which it did not run.
    if (c.Stood) {
      EXPECT_EQ(gap.STOODMS(), c.After - c.Ran);
    }
    // The next reading counts from this one.
    EXPECT_FALSE(gap.STOOD(1105 + c.After, 221 + c.Ran));
  }
}

// A held show's readings count as the last: the clock that starts after them may have run ahead
// of a stop that came in between.
TEST(ClockGap, AStopIsMeasuredFromTheLastPassWhetherTheShowWasHeldOrRunning) {
  TClockGap gap(kGap, kLimit);
  EXPECT_FALSE(gap.STOOD(1000, 0));
  gap.IDLE(1005, 0);
  EXPECT_FALSE(gap.STOOD(1010, 0));
  gap.IDLE(20000, 0);
  EXPECT_FALSE(gap.STOOD(20005, 0));
  gap.IDLE(20010, 0);
  EXPECT_TRUE(gap.STOOD(24010, 0));
}

}  // namespace
}  // namespace sp
