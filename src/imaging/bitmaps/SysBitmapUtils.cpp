/*
 * Works directly on the row bytes of 24-bit and 32-bit bitmaps: it resizes, halves, rotates,
 * tiles, adjusts alpha and blends. The public routines are mostly thin wrappers that fix the pixel
 * size and pass it to a shared worker, which checks size and rows before touching memory. The mip
 * code funnels its neighbourhoods through one summing routine. Blending reads a shared table that
 * is built on first use and stays valid until DoneUnit frees it.
 */
#include "imaging/bitmaps/SysBitmapUtils.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "imaging/pixels/PixelKernels.h"
#include "imaging/pixels/SysPixelFormat.h"

namespace sp {

namespace {

// The weights serve for rows and columns alike, so the nine products add up to 16 and a shift
// right by 4 brings a sum back to a byte.
constexpr int32_t kWeights121[3] = {1, 2, 1};

// The blending table: built once, read without a lock afterwards.
std::atomic<TBLENDENTRY*> gBlendTable{nullptr};
// Held while the table is looked for a second time and built, so that two first callers cannot
// both store one.
std::mutex gBlendTableLock;

// The routine's pixel size and addressable rows; reported when missing.
bool HasRowsOf(TBitmap* bitmap, int32_t bytesPerPixel) {
  // A bitmap of height 0 passes without a row pointer, so a caller that indexes rows or clamps to
  // the last one must still rule out an empty bitmap.
  return SP_ASSERT(bitmap != nullptr && bitmap->PIXELSIZE() == bytesPerPixel &&
                       (bitmap->Height == 0 || bitmap->SCANLINE(0) != nullptr),
                   "");
}

bool IsEmpty(TBitmap* bitmap) { return bitmap->Width <= 0 || bitmap->Height <= 0; }

// The 64-bit argument lets callers pass 2 * i + 1 without wrapping. last must not be negative,
// because std::clamp needs its lower bound at or below the upper one.
int32_t Clamp(int64_t v, int32_t last) { return int32_t(std::clamp<int64_t>(v, 0, last)); }

// Output pixels [from, to) of one mip row through clamped columns.
void MipColumnsClamped(uint8_t* out, const uint8_t* const rows[3], int32_t bpp, int32_t srcWidth,
                       int32_t from, int32_t to) {
  // Four sums are enough because the callers pass a pixel size of 3 or 4.
  uint16_t sums[4];
  for (int32_t i = from; i < to; ++i) {
    const size_t columns[3] = {size_t(Clamp(2 * int64_t(i) - 1, srcWidth - 1)) * bpp,
                               size_t(Clamp(2 * int64_t(i), srcWidth - 1)) * bpp,
                               size_t(Clamp(2 * int64_t(i) + 1, srcWidth - 1)) * bpp};
    PCHAR3X3MIPSUM(rows, columns, bpp, sums);
    for (int32_t c = 0; c < bpp; ++c) out[size_t(i) * bpp + c] = uint8_t(sums[c] >> 4);
  }
}

void MakeMipLevel(TBitmap* src, TBitmap* dst, int32_t bpp) {
  if (!HasRowsOf(src, bpp) || !HasRowsOf(dst, bpp) || IsEmpty(dst)) return;
  // An empty source has no edge pixel to repeat, and clamping to a last index of -1 would be
  // invalid.
  if (!SP_ASSERT(!IsEmpty(src), "")) return;
  // W counts the columns that have a full pair of source pixels. With a source width of 5 and a
  // destination width of 3, W is 2: column 1 reads source 1 .. 3 unclamped, while column 2 wants 3
  // .. 5 and must repeat pixel 4.
  const int32_t W = std::min(src->Width / 2, dst->Width);
  const int32_t H = std::min(src->Height / 2, dst->Height);
  const float step = 1.0f / float(dst->Height + H);
  const int32_t lastRow = src->Height - 1;
  // Columns 1 .. W - 1 have their whole neighbourhood inside the row.
  const int32_t interiorEnd = std::max(W, 1);
  PixelKernels::TMipRowFilter interior(bpp, 1, interiorEnd);
  for (int32_t j = 0; j < dst->Height; ++j) {
    // Progress is reported through the destination, and a false answer ends the work with the rows
    // from j on left as they were.
    if (!dst->DOPROGRESS(float(j) * step)) return;
    const uint8_t* const rows[3] = {src->SCANLINE(Clamp(2 * int64_t(j) - 1, lastRow)),
                                    src->SCANLINE(Clamp(2 * int64_t(j), lastRow)),
                                    src->SCANLINE(Clamp(2 * int64_t(j) + 1, lastRow))};
    uint8_t* out = dst->SCANLINE(j);
    // Column 0 needs source column -1 and so goes through the clamped path, as do the columns from
    // interiorEnd on. The three ranges together cover the row without overlap, even when the
    // interior is empty.
    MipColumnsClamped(out, rows, bpp, src->Width, 0, 1);
    interior.Filter(out, rows[0], rows[1], rows[2]);
    MipColumnsClamped(out, rows, bpp, src->Width, interiorEnd, dst->Width);
  }
  dst->DOPROGRESS(1);
}

// Source position and weight of one destination column or row, in 16.16 fixed point.
struct TFixedTap {
  int32_t I0, I1;
  uint32_t Fraction;
};

// Splits the source run into dstSize equal steps, starting half a source pixel in. For 4 pixels
// onto 2 the step is 196608 / 2 = 98304, so the positions are 32768 (pixels 0 and 1, half each)
// and 131072 (pixel 2, fraction 0). dstSize must be above 0.
std::vector<TFixedTap> FixedTaps(int32_t srcSize, int32_t dstSize) {
  const int64_t delta = (int64_t(srcSize - 1) << 16) / dstSize;
  std::vector<TFixedTap> taps(static_cast<size_t>(dstSize));
  for (int32_t i = 0; i < dstSize; ++i) {
    const int64_t s = 32768 + i * delta;
    // The low 16 bits are the fraction and the rest the index. At the right end both taps fall on
    // the last pixel, which also makes a source one pixel wide work.
    const int32_t i0 = Clamp(s >> 16, srcSize - 1);
    taps[size_t(i)] = {i0, std::min(i0 + 1, srcSize - 1), uint32_t(s & 65535)};
  }
  return taps;
}

void BilinearResize(TBitmap* src, TBitmap* dst, int32_t bpp) {
  if (!HasRowsOf(src, bpp) || !HasRowsOf(dst, bpp) || IsEmpty(dst)) return;
  if (!SP_ASSERT(!IsEmpty(src), "")) return;
  // Taps depend on one axis alone, so they are computed once per column and once per row instead
  // of once per pixel.
  const std::vector<TFixedTap> columns = FixedTaps(src->Width, dst->Width);
  const std::vector<TFixedTap> rows = FixedTaps(src->Height, dst->Height);
  for (int32_t j = 0; j < dst->Height; ++j) {
    if (!dst->DOPROGRESS(float(j) / float(dst->Height))) return;
    const TFixedTap& ty = rows[size_t(j)];
    const uint8_t* top = src->SCANLINE(ty.I0);
    const uint8_t* bottom = src->SCANLINE(ty.I1);
    // The two row weights sum to 65537, not 65536.
    const uint32_t u = 65536 - ty.Fraction, w = ty.Fraction + 1;
    uint8_t* out = dst->SCANLINE(j);
    for (int32_t i = 0; i < dst->Width; ++i) {
      const TFixedTap& tx = columns[size_t(i)];
      // The left weights are found by subtraction, so the four weights add up to exactly 65537
      // whatever the rounding. Fractions of 32768 on both axes give 16384, 16384, 16385 and 16384.
      // A flat area of 255 then yields 255 * 65537 >> 16 = 255, and neither the products nor the
      // sum exceed 32 unsigned bits.
      const uint32_t tr = (tx.Fraction * u) >> 16, tl = u - tr;
      const uint32_t br = (tx.Fraction * w) >> 16, bl = w - br;
      const uint8_t* p00 = top + size_t(tx.I0) * bpp;
      const uint8_t* p01 = top + size_t(tx.I1) * bpp;
      const uint8_t* p10 = bottom + size_t(tx.I0) * bpp;
      const uint8_t* p11 = bottom + size_t(tx.I1) * bpp;
      for (int32_t c = 0; c < bpp; ++c)
        out[size_t(i) * bpp + c] =
            uint8_t((tl * p00[c] + tr * p01[c] + bl * p10[c] + br * p11[c]) >> 16);
    }
  }
  dst->DOPROGRESS(1);
}

// Turns the picture in place by swapping pixels with their mirror image through the centre,
// working from the outer rows inwards. A stop through DOPROGRESS leaves the outer rows turned and
// the inner ones not.
void Rotate180(TBitmap* bitmap, int32_t bpp) {
  if (!HasRowsOf(bitmap, bpp) || IsEmpty(bitmap)) return;
  const int32_t w = bitmap->Width;
  const float step = 2.0f / float(bitmap->Height);
  uint8_t pixel[4];
  // The loop includes top == bottom because the middle row of an odd height still has to be
  // reversed; a height of 5 ends at row 2.
  for (int32_t top = 0, bottom = bitmap->Height - 1; top <= bottom; ++top, --bottom) {
    if (!bitmap->DOPROGRESS(float(top) * step)) return;
    uint8_t* a = bitmap->SCANLINE(top);
    uint8_t* b = bitmap->SCANLINE(bottom);
    // The middle row of an odd height swaps its own halves.
    const int32_t count = top == bottom ? w / 2 : w;
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* pa = a + size_t(i) * bpp;
      uint8_t* pb = b + size_t(w - 1 - i) * bpp;
      std::memcpy(pixel, pa, bpp);
      std::memcpy(pa, pb, bpp);
      std::memcpy(pb, pixel, bpp);
    }
  }
  bitmap->DOPROGRESS(1);
}

// Width and height must match crosswise, since Rotate90 indexes destination rows by source column
// and does no clipping of its own.
bool RotationSizesAgree(TBitmap* src, TBitmap* dst, int32_t bpp) {
  return HasRowsOf(src, bpp) && HasRowsOf(dst, bpp) &&
         SP_ASSERT(dst->Width == src->Height && dst->Height == src->Width, "");
}

// Writes one source row as one destination column. In a 3 × 2 source, pixel (2, 0) lands at (1, 2)
// clockwise and at (0, 0) counter-clockwise. The two bitmaps must not share pixels, because
// destination rows are written while later source rows are still unread.
void Rotate90(TBitmap* src, TBitmap* dst, int32_t bpp, bool clockwise) {
  if (!RotationSizesAgree(src, dst, bpp) || IsEmpty(src)) return;
  const int32_t w = src->Width, h = src->Height;
  for (int32_t sy = 0; sy < h; ++sy) {
    if (!dst->DOPROGRESS(float(sy) / float(h))) return;
    const uint8_t* row = src->SCANLINE(sy);
    // Clockwise: source (x, y) goes to (h - 1 - y, x); counter-clockwise to (y, w - 1 - x).
    const size_t dstColumn = size_t(clockwise ? h - 1 - sy : sy) * bpp;
    for (int32_t sx = 0; sx < w; ++sx)
      std::memcpy(dst->SCANLINE(clockwise ? sx : w - 1 - sx) + dstColumn, row + size_t(sx) * bpp,
                  bpp);
  }
  dst->DOPROGRESS(1);
}

// Byte offset of an 8-bit alpha channel at a byte boundary, or -1.
int32_t AlphaByteOffset(TPixelFormat* format) {
  auto* common = dynamic_cast<TCommonPixelFormat*>(format);
  if (!common) return -1;
  int32_t bits = 0, offset = -1;
  for (const TPixValue& c : common->Format.Channels) {
    // The bits of the channels before alpha give its position: three 8-bit channels ahead of it
    // make 24 bits, so offset 3. An alpha of another width, or one that starts inside a byte,
    // gives -1.
    if (c.Kind == PK_ALPHA) offset = c.Bits == 8 && bits % 8 == 0 ? bits / 8 : -1;
    bits += c.Bits;
  }
  return offset;
}

// Hands fn a pointer to the four bytes of a pixel, which it may rewrite in place. The pixel size
// is checked but not the format, so a callback that relies on channel order must have that settled
// by its caller.
template <class Fn>
void ForEachPixel32(TBitmap* bitmap, Fn fn) {
  if (!HasRowsOf(bitmap, 4)) return;
  for (int32_t y = 0; y < bitmap->Height; ++y) {
    uint8_t* row = bitmap->SCANLINE(y);
    for (int32_t x = 0; x < bitmap->Width; ++x) fn(row + size_t(x) * 4);
  }
}

// Alpha becomes the brightest channel, and the colour moves towards white by the product of the
// three channel closenesses. B, G, R = 100, 100, 50 has differences 0, 50 and 50, so k = 255 * 205
// * 205 and the result is 200, 200, 182 with alpha 100. Pure red has k = 0 and keeps its colour at
// alpha 255.
void RestoreAlphaOfPixel(uint8_t* p) {
  const int32_t b = p[0], g = p[1], r = p[2];
  p[3] = uint8_t(std::max({b, g, r}));
  const int32_t d1 = std::abs(b - g), d2 = std::abs(g - r);
  // Equal channels mean grey, which becomes pure white with the grey level carried by alpha alone.
  if (d1 + d2 == 0) {
    p[0] = p[1] = p[2] = 255;
    return;
  }
  const int32_t d3 = std::abs(r - b);
  // Up to 255 to the fourth power: wider than 32 bits.
  const int64_t k = int64_t(255 - d1) * (255 - d2) * (255 - d3);
  // The divisor is 255 cubed, the largest k, so a channel can reach 255 but not pass it.
  for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] + k * (255 - p[c]) / 16581375);
}

// phaseLeft and phaseTop anchor the tile grid, while area is the part that may be written; keeping
// them apart lets a clipped fill line up with an unclipped one. The caller must already have cut
// area to the destination.
void FillTiles(TBitmap* dst, const TRect& area, int64_t phaseLeft, int64_t phaseTop,
               TBitmap* texture, const TRect& texRect, TPoint origin) {
  const int64_t tw = texRect.Width(), th = texRect.Height();
  // An empty texture has nothing to tile (and no phase to take a modulo of).
  if (tw <= 0 || th <= 0 || area.IsEmpty()) return;
  // Adding the tile size before the second modulo makes a negative origin usable: -3 with tiles 10
  // wide gives 7.
  const int64_t offX = ((origin.X % tw) + tw) % tw, offY = ((origin.Y % th) + th) % th;
  // Starting one tile back makes the first tile begin before the phase corner, so a shifted grid
  // leaves no gap. With phase 0, offset 7 and width 10 the start is -3; an area from 25 then skips
  // (25 + 3) / 10 = 2 tiles and begins at 17.
  int64_t startX = phaseLeft + offX - tw, startY = phaseTop + offY - th;
  // Skip whole tiles before the area (the clipped case starts far inside the phase).
  startX += std::max<int64_t>(0, (area.Left - startX) / tw) * tw;
  startY += std::max<int64_t>(0, (area.Top - startY) / th) * th;
  for (int64_t ty = startY; ty < area.Bottom; ty += th) {
    for (int64_t tx = startX; tx < area.Right; tx += tw) {
      const int64_t l = std::max<int64_t>(tx, area.Left), t = std::max<int64_t>(ty, area.Top);
      const int64_t r = std::min<int64_t>(tx + tw, area.Right);
      const int64_t b = std::min<int64_t>(ty + th, area.Bottom);
      if (l >= r || t >= b) continue;
      // The visible part of the tile is translated back into texture coordinates: a tile at 17 cut
      // at 25 starts 8 columns into texRect.
      const TRect part{int32_t(texRect.Left + (l - tx)), int32_t(texRect.Top + (t - ty)),
                       int32_t(texRect.Left + (r - tx)), int32_t(texRect.Top + (b - ty))};
      dst->ASSIGNPIXELS(part, texture, {int32_t(l), int32_t(t)}, 0);
    }
  }
}

// Fills the table for every pair of alphas; the caller owns the array. Two alphas of 128 give a
// result alpha of 255 - 127 * 127 / 255 = 192, a destination weight of 127 * 128 / 255 = 63 and a
// reciprocal of 5461.
TBLENDENTRY* BuildBlendTable() {
  auto* table = new TBLENDENTRY[65536];
  for (uint32_t da = 0; da < 256; ++da)
    for (uint32_t sa = 0; sa < 256; ++sa) {
      const uint32_t ra = 255 - (255 - da) * (255 - sa) / 255;
      // The result alpha is 0 just when both alphas are 0, and that entry stores zeros instead of
      // dividing.
      uint32_t reciprocal = ra ? uint32_t(std::lround(1048576.0 / ra)) : 0;
      // 4112 arises for a result alpha of 255 alone. With it 255 * 255 * 4112 >> 20 would be 254,
      // so opaque white would darken with every blend.
      if (reciprocal == 4112) reciprocal = 4113;
      table[da * 256 + sa] = {ra, (255 - sa) * da / 255, ra ? 1.0f / float(ra) : 0.0f, reciprocal};
    }
  return table;
}

// Builds the table on demand, so callers need no earlier CREATETABLE. The pointer must not be kept
// beyond DoneUnit.
const TBLENDENTRY* BlendTable() {
  CREATETABLE();
  return gBlendTable.load(std::memory_order_acquire);
}

}  // namespace

// The largest sum is 255 * 16 = 4080, which fits 16 bits. Column offsets are in bytes and may
// repeat, which is how clamped edges are expressed.
void PCHAR3X3MIPSUM(const uint8_t* const rows[3], const size_t columns[3], int32_t channels,
                    uint16_t* sums) {
  for (int32_t c = 0; c < channels; ++c) {
    uint32_t s = 0;
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) s += kWeights121[r] * kWeights121[k] * rows[r][columns[k] + c];
    sums[c] = uint16_t(s);
  }
}

// First of two passes: it weighs three neighbours along one direction, up to 255 * 4 = 1020 per
// channel. Three such results go to SUM24_121DIV16 for the other direction.
TBIGCOLOR SUM24_121(TFColor a, TFColor b, TFColor c) {
  return {uint16_t(a.B + 2 * b.B + c.B), uint16_t(a.G + 2 * b.G + c.G),
          uint16_t(a.R + 2 * b.R + c.R)};
}

TBIGCOLORA SUM32_121(TFColorA a, TFColorA b, TFColorA c) {
  return {uint16_t(a.B + 2 * b.B + c.B), uint16_t(a.G + 2 * b.G + c.G),
          uint16_t(a.R + 2 * b.R + c.R), uint16_t(a.A + 2 * b.A + c.A)};
}

// The second pass brings the total weight to 16, so the largest sum, 4 * 1020 = 4080, shifts down
// to 255.
TFColor SUM24_121DIV16(TBIGCOLOR a, TBIGCOLOR b, TBIGCOLOR c) {
  return {uint8_t((a.B + 2 * b.B + c.B) >> 4), uint8_t((a.G + 2 * b.G + c.G) >> 4),
          uint8_t((a.R + 2 * b.R + c.R) >> 4)};
}

TFColorA SUM32_121DIV16(TBIGCOLORA a, TBIGCOLORA b, TBIGCOLORA c) {
  return {uint8_t((a.B + 2 * b.B + c.B) >> 4), uint8_t((a.G + 2 * b.G + c.G) >> 4),
          uint8_t((a.R + 2 * b.R + c.R) >> 4), uint8_t((a.A + 2 * b.A + c.A) >> 4)};
}

namespace {

// The filtered pixel at (x, y) with the neighbourhood clamped to the bitmap.
void MipPixel(TBitmap* bitmap, int32_t x, int32_t y, int32_t bpp, uint8_t* out) {
  const int32_t lastX = bitmap->Width - 1, lastY = bitmap->Height - 1;
  const uint8_t* const rows[3] = {bitmap->SCANLINE(Clamp(int64_t(y) - 1, lastY)),
                                  bitmap->SCANLINE(Clamp(y, lastY)),
                                  bitmap->SCANLINE(Clamp(int64_t(y) + 1, lastY))};
  const size_t columns[3] = {size_t(Clamp(int64_t(x) - 1, lastX)) * bpp,
                             size_t(Clamp(x, lastX)) * bpp,
                             size_t(Clamp(int64_t(x) + 1, lastX)) * bpp};
  uint16_t sums[4];
  PCHAR3X3MIPSUM(rows, columns, bpp, sums);
  for (int32_t c = 0; c < bpp; ++c) out[c] = uint8_t(sums[c] >> 4);
}

// The centre must have a neighbour on every side, so a bitmap narrower or lower than 3 pixels has
// no valid position.
bool NeighbourhoodInside(TBitmap* bitmap, int32_t x, int32_t y, int32_t bpp) {
  return HasRowsOf(bitmap, bpp) &&
         SP_ASSERT(x >= 1 && y >= 1 && x < bitmap->Width - 1 && y < bitmap->Height - 1, "");
}

// One existing pixel is enough here, because MipPixel pulls any coordinate back to the nearest
// edge.
bool PixelInside(TBitmap* bitmap, int32_t bpp) {
  return HasRowsOf(bitmap, bpp) && SP_ASSERT(!IsEmpty(bitmap), "");
}

}  // namespace

// The colour keeps its default value when the check fails. Passing the address of B relies on G
// and R following it directly in memory.
TFColor MIP24NP(TBitmap* bitmap, int32_t x, int32_t y) {
  TFColor c;
  if (NeighbourhoodInside(bitmap, x, y, 3)) MipPixel(bitmap, x, y, 3, &c.B);
  return c;
}

TFColorA MIP32NP(TBitmap* bitmap, int32_t x, int32_t y) {
  TFColorA c;
  if (NeighbourhoodInside(bitmap, x, y, 4)) MipPixel(bitmap, x, y, 4, &c.B);
  return c;
}

TFColor MIP24PR(TBitmap* bitmap, int32_t x, int32_t y) {
  TFColor c;
  if (PixelInside(bitmap, 3)) MipPixel(bitmap, x, y, 3, &c.B);
  return c;
}

TFColorA MIP32PR(TBitmap* bitmap, int32_t x, int32_t y) {
  TFColorA c;
  if (PixelInside(bitmap, 4)) MipPixel(bitmap, x, y, 4, &c.B);
  return c;
}

// The pixel size fixed by these wrappers must match the bitmaps; HasRowsOf reports a mismatch and
// the worker returns without changing a pixel.
void BMP24_BILINEARRESIZE(TBitmap* src, TBitmap* dst) { BilinearResize(src, dst, 3); }
void BMP32_BILINEARRESIZE(TBitmap* src, TBitmap* dst) { BilinearResize(src, dst, 4); }
void BMP24_MAKEMIPLEVEL(TBitmap* src, TBitmap* dst) { MakeMipLevel(src, dst, 3); }
void BMP32_MAKEMIPLEVEL(TBitmap* src, TBitmap* dst) { MakeMipLevel(src, dst, 4); }
void BMP24_ROTATE180(TBitmap* bitmap) { Rotate180(bitmap, 3); }
void BMP32_ROTATE180(TBitmap* bitmap) { Rotate180(bitmap, 4); }
void BMP24_ROTATE90CW(TBitmap* src, TBitmap* dst) { Rotate90(src, dst, 3, true); }
void BMP32_ROTATE90CW(TBitmap* src, TBitmap* dst) { Rotate90(src, dst, 4, true); }
void BMP24_ROTATE90CCW(TBitmap* src, TBitmap* dst) { Rotate90(src, dst, 3, false); }
void BMP32_ROTATE90CCW(TBitmap* src, TBitmap* dst) { Rotate90(src, dst, 4, false); }

void BMP32_FILLALPHA(TBitmap* bitmap, const TRect& rect, uint8_t alpha) {
  if (!HasRowsOf(bitmap, 4)) return;
  TRect r;
  // Clipping first keeps the row indexing below within the bitmap, and a rectangle wholly outside
  // changes nothing.
  if (!INTERSECTRECT(r, rect, bitmap->BOUNDS())) return;
  for (int32_t y = r.Top; y < r.Bottom; ++y) {
    uint8_t* row = bitmap->SCANLINE(y);
    for (int32_t x = r.Left; x < r.Right; ++x) row[size_t(x) * 4 + 3] = alpha;
  }
}

// Stops at the first alpha below 255. A format with alpha that AlphaByteOffset cannot place is
// reported and counts as not opaque, while a bitmap without pixels passes the loops and counts as
// opaque.
bool ISOPAQUEBITMAP(TBitmap* bitmap) {
  if (!bitmap || !bitmap->PixelFormat || !bitmap->PixelFormat->HasAlpha) return true;
  const int32_t alpha = AlphaByteOffset(bitmap->PixelFormat);
  const int32_t bpp = bitmap->PIXELSIZE();
  if (!SP_ASSERT(alpha >= 0 && (bitmap->Height == 0 || bitmap->SCANLINE(0)), "")) return false;
  for (int32_t y = 0; y < bitmap->Height; ++y) {
    const uint8_t* row = bitmap->SCANLINE(y);
    for (int32_t x = 0; x < bitmap->Width; ++x)
      if (row[size_t(x) * bpp + alpha] != 255) return false;
  }
  return true;
}

void RESTOREALPHACHANNELBYRGB(TBitmap* bitmap) {
  if (!SP_ASSERT(bitmap && bitmap->PixelFormat == PF_BGRA8, "")) return;
  ForEachPixel32(bitmap, RestoreAlphaOfPixel);
}

void DESATURATEALPHABMP(TBitmap* bitmap) {
  // The mean is computed before any of the three bytes is overwritten: 10, 20 and 60 become 30
  // each, and alpha is untouched.
  ForEachPixel32(bitmap,
                 [](uint8_t* p) { p[0] = p[1] = p[2] = uint8_t((p[0] + p[1] + p[2]) / 3); });
}

void SETDISABLEDALPHABMP(TBitmap* bitmap) {
  ForEachPixel32(bitmap, [](uint8_t* p) {
    p[0] = p[1] = p[2] = uint8_t((p[0] + p[1] + p[2]) / 3);
    // The shift drops the remainder, so an alpha of 255 becomes 63 and anything below 4 becomes 0.
    p[3] >>= 2;
  });
}

void FILLBYTEXTURE32(TBitmap* dst, const TRect& dstRect, TBitmap* texture, const TRect& texRect,
                     TPoint origin) {
  if (!HasRowsOf(dst, 4) || !SP_ASSERT(texture != nullptr, "")) return;
  TRect area;
  if (!INTERSECTRECT(area, dstRect, dst->BOUNDS())) return;
  // The phase comes from dstRect and not from the clipped area, so a rectangle that begins left of
  // the bitmap shows its tiles cut off, not shifted.
  FillTiles(dst, area, dstRect.Left, dstRect.Top, texture, texRect, origin);
}

void FILLBYTEXTURE32WITHCLIPRECT(TBitmap* dst, const TRect& dstRect, TBitmap* texture,
                                 const TRect& texRect, TPoint origin, const TRect& clip) {
  if (!HasRowsOf(dst, 4) || !SP_ASSERT(texture != nullptr, "")) return;
  TRect clipped, area;
  // The clip narrows the area alone. With dstRect.Left = 10, clip.Left = 15, 8-pixel tiles and
  // origin 0, column 15 shows column 5 of the texture rectangle.
  if (!INTERSECTRECT(clipped, dstRect, clip) || !INTERSECTRECT(area, clipped, dst->BOUNDS()))
    return;
  FillTiles(dst, area, dstRect.Left, dstRect.Top, texture, texRect, origin);
}

void CREATETABLE() {
  // The acquire load pairs with the release store below, so a thread that sees the pointer also
  // sees the filled entries and can skip the lock.
  if (gBlendTable.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(gBlendTableLock);
  if (!gBlendTable.load(std::memory_order_relaxed))
    gBlendTable.store(BuildBlendTable(), std::memory_order_release);
}

// Both alphas are widened to int before the multiplication, so the index covers 0 .. 65535. The
// reference points into the shared table and ends with it.
const TBLENDENTRY& BLENDENTRY(uint8_t dstAlpha, uint8_t srcAlpha) {
  return BlendTable()[dstAlpha * 256 + srcAlpha];
}

// A count that is negative or exceeds either span is reported and nothing is blended. Colours are
// not multiplied by alpha, neither in the input nor in the result.
void BLENDLINE32(std::span<TFColorA> dst, std::span<const TFColorA> src, int32_t count) {
  if (!SP_ASSERT(count >= 0 && size_t(count) <= dst.size() && size_t(count) <= src.size(), ""))
    return;
  const TBLENDENTRY* table = BlendTable();
  for (int32_t i = 0; i < count; ++i) {
    const TFColorA s = src[size_t(i)];
    TFColorA& d = dst[size_t(i)];
    if (s.A == 0) continue;
    // An opaque source or an empty destination needs no arithmetic, and copying the pixel
    // preserves its exact colour and alpha.
    if (s.A == 255 || d.A == 0) {
      d = s;
      continue;
    }
    const TBLENDENTRY& e = table[d.A * 256 + s.A];
    if (e.ResultAlpha == 0) continue;
    auto mix = [&](uint8_t dc, uint8_t sc) {
      // Weights both colours, then divides by the result alpha through its 20-bit reciprocal.
      // White at alpha 128 over black at alpha 128 gives 255 * 128 * 5461 >> 20 = 169, stored with
      // alpha 192.
      const uint64_t v = (uint64_t(dc) * e.DstWeight + uint64_t(sc) * s.A) * e.Reciprocal >> 20;
      return uint8_t(std::min<uint64_t>(v, 255));
    };
    d = {mix(d.B, s.B), mix(d.G, s.G), mix(d.R, s.R), uint8_t(e.ResultAlpha)};
  }
}

bool ALPHABMPTO32BMP(TBitmap* dst, TBitmap* src, const TRect& srcRect, TPoint dstPoint) {
  if (!HasRowsOf(dst, 4) || !HasRowsOf(src, 4)) return false;
  CREATETABLE();
  TRect r = srcRect;
  TPoint p = dstPoint;
  // Trims the rectangle and moves the point with it, so the row loop needs no bounds checks. The
  // false result also covers bitmaps of the wrong pixel size, which HasRowsOf rejects earlier.
  if (!GETCOMMONRECT(r, src, p, dst)) return false;
  const size_t w = size_t(r.Width());
  for (int32_t i = 0; i < r.Height(); ++i) {
    auto* to = reinterpret_cast<TFColorA*>(dst->SCANLINE(p.Y + i)) + p.X;
    auto* from = reinterpret_cast<const TFColorA*>(src->SCANLINE(r.Top + i)) + r.Left;
    BLENDLINE32({to, w}, {from, w}, int32_t(w));
  }
  return true;
}

namespace SysBitmapUtils {

// The exchange leaves null behind, so a second call deletes nothing and a later CREATETABLE builds
// a new table. No thread may still be blending or holding an entry.
void DoneUnit() { delete[] gBlendTable.exchange(nullptr); }

}  // namespace SysBitmapUtils
}  // namespace sp
