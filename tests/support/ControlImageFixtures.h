// Pictures for the themed controls' tests: solid 32-bit pictures that count how many of them are
// freed (the leak report's view of a cache), and reading a picture's pixels back.
#pragma once

#include <cstdint>

#include "BitmapFixtures.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/SysImage.h"
#include "imaging/images/mvImage.h"

namespace sp::test {

inline int32_t gCountedImagesFreed = 0;

class TCountedImage : public TImage {
 public:
  using TImage::TImage;
  ~TCountedImage() override { ++gCountedImagesFreed; }
};

// A w × h picture of one colour; a side of 0 gives a picture whose size says 0 but which still
// has a pixel behind it.
inline TImage* SolidImage(int32_t w, int32_t h, TFColorA colour) {
  TSysBitmap* bitmap = ALLOCSYSBITMAP(w > 0 ? w : 1, h > 0 ? h : 1, PF_BGRA8);
  bitmap->FILLRECT(bitmap->BOUNDS(), colour);
  TRef<TWrapperBitmapStore> store(new TWrapperBitmapStore(u"", bitmap, true, DEFLOADFILTER));
  auto* image = new TCountedImage(store.get());
  image->Params.Width = w;
  image->Params.Height = h;
  return image;
}

// Pixel (x, y) of a picture's level 0 as 32-bit BGRA.
inline TFColorA ImagePixel(TImage* image, int32_t x, int32_t y) {
  TBitmap* level = image->Store->GETBITMAP(0, PF_BGRA8, nullptr);
  return PixelA(level, x, y);
}

}  // namespace sp::test
