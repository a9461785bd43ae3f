// The draw manager on a headless device of Mesa's renderer, for the gl tests and the benchmark:
// frames drawn through DRAWITEM with a callback item, read back the right way up, and pictures
// made from bitmaps filled by a function of the pixel position.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"
#include "render/drawing/DrawManager3D2.h"

namespace sp::test {

// An item that draws through a callback; its blur is settable.
class TCallbackItem : public TDrawItem {
 public:
  explicit TCallbackItem(std::function<void(TDeviceDrawer*)> draw, float blur = 0)
      : Draw(std::move(draw)), Blur(blur) {}
  void DRAWTO(TDeviceDrawer* drawer) override {
    if (Draw) Draw(drawer);
  }
  float GETBLUR() override { return Blur; }
  std::function<void(TDeviceDrawer*)> Draw;
  float Blur;
};

// The colour of pixel (x, y) of a test picture.
using TPixelFunc = std::function<TFColorA(int32_t x, int32_t y)>;

// A 32-bit picture of the size whose pixels come from colour.
TRef<TImage> MakePicture(int32_t width, int32_t height, const TPixelFunc& colour);
// A picture of one colour.
TRef<TImage> SolidPicture(int32_t width, int32_t height, TFColorA colour);

// Every colour channel within tolerance; the back buffer's alpha is not looked at.
inline bool NearColour(TFColorA a, TFColorA b, int tolerance = 2) {
  auto near = [tolerance](uint8_t x, uint8_t y) {
    return x - y <= tolerance && y - x <= tolerance;
  };
  return near(a.B, b.B) && near(a.G, b.G) && near(a.R, b.R);
}
// "(B,G,R,A)", for failure messages.
inline std::string ColourText(TFColorA c) {
  return "(" + std::to_string(c.B) + "," + std::to_string(c.G) + "," + std::to_string(c.R) + "," +
         std::to_string(c.A) + ")";
}
// The colour darkened by shade / 255, opaque.
inline TFColorA ShadedColour(TFColorA c, int shade) {
  auto s = [shade](uint8_t v) { return static_cast<uint8_t>(v * shade / 255); };
  return {s(c.B), s(c.G), s(c.R), 255};
}

// The drawer's last frame as 32-bit pixels, top row first; empty when it cannot be read.
inline std::vector<TFColorA> FramePixels(TDeviceDrawer* drawer, int32_t width, int32_t height) {
  TRef<TSysBitmap> bmp(ALLOCSYSBITMAP(width, height, PF_BGRA8));
  std::vector<TFColorA> pixels;
  if (!drawer->GETBUFFER(bmp.get())) return pixels;
  for (int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<const TFColorA*>(bmp->SCANLINE(y));
    pixels.insert(pixels.end(), row, row + width);
  }
  return pixels;
}

// A drawer of the given type bound to a headless device; frames are drawn in snapshot mode, so
// the back buffer keeps them for reading.
template <class TDrawer = T3DDrawer>
class THeadlessDrawerOf {
 public:
  explicit THeadlessDrawerOf(int32_t width = 64, int32_t height = 48)
      : Width(width), Height(height) {
    Device = new TDrawDevice(0);
    Device->SETPARAMS({0, 0, width, height}, {}, false);
    Drawer = new TDrawer;
    Drawer->INIT(Device);
    Drawer->SnapshotMode = true;
  }
  ~THeadlessDrawerOf() {
    Free(Drawer);
    Free(Device);
  }
  THeadlessDrawerOf(const THeadlessDrawerOf&) = delete;
  THeadlessDrawerOf& operator=(const THeadlessDrawerOf&) = delete;

  TDrawer* operator->() const { return Drawer; }
  TDrawer* get() const { return Drawer; }

  // One frame: cleared to background, then draw.
  bool Frame(const std::function<void(TDrawer*)>& draw, TFColorA background = {0, 0, 0, 255}) {
    TRef<TCallbackItem> item(new TCallbackItem([&](TDeviceDrawer* d) {
      d->CLEAR(background, true);
      draw(static_cast<TDrawer*>(d));
    }));
    return Drawer->DRAWITEM(item.get());
  }
  // The frame as 32-bit pixels, top row first.
  std::vector<TFColorA> Pixels() { return FramePixels(Drawer, Width, Height); }
  TFColorA At(const std::vector<TFColorA>& pixels, int32_t x, int32_t y) const {
    return pixels[static_cast<size_t>(y) * Width + x];
  }

  int32_t Width, Height;
  TDrawDevice* Device = nullptr;
  TDrawer* Drawer = nullptr;
};

using THeadlessDrawer = THeadlessDrawerOf<T3DDrawer>;

}  // namespace sp::test
