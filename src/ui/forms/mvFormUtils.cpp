/*
 * Watches one form and reports when the mouse enters or leaves its client area, and when it has
 * rested long enough to count as frozen. Form events and a timer both lead to CHECKMOUSEVIS, which
 * compares the present position with MouseInside and runs the handlers on a change. The timer runs
 * only while the mouse is found inside, so a departure is noticed even without a form event.
 * Losing the form goes through the same check.
 */
#include "ui/forms/mvFormUtils.h"

#include <cstdlib>

#include "base/forms/mvForms.h"
#include "base/threads/mvTimer2.h"
#include "base/time/WPTIMEUTILS.h"

namespace sp {

namespace mvFormUtils {
THook<TPoint (*)()> GETMOUSEPOS = nullptr;
THook<uint32_t (*)()> CLOCK = WPTIMEUTILS::TIMEGETTIME;
// CLOCK goes back to its default instead of nil because it is called without a test.
void DoneUnit() {
  GETMOUSEPOS = nullptr;
  CLOCK = WPTIMEUTILS::TIMEGETTIME;
}
}  // namespace mvFormUtils

namespace {
// The form events the monitor follows: gone, the reserved kind, visibility, mouse input.
constexpr int32_t kFormEvent4 = FN_RESERVED + 1;
constexpr int32_t kVisibilityEvent = FN_VISIBLE + 1;
// Both registration and removal walk this list, and EVENTPROC needs a case for each entry.
constexpr int32_t kWatchedEvents[] = {FORMEVENT_DISPOSED, kFormEvent4, FORMEVENT_MOUSE,
                                      kVisibilityEvent};
}  // namespace

TMouseMonitor::TMouseMonitor(TMvForm* form, bool freeWithForm)
    : Form(form), FreeWithForm(freeWithForm) {
  SP_ASSERT(form != nullptr, "TMouseMonitor: no form");
  if (!Form) return;
  for (int32_t id : kWatchedEvents) Form->GETEVENTS()->ADD(id, this);
}

void TMouseMonitor::DISPOSE() {
  // Cleared first so that RELEASEFORM does not free an object already being disposed. The handlers
  // are dropped only afterwards, so a mouse still inside gets its leave event.
  FreeWithForm = false;
  RELEASEFORM();
  OnMouseEnter = nullptr;
  OnMouseLeave = nullptr;
  OnFormEvent4 = nullptr;
  OnFrozenChange = nullptr;
  OnPeriodic = nullptr;
  TEventHandler::DISPOSE();
}

void TMouseMonitor::RELEASEFORM() {
  if (!Form) return;
  for (int32_t id : kWatchedEvents) Form->GETEVENTS()->REMOVE(id, this);
  Form = nullptr;
  // With no form the mouse cannot be inside: this releases the timer.
  CHECKMOUSEVIS();
  // Has to stay last, since the monitor may be gone after it.
  if (FreeWithForm) Free(this);
}

void TMouseMonitor::EVENTPROC(TRefObject* /*Sender*/, int32_t EventId, TRefObject* /*Param*/) {
  switch (EventId) {
    case FORMEVENT_DISPOSED:
      RELEASEFORM();
      break;
    case kFormEvent4:
      if (OnFormEvent4 && Form && !Form->GETCAPTURED()) OnFormEvent4(this);
      break;
    case kVisibilityEvent:
      CHECKMOUSEVIS();
      break;
    case FORMEVENT_MOUSE:
      CHECKMOUSEVIS();
      CHECKMOUSEMOVE();
      break;
    default:
      SP_ASSERT(false, "TMouseMonitor: unexpected form event");
  }
}

void TMouseMonitor::SETONMOUSEENTER(TNotifyEvent event) { OnMouseEnter = std::move(event); }

void TMouseMonitor::SETONMOUSELEAVE(TNotifyEvent event) {
  OnMouseLeave = std::move(event);
  if (ISMOUSEINFORMCLIENTAREA()) {
    // Set beforehand so that the check starts the timer without reporting an entry for a mouse
    // that was already inside.
    MouseInside = true;
    CHECKMOUSEVIS();
  }
}

bool TMouseMonitor::ISMOUSEINFORMCLIENTAREA() {
  if (!Form || !Form->GETVISIBLE() || !mvFormUtils::GETMOUSEPOS) return false;
  const TPoint p = Form->SCREENTOCLIENT(mvFormUtils::GETMOUSEPOS());
  const TRect r = Form->GETCLIENTRECT();
  // Right and bottom edges are outside: with Left 0 and Right 100, X 99 is in and 100 is out.
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

void TMouseMonitor::SETMOUSEFREEZED(bool value) {
  // Time and point are renewed even when the state stays the same, so the rest period counts from
  // the latest call.
  FreezeTime = mvFormUtils::CLOCK();
  if (mvFormUtils::GETMOUSEPOS) FreezePoint = mvFormUtils::GETMOUSEPOS();
  if (value == Frozen) return;
  Frozen = value;
  if (OnFrozenChange) OnFrozenChange(this);
}

void TMouseMonitor::SETMOUSEFREEZEINTERVAL(int32_t ms) {
  if (ms < 0) ms = 0;
  if (ms == FreezeInterval) return;
  FreezeInterval = ms;
  SETMOUSEFREEZED(false);
}

void TMouseMonitor::CHECKMOUSEVIS() {
  if (OnPeriodic) OnPeriodic(this);
  bool inside = false;
  if (OnMouseEnter || OnMouseLeave) {
    inside = ISMOUSEINFORMCLIENTAREA();
    if (inside != MouseInside) {
      MouseInside = inside;
      if (inside) {
        DOMOUSEENTER();
      } else {
        DOMOUSELEAVE();
      }
    }
  }
  if (!inside) {
    StopTimer();
  } else if (!Timer) {
    StartTimer();
  }
  // The clock is 32 bits and wraps: the elapsed time is the unsigned difference.
  if (FreezeInterval > 0 &&
      mvFormUtils::CLOCK() - FreezeTime > static_cast<uint32_t>(FreezeInterval)) {
    // With an interval of 500, a start at 0xFFFFFF00 and a clock at 0x100 are 512 apart, so the
    // mouse freezes despite the wrap.
    SETMOUSEFREEZED(true);
  }
}

void TMouseMonitor::CHECKMOUSEMOVE() {
  if (FreezeInterval == 0 || !mvFormUtils::GETMOUSEPOS) return;
  const TPoint p = mvFormUtils::GETMOUSEPOS();
  // Widened to 64 bits so that subtracting far apart coordinates cannot overflow. Movement up to
  // UNFREEZEDISTANCE on both axes is ignored.
  const int64_t dx = std::llabs(int64_t(p.X) - FreezePoint.X);
  const int64_t dy = std::llabs(int64_t(p.Y) - FreezePoint.Y);
  if (dx > UNFREEZEDISTANCE || dy > UNFREEZEDISTANCE) SETMOUSEFREEZED(false);
}

void TMouseMonitor::DOMOUSEENTER() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TMouseMonitor::DOMOUSELEAVE() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TMouseMonitor::StartTimer() {
  // The callback holds this, so the timer must be released before the monitor goes; RELEASEFORM
  // sees to that.
  Timer = CREATETIMEREVENT([this](TTimerEvent*) { CHECKMOUSEVIS(); }, CHECKPERIOD, 0);
}

void TMouseMonitor::StopTimer() {
  if (Timer) RELEASETIMEREVENT(Timer);
}

}  // namespace sp
