/*
 * Checks the recursive monitor and the monitor that runs an activity on a thread of its own.
 * Atomic flags record how far the other thread has come, and the test thread spins on them or on
 * the monitor's state instead of guessing at times. The activity tests let go of their monitor
 * first and then wait until no activity is left, so none runs on into the next test.
 */
#include "base/threads/mvMonitors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "CaptureStdout.h"
#include "base/time/WPTIMEUTILS.h"

namespace sp {
namespace {

TEST(Monitor, IsHeldOncePerOwnerAcrossRecursiveLocks) {
  TRef<TMonitor> monitor(new TMonitor);
  monitor->LOCK();
  monitor->LOCK();
  monitor->UNLOCK();
  EXPECT_EQ(monitor->GETLOCKCOUNT(), 1);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    monitor->LOCK();
    entered = true;
    monitor->UNLOCK();
  });
  // The other thread gets time to reach its LOCK; if one UNLOCK had freed the monitor, the flag
  // would be set by now.
  WPTIMEUTILS::SLEEP(20);
  EXPECT_FALSE(entered.load());  // still held after one UNLOCK of two LOCKs
  monitor->UNLOCK();
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(Monitor, AwaitReturnsAfterAnotherThreadLockedAndReleased) {
  TRef<TMonitor> monitor(new TMonitor);
  std::atomic<int> step{0};
  monitor->LOCK();
  monitor->LOCK();
  std::thread other([&] {
    while (step.load() == 0) std::this_thread::yield();
    monitor->LOCK();
    step = 2;
    WPTIMEUTILS::SLEEP(10);
    monitor->UNLOCK();
  });
  // The monitor is still held twice here, so the other thread can get in only once AWAIT gives up
  // both levels.
  step = 1;
  monitor->AWAIT();
  // Back in only after the other thread's UNLOCK, with the recursion count restored.
  EXPECT_EQ(step.load(), 2);
  EXPECT_EQ(monitor->GETLOCKCOUNT(), 2);
  monitor->UNLOCK();
  monitor->UNLOCK();
  other.join();
}

TEST(Monitor, AwaitExLetsOthersInForAWhile) {
  TRef<TMonitor> monitor(new TMonitor);
  std::atomic<bool> entered{false};
  monitor->LOCK();
  // This thread holds the monitor throughout, so the new one can enter only during the short
  // releases inside AWAITEX, which is repeated until it has.
  std::thread other([&] {
    monitor->LOCK();
    entered = true;
    monitor->UNLOCK();
  });
  while (!entered.load()) monitor->AWAITEX(5);
  EXPECT_EQ(monitor->GETLOCKCOUNT(), 1);
  monitor->UNLOCK();
  other.join();
}

TEST(ActiveMonitor, RunsOneActivityInItsLife) {
  TRef<TActiveMonitor> monitor(new TActiveMonitor);
  std::atomic<int> runs{0};
  EXPECT_TRUE(monitor->STARTACTIVITY([&] { ++runs; }, false));
  // The second start is refused whether the first activity is still running or already over, so
  // runs stays at 1.
  EXPECT_FALSE(monitor->STARTACTIVITY([&] { ++runs; }, false));
  while (monitor->GETSTATE() != TActiveMonitor::STATE_FINISHED) std::this_thread::yield();
  monitor.Reset();
  EXPECT_EQ(WAITACTIVITIES(5000), 0);
  EXPECT_EQ(runs.load(), 1);
}

TEST(ActiveMonitor, ActivityExceptionIsSwallowedAndTheStateStillFinishes) {
  TRef<TActiveMonitor> monitor(new TActiveMonitor);
  test::CaptureStdout out;
  // Unlike an exception that escapes a plain thread's body, this one prints nothing.
  ASSERT_TRUE(monitor->STARTACTIVITY([] { throw std::runtime_error("activity"); }, false));
  while (monitor->GETSTATE() != TActiveMonitor::STATE_FINISHED) std::this_thread::yield();
  monitor.Reset();
  EXPECT_EQ(WAITACTIVITIES(5000), 0);
  EXPECT_EQ(out.Finish(), "");
}

TEST(ActiveMonitor, LockedStartMakesLockersWaitForTheActivity) {
  TRef<TActiveMonitor> monitor(new TActiveMonitor);
  std::atomic<bool> activityHadIt{false};
  TActiveMonitor* raw = monitor.get();
  // With true as the second argument the monitor is already held for the activity when the call
  // returns. The LOCK further down therefore cannot overtake it and waits for the activity's
  // UNLOCK.
  ASSERT_TRUE(monitor->STARTACTIVITY(
      [&, raw] {
        EXPECT_TRUE(raw->HeldByCurrentThread());
        activityHadIt = true;
        WPTIMEUTILS::SLEEP(10);
        // The activity gives up a hold it never took itself, then loops until the abort. That
        // keeps the state at running while the test thread checks it.
        raw->UNLOCK();
        while (!raw->GETABORTED()) WPTIMEUTILS::SLEEP(1);
      },
      true));
  monitor->LOCK();
  EXPECT_TRUE(activityHadIt.load());
  EXPECT_EQ(monitor->GETSTATE(), TActiveMonitor::STATE_RUNNING);
  monitor->UNLOCK();
  monitor->ABORT();
  while (monitor->GETSTATE() != TActiveMonitor::STATE_FINISHED) std::this_thread::yield();
  monitor.Reset();
  EXPECT_EQ(WAITACTIVITIES(5000), 0);
}

TEST(ActiveMonitor, OwnerLettingGoFirstLeavesTheLastReleaseToTheActivity) {
  // The activity's thread then disposes the monitor; its thread object must outlive it.
  test::CaptureStdout out;
  for (int round = 0; round < 50; ++round) {
    auto* monitor = new TActiveMonitor;
    TRef<TEventMPSemaphore> go(new TEventMPSemaphore);
    TEventMPSemaphore* gate = go.get();
    // The gate keeps the activity running until Free has dropped the owner's reference, so the
    // last one is the activity's own. The lambda holds a plain pointer, so the event must outlive
    // it.
    ASSERT_TRUE(monitor->STARTACTIVITY([gate] { gate->WAIT(); }, false));
    Free(monitor);
    go->SETEVENT();
    // Wait for the activity's own dispose before the event goes.
    while (ACTIVITIES() > 0) std::this_thread::yield();
  }
  EXPECT_EQ(WAITACTIVITIES(5000), 0);
  EXPECT_EQ(out.Finish(), "");
}

}  // namespace
}  // namespace sp
