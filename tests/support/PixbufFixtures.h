// Encodes pictures with gdk-pixbuf's own savers (PNG, TIFF, BMP) for the platform decoder's
// tests and benchmark. Only the platform suites include it: it needs gdk-pixbuf.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/pixels/mvColorTypes.h"

namespace sp::test {

// A picture of width × height pixels given row by row (B, G, R, A), in the saver's format.
inline std::string EncodeWithPixbuf(const std::vector<TFColorA>& pixels, int32_t width,
                                    int32_t height, const char* type) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const TFColorA& c = pixels[size_t(y) * size_t(width) + size_t(x)];
      guchar* p = rows + size_t(y) * size_t(stride) + size_t(x) * 4;
      p[0] = c.R, p[1] = c.G, p[2] = c.B, p[3] = c.A;
    }
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
  std::string file(buffer ? buffer : "", size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return file;
}

// A PNG whose header claims width × height (the chunk's checksum made to match).
inline std::string PngClaimingSize(std::string png, uint32_t width, uint32_t height) {
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + size_t(i)] = char(v >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  const auto* ihdr = reinterpret_cast<const Bytef*>(png.data() + 12);
  put(29, uint32_t(crc32(0, ihdr, 17)));
  return png;
}

// A smooth opaque picture with some detail, as photographs and slides compress.
inline std::vector<TFColorA> GradientPixels(int32_t width, int32_t height) {
  std::vector<TFColorA> out;
  out.reserve(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      out.push_back({uint8_t(x * 255 / width), uint8_t(y * 255 / height), uint8_t((x ^ y) & 0xFF),
                     255});
  return out;
}

}  // namespace sp::test
