/*
 * Builds test pictures by calling a colour function for each pixel of a 32-bit bitmap and wrapping
 * the result as an image.
 */
#include "DrawerFixtures.h"

#include "imaging/pixels/mvPixelFormat.h"

namespace sp::test {

TRef<TImage> MakePicture(int32_t width, int32_t height, const TPixelFunc& colour) {
  TSysBitmap* bmp = ALLOCSYSBITMAP(width, height, PF_BGRA8);
  for (int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<TFColorA*>(bmp->SCANLINE(y));
    for (int32_t x = 0; x < width; ++x) row[x] = colour(x, y);
  }
  // The bitmap goes into the image and is not freed here.
  return TRef<TImage>(ALLOCIMAGEFROMBITMAP(bmp, true, u""));
}

TRef<TImage> SolidPicture(int32_t width, int32_t height, TFColorA colour) {
  return MakePicture(width, height, [colour](int32_t, int32_t) { return colour; });
}

}  // namespace sp::test
