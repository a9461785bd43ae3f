#include "imaging/PixelKernels.h"

#include <cstring>

namespace sp::PixelKernels {

void RGBToRGBA(uint8_t* dst, const uint8_t* src, size_t count) {
  if (count == 0) return;
  // Every pixel but the last is read as 4 bytes (the next pixel's first byte is overwritten by
  // the alpha), which keeps the loop to one load and one store.
  for (size_t i = 0; i + 1 < count; ++i) {
    uint32_t v;
    std::memcpy(&v, src + 3 * i, 4);
    v |= 0xFF000000u;
    std::memcpy(dst + 4 * i, &v, 4);
  }
  const uint8_t* s = src + 3 * (count - 1);
  uint8_t* d = dst + 4 * (count - 1);
  d[0] = s[0];
  d[1] = s[1];
  d[2] = s[2];
  d[3] = 255;
}

void RGBAToRGB(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    dst[3 * i] = src[4 * i];
    dst[3 * i + 1] = src[4 * i + 1];
    dst[3 * i + 2] = src[4 * i + 2];
  }
}

void PremulShift8(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* s = src + 4 * i;
    uint8_t* d = dst + 4 * i;
    uint32_t a = s[3];
    if (a == 255) {
      std::memmove(d, s, 4);
    } else if (a == 0) {
      std::memset(d, 0, 4);
    } else {
      d[0] = uint8_t((s[0] * a) >> 8);
      d[1] = uint8_t((s[1] * a) >> 8);
      d[2] = uint8_t((s[2] * a) >> 8);
      d[3] = uint8_t(a);
    }
  }
}

void PremulDiv255(uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + 4 * i;
    uint32_t a = p[3];
    if (a == 255) continue;
    p[0] = uint8_t(p[0] * a / 255);
    p[1] = uint8_t(p[1] * a / 255);
    p[2] = uint8_t(p[2] * a / 255);
  }
}

void MipRow(uint8_t* out, const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, int32_t bpp,
            int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    const size_t left = size_t(2 * i - 1) * bpp, centre = left + bpp, right = centre + bpp;
    for (int32_t c = 0; c < bpp; ++c) {
      const uint32_t sum = r0[left + c] + 2 * r0[centre + c] + r0[right + c] +
                           2 * (r1[left + c] + 2 * r1[centre + c] + r1[right + c]) +
                           r2[left + c] + 2 * r2[centre + c] + r2[right + c];
      out[size_t(i) * bpp + c] = uint8_t(sum >> 4);
    }
  }
}

}  // namespace sp::PixelKernels
