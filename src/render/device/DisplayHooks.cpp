/*
 * Turns desktop coordinates into screen pixels and keeps the one set of display hooks. GETMONITORS
 * calls its hook, if one is set, and passes each monitor's bounds through TODEVICEPIXELS, which
 * multiplies by the current scale. The scale is read afresh on each call, so results from before
 * and after a scale change do not match.
 */
#include "render/device/DisplayHooks.h"

#include <algorithm>
#include <limits>

#include "base/forms/ScreenInfo.h"

namespace sp {

namespace {

int32_t DevicePixelScale() {
  const TScreenInfo* screens = CURRENTSCREENINFO();
  return screens ? std::max(1, screens->GETPIXELSCALE()) : 1;
}

// Multiplies in 64 bits, then clamps: 1,500,000,000 at scale 2 becomes 2,147,483,647 instead of
// overflowing.
int32_t Scaled(int32_t value, int32_t scale) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} * scale,
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

TDisplayHooks& DISPLAYHOOKS() {
  static TDisplayHooks hooks;
  return hooks;
}

std::vector<TMonitorInfo> GETMONITORS() {
  auto& hooks = DISPLAYHOOKS();
  std::vector<TMonitorInfo> monitors =
      hooks.GetMonitors ? hooks.GetMonitors() : std::vector<TMonitorInfo>{};
  for (TMonitorInfo& monitor : monitors) monitor.Bounds = TODEVICEPIXELS(monitor.Bounds);
  return monitors;
}

TRect TODEVICEPIXELS(const TRect& rect) {
  const int32_t scale = DevicePixelScale();
  return {Scaled(rect.Left, scale), Scaled(rect.Top, scale), Scaled(rect.Right, scale),
          Scaled(rect.Bottom, scale)};
}

TPoint TODEVICEPIXELS(TPoint point) {
  const int32_t scale = DevicePixelScale();
  return {Scaled(point.X, scale), Scaled(point.Y, scale)};
}

}  // namespace sp
