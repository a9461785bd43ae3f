// Golden images of the cairo surfaces: a picture painted in a test is compared, pixel by pixel
// and channel by channel, with a PNG committed beside the tests. SP_UPDATE_GOLDEN=1 writes the PNG
// anew from the picture first (look at it before committing it).
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace sp::test {

// The largest difference of one channel between the 32-bit image surface and the golden PNG at
// path; -1 when the PNG cannot be read or (re)written or its size differs.
inline int GoldenDifference(cairo_surface_t* surface, const std::string& path) {
  cairo_surface_flush(surface);
  if (std::getenv("SP_UPDATE_GOLDEN") &&
      cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS)
    return -1;
  cairo_surface_t* expected = cairo_image_surface_create_from_png(path.c_str());
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  int worst = -1;
  if (cairo_surface_status(expected) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(expected) == width &&
      cairo_image_surface_get_height(expected) == height) {
    cairo_surface_flush(expected);
    worst = 0;
    for (int y = 0; y < height; ++y) {
      const auto* want = reinterpret_cast<const uint32_t*>(
          cairo_image_surface_get_data(expected) + y * cairo_image_surface_get_stride(expected));
      const auto* got = reinterpret_cast<const uint32_t*>(
          cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
      for (int x = 0; x < width; ++x)
        for (int shift = 0; shift < 32; shift += 8)
          worst = std::max(worst,
                           std::abs(int((want[x] >> shift) & 255) - int((got[x] >> shift) & 255)));
    }
  }
  cairo_surface_destroy(expected);
  return worst;
}

}  // namespace sp::test
