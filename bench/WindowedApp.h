// The GTK application that the benchmarks drawing in a real window run in, on one monitor of the
// size they draw at.
#pragma once

#include <cstdint>
#include <vector>

#include "base/forms/mvForms.h"
#include "platform/gtk/macApplication.h"
#include "render/device/DisplayHooks.h"

namespace sp::bench {

class TWindowedApp {
public:
  TWindowedApp(int32_t width, int32_t height) : Up(INITIALIZEGTK()) {
    if (!Up) return;
    CREATEMVAPPLICATION();
    MACAPP->INITIALIZE();
    DISPLAYHOOKS().GetMonitors = [width, height] {
      return std::vector<TMonitorInfo>{{{0, 0, width, height}, 0, 60}};
    };
  }
  ~TWindowedApp() {
    if (!Up) return;
    DISPLAYHOOKS().GetMonitors = nullptr;
    if (MACAPP) Free(MACAPP);
  }
  TWindowedApp(const TWindowedApp&) = delete;
  TWindowedApp& operator=(const TWindowedApp&) = delete;

  // False when GTK found no display: nothing can be drawn.
  explicit operator bool() const { return Up; }

private:
  const bool Up;
};

}  // namespace sp::bench
