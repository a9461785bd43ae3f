/*
 * Draws rectangle fills, frames, brush tiles and alpha pictures on bitmaps, tests hits, and mixes
 * two pictures into one. Frames go through the clipped fill, and focus frames through the tiling,
 * which uses either the alpha drawing or a converting copy. The animator holds two items: SETIMAGE
 * prepares BGRA pixels for one of them, and SETPHASE, which needs both, adds them by weight into a
 * mix that it wraps as a picture.
 */
#include "imaging/bitmaps/mvBitmapUtils.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "imaging/bitmaps/SysBitmap.h"

namespace sp {

// Both bitmaps need addressable rows, as the row addresses are used directly. With s = 200, d =
// 100 and alpha = 128 a byte becomes 100 + 100 × 128 / 256 = 150.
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

// The first two edges stop one pixel short, which leaves the top-right and bottom-left corners to
// second. Overlaps at the other two corners do no harm, since FILLRECT does not blend.
void DRAWFRAME(TBitmap* bitmap, const TRect& rect, TFColorA first, TFColorA second,
               const TRect& clip) {
  const auto [l, t, r, b] = rect;
  FILLRECTEX(bitmap, l, t, l + 1, b - 1, first, clip);
  FILLRECTEX(bitmap, l, t, r - 1, t + 1, first, clip);
  FILLRECTEX(bitmap, r - 1, t, r, b, second, clip);
  FILLRECTEX(bitmap, l, b - 1, r, b, second, clip);
}

namespace {

// Floor division, so that the grid runs on unbroken left of and above its origin too.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

void FILLBRUSH(TBitmap* dst, const TRect& rect, TImage* image, TPoint origin) {
  if (!SP_ASSERT(dst != nullptr && dst->PixelFormat != nullptr, "")) return;
  if (!image || !image->Store) return;
  TRect area;
  if (!INTERSECTRECT(area, rect, dst->BOUNDS())) return;
  const bool alphaDraw = image->Params.PixelFormat == PF_BGRA8 && dst->PixelFormat == PF_BGR8;
  // The alpha drawing reads rows; a copy converts whatever the store gives.
  TBitmap* tile = alphaDraw ? image->Store->GETBITMAP(0, PF_BGRA8, TSysBitmap::CLASS())
                            : image->Store->GETBITMAP(0, dst->PixelFormat, nullptr);
  if (!tile || tile->Width < 1 || tile->Height < 1) return;
  const int64_t tw = tile->Width, th = tile->Height;
  // The grid line at or before the area's edge. With origin.X = 10, a tile 8 wide and area.Left =
  // 5, FloorDiv(-5, 8) is -1 and x0 is 2; the first part then starts at 5 and reads the tile from
  // its column 3.
  const int64_t x0 = origin.X + FloorDiv(area.Left - int64_t(origin.X), tw) * tw;
  const int64_t y0 = origin.Y + FloorDiv(area.Top - int64_t(origin.Y), th) * th;
  for (int64_t y = y0; y < area.Bottom; y += th) {
    for (int64_t x = x0; x < area.Right; x += tw) {
      const TRect part{int32_t(std::max<int64_t>(x, area.Left)),
                       int32_t(std::max<int64_t>(y, area.Top)),
                       int32_t(std::min<int64_t>(x + tw, area.Right)),
                       int32_t(std::min<int64_t>(y + th, area.Bottom))};
      const TRect from{int32_t(part.Left - x), int32_t(part.Top - y), int32_t(part.Right - x),
                       int32_t(part.Bottom - y)};
      if (alphaDraw)
        DIRECTBITMAP_BGRA8_TO_BRG8_ALPHADRAW(dst, tile, from, {part.Left, part.Top});
      else
        dst->ASSIGNPIXELS(from, tile, {part.Left, part.Top}, 0);
    }
  }
}

void DRAWFOCUSRECT(TBitmap* bitmap, const TRect& rect, TImage* brush, const TRect& clip) {
  if (rect.IsEmpty()) return;
  const auto [l, t, r, b] = rect;
  // The strips do not overlap: a corner drawn twice would be blended twice.
  TRect strips[4] = {{l, t, r, t + 1}, {l, t + 1, l + 1, b - 1}, {}, {}};
  // A width or height of 1 drops the strip that would cover another again. A rectangle 5 wide and
  // 4 high gets 5 + 2 + 2 + 5 = 14 pixels, its whole border.
  if (r - l > 1) strips[2] = {r - 1, t + 1, r, b - 1};
  if (b - t > 1) strips[3] = {l, b - 1, r, b};
  for (const TRect& strip : strips) {
    TRect part;
    // Anchoring at (l, t) instead of the clipped part keeps the pattern in place whatever clip
    // cuts away.
    if (INTERSECTRECT(part, strip, clip)) FILLBRUSH(bitmap, part, brush, {l, t});
  }
}

int32_t IMAGEHITTEST(TImage* image, int32_t x, int32_t y) {
  if (!image || !image->Store) return 0;
  if (x < 0 || y < 0 || x >= image->Params.Width || y >= image->Params.Height) return 0;
  const TPixelFormat* format = image->Params.PixelFormat;
  // Without alpha the rectangle alone decides. With it, a level that is absent, smaller than the
  // stated size or unreadable counts as a miss.
  if (!format || !format->HasAlpha) return 1;
  TBitmap* level = image->Store->GETBITMAP(0, PF_BGRA8, nullptr);
  if (!level || x >= level->Width || y >= level->Height) return 0;
  TFColorA pixel[1];
  if (level->GETPIXELS32(pixel, 0, x, y, 1) <= 0) return 0;
  return pixel[0].A != 0 ? 1 : 0;
}

void DESTROYANIITEM(TANIITEM& item) {
  // A borrowed bitmap is left to the picture's store.
  if (item.Owned) Free(item.Bitmap);
  Free(item.Image);
  item = {};
}

// Releases the old content first; a nil image leaves the item empty at the new offset. The mix
// itself changes only at the next SETPHASE.
void TImageAnimator::SETIMAGE(int32_t index, TImage* image, TPoint offset, bool keep) {
  if (!SP_ASSERT(index >= 0 && index <= 1, "TImageAnimator.SetImage: Index must be in [0,1]"))
    return;
  TANIITEM& item = Items[index];
  DESTROYANIITEM(item);
  item.Offset = offset;
  if (!image) return;
  if (!image->Store) {
    if (keep) Free(image);
    return;
  }
  const bool hasAlpha = image->Params.PixelFormat && image->Params.PixelFormat->HasAlpha;
  // Alpha pictures are borrowed from the store, while others are converted into a bitmap the item
  // owns and need no reference to the picture. Direct bitmaps are requested because AddItem reads
  // whole rows.
  if (hasAlpha) {
    item.Bitmap = image->Store->GETBITMAP(0, PF_BGRA8, TDirectBitmap::CLASS());
  } else if (TBitmap* level = image->Store->GETBITMAP(0, nullptr, nullptr)) {
    item.Bitmap = CONVERTBITMAP(level, PF_BGRA8, TDirectBitmap::CLASS());
    item.Owned = item.Bitmap != nullptr;
  }
  // A borrowed bitmap lives in the picture's store: the picture stays while the item uses it.
  if (keep)
    item.Image = image;
  else if (item.Bitmap && !item.Owned)
    item.Image = image, sp::_ADDREF(image);
}

namespace {

// The share of item 1 in 1/256 for phase p.
int32_t PhaseWeight(float phase, bool easing, bool pingPong) {
  double p = std::isnan(phase) ? 0.0 : double(phase);
  if (p < 0) p = 0;
  if (!pingPong) {
    p = std::min(p, 1.0);
  } else {
    // Only the fraction counts: 1.75 becomes 0.75, then 2 - 1.5 = 0.5, a weight of 128. An
    // infinite phase becomes NaN here and is set to 0 next.
    if (p >= 1) p -= std::floor(p);
    if (!std::isfinite(p)) p = 0;
    p = p >= 0.5 ? 2 - 2 * p : 2 * p;
  }
  if (easing) {
    // Two parabolas meet at x = 128, slow at both ends: p = 0.25 gives x = 64 and 64 × 64 / 128 =
    // 32, a weight of 32 instead of 64.
    const double x = 256 * p;
    p = (x >= 128 ? 256 - (256 - x) * (256 - x) / 128 : x * x / 128) / 256;
  }
  return int32_t(std::lrint(256 * p));
}

// Left, top, right, bottom of an item, wide enough for any offset.
std::array<int64_t, 4> ItemRect(const TANIITEM& item) {
  return {item.Offset.X, item.Offset.Y, int64_t(item.Offset.X) + item.Bitmap->Width,
          int64_t(item.Offset.Y) + item.Bitmap->Height};
}

// Adds the item's pixels × weight / 256 onto the mix, whose top-left lies at origin.
void AddItem(TBitmap* mixed, TPoint origin, const TANIITEM& item, int32_t weight) {
  // Both weights sum to 256 and products are rounded down, so no byte overflows: two bytes of 255
  // at weights 64 and 192 give 63 + 191 = 254.
  if (weight <= 0) return;
  // Origin is the smaller offset on each axis, so dx and dy are never negative.
  const int32_t dx = item.Offset.X - origin.X, dy = item.Offset.Y - origin.Y;
  const size_t bytes = size_t(item.Bitmap->Width) * 4;
  for (int32_t y = 0; y < item.Bitmap->Height; ++y) {
    const uint8_t* s = item.Bitmap->SCANLINE(y);
    uint8_t* d = mixed->SCANLINE(dy + y) + size_t(dx) * 4;
    for (size_t i = 0; i < bytes; ++i) d[i] = uint8_t(d[i] + s[i] * weight / 256);
  }
}

}  // namespace

void TImageAnimator::SETPHASE(float p) {
  if (!SP_ASSERT(Items[0].Bitmap && Items[1].Bitmap, "TImageAnimator.SetPhase: Images not Set"))
    return;
  // Items 16 wide at 0 and 10 give left 0 and width 26. The 64-bit sums cannot overflow before the
  // size check.
  const auto a = ItemRect(Items[0]), b = ItemRect(Items[1]);
  const int64_t left = std::min(a[0], b[0]), top = std::min(a[1], b[1]);
  const int64_t width = std::max(a[2], b[2]) - left, height = std::max(a[3], b[3]) - top;
  // Pictures far apart would ask for a mix bigger than any picture.
  if (!SP_ASSERT(ISIMAGESIZEALLOWED(width, height), "")) return;
  // The picture shows the mixed bitmap without owning it: it goes before the bitmap may.
  FreeAndNil(Image);
  // The mix is reused while the union keeps its size.
  if (!Mixed || Mixed->Width != width || Mixed->Height != height) {
    FreeAndNil(Mixed);
    Mixed = new TDirectBitmap(int32_t(width), int32_t(height), PF_BGRA8);
  }
  Origin = {int32_t(left), int32_t(top)};
  // AddItem adds to what is there, so the previous mix must be wiped first.
  Mixed->FILLRECT(Mixed->BOUNDS(), CLA_TRANSPARENT);
  const int32_t weight = PhaseWeight(p, Easing, PingPong);
  AddItem(Mixed, Origin, Items[1], weight);
  AddItem(Mixed, Origin, Items[0], 256 - weight);
  if (ALLOCIMAGEFROMBITMAP) Image = ALLOCIMAGEFROMBITMAP(Mixed, false, u"");
}

TImage* TImageAnimator::GETUNIQUEIMAGE() {
  if (!Mixed || !ALLOCIMAGEFROMBITMAP) return nullptr;
  // The copy keeps the picture independent of the next SETPHASE, which overwrites or replaces the
  // mix.
  TBitmap* copy = CONVERTBITMAP(Mixed, PF_BGRA8, TDirectBitmap::CLASS());
  return copy ? ALLOCIMAGEFROMBITMAP(copy, true, u"") : nullptr;
}

void TImageAnimator::DISPOSE() {
  DESTROYANIITEM(Items[0]);
  DESTROYANIITEM(Items[1]);
  // The picture shows Mixed without owning it, so it goes first.
  FreeAndNil(Image);
  FreeAndNil(Mixed);
  TRefObject::DISPOSE();
}

}  // namespace sp
