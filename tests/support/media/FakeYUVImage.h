// A video frame image on the CPU, for tests of frame sources, the extractor and the video object
// without the rendering layer: each plane is a plain bitmap (luma and chroma 8-bit, the grey
// plane 16-bit, the RGBA plane 32-bit) made with the frame, and locks and unlocks are counted.
// Header-only.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "presentation/drawing/YUVImage.h"

namespace sp::test {

class TFakeYUVImage : public TYUVImage {
 public:
  // An RGBA frame has only plane 4, a grey one only plane 3 (as a drawer without video shaders
  // makes them), any other planes 0 to 2.
  TFakeYUVImage(int32_t width, int32_t height, bool rgba, bool grey = false)
      : TYUVImage(width, height) {
    RGBA = rgba;
    Grey = grey;
    if (rgba) {
      Planes[PLANE_RGBA].Reset(ALLOCSYSBITMAP(width, height, PF_BGRA8));
    } else if (grey) {
      Planes[PLANE_GREY].Reset(ALLOCSYSBITMAP(width, height, PF_RGB565));
    } else {
      Planes[PLANE_Y].Reset(ALLOCSYSBITMAP(width, height, PF_GRAY8));
      Planes[PLANE_U].Reset(ALLOCSYSBITMAP(width / 2, height / 2, PF_GRAY8));
      Planes[PLANE_V].Reset(ALLOCSYSBITMAP(width / 2, height / 2, PF_GRAY8));
    }
    // Filled with a value no decoder writes everywhere, so that rows left alone show.
    for (auto& plane : Planes)
      for (int32_t y = 0; plane && y < plane->Height; ++y)
        std::memset(plane->SCANLINE(y), 0xA5, size_t(plane->Width) * plane->PIXELSIZE());
  }

  TSysBitmap* LOCKTEXTURE(int32_t plane) override {
    ++Locks;
    return plane >= 0 && plane < 5 ? Planes[plane].get() : nullptr;
  }
  bool UNLOCKTEXTURE(int32_t, TSysBitmap*) override {
    ++Unlocks;
    return true;
  }
  void PRELOAD() override {}

  // The plane's bytes row after row, without padding.
  std::vector<uint8_t> Bytes(int32_t plane) const {
    std::vector<uint8_t> out;
    TSysBitmap* bitmap = Planes[plane].get();
    for (int32_t y = 0; bitmap && y < bitmap->Height; ++y) {
      const uint8_t* row = bitmap->SCANLINE(y);
      out.insert(out.end(), row, row + size_t(bitmap->Width) * bitmap->PIXELSIZE());
    }
    return out;
  }

  TRef<TSysBitmap> Planes[5];
  std::atomic<int32_t> Locks{0};
  std::atomic<int32_t> Unlocks{0};
};

}  // namespace sp::test
