// Stands on GLib: g_timeout_source_new attached to the default main context.
#include "platform/gtk/macTimer.h"

#include <glib.h>

namespace sp {

namespace {

gboolean TIMERPROC(gpointer userData) {
  static_cast<TMacEventTimer*>(userData)->DOTIMER();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void TMacEventTimer::SETENABLED(bool Value) {
  if (Value == Enabled || (Value && Interval == 0)) return;
  if (Value) {
    GSource* source = g_timeout_source_new(Interval);
    g_source_set_callback(source, TIMERPROC, this, nullptr);
    TimerRef = g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    Enabled = TimerRef != 0;
    return;
  }
  if (TimerRef != 0) g_source_remove(TimerRef);
  TimerRef = 0;
  Enabled = false;
}

void TMacEventTimer::SETINTERVAL(uint32_t Ms) {
  if (Ms == Interval) return;
  Interval = Ms;
  if (!Enabled) return;
  SETENABLED(false);
  SETENABLED(true);
}

void TMacEventTimer::DOTIMER() {
  if (!OnTimer) return;
  try {
    OnTimer(this);
  } catch (...) {
    // A failing tick must not unwind into the C main loop.
  }
}

void TMacEventTimer::DISPOSE() {
  SETENABLED(false);
  TCustomTimer::DISPOSE();
}

TCustomTimer* ALLOCMACTIMER() { return new TMacEventTimer; }

namespace macTimer {
void InitUnit() { ALLOCTIMER = ALLOCMACTIMER; }
void DoneUnit() { ALLOCTIMER = nullptr; }
}  // namespace macTimer

}  // namespace sp
