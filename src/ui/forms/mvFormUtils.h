// The mouse monitor: watches the mouse over one form, tells its owner when the mouse enters or
// leaves the client area, and freezes the mouse after it has rested for a set interval (the owner
// hides the cursor then) until it moves by more than 4 pixels. A 20 ms check runs only while the
// mouse is inside, so a monitor costs nothing while the mouse is elsewhere.
//
// Threads: main thread only (form events and the multi-timer both run there).
#pragma once

#include <cstdint>
#include <functional>

#include "base/core/Hooks.h"
#include "base/core/Types.h"
#include "base/core/mvEvents.h"

namespace sp {

class TMvForm;
class TTimerEvent;

class TMouseMonitor : public TEventHandler {
 public:
  using TNotifyEvent = std::function<void(TMouseMonitor* Sender)>;

  // With freeWithForm the monitor frees itself when its form goes away.
  TMouseMonitor(TMvForm* form, bool freeWithForm);

  // Detaches from the form (and frees the monitor when it was made to go with the form).
  void RELEASEFORM();
  void SETONMOUSEENTER(TNotifyEvent event);
  // Set while the mouse is inside, it starts the check at once.
  void SETONMOUSELEAVE(TNotifyEvent event);
  bool ISMOUSEINFORMCLIENTAREA();
  // Refreshes the reference point and time; the frozen-change callback runs on a change.
  void SETMOUSEFREEZED(bool value);
  bool GETMOUSEFREEZED() const { return Frozen; }
  // Negative counts as 0 (never freeze by itself); a change unfreezes.
  void SETMOUSEFREEZEINTERVAL(int32_t ms);
  int32_t GETMOUSEFREEZEINTERVAL() const { return FreezeInterval; }
  // The periodic check (every 20 ms while the mouse is inside) and the movement check.
  void CHECKMOUSEVIS();
  void CHECKMOUSEMOVE();

  TMvForm* GETFORM() const { return Form; }
  bool GETMOUSEINSIDE() const { return MouseInside; }
  bool HASTIMER() const { return Timer != nullptr; }

  // Form event 4, when the form does not hold the mouse capture.
  TNotifyEvent OnFormEvent4;
  TNotifyEvent OnFrozenChange;
  // At the start of every check.
  TNotifyEvent OnPeriodic;

  static constexpr int32_t CHECKPERIOD = 20;
  static constexpr int32_t UNFREEZEDISTANCE = 4;

 protected:
  void DISPOSE() override;
  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override;

 private:
  void DOMOUSEENTER();
  void DOMOUSELEAVE();
  void StartTimer();
  void StopTimer();

  TMvForm* Form = nullptr;
  bool FreeWithForm = false;
  TTimerEvent* Timer = nullptr;
  bool MouseInside = false;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  int32_t FreezeInterval = 0;
  bool Frozen = false;
  TPoint FreezePoint{-2147483647, -2147483647};
  uint32_t FreezeTime = 0;
};

namespace mvFormUtils {
// The mouse position in screen coordinates; filled by the shell with the platform's. Empty: the
// mouse is never inside.
extern THook<TPoint (*)()> GETMOUSEPOS;
// The clock of the freeze interval: the program's clock unless a test replaces it.
extern THook<uint32_t (*)()> CLOCK;
void DoneUnit();
}  // namespace mvFormUtils

}  // namespace sp
