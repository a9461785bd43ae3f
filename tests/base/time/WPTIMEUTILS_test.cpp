/*
 * Checks the millisecond clock's conversion from microseconds, its sleep against two clocks, and
 * the period calls' zero results.
 */
#include "base/time/WPTIMEUTILS.h"

#include <gtest/gtest.h>

#include "base/threads/SysLock.h"

namespace sp {
namespace {

TEST(ProgramClock, MillisecondsSinceStartTruncatedToThirtyTwoBits) {
  struct Case {
    uint64_t Microseconds;
    uint32_t Expected;
  };
  // Division drops the remainder, then the count wraps at 2^32: 4294967295999 / 1000 is
  // 4294967295, the largest value, and one microsecond more gives 0.
  const Case cases[] = {
      {0, 0},
      {5000000123ULL, 5000000},
      {4294967295999ULL, 4294967295u},
      {4294967296000ULL, 0},  // about 49.7 days: wraps
      {4294967296000ULL + 7000, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WPTIMEUTILS::MillisecondsOfUpTime(c.Microseconds), c.Expected) << c.Microseconds;
}

TEST(ProgramClock, SleepBlocksForTheTimeAndAnswersZero) {
  EXPECT_EQ(WPTIMEUTILS::SLEEP(0), 0u);
  uint32_t start = WPTIMEUTILS::TIMEGETTIME();
  uint64_t startMicroseconds = UpTimeMicroseconds();
  EXPECT_EQ(WPTIMEUTILS::SLEEP(25), 0u);
  EXPECT_GE(UpTimeMicroseconds() - startMicroseconds, 25000u);
  // Unsigned 32-bit subtraction stays right across a wrap between the readings: 10 - 4294967290
  // gives 16.
  EXPECT_GE(WPTIMEUTILS::TIMEGETTIME() - start, 24u);
}

TEST(ProgramClock, PeriodRequestsDoNothing) {
  EXPECT_EQ(TIMEBEGINPERIOD(1), 0u);
  EXPECT_EQ(TIMEENDPERIOD(1), 0u);
}

}  // namespace
}  // namespace sp
