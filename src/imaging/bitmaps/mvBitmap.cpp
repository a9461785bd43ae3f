/*
 * Copies, converts and fills pixels between bitmaps of differing formats, and supplies a bitmap
 * that keeps its rows in one contiguous block. Copies are first trimmed to the overlap of both
 * bitmaps and then run row by row, straight from source rows where they exist or through a buffer
 * otherwise. New bitmaps for conversion and duplication come from an allocator hook, so InitUnit
 * must have set it before either can succeed.
 */
#include "imaging/bitmaps/mvBitmap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/pixels/PixelKernels.h"
#include "imaging/pixels/SysPixelFormat.h"

namespace sp {

constinit THook<TAllocBitmapFunc> ALLOCBITMAP = nullptr;

namespace {

// The fill pattern is built once per call and copied along each row in chunks of this size.
constexpr int32_t kFillPatternBytes = 3072;

// 256 selects the shift version and 255 the exact division; 0 falls through both tests and leaves
// the row alone.
void PremultiplyRow(uint8_t* row, int32_t count, int32_t premultiply) {
  if (premultiply == 256) PixelKernels::PremulShift8(row, row, size_t(count));
  if (premultiply == 255) PixelKernels::PremulDiv255(row, size_t(count));
}

}  // namespace

// Walks up the parent chain, so a class counts as its own ancestor. A null class or a null
// ancestor gives false.
bool INHERITSFROM(TBitmapClass cls, TBitmapClass ancestor) {
  for (; cls; cls = cls->Parent)
    if (cls == ancestor) return true;
  return false;
}

// The address of this one static record is the identity of the class, which is why comparisons use
// pointers and not names.
TBitmapClass TBitmap::CLASS() {
  static const TBitmapClassInfo info{"TBitmap", nullptr};
  return &info;
}

TBitmapClass TBitmap::CLASSTYPE() const { return CLASS(); }

// Asks for the same format and the object's own class, so the result depends on the allocator
// behind the hook and is null when that allocator cannot supply the class.
TBitmap* TBitmap::DUPLICATE() { return CONVERTBITMAP(this, PixelFormat, CLASSTYPE()); }

// Without a callback the work goes on; false means the caller should stop.
bool TBitmap::DOPROGRESS(float fraction) { return !OnProgress || OnProgress(fraction); }

// Null says that the rows cannot be addressed: ASSIGNPIXELS then reads a source through GETPIXELS
// and refuses a destination.
uint8_t* TBitmap::SCANLINE(int32_t) { return nullptr; }

void TBitmap::ASSIGN(TBitmap* src) {
  if (!SP_ASSERT(src != nullptr, "")) return;
  ASSIGNPIXELS(src->BOUNDS(), src, {0, 0}, 0);
}

void TBitmap::ASSIGNPIXELS(const TRect& srcRect, TBitmap* src, TPoint dstPoint,
                           int32_t premultiply) {
  if (!SP_ASSERT(premultiply == 0 || premultiply == 255 || premultiply == 256,
                 "Invalid APremultiply parameter Value"))
    return;
  if (!SP_ASSERT(src != nullptr && src->PixelFormat && PixelFormat, "")) return;
  TRect r = srcRect;
  TPoint p = dstPoint;
  // From here r and p describe the same trimmed area, so the row loop can index both bitmaps
  // without further checks.
  if (!GETCOMMONRECT(r, src, p, this)) return;
  if (!SP_ASSERT(SCANLINE(p.Y) != nullptr, "")) return;
  // Premultiplication works on 4-byte pixels with alpha in byte 3.
  if (!PixelFormat->HasAlpha || PixelFormat->BytesPerPixel != 4) premultiply = 0;
  const int32_t w = r.Width(), h = r.Height();
  const int32_t srcBpp = src->PIXELSIZE(), dstBpp = PIXELSIZE();
  // Stays null when the formats are equal, which selects the plain byte copy. If no converter
  // exists for the pair, the copy ends before a pixel is written.
  TConvertOperator* converter = nullptr;
  if (src->PixelFormat != PixelFormat) {
    converter = GETCONVERTOPERATOR(PixelFormat, src->PixelFormat);
    if (!converter) return;
  }
  // The first row decides for the whole copy, so a source must offer either every row or none. The
  // buffer holds a single row and is reused.
  const bool srcHasRows = src->SCANLINE(r.Top) != nullptr;
  std::vector<uint8_t> buffer(srcHasRows ? 0 : size_t(w) * srcBpp);
  for (int32_t i = 0; i < h; ++i) {
    if (!DOPROGRESS(float(i) / float(h))) return;
    const uint8_t* from;
    if (srcHasRows) {
      from = src->SCANLINE(r.Top + i) + size_t(r.Left) * srcBpp;
    } else {
      src->GETPIXELS(buffer, 0, r.Left, r.Top + i, w);
      from = buffer.data();
    }
    uint8_t* to = SCANLINE(p.Y + i) + size_t(p.X) * dstBpp;
    if (converter)
      converter->COPYPIXELS(to, from, w);
    else
      std::memmove(to, from, size_t(w) * dstBpp);
    // Runs after conversion, on the destination's own bytes, so the source stays unmultiplied.
    PremultiplyRow(to, w, premultiply);
  }
}

void TBitmap::FILLRECT(const TRect& rect, TFColorA colour) {
  TRect r;
  if (!INTERSECTRECT(r, rect, BOUNDS())) return;
  const int32_t bpp = PIXELSIZE();
  if (!SP_ASSERT(SCANLINE(r.Top) != nullptr && bpp > 0 && bpp <= kFillPatternBytes, "")) return;
  TConvertOperator* converter = GETCONVERTOPERATOR(PixelFormat, PF_BGRA8);
  if (!converter) return;
  uint8_t pattern[kFillPatternBytes];
  // The colour is converted once, and after that the fill only moves bytes, whatever the
  // destination format.
  converter->COPYPIXELS(pattern, &colour.B, 1);
  // The cap is a whole number of pixels, so no chunk ends inside one. At 4 bytes it is 768, and a
  // row 2000 wide is written as 768 + 768 + 464.
  const int32_t cap = std::min(r.Width(), kFillPatternBytes / bpp);
  int32_t patternPixels = 1;
  while (patternPixels < cap) {
    // The filled part doubles each time until the cap cuts it short: a cap of 100 grows 1, 2, 4 ..
    // 64, then 100.
    int32_t n = std::min(patternPixels, cap - patternPixels);
    std::memcpy(pattern + size_t(patternPixels) * bpp, pattern, size_t(n) * bpp);
    patternPixels += n;
  }
  for (int32_t y = r.Top; y < r.Bottom; ++y) {
    uint8_t* row = SCANLINE(y) + size_t(r.Left) * bpp;
    for (int32_t x = 0; x < r.Width(); x += patternPixels)
      std::memcpy(row + size_t(x) * bpp, pattern,
                  size_t(std::min(patternPixels, r.Width() - x)) * bpp);
  }
  DOPROGRESS(1);
}

// Rows are packed without padding, so 5 pixels of 3 bytes take 15. Invalid arguments leave Width
// and Height at their defaults and no pixels allocated. The size_t casts keep large products from
// overflowing 32 bits.
TDirectBitmap::TDirectBitmap(int32_t width, int32_t height, TPixelFormat* format) {
  PixelFormat = format;
  if (!SP_ASSERT(width >= 1 && height >= 1 && format != nullptr, "")) return;
  Stride = size_t(width) * size_t(format->BytesPerPixel);
  Memory.resize(Stride * size_t(height));
  Width = width;
  Height = height;
}

uint8_t* TDirectBitmap::SCANLINE(int32_t y) {
  if (y < 0 || y >= Height) return nullptr;
  return Memory.data() + size_t(y) * Stride;
}

// Returns the number of bytes copied, not pixels, and 0 on failure. A count that runs past the
// right edge is shortened, but a buffer too small for the shortened run is refused whole.
int32_t TDirectBitmap::GETPIXELS(std::span<uint8_t> buf, int32_t bufOffset, int32_t X, int32_t Y,
                                 int32_t count) {
  const std::string name = ClassName();
  if (!SP_ASSERT(X >= 0 && X < Width && Y >= 0 && Y < Height,
                 name + ".GetPixels (X,Y) out of Bitmap.Size"))
    return 0;
  // Must come before the space check, whose subtraction would wrap round if the offset exceeded
  // the buffer size.
  if (!SP_ASSERT(bufOffset >= 0 && size_t(bufOffset) <= buf.size(),
                 name + ".GetPixels - Offset out of Bounds"))
    return 0;
  const int32_t n = std::min(count, Width - X);
  if (n <= 0) return 0;
  const size_t bytes = size_t(n) * PIXELSIZE();
  if (!SP_ASSERT(bytes <= buf.size() - size_t(bufOffset),
                 name + ".GetPixels - Not Enought Pixel Buffer Space"))
    return 0;
  std::memcpy(buf.data() + bufOffset, SCANLINE(Y) + size_t(X) * PIXELSIZE(), bytes);
  return int32_t(bytes);
}

// Shared by the typed readers; index and elements count pixels, while the result counts bytes. In
// a bitmap 10 wide, X = 8 with count 5 copies 2 pixels and returns 6 for 3-byte elements. The
// element size must equal the pixel size, as nothing is converted.
int32_t TDirectBitmap::GetTypedPixels(uint8_t* buf, size_t elements, size_t elementSize,
                                      const char* name, int32_t index, int32_t X, int32_t Y,
                                      int32_t count) {
  if (!SP_ASSERT(size_t(PIXELSIZE()) == elementSize, "")) return 0;
  const std::string prefix = ClassName() + "." + name;
  if (!SP_ASSERT(X >= 0 && X < Width && Y >= 0 && Y < Height, prefix + " out of Bitmap.Size"))
    return 0;
  const int32_t n = std::min(count, Width - X);
  if (n <= 0) return 0;
  if (!SP_ASSERT(index >= 0 && size_t(index) <= elements && size_t(n) <= elements - index,
                 prefix + " - Out of Pixel Buffer Bounds"))
    return 0;
  const size_t bytes = size_t(n) * elementSize;
  std::memcpy(buf + size_t(index) * elementSize, SCANLINE(Y) + size_t(X) * elementSize, bytes);
  return int32_t(bytes);
}

int32_t TDirectBitmap::GETPIXELS8(std::span<uint8_t> buf, int32_t index, int32_t X, int32_t Y,
                                  int32_t count) {
  return GetTypedPixels(buf.data(), buf.size(), 1, "GetPixels8", index, X, Y, count);
}

int32_t TDirectBitmap::GETPIXELS16(std::span<uint16_t> buf, int32_t index, int32_t X, int32_t Y,
                                   int32_t count) {
  return GetTypedPixels(reinterpret_cast<uint8_t*>(buf.data()), buf.size(), 2, "GetPixels16", index,
                        X, Y, count);
}

int32_t TDirectBitmap::GETPIXELS24(std::span<TFColor> buf, int32_t index, int32_t X, int32_t Y,
                                   int32_t count) {
  return GetTypedPixels(reinterpret_cast<uint8_t*>(buf.data()), buf.size(), 3, "GetPixels24", index,
                        X, Y, count);
}

int32_t TDirectBitmap::GETPIXELS32(std::span<TFColorA> buf, int32_t index, int32_t X, int32_t Y,
                                   int32_t count) {
  return GetTypedPixels(reinterpret_cast<uint8_t*>(buf.data()), buf.size(), 4, "GetPixels32", index,
                        X, Y, count);
}

// Unlike SCANLINE, this reports a bad coordinate as well as returning null, and it checks the
// column too.
uint8_t* GETDIRECTBITMAPPTR(TDirectBitmap* bitmap, int32_t x, int32_t y) {
  if (!SP_ASSERT(bitmap && x >= 0 && x < bitmap->Width && y >= 0 && y < bitmap->Height, ""))
    return nullptr;
  return bitmap->SCANLINE(y) + size_t(x) * bitmap->PIXELSIZE();
}

TBitmap* ALLOCDIRECTBITMAP(int32_t width, int32_t height, TPixelFormat* format, TBitmapClass cls,
                           TBitmap* source, const TOnBitmapProgress& progress) {
  // The test runs from TDirectBitmap upwards: the result must be usable as cls, so cls may be
  // TDirectBitmap or one of its ancestors. Any other class, or null, gives null.
  if (!cls || !INHERITSFROM(TDirectBitmap::CLASS(), cls)) return nullptr;
  TDirectBitmap* bitmap;
  try {
    bitmap = new TDirectBitmap(width, height, format);
  } catch (const std::bad_alloc&) {
    SP_ASSERT(false, "");
    return nullptr;
  }
  // Set before the copy so that filling from source already reports through it. A stop there still
  // returns the bitmap, partly filled, and the caller owns it.
  bitmap->OnProgress = progress;
  if (source) bitmap->ASSIGN(source);
  return bitmap;
}

TBitmap* CONVERTBITMAP(TBitmap* bitmap, TPixelFormat* format, TBitmapClass cls,
                       const TOnBitmapProgress& progress) {
  if (!bitmap) {
    MACASSERT("", "mvBitmap", 153, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    return nullptr;
  }
  if (!ALLOCBITMAP) return nullptr;
  // A null format keeps that of the source, and without a callback of its own the new bitmap takes
  // over the source's.
  return ALLOCBITMAP(bitmap->Width, bitmap->Height, format ? format : bitmap->PixelFormat, cls,
                     bitmap, progress ? progress : bitmap->OnProgress);
}

bool CHECKBITMAPFORMAT(TBitmap* bitmap, TPixelFormat* format, TBitmapClass cls) {
  if (!SP_ASSERT(bitmap != nullptr, "")) return false;
  // A null format or class matches anything, so a caller can test either one alone.
  return (!format || bitmap->PixelFormat == format) &&
         (!cls || INHERITSFROM(bitmap->CLASSTYPE(), cls));
}

// Trims a copy to what both bitmaps contain. Source rectangle (0, 0, 10, 10) of an 8 × 8 bitmap
// placed at (-3, 2) in one 100 × 6 becomes (3, 0, 8, 4) at (0, 2). When nothing is left it returns
// false and leaves both arguments unchanged.
bool GETCOMMONRECT(TRect& srcRect, TBitmap* src, TPoint& dstPoint, TBitmap* dst) {
  if (!SP_ASSERT(src && dst, "")) return false;
  // Wide arithmetic: a far-away point plus a width must not wrap round.
  int64_t l = std::max<int64_t>(srcRect.Left, 0), t = std::max<int64_t>(srcRect.Top, 0);
  int64_t r = std::min<int64_t>(srcRect.Right, src->Width);
  int64_t b = std::min<int64_t>(srcRect.Bottom, src->Height);
  int64_t x = int64_t(dstPoint.X) + (l - srcRect.Left);
  int64_t y = int64_t(dstPoint.Y) + (t - srcRect.Top);
  // What sticks out left of or above the destination is taken off the source start as well, which
  // keeps the remaining pixels at their intended places.
  if (x < 0) l -= x, x = 0;
  if (y < 0) t -= y, y = 0;
  r = std::min(r, l + (dst->Width - x));
  b = std::min(b, t + (dst->Height - y));
  if (r <= l || b <= t) return false;
  srcRect = {int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
  dstPoint = {int32_t(x), int32_t(y)};
  return true;
}

namespace mvBitmap {

// Until this has run the hook is null, and CONVERTBITMAP and DUPLICATE return null.
void InitUnit() { ALLOCBITMAP = ALLOCDIRECTBITMAP; }

void DoneUnit() { ALLOCBITMAP = nullptr; }

}  // namespace mvBitmap
}  // namespace sp
