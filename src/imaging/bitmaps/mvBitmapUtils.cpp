#include "imaging/bitmaps/mvBitmapUtils.h"

namespace sp {

void DIRECTBITMAP_BGRA8_TO_BRG8_ALPHADRAW(TBitmap* dst, TBitmap* src, const TRect& srcRect,
                                          TPoint dstPoint) {
  if (!SP_ASSERT(dst && src && dst->PIXELSIZE() == 3 && src->PIXELSIZE() == 4, "")) return;
  TRect r = srcRect;
  TPoint p = dstPoint;
  if (!GETCOMMONRECT(r, src, p, dst)) return;
  for (int32_t i = 0; i < r.Height(); ++i) {
    const uint8_t* s = src->SCANLINE(r.Top + i) + size_t(r.Left) * 4;
    uint8_t* d = dst->SCANLINE(p.Y + i) + size_t(p.X) * 3;
    for (int32_t x = 0; x < r.Width(); ++x, s += 4, d += 3) {
      const int32_t alpha = s[3];
      for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + (s[c] - d[c]) * alpha / 256);
    }
  }
}

void FILLRECTEX(TBitmap* bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                TFColorA colour, const TRect& clip) {
  if (!SP_ASSERT(bitmap != nullptr, "")) return;
  TRect r;
  if (INTERSECTRECT(r, {left, top, right, bottom}, clip)) bitmap->FILLRECT(r, colour);
}

void DRAWFRAME(TBitmap* bitmap, const TRect& rect, TFColorA first, TFColorA second,
               const TRect& clip) {
  const auto [l, t, r, b] = rect;
  FILLRECTEX(bitmap, l, t, l + 1, b - 1, first, clip);
  FILLRECTEX(bitmap, l, t, r - 1, t + 1, first, clip);
  FILLRECTEX(bitmap, r - 1, t, r, b, second, clip);
  FILLRECTEX(bitmap, l, b - 1, r, b, second, clip);
}

}  // namespace sp
