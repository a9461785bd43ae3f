/*
 * Drives a TMouseMonitor with a fake clock, mouse and timer, so that hours of waiting or a clock
 * wrap cost no real time. A test moves the mouse through the form's MOUSE call or lets time pass
 * in timer ticks, and the monitor answers through its enter, leave and frozen-change callbacks,
 * which the fixture counts. The fakes have to be installed before the form and the monitor are
 * made. The last two tests cover both orders of destruction, form first and monitor first.
 */
#include "ui/forms/mvFormUtils.h"

#include <gtest/gtest.h>

#include "FakeTimer.h"
#include "FormFixtures.h"
#include "base/forms/mvForms.h"
#include "base/threads/mvTimer2.h"

namespace sp {
namespace {

uint32_t gNow = 0;
TPoint gMouse;
uint32_t FakeClock() { return gNow; }
TPoint FakeMouse() { return gMouse; }

// A form at (100, 100) with a 200 x 150 client area.
class FakeController : public test::TStillFormController {
 public:
  using TStillFormController::TStillFormController;
  TRect GETDEFAULTBOUNDSRECT() override { return {100, 100, 300, 250}; }
  // Client and screen points differ by the form's corner (100, 100), so a mix-up of the two shows
  // at once: the starting mouse (150, 150) is (50, 50) in the client area.
  TPoint CLIENTTOSCREEN(TPoint p) override { return {p.X + 100, p.Y + 100}; }
  TPoint SCREENTOCLIENT(TPoint p) override { return {p.X - 100, p.Y - 100}; }
  TRect GETCLIENTRECT() override { return {0, 0, 200, 150}; }
};

using FakeTimer = test::TFakeTimer;

class MouseMonitor : public testing::Test {
 protected:
  void SetUp() override {
    gNow = 1000;
    gMouse = {150, 150};  // inside
    mvTimer2::SetClock(FakeClock);
    ALLOCTIMER = []() -> TCustomTimer* { return new FakeTimer; };
    mvFormUtils::CLOCK = FakeClock;
    mvFormUtils::GETMOUSEPOS = FakeMouse;
    Form.Reset(new TMvForm([](TMvForm* form) { new FakeController(form); }));
    Form->SETVISIBLE(true);
  }
  // The monitor goes before its form, and the fake clock and timer are removed only when neither
  // is left to use them.
  void TearDown() override {
    if (Monitor) Free(Monitor);
    Form.Reset();
    mvTimer2::DoneUnit();
    ALLOCTIMER = nullptr;
    mvTimer2::SetClock(nullptr);
    mvFormUtils::DoneUnit();
  }
  void MakeMonitor(int32_t interval) {
    Monitor = new TMouseMonitor(Form.get(), false);
    Monitor->SETMOUSEFREEZEINTERVAL(interval);
    Monitor->SETONMOUSEENTER([this](TMouseMonitor*) { ++Enters; });
    Monitor->SETONMOUSELEAVE([this](TMouseMonitor*) { ++Leaves; });
    // Logs each change as a letter, F for frozen and U for unfrozen, so one string comparison
    // checks both the number and the order of changes.
    Monitor->OnFrozenChange = [this](TMouseMonitor* m) {
      Changes += m->GETMOUSEFREEZED() ? 'F' : 'U';
    };
  }
  // Advances the clock by ms in 20 ms ticks of the timer (when there is one).
  void RunFor(uint32_t ms) {
    // A span that is no multiple of 20 is rounded up to whole ticks.
    for (uint32_t t = 0; t < ms; t += 20) {
      gNow += 20;
      // The timer is looked up again at every tick, because a callback may have removed its last
      // event in the tick before.
      if (TMultiTimer* timer = mvTimer2::TIMER(); timer && timer->EventCount() > 0) {
        static_cast<FakeTimer*>(timer->GETTIMER())->OnTimer(timer->GETTIMER());
      }
    }
  }
  void MoveMouse(int32_t x, int32_t y) {
    // Position and message are kept in step: the hook reports screen pixels, while MOUSE takes
    // client pixels, hence the 100 taken off.
    gMouse = {x, y};
    Form->MOUSE(0, x - 100, y - 100, 0, 0);
  }

  TRef<TMvForm> Form;
  TMouseMonitor* Monitor = nullptr;
  int Enters = 0, Leaves = 0;
  std::string Changes;
};

TEST_F(MouseMonitor, RestingInsideFreezesAfterTheIntervalAndMovesOfMoreThanFourUnfreeze) {
  MakeMonitor(3000);
  EXPECT_TRUE(Monitor->GETMOUSEINSIDE());
  EXPECT_TRUE(Monitor->HASTIMER());
  // Time runs from 1000 to 4000, a rest of exactly 3000; the next tick makes it 3020, which is
  // over the interval.
  RunFor(3000);
  EXPECT_FALSE(Monitor->GETMOUSEFREEZED()) << "exactly the interval has not passed";
  RunFor(20);
  EXPECT_TRUE(Monitor->GETMOUSEFREEZED());

  // Both axes move by 4, about 5.7 in a straight line, so each axis is compared by itself. The
  // next move is 5 from the frozen spot (150, 150) but only 1 and 4 from here, so small moves must
  // not shift the reference point.
  MoveMouse(154, 146);  // 4 pixels: still frozen
  EXPECT_TRUE(Monitor->GETMOUSEFREEZED());
  MoveMouse(155, 150);  // 5 pixels
  EXPECT_FALSE(Monitor->GETMOUSEFREEZED());
  EXPECT_EQ(Changes, "FU");
}

TEST_F(MouseMonitor, IntervalZeroNeverFreezesByItselfButKeepsAnExplicitFreeze) {
  MakeMonitor(0);
  RunFor(10000);
  EXPECT_FALSE(Monitor->GETMOUSEFREEZED());
  Monitor->SETMOUSEFREEZED(true);
  MoveMouse(190, 140);
  RunFor(100);
  EXPECT_TRUE(Monitor->GETMOUSEFREEZED());
  Monitor->SETMOUSEFREEZEINTERVAL(-5);  // counts as 0: no change, stays frozen
  EXPECT_TRUE(Monitor->GETMOUSEFREEZED());
}

TEST_F(MouseMonitor, FreezesAcrossTheClocksWrap) {
  // Set before the monitor is made, so its rest starts 1001 ms before the wrap. After 2000 ms the
  // clock reads 999, and after 3100 ms 2099; only an unsigned difference gives the true elapsed
  // time.
  gNow = 0xFFFFFFFFu - 1000;
  MakeMonitor(3000);
  RunFor(2000);  // the clock has wrapped to about 1000
  EXPECT_LT(gNow, 2000u);
  EXPECT_FALSE(Monitor->GETMOUSEFREEZED());
  RunFor(1100);
  EXPECT_TRUE(Monitor->GETMOUSEFREEZED());
}

TEST_F(MouseMonitor, LeavingAndEnteringCallOnceAndTheTimerRunsOnlyInside) {
  MakeMonitor(3000);
  EXPECT_EQ(Enters, 0) << "setting the leave callback marks the mouse inside silently";
  MoveMouse(299, 249);  // the last pixel inside
  EXPECT_TRUE(Monitor->HASTIMER());
  MoveMouse(300, 200);  // right edge is outside
  MoveMouse(400, 200);
  EXPECT_EQ(Leaves, 1);
  EXPECT_FALSE(Monitor->HASTIMER());
  RunFor(5000);
  EXPECT_FALSE(Monitor->GETMOUSEFREEZED()) << "no check runs while the mouse is elsewhere";
  MoveMouse(100, 100);  // left-top is inside
  MoveMouse(120, 120);
  EXPECT_EQ(Enters, 1);
  EXPECT_TRUE(Monitor->HASTIMER());

  Form->SETVISIBLE(false);  // a hidden form has no mouse inside
  EXPECT_EQ(Leaves, 2);
  EXPECT_FALSE(Monitor->HASTIMER());
}

TEST_F(MouseMonitor, FreesItselfWithItsForm) {
  // Kept out of the Monitor member, since the form frees this one and TearDown would free it a
  // second time.
  auto* monitor = new TMouseMonitor(Form.get(), true);
  monitor->SETONMOUSELEAVE([this](TMouseMonitor*) { ++Leaves; });
  EXPECT_TRUE(monitor->HASTIMER());
  Form.Reset();  // the leak report at the end of the run fails if the monitor outlived it
  EXPECT_EQ(Leaves, 1);
  EXPECT_EQ(mvTimer2::TIMER()->EventCount(), 0);
}

TEST_F(MouseMonitor, AMonitorFreedFirstLeavesTheFormAlone) {
  MakeMonitor(3000);
  Free(Monitor);
  // Cleared so that TearDown does not free it again.
  Monitor = nullptr;
  EXPECT_EQ(mvTimer2::TIMER()->EventCount(), 0);
  MoveMouse(120, 120);  // no handler left to run
  EXPECT_EQ(Enters, 0);
}

}  // namespace
}  // namespace sp
