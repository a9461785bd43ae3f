/*
 * Puts the same locks, event and counter under several threads at once. Plain totals guarded by a
 * lock show lost updates if two threads ever get in together, and ownership tests have one thread
 * try to leave or release what another holds. Where time matters, the tests check a lower bound on
 * the wait, since a busy machine can make any wait longer.
 */
#include "base/threads/wpThreads2.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "CaptureStdout.h"
#include "RunThreads.h"
#include "base/threads/SysLock.h"
#include "base/time/WPTIMEUTILS.h"

namespace sp {
namespace {

using test::RunThreads;

TEST(CriticalSectionThreads, ExcludesOthersAcrossNestedEntries) {
  TRef<TCriticalSection> section(new TCriticalSection);
  // Not atomic on purpose: the section alone keeps additions from being lost, so 6 threads with
  // 10000 rounds must give exactly 60000.
  int64_t total = 0;
  RunThreads(6, [&](int) {
    for (int i = 0; i < 10000; ++i) {
      TCriticalSectionHold outer(*section);
      TCriticalSectionHold inner(*section);
      total += 1;
    }
  });
  EXPECT_EQ(total, 60000);
}

TEST(CriticalSectionThreads, LeaveByAnotherThreadIsRefused) {
  TRef<TSafeCriticalSection> section(new TSafeCriticalSection);
  section->ENTER();
  std::string report;
  // Joined at once, so report can be read afterwards without a lock.
  std::thread([&] {
    test::CaptureStdout out;
    section->LEAVE();
    report = out.Finish();
  }).join();
  EXPECT_EQ(report.rfind("Assertion:  at wpThreads2.cpp line:", 0), 0u);
  // Still held by this thread: it may leave it.
  test::CaptureStdout quiet;
  section->LEAVE();
  EXPECT_EQ(quiet.Finish(), "");
}

TEST(MutexThreads, TimedTakeFailsWhileAnotherThreadHoldsIt) {
  TRef<TMutex> mutex(new TMutex);
  // The two events fix the order: taken tells this thread that the mutex is held, and letGo keeps
  // it held until the timed takes have failed.
  TRef<TEventMPSemaphore> taken(new TEventMPSemaphore);
  TRef<TEventMPSemaphore> letGo(new TEventMPSemaphore);
  std::thread holder([&] {
    mutex->TAKEOWNERSHIP();
    taken->SETEVENT();
    letGo->WAIT();
    EXPECT_TRUE(mutex->RELEASE());
  });
  taken->WAIT();
  bool abandoned;
  uint64_t start = UpTimeMicroseconds();
  EXPECT_FALSE(mutex->TAKEOWNERSHIP(0, abandoned));
  EXPECT_FALSE(mutex->TAKEOWNERSHIP(40, abandoned));
  // 40 ms are 40000 microseconds; the take with timeout 0 before it can only add to the time
  // measured.
  EXPECT_GE(UpTimeMicroseconds() - start, 40000u);
  EXPECT_FALSE(mutex->RELEASE());  // not ours to release
  letGo->SETEVENT();
  // The wait for ever ends when the holder gives it back.
  EXPECT_TRUE(mutex->TAKEOWNERSHIP(0xFFFFFFFF, abandoned));
  holder.join();
  EXPECT_TRUE(mutex->RELEASE());
}

TEST(MutexThreads, OwnersExcludeEachOther) {
  TRef<TMutex> mutex(new TMutex);
  int64_t total = 0;
  RunThreads(4, [&](int) {
    for (int i = 0; i < 2000; ++i) {
      // A failed ASSERT_TRUE returns from the lambda alone: that thread stops adding, and the
      // total below comes out short.
      ASSERT_TRUE(mutex->TAKEOWNERSHIP());
      total += 1;
      ASSERT_TRUE(mutex->RELEASE());
    }
  });
  EXPECT_EQ(total, 8000);
}

TEST(ManualResetEventThreads, SetReleasesEveryWaiter) {
  TRef<TEventMPSemaphore> event(new TEventMPSemaphore);
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 6; ++i)
    waiters.emplace_back([&] {
      if (event->WAIT()) ++passed;
    });
  // Gives the waiters time to block. One that arrives later still passes, because the event stays
  // set.
  WPTIMEUTILS::SLEEP(20);
  EXPECT_EQ(passed.load(), 0);
  event->SETEVENT();
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(passed.load(), 6);
}

TEST(ManualResetEventThreads, TimedWaitEndsAtTheTimeOrAtTheSet) {
  TRef<TEventMPSemaphore> event(new TEventMPSemaphore);
  uint64_t start = UpTimeMicroseconds();
  EXPECT_FALSE(event->WAIT(30));
  EXPECT_GE(UpTimeMicroseconds() - start, 30000u);
  std::thread setter([&] {
    WPTIMEUTILS::SLEEP(10);
    event->SETEVENT();
  });
  // The limit is far beyond the 10 ms of the setter, so the wait should end with the set and not
  // with its timeout.
  EXPECT_TRUE(event->WAIT(10000));
  setter.join();
}

TEST(ManualResetEventThreads, ResetHoldsWhileOthersAreWaiting) {
  // Waiters passing a set event must never keep it set past a reset.
  TRef<TEventMPSemaphore> event(new TEventMPSemaphore);
  std::atomic<bool> done{false};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      while (!done.load()) event->WAIT(1);
    });
  int stillSet = 0;
  for (int round = 0; round < 2000; ++round) {
    event->SETEVENT();
    // Lets waiters run between the set and the reset, the moment in which one could disturb the
    // reset.
    SysLock::SLEEP(0);
    EXPECT_TRUE(event->RESETEVENT());
    // Nobody sets the event between the reset and this wait, so success here means that the set
    // state outlived the reset.
    if (event->WAIT(0)) ++stillSet;
  }
  // The waiters use waits of 1 ms, so they notice done even though the event stays unset.
  done.store(true);
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(stillSet, 0);
}

TEST(InterlockedCounterThreads, EveryIncrementGetsItsOwnValue) {
  TRef<TInterlockedCounter> counter(new TInterlockedCounter(0));
  std::vector<std::vector<int32_t>> got(4);
  RunThreads(4, [&](int t) {
    // Each thread appends to its own vector, and the outer one has its full size beforehand, so no
    // lock is needed.
    for (int i = 0; i < 5000; ++i) got[t].push_back(counter->INCREMENT());
  });
  std::set<int32_t> all;
  for (auto& values : got) all.insert(values.begin(), values.end());
  // 20000 different values between 1 and 20000 leave no room for a gap or a repeat.
  EXPECT_EQ(all.size(), 20000u);
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), 20000);
}

}  // namespace
}  // namespace sp
