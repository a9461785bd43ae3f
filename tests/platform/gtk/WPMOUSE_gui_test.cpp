/*
 * Checks that GETMOUSEPOS reports the pointer's position on the screen, by warping it to two
 * points in turn and reading each back.
 */
#include "platform/gtk/WPMOUSE.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

namespace sp {
namespace {

TEST(MousePosition, FollowsThePointerWarpedOnTheScreen) {
  gdk_set_allowed_backends("x11");
  ASSERT_TRUE(gdk_init_check(nullptr, nullptr));
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkScreen* screen = gdk_display_get_default_screen(display);
  for (TPoint at : {TPoint{17, 42}, TPoint{300, 5}}) {
    gdk_device_warp(pointer, screen, at.X, at.Y);
    // The warp is a buffered X request; the sync waits until the server has handled it.
    gdk_display_sync(display);
    EXPECT_EQ(GETMOUSEPOS(), at);
  }
}

}  // namespace
}  // namespace sp
