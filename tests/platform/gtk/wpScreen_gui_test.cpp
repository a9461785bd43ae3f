// The monitors of the X server the tests run on (Xvfb: one screen, no RandR primary).
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include "platform/gtk/macApplication.h"
#include "platform/gtk/wpScreen.h"

namespace sp::test {
namespace {

// The virtual screen's size from X itself, not from GDK.
TSize XScreenSize() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {};
  const int screen = DefaultScreen(display);
  TSize size{DisplayWidth(display, screen), DisplayHeight(display, screen)};
  XCloseDisplay(display);
  return size;
}

TEST(ScreenOnGdk, MonitorsBoundsPrimaryAndDesktop) {
  ASSERT_TRUE(INITIALIZEGTK());
  const TSize size = XScreenSize();
  ASSERT_GT(size.cx, 0);
  TScreen* screen = SCREEN();
  ASSERT_EQ(screen->GETMONITORSCOUNT(), 1);
  wpScreen::TMonitor* monitor = screen->GETMONITOR(0);
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->GETINDEX(), 0);
  EXPECT_EQ(monitor->GETBOUNDSRECT(), (TRect{0, 0, size.cx, size.cy}));
  EXPECT_TRUE(monitor->GETPRIMARY());
  EXPECT_EQ(screen->GETMONITOR(1), nullptr);
  EXPECT_EQ(screen->GETSCREENSIZE(), size);
  EXPECT_EQ(screen->GETDESKTOPWINDOWRECT(), (TRect{0, 0, size.cx, size.cy}));
  EXPECT_EQ(screen->GETPPI(), (TSize{96, 96}));

  // The copy the other threads read answers the same.
  TScreenInfo* info = CURRENTSCREENINFO();
  ASSERT_EQ(info, static_cast<TScreenInfo*>(screen));
  EXPECT_EQ(info->GETMONITORBOUNDS(0), monitor->GETBOUNDSRECT());
  EXPECT_TRUE(info->GETMONITORPRIMARY(0));
  EXPECT_EQ(info->GETSCREENSIZE(), size);

  // Reading the displays again gives the same list.
  screen->UPDATEINFO();
  EXPECT_EQ(screen->GETMONITORSCOUNT(), 1);
  EXPECT_EQ(screen->GETMONITORBOUNDS(0), (TRect{0, 0, size.cx, size.cy}));
}

}  // namespace
}  // namespace sp::test
