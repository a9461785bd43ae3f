#include "render/device/DisplayHooks.h"

namespace sp {

TDisplayHooks& DISPLAYHOOKS() {
  static TDisplayHooks hooks;
  return hooks;
}

std::vector<TMonitorInfo> GETMONITORS() {
  auto& hooks = DISPLAYHOOKS();
  return hooks.GetMonitors ? hooks.GetMonitors() : std::vector<TMonitorInfo>{};
}

}  // namespace sp
