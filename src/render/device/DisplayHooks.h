// What the renderer needs of the screens and the main thread, reached through hooks that the
// platform layer fills (GDK monitors, full screen on a monitor, posting to the main loop). Tests
// fill them with fakes; an empty hook answers "nothing there".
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
  // Global coordinates.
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

// The monitors, empty without a hook.
std::vector<TMonitorInfo> GETMONITORS();

}  // namespace sp
