// The one platform timer behind the multi-timer: a repeating GLib timeout on the main context,
// so every periodic callback of the main thread runs while that thread runs its main loop.
#pragma once

#include <cstdint>

#include "base/threads/mvTimer2.h"

namespace sp {

class TMacEventTimer : public TCustomTimer {
public:
  bool GETENABLED() override { return Enabled; }
  uint32_t GETINTERVAL() override { return Interval; }
  TNotifyEvent GETONTIMER() override { return OnTimer; }
  // True installs the timeout (interval as first delay and period); enabled tells whether that
  // worked. An interval of 0 never installs one.
  void SETENABLED(bool Value) override;
  // A changed interval of a running timer reinstalls it, so the next tick is a full new period away.
  void SETINTERVAL(uint32_t Ms) override;
  void SETONTIMER(TNotifyEvent Value) override { OnTimer = std::move(Value); }

  // The tick: the callback with this timer as sender; what the callback raises is swallowed.
  void DOTIMER();

protected:
  void DISPOSE() override;

private:
  TNotifyEvent OnTimer;
  uint32_t Interval = 0;
  bool Enabled = false;
  // The GLib source id on the main context; 0 when none is installed.
  uint32_t TimerRef = 0;
};

// A new disabled timer with interval 0; the caller owns it. Installed in ALLOCTIMER.
TCustomTimer* ALLOCMACTIMER();

namespace macTimer {
void InitUnit();
void DoneUnit();
}  // namespace macTimer

}  // namespace sp
