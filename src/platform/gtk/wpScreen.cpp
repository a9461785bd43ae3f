/*
 * Takes a snapshot of GDK's monitors and answers screen questions from it under a lock. InitUnit
 * installs a function in SCREENINFO that hands out whatever gScreen holds, which is null until
 * SCREEN makes the object. Its constructor runs UPDATEINFO, which queries GDK, builds the new list
 * and monitor objects, and then swaps both in together. DoneUnit takes the pointer back out and
 * frees the object.
 */
#include "platform/gtk/wpScreen.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <atomic>

namespace sp {

namespace {

// Written on the main thread before any engine thread starts; read by SCREENINFO's callers.
std::atomic<TScreen*> gScreen{nullptr};

TScreenInfo* ScreenInfoOfPlatform() { return gScreen.load(std::memory_order_acquire); }

// GDK's monitors in its order; empty without a display. vrate: the primary's refresh rate;
// scale: its pixels to a unit of the desktop.
std::vector<TScreenMonitor> EnumDisplayMonitors(int32_t& vrate, int32_t& scale) {
  vrate = 0;
  scale = 1;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  const int count = gdk_display_get_n_monitors(display);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  std::vector<TRect> bounds;
  int32_t primaryIndex = -1;
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry{};
    if (monitor) gdk_monitor_get_geometry(monitor, &geometry);
    // A null monitor still adds an all-zero rectangle, so positions in bounds stay equal to GDK's
    // indexes; the second loop relies on that to fetch the primary by its place in the list.
    bounds.push_back(
        {geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height});
    if (monitor && monitor == primary && primaryIndex < 0) primaryIndex = i;
  }
  std::vector<TScreenMonitor> list = MAKEMONITORLIST(bounds, primaryIndex);
  for (size_t i = 0; i < list.size(); ++i) {
    GdkMonitor* monitor = list[i].Primary ? gdk_display_get_monitor(display, int(i)) : nullptr;
    if (!monitor) continue;
    vrate = REFRESHRATEHERTZ(gdk_monitor_get_refresh_rate(monitor));
    // Held at 1 or more, so the scale can serve as a divisor.
    scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  }
  return list;
}

}  // namespace

std::vector<TScreenMonitor> MAKEMONITORLIST(const std::vector<TRect>& bounds,
                                            int32_t primaryIndex) {
  const int32_t count = static_cast<int32_t>(bounds.size());
  // The -1 from a search that found no primary lands here too. With no bounds the index becomes 0,
  // but the loop adds nothing.
  if (primaryIndex < 0 || primaryIndex >= count) primaryIndex = 0;
  std::vector<TScreenMonitor> list;
  for (int32_t i = 0; i < count; ++i) list.push_back({bounds[i], i == primaryIndex});
  return list;
}

int32_t REFRESHRATEHERTZ(int32_t milliHertz) {
  // Adding 500 before the division rounds to nearest: 59940 gives 60440 / 1000 = 60, while 59499
  // gives 59. The 64-bit sum can't overflow near the top of int32_t.
  return milliHertz > 0 ? int32_t((int64_t(milliHertz) + 500) / 1000) : 0;
}

TScreen::TScreen() { UPDATEINFO(); }

void TScreen::UPDATEINFO() {
  int32_t vrate = 0, scale = 1;
  std::vector<TScreenMonitor> monitors = EnumDisplayMonitors(vrate, scale);
  std::vector<std::unique_ptr<wpScreen::TMonitor>> objects;
  for (size_t i = 0; i < monitors.size(); ++i)
    objects.push_back(std::make_unique<wpScreen::TMonitor>(static_cast<int32_t>(i), monitors[i]));
  // Taken only after the GDK calls and allocations, so readers wait just for the swap and never
  // see a new List with old Monitors.
  std::lock_guard<std::mutex> hold(Lock);
  List = TScreenList(std::move(monitors));
  // Set after the assignment above, which replaces the whole List and would overwrite them.
  List.VRate = vrate;
  List.PixelScale = scale;
  Monitors = std::move(objects);
}

TSize TScreen::GETPPI() const {
  std::lock_guard<std::mutex> hold(Lock);
  return List.GETPPI();
}

int32_t TScreen::GETPIXELSCALE() const {
  std::lock_guard<std::mutex> hold(Lock);
  return List.GETPIXELSCALE();
}

int32_t TScreen::GETVRATE() const {
  std::lock_guard<std::mutex> hold(Lock);
  return List.GETVRATE();
}

// The lock covers the lookup, not the use of the result. Monitors keeps ownership, and the next
// UPDATEINFO destroys the object, so callers must neither free the pointer nor hold it across an
// update.
wpScreen::TMonitor* TScreen::GETMONITOR(int32_t index) const {
  std::lock_guard<std::mutex> hold(Lock);
  return index >= 0 && index < static_cast<int32_t>(Monitors.size()) ? Monitors[index].get()
                                                                     : nullptr;
}

int32_t TScreen::GETMONITORSCOUNT() const {
  std::lock_guard<std::mutex> hold(Lock);
  return List.GETMONITORSCOUNT();
}

TRect TScreen::GETMONITORBOUNDS(int32_t index) const {
  std::lock_guard<std::mutex> hold(Lock);
  return List.GETMONITORBOUNDS(index);
}

bool TScreen::GETMONITORPRIMARY(int32_t index) const {
  std::lock_guard<std::mutex> hold(Lock);
  return List.GETMONITORPRIMARY(index);
}

TSize TScreen::GETSCREENSIZE() const {
  std::lock_guard<std::mutex> hold(Lock);
  return List.GETSCREENSIZE();
}

TRect TScreen::GETDESKTOPWINDOWRECT() const {
  std::lock_guard<std::mutex> hold(Lock);
  return List.GETDESKTOPWINDOWRECT();
}

TScreen* SCREEN() {
  TScreen* screen = gScreen.load(std::memory_order_acquire);
  if (!screen) {
    screen = new TScreen;
    // The release store pairs with the acquire loads: a thread that sees the pointer also sees the
    // finished object.
    gScreen.store(screen, std::memory_order_release);
  }
  return screen;
}

namespace wpScreen {

void InitUnit() { SCREENINFO = ScreenInfoOfPlatform; }

void DoneUnit() {
  SCREENINFO = nullptr;
  // The exchange leaves null behind, so a second call frees nothing.
  if (TScreen* screen = gScreen.exchange(nullptr)) Free(screen);
}

}  // namespace wpScreen
}  // namespace sp
