// The multi-timer: any number of periodic callbacks in milliseconds multiplexed onto one platform
// timer, which the platform layer supplies through ALLOCTIMER. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "base/containers/mvLists.h"
#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"

namespace sp {

// The platform timer: repeating ticks with the interval as period, delivered on the main thread.
class TCustomTimer : public TRefObject {
public:
  using TNotifyEvent = std::function<void(TRefObject* Sender)>;
  virtual bool GETENABLED() = 0;
  virtual uint32_t GETINTERVAL() = 0;
  virtual TNotifyEvent GETONTIMER() = 0;
  virtual void SETENABLED(bool Enabled) = 0;
  virtual void SETINTERVAL(uint32_t Ms) = 0;
  virtual void SETONTIMER(TNotifyEvent OnTimer) = 0;
};

class TTimerEvent;
using TTIMERPROC = std::function<void(TTimerEvent* Event)>;

// The handle callers hold between CREATETIMEREVENT and RELEASETIMEREVENT.
class TTimerEvent : public TRefObject {
public:
  int32_t Interval = 0;
  int32_t Tag = 0;
  TTIMERPROC Proc;
  // Periods elapsed in total; periods the last call covered beyond one.
  uint32_t FireCount = 0;
  uint32_t Missed = 0;
};

class TMultiTimerEvent : public TTimerEvent {
public:
  void CALLBACK() { Proc(this); }
  // The creator's hold, plus one while a callback of this event runs.
  int32_t HoldCount = 0;
  uint32_t StartTime = 0;
  uint32_t NextTime = 0;
};

class TMultiTimer : public TRefObject {
public:
  TMultiTimer();
  TMultiTimerEvent* CREATEEVENT(TTIMERPROC Proc, int32_t Interval, int32_t Tag);
  // Drops one hold; the last one removes and frees the event.
  void UNLOCKEVENT(TMultiTimerEvent* Event);
  // The platform timer's tick.
  void TIMERPROC(TRefObject* Sender);
  TCustomTimer* GETTIMER() const { return Timer.get(); }
  int32_t EventCount() const { return Events->GetCount(); }

protected:
  void DISPOSE() override;

private:
  TMultiTimerEvent* EventAt(int32_t index) const {
    return static_cast<TMultiTimerEvent*>(Events->GETITEMS(index));
  }
  void DropHold(int32_t index);
  // Arms the platform timer for the earliest due event, or stops it when none is left.
  void Rearm();

  TRef<TCustomTimer> Timer;
  TRef<TList> Events{new TList};  // of TMultiTimerEvent
  uint32_t NextDue = 0xFFFFFFFF;
  // While a tick runs: the index of the event it is visiting.
  bool Ticking = false;
  int32_t TickIndex = 0;
};

// Hook, filled by the platform layer's initialisation (base/core/Hooks.h).
extern THook<TCustomTimer* (*)()> ALLOCTIMER;

// Nil for an interval below 1 or an empty Proc.
TTimerEvent* CREATETIMEREVENT(TTIMERPROC Proc, int32_t Interval, int32_t Tag);
void RELEASETIMEREVENT(TTimerEvent*& Event);

namespace mvTimer2 {
// The clock the multi-timer reads (the program's clock unless replaced); nil restores it.
void SetClock(uint32_t (*clock)());
// The process's multi-timer, nil until the first CREATETIMEREVENT.
TMultiTimer* TIMER();
void InitUnit();
void DoneUnit();
}  // namespace mvTimer2

}  // namespace sp
