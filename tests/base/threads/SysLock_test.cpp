/*
 * Checks the millisecond clock, the sleep, the interlocked operations, the lock's reports of
 * misuse and the wait for running threads, all from a single thread. Timed checks use lower bounds
 * where a wait must last and generous upper bounds where a call must return promptly, since the
 * scheduler may add delay.
 */
#include "base/threads/SysLock.h"

#include <gtest/gtest.h>

#include "CaptureStdout.h"

namespace sp {
namespace {

using test::CaptureStdout;

TEST(SysLockClock, ReadsLowThirtyTwoBitsOfMicroseconds) {
  struct Case {
    uint64_t Microseconds;
    uint32_t Expected;
  };
  // The count is cut to 32 bits before the division by 1000, so readings run from 0 to 4294967 and
  // then start again at 0.
  const Case cases[] = {
      {0, 0},
      {999, 0},
      {5000000123ULL, 705032},  // low 32 bits: 705032827
      {0xFFFFFFFFULL, 4294967},
      {0x100000000ULL, 0},  // wraps with the 32-bit microsecond count
      {0x100000000ULL + 1000, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SysLock::MillisecondsOfLowMicroseconds(c.Microseconds), c.Expected) << c.Microseconds;
}

TEST(SysLockClock, ElapsedCountsAcrossTheWrap) {
  EXPECT_EQ(SysLock::ElapsedMilliseconds(100, 350), 250u);
  // The reading wraps after 4294967, not at the end of its 32-bit type: 7 ms up to the wrap and 5
  // after it make 12.
  EXPECT_EQ(SysLock::ElapsedMilliseconds(4294960, 5), 12u);
  EXPECT_EQ(SysLock::ElapsedMilliseconds(7, 7), 0u);
}

TEST(SysLockClock, FollowsTheUpTime) {
  uint32_t before = SysLock::MillisecondsOfLowMicroseconds(UpTimeMicroseconds());
  uint32_t reading = SysLock::TIMEGETTIME();
  // The first reading is the earlier one, so the difference runs forwards; swapped, it would come
  // out as nearly a whole period.
  EXPECT_LE(SysLock::ElapsedMilliseconds(before, reading), 1000u);
}

TEST(SysLockSleep, ZeroAndNegativeOnlyYield) {
  uint64_t start = UpTimeMicroseconds();
  SysLock::SLEEP(0);
  // A negative time must not be taken as a huge unsigned one, which would far exceed the half
  // second allowed below.
  SysLock::SLEEP(-5);
  EXPECT_LT(UpTimeMicroseconds() - start, 500000u);
}

TEST(SysLockSleep, SleepsAtLeastTheTime) {
  uint64_t start = UpTimeMicroseconds();
  SysLock::SLEEP(20);
  EXPECT_GE(UpTimeMicroseconds() - start, 20000u);
}

TEST(Interlocked, ReturnsNewOrPreviousValues) {
  std::atomic<int32_t> target{5};
  EXPECT_EQ(INTERLOCKEDINCREMENT(target), 6);
  EXPECT_EQ(INTERLOCKEDDECREMENT(target), 5);
  // Compare-exchange answers the previous value and stores only on a match.
  EXPECT_EQ(INTERLOCKEDCOMPAREEXCHANGE(target, 9, 4), 5);
  EXPECT_EQ(target.load(), 5);
  EXPECT_EQ(INTERLOCKEDCOMPAREEXCHANGE(target, 9, 5), 5);
  EXPECT_EQ(target.load(), 9);
  std::atomic<int32_t> edge{INT32_MAX};
  // Atomic arithmetic on signed integers wraps by definition, so stepping past the maximum is no
  // undefined behaviour.
  EXPECT_EQ(INTERLOCKEDINCREMENT(edge), INT32_MIN);
}

TEST(SysLockMutex, MisuseIsReportedInsteadOfHanging) {
  TSysLock lock;
  CaptureStdout out;
  LOCKLEAVE(lock);  // not held
  LOCKENTER(lock);
  LOCKENTER(lock);  // a second take on the same thread
  LOCKLEAVE(lock);
  std::string text = out.Finish();
  const std::string line = "Assertion:  at SysLock.cpp line:";
  EXPECT_EQ(text.rfind(line, 0), 0u) << text;
  EXPECT_NE(text.find("\n" + line), std::string::npos) << text;
  // One line comes from the release without a hold and one from the second take. The refused take
  // is not counted, so the single release that follows frees the lock and prints nothing.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  // Still a working lock afterwards.
  CaptureStdout quiet;
  LOCKINIT(lock);
  { TSysLockHold hold(lock); }
  EXPECT_EQ(quiet.Finish(), "");
}

TEST(JoinThreads, EndsAtOnceWithoutThreadsAndTimesOutWithThem) {
  EXPECT_TRUE(JOIN_THREADS(0));
  // The count is raised with no thread behind it, so nothing can lower it and the wait has to time
  // out.
  THREADCOUNT.store(1);
  uint64_t start = UpTimeMicroseconds();
  bool joined = JOIN_THREADS(30);
  uint64_t waited = UpTimeMicroseconds() - start;
  // The count goes back to 0 before the checks, so that no later wait sees a thread that does not
  // exist.
  THREADCOUNT.store(0);
  EXPECT_FALSE(joined);
  EXPECT_GE(waited, 30000u);
}

}  // namespace
}  // namespace sp
