/*
 * Builds stretchable pictures from bitmaps and draws them at other sizes, blending 32-bit pixels
 * in software. Setting up a patch cuts its part of the source into a bitmap of its own and notes
 * whether the centre has one colour. Drawing splits patch and destination into matching cells by
 * the same margins, then fills, copies or resamples each cell. Each drawing routine clips its work
 * to the target before it touches pixel rows.
 */
#include "ui/navigation/mvNinePatchUtils.h"

#include <algorithm>
#include <vector>

#include "base/core/AssertHook.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

namespace {

bool IsBgra(TBitmap* bitmap) { return bitmap && bitmap->PixelFormat == PF_BGRA8; }

// The cast holds only for 32-bit rows, so callers check the format first and pass a row already
// clipped to the bitmap.
TFColorA* PixelRow(TBitmap* bitmap, int32_t y) {
  return reinterpret_cast<TFColorA*>(bitmap->SCANLINE(y));
}

// The two inner lines of one axis; margins that together exceed the extent meet at one line
// that splits the extent in their proportion.
void InnerLines(int32_t start, int32_t end, int32_t first, int32_t second, int32_t& a,
                int32_t& b) {
  const int64_t lo = std::max(first, 0);
  const int64_t hi = std::max(second, 0);
  // A reversed span counts as empty, and the 64-bit subtraction cannot overflow.
  const int64_t extent = std::max<int64_t>(int64_t(end) - start, 0);
  if (lo + hi > extent) {
    // With an extent of 10 and margins 30 and 10, both lines fall at start + 10 * 30 / 40 = start
    // + 7, so the middle cell is empty. The divisor is above zero because it exceeds an extent of
    // at least zero.
    a = b = int32_t(start + extent * lo / (lo + hi));
    return;
  }
  a = int32_t(start + lo);
  b = int32_t(end - hi);
}

// The visible part of a drawing: the clip, the target and the destination's bounds.
bool VisiblePart(TBitmap* dst, const TRect& dstRect, const TRect& clip, TRect& visible) {
  TRect inClip;
  return INTERSECTRECT(inClip, dstRect, clip) && INTERSECTRECT(visible, inClip, dst->BOUNDS());
}

// One target column or row of a resampled cell: the two source neighbours and the weight of the
// second in 0..255.
struct TSampleTap {
  int32_t Near = 0;
  int32_t Far = 0;
  uint32_t Weight = 0;
};

// Pixel centres map linearly from the target span onto the source span; positions are clamped
// to the source span so that its last pixel is its own far neighbour.
std::vector<TSampleTap> SampleTaps(int32_t dstStart, int64_t dstLength, int32_t srcStart,
                                   int32_t srcLength, int32_t from, int32_t to) {
  std::vector<TSampleTap> taps;
  taps.reserve(size_t(to - from));
  const int64_t last = int64_t(srcLength - 1) << 16;
  for (int32_t t = from; t < to; ++t) {
    const int64_t centre = 2 * (int64_t(t) - dstStart) + 1;
    // Positions are 16.16 fixed point, and 32768 is the half pixel between a pixel's centre and
    // its edge. Stretching 2 pixels to 4 gives -16384, 16384, 49152 and 81920; after the clamp the
    // weights are 0, 64, 192 and 0, the last one on pixel 1.
    int64_t pos = (centre * srcLength << 16) / (2 * dstLength) - 32768;
    pos = std::clamp<int64_t>(pos, 0, last);
    const int32_t near = int32_t(pos >> 16);
    taps.push_back({srcStart + near, srcStart + std::min(near + 1, srcLength - 1),
                    uint32_t((pos >> 8) & 255)});
  }
  return taps;
}

}  // namespace

void INIT9PATCHEX(T9PATCH& patch, TBitmap* source, const TRect& sourceRect, int32_t left,
                  int32_t top, int32_t right, int32_t bottom) {
  // Clearing first means that an early return leaves an empty patch, which the drawing code skips;
  // FREE9PATCH relies on this.
  patch = T9PATCH{};
  TRect inside;
  // A rectangle cut from a sheet by sizes from a skin may reach past the sheet.
  if (!source || !INTERSECTRECT(inside, sourceRect, source->BOUNDS())) return;
  patch.Bitmap.Reset(new TDirectBitmap(inside.Width(), inside.Height(), PF_BGRA8));
  patch.Bitmap->ASSIGNPIXELS(inside, source, TPoint{0, 0}, 0);
  patch.Bounds = patch.Bitmap->BOUNDS();
  patch.Margins = {left, top, right, bottom};
  // The test runs once here so that each draw can fill the centre instead of resampling it. The
  // flag describes the pixels as they are now and goes stale if they change.
  const TRect centre = GETSUBRECT(1, 1, patch.Bounds, patch.Margins);
  if (!centre.IsEmpty() && ISMONOCOLOR32(patch.Bitmap.get(), centre))
    patch.Flags |= NINEPATCH_MONOCENTER;
}

void INIT9PATCH(T9PATCH& patch, TBitmap* source, int32_t left, int32_t top, int32_t right,
                int32_t bottom) {
  INIT9PATCHEX(patch, source, source ? source->BOUNDS() : TRect{}, left, top, right, bottom);
}

void FREE9PATCH(T9PATCH& patch) { INIT9PATCH(patch, nullptr, 0, 0, 0, 0); }

// Only the part of the rectangle inside the bitmap is compared, and no overlap at all gives false.
bool ISMONOCOLOR32(TBitmap* bitmap, const TRect& rect) {
  if (!SP_ASSERT(IsBgra(bitmap), "ISMONOCOLOR32: not a 32-bit bitmap")) return false;
  TRect r;
  if (!INTERSECTRECT(r, rect, bitmap->BOUNDS())) return false;
  const TFColorA first = PixelRow(bitmap, r.Top)[r.Left];
  for (int32_t y = r.Top; y < r.Bottom; ++y) {
    const TFColorA* row = PixelRow(bitmap, y);
    for (int32_t x = r.Left; x < r.Right; ++x)
      if (!(row[x] == first)) return false;
  }
  return true;
}

TRect GETSUBRECT(int32_t i, int32_t j, const TRect& rect, const TRect& margins) {
  if (!SP_ASSERT(i >= 0 && i <= 2 && j >= 0 && j <= 2, "GETSUBRECT: cell outside 0..2"))
    return {};
  int32_t xs[4] = {rect.Left, 0, 0, rect.Right};
  int32_t ys[4] = {rect.Top, 0, 0, rect.Bottom};
  InnerLines(rect.Left, rect.Right, margins.Left, margins.Right, xs[1], xs[2]);
  InnerLines(rect.Top, rect.Bottom, margins.Top, margins.Bottom, ys[1], ys[2]);
  return {xs[i], ys[j], xs[i + 1], ys[j + 1]};
}

void DRAW9PATCHBITMAP(TBitmap* dst, const TRect& dstRect, const T9PATCH& patch) {
  DRAW9PATCHBITMAPINT(dst, dstRect, dstRect, patch);
}

void DRAW9PATCHBITMAPINT(TBitmap* dst, const TRect& dstRect, const TRect& clip,
                         const T9PATCH& patch) {
  if (!SP_ASSERT(IsBgra(dst), "DRAW9PATCHBITMAP: destination is not 32-bit")) return;
  if (!patch.Bitmap) return;
  if (!SP_ASSERT(IsBgra(patch.Bitmap.get()), "DRAW9PATCHBITMAP: patch is not 32-bit")) return;
  TRect visible;
  if (!VisiblePart(dst, dstRect, clip, visible)) return;
  TBitmap* src = patch.Bitmap.get();
  for (int32_t j = 0; j < 3; ++j) {
    for (int32_t i = 0; i < 3; ++i) {
      const TRect from = GETSUBRECT(i, j, patch.Bounds, patch.Margins);
      // Using the patch's margins unscaled keeps the corners at their own size while edges and
      // centre stretch. When the destination is too small for the margins, the corners shrink and
      // take the resampling path.
      const TRect to = GETSUBRECT(i, j, dstRect, patch.Margins);
      if (from.IsEmpty() || to.IsEmpty()) continue;
      if (i == 1 && j == 1 && (patch.Flags & NINEPATCH_MONOCENTER)) {
        TRect filled;
        // A one-colour centre needs no sampling, so its first pixel stands for the whole cell.
        if (INTERSECTRECT(filled, to, visible))
          DRAWRECT32(dst, filled, PixelRow(src, from.Top)[from.Left]);
      } else if (int64_t(to.Right) - to.Left == from.Width() &&
                 int64_t(to.Bottom) - to.Top == from.Height()) {
        DRAW32(dst, src, to, from, visible);
      } else {
        DRAW32BILINEAR(dst, src, to, from, visible);
      }
    }
  }
}

void DRAWRECT32(TBitmap* bitmap, const TRect& rect, TFColorA colour) {
  if (!SP_ASSERT(IsBgra(bitmap), "DRAWRECT32: not a 32-bit bitmap")) return;
  TRect r;
  if (!INTERSECTRECT(r, rect, bitmap->BOUNDS())) return;
  // An opaque colour replaces what lies below, so a plain fill does; other colours must be blended
  // pixel by pixel.
  if (colour.A == 255) {
    bitmap->FILLRECT(r, colour);
    return;
  }
  for (int32_t y = r.Top; y < r.Bottom; ++y) {
    TFColorA* row = PixelRow(bitmap, y);
    for (int32_t x = r.Left; x < r.Right; ++x) DRAWFCOLORATOFCOLORA(row[x], colour);
  }
}

// Copies without scaling: only the top left corner of dstRect counts, its size is ignored.
void DRAW32(TBitmap* dst, TBitmap* src, const TRect& dstRect, const TRect& srcRect,
            const TRect& clip) {
  if (!SP_ASSERT(IsBgra(dst) && IsBgra(src), "DRAW32: not 32-bit bitmaps")) return;
  TRect from;
  if (!INTERSECTRECT(from, srcRect, src->BOUNDS())) return;
  // The part of the source that lies inside the source, placed as srcRect places it.
  const int64_t dx = int64_t(dstRect.Left) - srcRect.Left;
  const int64_t dy = int64_t(dstRect.Top) - srcRect.Top;
  // If srcRect starts at -2 and dstRect at 10, the offset is 12 and source column 0 lands on
  // column 12. Clamping keeps far-off positions from wrapping round into the target.
  const TRect placed = {int32_t(std::clamp<int64_t>(from.Left + dx, INT32_MIN, INT32_MAX)),
                        int32_t(std::clamp<int64_t>(from.Top + dy, INT32_MIN, INT32_MAX)),
                        int32_t(std::clamp<int64_t>(from.Right + dx, INT32_MIN, INT32_MAX)),
                        int32_t(std::clamp<int64_t>(from.Bottom + dy, INT32_MIN, INT32_MAX))};
  TRect visible;
  if (!VisiblePart(dst, placed, clip, visible)) return;
  for (int32_t y = visible.Top; y < visible.Bottom; ++y) {
    TFColorA* d = PixelRow(dst, y);
    const TFColorA* s = PixelRow(src, int32_t(y - dy));
    for (int32_t x = visible.Left; x < visible.Right; ++x)
      DRAWFCOLORATOFCOLORA(d[x], s[x - dx]);
  }
}

void DRAW32BILINEAR(TBitmap* dst, TBitmap* src, const TRect& dstRect, const TRect& srcRect,
                    const TRect& clip) {
  if (!SP_ASSERT(IsBgra(dst) && IsBgra(src), "DRAW32BILINEAR: not 32-bit bitmaps")) return;
  TRect from;
  // Unlike DRAW32, this refuses a source that reaches outside the bitmap, since trimming it would
  // change the scale.
  if (srcRect.IsEmpty() ||
      !SP_ASSERT(INTERSECTRECT(from, srcRect, src->BOUNDS()) && from == srcRect,
                 "DRAW32BILINEAR: source rectangle outside the bitmap"))
    return;
  TRect visible;
  if (dstRect.IsEmpty() || !VisiblePart(dst, dstRect, clip, visible)) return;
  const int64_t dstWidth = int64_t(dstRect.Right) - dstRect.Left;
  const int64_t dstHeight = int64_t(dstRect.Bottom) - dstRect.Top;
  // Taps are computed once per visible column and row but measured from the full destination, so a
  // clipped draw yields the same pixels as the whole one.
  const std::vector<TSampleTap> columns = SampleTaps(
      dstRect.Left, dstWidth, srcRect.Left, srcRect.Width(), visible.Left, visible.Right);
  const std::vector<TSampleTap> rows = SampleTaps(dstRect.Top, dstHeight, srcRect.Top,
                                                  srcRect.Height(), visible.Top, visible.Bottom);
  for (int32_t y = visible.Top; y < visible.Bottom; ++y) {
    const TSampleTap& row = rows[size_t(y - visible.Top)];
    const TFColorA* upper = PixelRow(src, row.Near);
    const TFColorA* lower = PixelRow(src, row.Far);
    TFColorA* d = PixelRow(dst, y) + visible.Left;
    for (const TSampleTap& column : columns) {
      DRAWFCOLORATOFCOLORA(*d++, MAPMIX(upper[column.Near], upper[column.Far], lower[column.Near],
                                        lower[column.Far], column.Weight, row.Weight));
    }
  }
}

// The weights sum to 65536, and adding 32768 rounds to nearest. Mixing 0 and 200 with fx 64 and fy
// 0 gives 50. Both fractions must stay within 0..256, or the unsigned subtraction wraps.
TFColorA MAPMIX(TFColorA a, TFColorA b, TFColorA c, TFColorA d, uint32_t fx, uint32_t fy) {
  const uint32_t wa = (256 - fx) * (256 - fy);
  const uint32_t wb = fx * (256 - fy);
  const uint32_t wc = (256 - fx) * fy;
  const uint32_t wd = fx * fy;
  const auto mix = [&](uint8_t pa, uint8_t pb, uint8_t pc, uint8_t pd) {
    return uint8_t((pa * wa + pb * wb + pc * wc + pd * wd + 32768) >> 16);
  };
  return {mix(a.B, b.B, c.B, d.B), mix(a.G, b.G, c.G, d.G), mix(a.R, b.R, c.R, d.R),
          mix(a.A, b.A, c.A, d.A)};
}

}  // namespace sp
