// Stands on GDK: the default seat's pointer device.
#include "platform/gtk/WPMOUSE.h"

#include <gdk/gdk.h>

#include <cstdint>

namespace sp {

TPoint GETMOUSEPOS() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return {};
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Screen coordinates travel as 16-bit values, as callers expect them.
  return {int16_t(x), int16_t(y)};
}

void UPDATEMOUSECURSOR() {}

}  // namespace sp
