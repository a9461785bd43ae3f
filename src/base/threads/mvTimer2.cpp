/*
 * Drives many periodic callbacks from one platform timer. CREATEEVENT lists an event due one
 * interval from now, Rearm sets the timer for the nearest due time, and a tick walks the list,
 * fires what is due and rearms. The tick takes a hold on the event it visits, so a callback may
 * release its own event without freeing it under the running call. Callbacks may also add or
 * release other events, because removal corrects TickIndex and rearming is put off until the tick
 * ends.
 */
#include "base/threads/mvTimer2.h"

#include <algorithm>

#include "base/time/WPTIMEUTILS.h"

namespace sp {

constinit THook<TCustomTimer* (*)()> ALLOCTIMER = nullptr;

namespace {

uint32_t (*gClock)() = WPTIMEUTILS::TIMEGETTIME;
TMultiTimer* gTimer = nullptr;

// Signed distance on the wrapping 32-bit clock, so the wrap is harmless.
int32_t Delay(uint32_t due, uint32_t now) { return static_cast<int32_t>(due - now); }

}  // namespace

TMultiTimer::TMultiTimer() {
  // Without the hook events are still listed, but Rearm returns early and no tick comes.
  if (!SP_ASSERT(ALLOCTIMER != nullptr, "")) return;
  Timer.Reset(ALLOCTIMER());
  Timer->SETONTIMER([this](TRefObject* sender) { TIMERPROC(sender); });
}

TMultiTimerEvent* TMultiTimer::CREATEEVENT(TTIMERPROC Proc, int32_t Interval, int32_t Tag) {
  if (Interval < 1 || !Proc) return nullptr;
  auto* event = new TMultiTimerEvent;
  event->Interval = Interval;
  event->Tag = Tag;
  event->Proc = std::move(Proc);
  event->HoldCount = 1;
  event->StartTime = gClock();
  event->NextTime = event->StartTime + static_cast<uint32_t>(Interval);
  Events->ADD(event);
  Rearm();
  return event;
}

void TMultiTimer::UNLOCKEVENT(TMultiTimerEvent* Event) {
  int32_t index = Events->INDEXOF(Event);
  if (!SP_ASSERT(index >= 0, "")) return;
  DropHold(index);
  Rearm();
}

void TMultiTimer::DropHold(int32_t index) {
  TMultiTimerEvent* event = EventAt(index);
  if (--event->HoldCount > 0) return;
  Events->DELETE(index);
  // A running tick must not skip the event that moved into a visited place.
  if (Ticking && index < TickIndex) --TickIndex;
  Free(event);
}

void TMultiTimer::Rearm() {
  if (!Timer || Ticking) return;
  if (Events->GetCount() == 0) {
    Timer->SETENABLED(false);
    NextDue = 0xFFFFFFFF;
    return;
  }
  uint32_t now = gClock();
  int32_t smallest = INT32_MAX;
  for (int32_t i = 0; i < Events->GetCount(); ++i)
    smallest = std::min(smallest, Delay(EventAt(i)->NextTime, now));
  // An overdue event gives zero or less; the timer is then set to 1 ms.
  smallest = std::max(smallest, 1);
  NextDue = now + static_cast<uint32_t>(smallest);
  Timer->SETINTERVAL(static_cast<uint32_t>(smallest));
  if (!Timer->GETENABLED()) Timer->SETENABLED(true);
}

void TMultiTimer::TIMERPROC(TRefObject*) {
  uint32_t now = gClock();
  Ticking = true;
  TickIndex = 0;
  try {
    while (TickIndex < Events->GetCount()) {
      TMultiTimerEvent* event = EventAt(TickIndex);
      ++event->HoldCount;
      // This holds across the clock's wrap: due at 5 with now at 0xFFFFFFFB gives 10, so not yet
      // due.
      int32_t delay = Delay(event->NextTime, now);
      if (delay <= 0) {
        // Catch-up is counted, never replayed.
        uint32_t periods = static_cast<uint32_t>(-static_cast<int64_t>(delay) / event->Interval) + 1;
        // With Interval 100, due at 1000 and now 1250, periods is 250 / 100 + 1 = 3: the next due
        // time is 1300, still on the original grid, and Missed is 2.
        event->NextTime += periods * static_cast<uint32_t>(event->Interval);
        event->Missed = periods - 1;
        event->FireCount += periods;
        try {
          event->CALLBACK();
        } catch (...) {
          // The tick's hold has to go on this path too, or a later release could never free the
          // event.
          DropHold(TickIndex);
          throw;
        }
      }
      // Read after the callback, which may have removed earlier events and so moved this one down.
      int32_t visited = TickIndex;
      ++TickIndex;
      DropHold(visited);
    }
  } catch (...) {
    Ticking = false;
    Rearm();
    throw;
  }
  Ticking = false;
  Rearm();
}

void TMultiTimer::DISPOSE() {
  SP_ASSERT(Events->GetCount() == 0, "");
  Events->CLEARANDFREEITEMS();
  Timer.Reset();
  TRefObject::DISPOSE();
}

TTimerEvent* CREATETIMEREVENT(TTIMERPROC Proc, int32_t Interval, int32_t Tag) {
  if (!gTimer) gTimer = new TMultiTimer;
  return gTimer->CREATEEVENT(std::move(Proc), Interval, Tag);
}

void RELEASETIMEREVENT(TTimerEvent*& Event) {
  if (!SP_ASSERT(gTimer != nullptr, "")) return;
  TTimerEvent* event = std::exchange(Event, nullptr);
  if (event) gTimer->UNLOCKEVENT(static_cast<TMultiTimerEvent*>(event));
}

namespace mvTimer2 {

void SetClock(uint32_t (*clock)()) { gClock = clock ? clock : WPTIMEUTILS::TIMEGETTIME; }

TMultiTimer* TIMER() { return gTimer; }

void InitUnit() {}

void DoneUnit() { FreeAndNil(gTimer); }

}  // namespace mvTimer2
}  // namespace sp
