/*
 * Copies an X window's pixels over a separate connection, opened and closed within the call, and
 * returns them as opaque colours.
 */
#include "XWindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sp::test {

std::vector<TFColorA> ReadXWindowPixels(uint64_t window, int32_t width, int32_t height) {
  std::vector<TFColorA> pixels;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return pixels;
  XSync(display, False);
  XImage* image =
      XGetImage(display, static_cast<Window>(window), 0, 0, width, height, AllPlanes, ZPixmap);
  if (image) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        unsigned long pixel = XGetPixel(image, x, y);
        // Blue comes from the low byte, then green, then red: 0x112233 gives B 0x33, G 0x22, R
        // 0x11.
        pixels.push_back({static_cast<uint8_t>(pixel & 0xFF),
                          static_cast<uint8_t>((pixel >> 8) & 0xFF),
                          static_cast<uint8_t>((pixel >> 16) & 0xFF), 255});
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return pixels;
}

}  // namespace sp::test
