/*
 * Drives the shared multi-event timer without real time: the tests set a fake clock and fire the
 * fake platform timer by hand. One platform timer serves all events, so its interval has to follow
 * the earliest due time whenever an event is created, run or released. The tests cover late ticks,
 * the wrap of the 32-bit clock, events released during a tick and callbacks that throw. The clock
 * and the allocator must be in place before the first event is created.
 */
#include "base/threads/mvTimer2.h"

#include <gtest/gtest.h>

#include <string>

#include "CaptureStdout.h"
#include "FakeTimer.h"

namespace sp {
namespace {

using FakeTimer = test::TFakeTimer;

// The time in milliseconds that the timer code sees; it moves when a test assigns it, never by
// itself.
uint32_t gNow = 0;
uint32_t FakeClock() { return gNow; }

class MultiTimer : public testing::Test {
protected:
  void SetUp() override {
    gNow = 1000;
    mvTimer2::SetClock(FakeClock);
    ALLOCTIMER = []() -> TCustomTimer* { return new FakeTimer; };
  }
  void TearDown() override {
    // Timer, allocator and clock are shared by the whole process, so they are put back after each
    // test and none inherits the events or time of another.
    mvTimer2::DoneUnit();
    ALLOCTIMER = nullptr;
    mvTimer2::SetClock(nullptr);
  }
  // The cast holds because SetUp makes ALLOCTIMER return a FakeTimer.
  FakeTimer* Platform() { return static_cast<FakeTimer*>(mvTimer2::TIMER()->GETTIMER()); }
  void TickAt(uint32_t now) {
    gNow = now;
    Platform()->Tick();
  }
};

TEST_F(MultiTimer, CountsMissedPeriodsAndRunsOnce) {
  int calls = 0;
  TTimerEvent* event = CREATETIMEREVENT([&](TTimerEvent*) { ++calls; }, 100, 0);
  ASSERT_NE(event, nullptr);
  auto* multi = static_cast<TMultiTimerEvent*>(event);
  EXPECT_EQ(multi->NextTime, 1100u);
  TickAt(1450);  // the tick comes 350 ms late
  EXPECT_EQ(calls, 1);
  // By 1450 the due times 1100, 1200, 1300 and 1400 have passed: one call, three missed, four
  // counted in FireCount. The next due time stays on the 100 ms grid at 1500 instead of moving to
  // 1550.
  EXPECT_EQ(event->Missed, 3u);
  EXPECT_EQ(event->FireCount, 4u);
  EXPECT_EQ(multi->NextTime, 1500u);
  TickAt(1499);  // not due yet
  EXPECT_EQ(calls, 1);
  TickAt(1500);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(event->Missed, 0u);
  RELEASETIMEREVENT(event);
  EXPECT_EQ(event, nullptr);
}

TEST_F(MultiTimer, WorksAcrossTheClockWrap) {
  gNow = 0xFFFFFFF0;
  int calls = 0;
  TTimerEvent* event = CREATETIMEREVENT([&](TTimerEvent*) { ++calls; }, 100, 0);
  // The clock started 16 ms short of the wrap, so this tick reads 34 and the event is due at 84.
  // Both numbers are smaller than the start value although they are later.
  TickAt(0xFFFFFFF0 + 50);
  EXPECT_EQ(calls, 0);
  TickAt(0xFFFFFFF0 + 100);  // past the wrap
  EXPECT_EQ(calls, 1);
  RELEASETIMEREVENT(event);
}

TEST_F(MultiTimer, ArmsThePlatformTimerForTheEarliestDueEvent) {
  auto nothing = [](TTimerEvent*) {};
  TTimerEvent* slow = CREATETIMEREVENT(nothing, 1000, 0);
  EXPECT_TRUE(Platform()->Enabled);
  EXPECT_EQ(Platform()->Interval, 1000u);
  TickAt(2000);
  // Half a period later a short event must get its own due time, not wait for the old period.
  gNow = 2500;
  TTimerEvent* quick = CREATETIMEREVENT(nothing, 100, 0);
  // The slow event ran at 2000 and is due again at 3000, the quick one at 2600; the nearer one
  // decides, 2600 - 2500 = 100.
  EXPECT_EQ(Platform()->Interval, 100u);
  TickAt(2600);
  EXPECT_EQ(quick->FireCount, 1u);
  EXPECT_EQ(Platform()->Interval, 100u);
  // Once the short event is gone, the interval goes back up to what the slow one needs.
  gNow = 2650;
  RELEASETIMEREVENT(quick);
  // What counts is the time left until the slow event is due, 3000 - 2650 = 350, not its period of
  // 1000.
  EXPECT_EQ(Platform()->Interval, 350u);
  TickAt(3000);
  EXPECT_EQ(slow->FireCount, 2u);
  EXPECT_EQ(Platform()->Interval, 1000u);
  RELEASETIMEREVENT(slow);
  EXPECT_FALSE(Platform()->Enabled);  // the last release stops the ticks
}

TEST_F(MultiTimer, EventReleasedInItsOwnCallbackGoesAfterItAndTheNextIsStillVisited) {
  std::string log;
  TTimerEvent* first = nullptr;
  first = CREATETIMEREVENT(
      [&](TTimerEvent* e) {
        log += "first ";
        // The release sets first to null, so the check below has to go through e.
        RELEASETIMEREVENT(first);
        EXPECT_EQ(e->Interval, 10);  // still alive during its callback
      },
      10, 0);
  TTimerEvent* second = CREATETIMEREVENT([&](TTimerEvent*) { log += "second "; }, 10, 0);
  TickAt(1010);
  EXPECT_EQ(log, "first second ");
  EXPECT_EQ(mvTimer2::TIMER()->EventCount(), 1);
  RELEASETIMEREVENT(second);
}

TEST_F(MultiTimer, ReleasingAnEarlierEventDuringATickSkipsNoOne) {
  std::string log;
  // Comes first in order but is not due at 1010, so it never runs. If its removal moved the later
  // events up one place, a walk by index could pass over the last one.
  TTimerEvent* early = CREATETIMEREVENT([&](TTimerEvent*) { log += "early "; }, 50, 0);
  TTimerEvent* releaser = nullptr;
  releaser = CREATETIMEREVENT(
      [&](TTimerEvent*) {
        log += "releaser ";
        RELEASETIMEREVENT(early);
      },
      10, 0);
  TTimerEvent* last = CREATETIMEREVENT([&](TTimerEvent*) { log += "last "; }, 10, 0);
  TickAt(1010);
  EXPECT_EQ(log, "releaser last ");
  RELEASETIMEREVENT(releaser);
  RELEASETIMEREVENT(last);
}

TEST_F(MultiTimer, RaisingCallbackEndsTheTickButKeepsTheTimerArmed) {
  std::string log;
  TTimerEvent* bad =
      CREATETIMEREVENT([&](TTimerEvent*) { throw std::runtime_error("callback"); }, 10, 0);
  TTimerEvent* good = CREATETIMEREVENT([&](TTimerEvent*) { log += "good "; }, 10, 0);
  gNow = 1010;
  EXPECT_THROW(Platform()->Tick(), std::runtime_error);
  EXPECT_EQ(log, "");
  EXPECT_TRUE(Platform()->Enabled);
  // No time is left for the good event, yet the interval is 1 and not 0, the value seen when
  // nothing is armed.
  EXPECT_EQ(Platform()->Interval, 1u);  // the good one is overdue
  RELEASETIMEREVENT(bad);
  TickAt(1011);
  EXPECT_EQ(log, "good ");
  RELEASETIMEREVENT(good);
}

TEST_F(MultiTimer, RejectsEmptyEventsWithoutArmingAnything) {
  EXPECT_EQ(CREATETIMEREVENT([](TTimerEvent*) {}, 0, 0), nullptr);
  EXPECT_EQ(CREATETIMEREVENT(nullptr, 10, 0), nullptr);
  EXPECT_FALSE(Platform()->Enabled);
  EXPECT_EQ(Platform()->Interval, 0u);
}

// Runs without the fixture, so no event or timer has been set up. The report ends in a line
// number, so the test compares just its beginning.
TEST(MultiTimerMisuse, ReleaseBeforeAnyEventIsReported) {
  TTimerEvent* none = nullptr;
  test::CaptureStdout out;
  RELEASETIMEREVENT(none);
  EXPECT_EQ(out.Finish().rfind("Assertion:  at mvTimer2.cpp line:", 0), 0u);
}

}  // namespace
}  // namespace sp
