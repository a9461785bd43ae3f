/*
 * Scales a rectangle of one 24-bit bitmap into a rectangle of another so that the end pixels of
 * both runs meet. Column and row maps are worked out once for the visible part of the destination.
 * Every output pixel is then mixed along two source rows, and those two colours are mixed
 * downwards.
 */
#include "imaging/bitmaps/SysBitmapResize.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sp {

using SysBitmapResize::TMAP;

namespace {

uint8_t Mix65536(int32_t a, int32_t b, int32_t weight) {
  return uint8_t(a + (b - a) * weight / 65536);
}

// Source positions for destination indices [from, to] of a run of dstSize, over srcFirst ..
// srcFirst + srcSize - 1 clamped to 0 .. lastIndex.
std::vector<TMAP> Maps(int32_t from, int32_t to, int32_t dstSize, int32_t srcSize, int32_t srcFirst,
                       int32_t lastIndex) {
  std::vector<TMAP> maps;
  for (int32_t x = from; x <= to; ++x) {
    // A run of one pixel takes the first source position, which avoids dividing by zero. Otherwise
    // 3 source pixels over 5 give x = 1 the position 2 * 1 / 4 = 0.5, hence index 0 and weight
    // 32767.
    const double s = dstSize == 1 ? 0.0 : double(srcSize - 1) * x / double(dstSize - 1);
    const double whole = std::trunc(s);
    const int32_t i0 = std::clamp(int32_t(srcFirst + whole), 0, lastIndex);
    // Taking off a half before truncation keeps the weight within 0 .. 65535, and a whole position
    // gets -0.5, which truncates to 0.
    maps.push_back(
        {i0, std::clamp(i0 + 1, 0, lastIndex), int32_t(std::trunc(65536.0 * (s - whole) - 0.5))});
  }
  return maps;
}

}  // namespace

TFColor MAPMIX24(const uint8_t* row, const TMAP& map) {
  const uint8_t* a = row + size_t(map.Index) * 3;
  const uint8_t* b = row + size_t(map.Next) * 3;
  return {Mix65536(a[0], b[0], map.Weight), Mix65536(a[1], b[1], map.Weight),
          Mix65536(a[2], b[2], map.Weight)};
}

void COPY24BILINEAR(TBitmap* dst, TBitmap* src, const TRect& dstRect, const TRect& srcRect) {
  if (!SP_ASSERT(dst && src && dst->PixelFormat == PF_BGR8 && src->PixelFormat == PF_BGR8, ""))
    return;
  const int32_t dw = dstRect.Width(), dh = dstRect.Height();
  const int32_t lastColumn = std::min(src->Width, srcRect.Right) - 1;
  const int32_t lastRow = std::min(src->Height, srcRect.Bottom) - 1;
  if (dw <= 0 || dh <= 0 || lastColumn < 0 || lastRow < 0) return;
  // Pixels outside the destination are skipped while dw and dh stay whole, so clipping does not
  // change the scale: Left = -3 starts at x = 3.
  const int32_t x0 = std::max(0, -dstRect.Left), y0 = std::max(0, -dstRect.Top);
  const int32_t x1 = int32_t(std::min<int64_t>(dw - 1, int64_t(dst->Width) - dstRect.Left - 1));
  const int32_t y1 = int32_t(std::min<int64_t>(dh - 1, int64_t(dst->Height) - dstRect.Top - 1));
  if (x0 > x1 || y0 > y1) return;
  const auto columns = Maps(x0, x1, dw, srcRect.Width(), srcRect.Left, lastColumn);
  const auto rows = Maps(y0, y1, dh, srcRect.Height(), srcRect.Top, lastRow);
  for (int32_t y = y0; y <= y1; ++y) {
    const TMAP& ry = rows[size_t(y - y0)];
    const uint8_t* top = src->SCANLINE(ry.Index);
    const uint8_t* bottom = src->SCANLINE(ry.Next);
    uint8_t* out = dst->SCANLINE(dstRect.Top + y) + size_t(dstRect.Left + x0) * 3;
    for (int32_t x = x0; x <= x1; ++x, out += 3) {
      const TMAP& cx = columns[size_t(x - x0)];
      const TFColor a = MAPMIX24(top, cx), b = MAPMIX24(bottom, cx);
      out[0] = Mix65536(a.B, b.B, ry.Weight);
      out[1] = Mix65536(a.G, b.G, ry.Weight);
      out[2] = Mix65536(a.R, b.R, ry.Weight);
    }
  }
}

}  // namespace sp
