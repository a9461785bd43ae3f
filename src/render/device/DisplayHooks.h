// What the renderer needs of the screens and the main thread, reached through hooks that the
// platform layer fills (GDK monitors, full screen on a monitor, posting to the main loop). Tests
// fill them with fakes; an empty hook answers "nothing there".
//
// The renderer draws in the screen's pixels; windows, monitors and the mouse are placed in the
// desktop's units, of which a scaled screen has more than one pixel each (GDK_SCALE=2). What comes
// in from the desktop is turned into pixels here, by TODEVICEPIXELS: the monitors by GETMONITORS,
// the form's client area, its place and the mouse by the form device (TMvFormDevice).
//
// Threads: the hooks are set at start-up (or by a test) before any renderer exists and are called
// from the engine thread; each must be safe to call from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/core/Types.h"
#include "render/device/Dev3DCore.h"

namespace sp {

struct TMonitorInfo {
  // Global coordinates: in the desktop's units from the hook, in pixels from GETMONITORS.
  TRect Bounds;
  // The platform's id of the display behind the monitor.
  int32_t DisplayId = 0;
  int32_t RefreshRate = 0;
};

struct TDisplayHooks {
  // The monitors in the screen's order.
  std::function<std::vector<TMonitorInfo>()> GetMonitors;
  // Puts the window in full screen on the display, keeping the display's resolution, or back
  // into its place (on = false); true when the platform did it.
  std::function<bool(TNativeWindow window, int32_t display, bool on)> SetFullScreen;
};

// The process-wide hooks; set them before renderers are made.
TDisplayHooks& DISPLAYHOOKS();

// The monitors in the screen's pixels, empty without a hook.
std::vector<TMonitorInfo> GETMONITORS();

// A rectangle or point of the desktop in the screen's pixels, by the pixel scale of the screen
// information (SCREENINFO, which the platform reads from GDK; 1 without it). Saturates at the
// 32-bit limits, so that a point far outside stays so. Any thread.
TRect TODEVICEPIXELS(const TRect& rect);
TPoint TODEVICEPIXELS(TPoint point);

}  // namespace sp
