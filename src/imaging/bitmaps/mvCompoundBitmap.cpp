/*
 * Keeps a list of placed bitmaps and composes them only when a row is read: GETPIXELS finds the
 * items crossing the span and lets each write its own stretch of the buffer. The raw bytes go in
 * unconverted, so items must share this bitmap's format.
 */
#include "imaging/bitmaps/mvCompoundBitmap.h"

#include <algorithm>
#include <thread>

namespace sp {

namespace {
const TCompoundItem kEmptyItem;
}

TCompoundBitmap::TCompoundBitmap(int32_t width, int32_t height, TPixelFormat* format) {
  PixelFormat = format;
  if (!SP_ASSERT(width >= 0 && height >= 0 && format != nullptr, "")) return;
  Width = width;
  Height = height;
}

int32_t TCompoundBitmap::ADDITEM(TBitmap* bitmap, bool ownsBitmap, int32_t x, int32_t y) {
  Items.push_back({bitmap, ownsBitmap, x, y});
  return int32_t(Items.size()) - 1;
}

// The reference points into the list, so it holds only until the next ADDITEM, which may move the
// items.
const TCompoundItem& TCompoundBitmap::GETITEM(int32_t index) const {
  if (!SP_ASSERT(index >= 0 && index < GETCOUNT(), "")) return kEmptyItem;
  return Items[size_t(index)];
}

void TCompoundBitmap::CLEAR() {
  for (TCompoundItem& item : Items) {
    // The item is emptied before its bitmap is freed. The list keeps its length, so indices stay
    // valid.
    TCompoundItem old = std::exchange(item, TCompoundItem{});
    if (old.OwnsBitmap) Free(old.Bitmap);
  }
}

void TCompoundBitmap::DISPOSE() {
  CLEAR();
  TBitmap::DISPOSE();
}

int32_t TCompoundBitmap::GETPIXELS(std::span<uint8_t> buf, int32_t bufOffset, int32_t X, int32_t Y,
                                   int32_t count) {
  if (!SP_ASSERT(bufOffset >= 0 && size_t(bufOffset) <= buf.size(), "")) return 0;
  const int32_t bpp = PIXELSIZE();
  if (bpp <= 0 || count <= 0) return 0;
  // Cut to the whole pixels that fit: 90 bytes left at 4 bytes a pixel allow 22.
  count = int32_t(std::min<int64_t>(count, int64_t(buf.size() - size_t(bufOffset)) / bpp));
  const int64_t spanEnd = int64_t(X) + count;
  for (const TCompoundItem& item : Items) {
    TBitmap* b = item.Bitmap;
    if (!b || Y < item.Y || Y >= int64_t(item.Y) + b->Height) continue;
    const int64_t start = std::max<int64_t>(X, item.X);
    const int64_t end = std::min<int64_t>(spanEnd, int64_t(item.X) + b->Width);
    if (start >= end) continue;
    // For X = 10, count = 20 and an item 8 wide at 15, start is 15 and end 23: 8 pixels from the
    // item's column 0 land 5 pixels into the span.
    const size_t at = size_t(bufOffset) + size_t(start - X) * bpp;
    b->GETPIXELS(buf.subspan(at, size_t(end - start) * bpp), 0, int32_t(start - item.X), Y - item.Y,
                 int32_t(end - start));
  }
  // Covers the whole span; gaps between items keep what buf held.
  return count * bpp;
}

int32_t TCompoundBitmap::GETPIXELS8(std::span<uint8_t>, int32_t, int32_t, int32_t, int32_t) {
  std::this_thread::yield();
  return 0;
}

int32_t TCompoundBitmap::GETPIXELS16(std::span<uint16_t>, int32_t, int32_t, int32_t, int32_t) {
  std::this_thread::yield();
  return 0;
}

int32_t TCompoundBitmap::GETPIXELS24(std::span<TFColor>, int32_t, int32_t, int32_t, int32_t) {
  std::this_thread::yield();
  return 0;
}

int32_t TCompoundBitmap::GETPIXELS32(std::span<TFColorA>, int32_t, int32_t, int32_t, int32_t) {
  std::this_thread::yield();
  return 0;
}

}  // namespace sp
