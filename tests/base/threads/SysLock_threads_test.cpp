/*
 * Runs eight threads against one shared counter at a time and compares the totals, so that a lost
 * update shows up as a sum below 160000.
 */
#include "base/threads/SysLock.h"

#include <gtest/gtest.h>

#include "RunThreads.h"

namespace sp {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 20000;

using test::RunThreads;

TEST(SysLockThreads, ExcludesOtherThreads) {
  TSysLock lock;
  int64_t total = 0;  // deliberately plain: only the lock keeps it whole
  RunThreads(kThreads, [&](int) {
    for (int i = 0; i < kRounds; ++i) {
      TSysLockHold hold(lock);
      total += 1;
    }
  });
  EXPECT_EQ(total, int64_t{kThreads} * kRounds);
}

TEST(SysLockThreads, InterlockedOperationsLoseNoUpdate) {
  std::atomic<int32_t> count{0};
  std::atomic<int32_t> spin{0};
  int64_t guarded = 0;
  RunThreads(kThreads, [&](int) {
    for (int i = 0; i < kRounds; ++i) {
      INTERLOCKEDINCREMENT(count);
      INTERLOCKEDINCREMENT(count);
      // Two steps up and one down leave a net gain of one per round, so both totals must equal
      // threads times rounds.
      INTERLOCKEDDECREMENT(count);
      // A spin lock built from compare-exchange guards the plain counter.
      while (INTERLOCKEDCOMPAREEXCHANGE(spin, 1, 0) != 0) SysLock::SLEEP(0);
      guarded += 1;
      // The release order keeps the addition above from moving past the point where the spin lock
      // becomes free.
      spin.store(0, std::memory_order_release);
    }
  });
  EXPECT_EQ(count.load(), kThreads * kRounds);
  EXPECT_EQ(guarded, int64_t{kThreads} * kRounds);
}

}  // namespace
}  // namespace sp
