/*
 * Runs the GLib timer on a real main loop and checks when it ticks and when it must not. A timer
 * needs an interval above zero and then SETENABLED(true); its ticks arrive only while the loop is
 * pumped, which RunMainLoopUntil does until its condition holds or the time is up. The last test
 * reaches the same kind of timer through the multi-timer's events.
 */
#include "platform/gtk/macTimer.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>

#include "MainLoopPump.h"

namespace sp {
namespace {

using Clock = std::chrono::steady_clock;

using test::RunMainLoopUntil;

// Whole milliseconds, cut and not rounded, so 39.9 counts as 39.
int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(MacEventTimer, TicksOnTheMainLoopWithItselfAsSender) {
  TRef<TMacEventTimer> timer(static_cast<TMacEventTimer*>(ALLOCMACTIMER()));
  int ticks = 0;
  TRefObject* sender = nullptr;
  timer->SETONTIMER([&](TRefObject* s) { ++ticks, sender = s; });
  timer->SETINTERVAL(10);
  timer->SETENABLED(true);
  ASSERT_TRUE(timer->GETENABLED());
  EXPECT_TRUE(RunMainLoopUntil([&] { return ticks >= 3; }, 2000));
  EXPECT_EQ(sender, timer.get());
}

TEST(MacEventTimer, IntervalZeroNeverStartsAndANewIntervalDoesNotStartIt) {
  TRef<TMacEventTimer> timer(static_cast<TMacEventTimer*>(ALLOCMACTIMER()));
  EXPECT_EQ(timer->GETINTERVAL(), 0u);
  EXPECT_FALSE(timer->GETENABLED());
  // Enabling with interval 0 is not remembered: setting 5 afterwards leaves the timer off.
  timer->SETENABLED(true);
  EXPECT_FALSE(timer->GETENABLED());
  timer->SETINTERVAL(5);
  EXPECT_FALSE(timer->GETENABLED());
  int ticks = 0;
  timer->SETONTIMER([&](TRefObject*) { ++ticks; });
  // The condition never holds, so the loop runs for the full 50 ms, ten periods of 5.
  RunMainLoopUntil([] { return false; }, 50);
  EXPECT_EQ(ticks, 0);
}

TEST(MacEventTimer, IntervalChangeReArmsARunningTimerAtOnce) {
  TRef<TMacEventTimer> timer(static_cast<TMacEventTimer*>(ALLOCMACTIMER()));
  int ticks = 0;
  timer->SETONTIMER([&](TRefObject*) { ++ticks; });
  timer->SETINTERVAL(60000);
  timer->SETENABLED(true);
  // Taken before the change, so the measured time cannot come out shorter than the new period.
  const auto changed = Clock::now();
  timer->SETINTERVAL(40);
  EXPECT_TRUE(timer->GETENABLED());
  ASSERT_TRUE(RunMainLoopUntil([&] { return ticks >= 1; }, 2000));
  // A full new period after the change, not the old minute.
  EXPECT_GE(MsSince(changed), 39);
}

TEST(MacEventTimer, DisablingAndReleasingRemoveTheTimeout) {
  // A plain pointer, since the test frees the timer itself while it is enabled.
  auto* timer = static_cast<TMacEventTimer*>(ALLOCMACTIMER());
  int ticks = 0;
  timer->SETONTIMER([&](TRefObject*) { ++ticks; });
  timer->SETINTERVAL(5);
  timer->SETENABLED(true);
  timer->SETENABLED(false);
  EXPECT_FALSE(timer->GETENABLED());
  RunMainLoopUntil([] { return false; }, 40);
  EXPECT_EQ(ticks, 0);
  timer->SETENABLED(true);
  Free(timer);
  // A timeout left behind would call the freed timer here.
  RunMainLoopUntil([] { return false; }, 40);
  EXPECT_EQ(ticks, 0);
}

TEST(MacEventTimer, ARaisingTickIsSwallowedAndTheTimerKeepsTicking) {
  TRef<TMacEventTimer> timer(static_cast<TMacEventTimer*>(ALLOCMACTIMER()));
  int ticks = 0;
  timer->SETONTIMER([&](TRefObject*) {
    ++ticks;
    throw std::runtime_error("tick failed");
  });
  timer->SETINTERVAL(5);
  timer->SETENABLED(true);
  // Two ticks are needed: the second shows that the exception from the first did not remove the
  // timeout.
  EXPECT_TRUE(RunMainLoopUntil([&] { return ticks >= 2; }, 2000));
}

TEST(MacEventTimer, CarriesTheMultiTimersEventsOnTheMainLoop) {
  ASSERT_EQ(ALLOCTIMER, ALLOCMACTIMER);
  int calls = 0;
  TTimerEvent* event = CREATETIMEREVENT([&](TTimerEvent*) { ++calls; }, 10, 0);
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(RunMainLoopUntil([&] { return calls >= 3; }, 2000));
  RELEASETIMEREVENT(event);
  // Releasing this event must leave the timer under the multi-timer off, and the count taken next
  // may not grow.
  EXPECT_FALSE(mvTimer2::TIMER()->GETTIMER()->GETENABLED());
  const int before = calls;
  RunMainLoopUntil([] { return false; }, 40);
  EXPECT_EQ(calls, before);
}

}  // namespace
}  // namespace sp
