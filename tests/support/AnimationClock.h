// The clock the frame controls' animations read, set by the test: the multi-timer's (which
// drives the animation ticks, through a platform timer ticked by hand) and the control pictures'
// cross-fades. One a test; it puts the program's clocks back when it goes.
#pragma once

#include <cstdint>

#include "FakeTimer.h"
#include "base/threads/mvTimer2.h"
#include "ui/controls/mvThemedControlImages.h"

namespace sp::test {

class TAnimationClock {
 public:
  explicit TAnimationClock(uint32_t start = 1000) {
    Now() = start;
    mvTimer2::SetClock(Read);
    mvThemedControlImages::SetClock(Read);
    ALLOCTIMER = AllocFakeTimer;
  }
  ~TAnimationClock() {
    mvTimer2::DoneUnit();
    ALLOCTIMER = nullptr;
    mvTimer2::SetClock(nullptr);
    mvThemedControlImages::SetClock(nullptr);
  }
  TAnimationClock(const TAnimationClock&) = delete;
  TAnimationClock& operator=(const TAnimationClock&) = delete;

  static uint32_t& Now() {
    static uint32_t now = 0;
    return now;
  }
  static uint32_t Read() { return Now(); }

  // Events of the multi-timer that are still registered.
  static int32_t TimerEvents() {
    TMultiTimer* timer = mvTimer2::TIMER();
    return timer ? timer->EventCount() : 0;
  }
  // Advances the clock by ms and ticks the platform timer once when it runs.
  static void Tick(uint32_t ms) {
    Now() += ms;
    if (TimerEvents() > 0) static_cast<TFakeTimer*>(mvTimer2::TIMER()->GETTIMER())->Tick();
  }
};

}  // namespace sp::test
