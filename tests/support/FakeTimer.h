// The platform timer as the multi-timer sees it, ticked by hand by the tests that drive the
// multi-timer with a clock of their own.
#pragma once

#include <cstdint>
#include <utility>

#include "base/threads/mvTimer2.h"

namespace sp::test {

class TFakeTimer : public TCustomTimer {
 public:
  bool GETENABLED() override { return Enabled; }
  uint32_t GETINTERVAL() override { return Interval; }
  TNotifyEvent GETONTIMER() override { return OnTimer; }
  void SETENABLED(bool enabled) override { Enabled = enabled; }
  void SETINTERVAL(uint32_t ms) override { Interval = ms; }
  void SETONTIMER(TNotifyEvent onTimer) override { OnTimer = std::move(onTimer); }
  void Tick() { OnTimer(this); }

  bool Enabled = false;
  uint32_t Interval = 0;
  TNotifyEvent OnTimer;
};

inline TCustomTimer* AllocFakeTimer() { return new TFakeTimer; }

}  // namespace sp::test
