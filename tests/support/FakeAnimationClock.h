// The animation ticks of frame controls in a test's hands: while one of these lives, the
// multi-timer runs on a fake platform timer and reads a clock that only the test moves, and the
// screen's refresh rate is what the test sets (0, unknown, at first: 16 ms ticks). Point any other
// clock hook at Now to keep it in step. Going, it frees the multi-timer and empties the hooks.
#pragma once

#include <cstdint>

#include "FakeTimer.h"
#include "base/forms/ScreenInfo.h"
#include "base/threads/mvTimer2.h"

namespace sp::test {

class TFakeAnimationClock {
 public:
  explicit TFakeAnimationClock(uint32_t start = 1000) {
    Time = start;
    Screens.VRate = 0;
    mvTimer2::SetClock(Now);
    ALLOCTIMER = AllocFakeTimer;
    SCREENINFO = ScreenInfo;
  }
  ~TFakeAnimationClock() {
    mvTimer2::DoneUnit();
    ALLOCTIMER = nullptr;
    mvTimer2::SetClock(nullptr);
    SCREENINFO = nullptr;
  }
  TFakeAnimationClock(const TFakeAnimationClock&) = delete;
  TFakeAnimationClock& operator=(const TFakeAnimationClock&) = delete;

  static uint32_t Now() { return Time; }
  // Advances the clock by ms and ticks the platform timer once when it runs.
  static void Tick(uint32_t ms) {
    Time += ms;
    if (TMultiTimer* timer = mvTimer2::TIMER(); timer && timer->EventCount() > 0)
      static_cast<TFakeTimer*>(timer->GETTIMER())->Tick();
  }
  // Events of the multi-timer that are still registered.
  static int32_t TimerEvents() {
    TMultiTimer* timer = mvTimer2::TIMER();
    return timer ? timer->EventCount() : 0;
  }

  static inline uint32_t Time = 0;
  static inline TScreenList Screens;

 private:
  static TScreenInfo* ScreenInfo() { return &Screens; }
};

}  // namespace sp::test
