// The abstract bitmap, the CPU bitmap whose rows live in its own memory, bitmap class references,
// the allocation hook through which every bitmap of a given size and format is made, and
// conversion between bitmaps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "base/core/Hooks.h"
#include "base/core/LargeBlocks.h"
#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "imaging/pixels/mvColorTypes.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

// Called between rows of long operations with the fraction done; false stops the operation.
using TOnBitmapProgress = std::function<bool(float)>;

// A bitmap class reference: allocators are asked for a class and may answer a descendant.
struct TBitmapClassInfo {
  const char* Name;
  const TBitmapClassInfo* Parent;
};
using TBitmapClass = const TBitmapClassInfo*;

// True when cls is ancestor or one of its descendants.
bool INHERITSFROM(TBitmapClass cls, TBitmapClass ancestor);

// Gives a bitmap class its class reference.
#define SP_BITMAP_CLASS(Self, Parent)                           \
 public:                                                        \
  static TBitmapClass CLASS() {                                 \
    static const TBitmapClassInfo info{#Self, Parent::CLASS()}; \
    return &info;                                               \
  }                                                             \
  TBitmapClass CLASSTYPE() const override { return CLASS(); }   \
                                                                \
 private:

class TBitmap : public TRefObject {
 public:
  static TBitmapClass CLASS();
  virtual TBitmapClass CLASSTYPE() const;

  int32_t Width = 0;
  int32_t Height = 0;
  // Shared, not owned.
  TPixelFormat* PixelFormat = nullptr;
  TOnBitmapProgress OnProgress;

  // A new bitmap of the same class, size, format and pixels; nil when no allocator makes the class.
  virtual TBitmap* DUPLICATE();
  // Raw pixels of row Y from column X into buf from byte bufOffset; answers the bytes written.
  virtual int32_t GETPIXELS(std::span<uint8_t> buf, int32_t bufOffset, int32_t X, int32_t Y,
                            int32_t count) = 0;
  // The same into typed arrays from element index; the pixel size must match the element size.
  virtual int32_t GETPIXELS8(std::span<uint8_t> buf, int32_t index, int32_t X, int32_t Y,
                             int32_t count) = 0;
  virtual int32_t GETPIXELS16(std::span<uint16_t> buf, int32_t index, int32_t X, int32_t Y,
                              int32_t count) = 0;
  virtual int32_t GETPIXELS24(std::span<TFColor> buf, int32_t index, int32_t X, int32_t Y,
                              int32_t count) = 0;
  virtual int32_t GETPIXELS32(std::span<TFColorA> buf, int32_t index, int32_t X, int32_t Y,
                              int32_t count) = 0;

  // Copies srcRect of src to dstPoint converting formats; premultiply is 0, 255 or 256.
  // Bitmaps without addressable rows cannot be written and report it.
  virtual void ASSIGNPIXELS(const TRect& srcRect, TBitmap* src, TPoint dstPoint,
                            int32_t premultiply);
  void ASSIGN(TBitmap* src);
  // Fills the rectangle clipped to the bitmap with the colour in the bitmap's format; no blending.
  virtual void FILLRECT(const TRect& rect, TFColorA colour);
  // Start of row y, or nil when y is outside or the bitmap has no addressable rows.
  virtual uint8_t* SCANLINE(int32_t y);

  bool DOPROGRESS(float fraction);
  int32_t PIXELSIZE() const { return PixelFormat ? PixelFormat->BytesPerPixel : 0; }
  TRect BOUNDS() const { return {0, 0, Width, Height}; }
};

// Pixel memory: left as it comes where the container adds elements without a value (memory that
// is about to be written whole need not be cleared first), large pictures in large pages.
using TPixelMemory = std::vector<uint8_t, TLargeBlockAllocator<uint8_t>>;

class TDirectBitmap : public TBitmap {
  SP_BITMAP_CLASS(TDirectBitmap, TBitmap)
 public:
  // Zero-filled; a size below 1 or a nil format leaves an empty bitmap after the assertion.
  TDirectBitmap(int32_t width, int32_t height, TPixelFormat* format);
  // The same with the memory left as it comes, for a bitmap whose every pixel is written at once.
  struct TUnfilled {};
  TDirectBitmap(int32_t width, int32_t height, TPixelFormat* format, TUnfilled);

  int32_t GETPIXELS(std::span<uint8_t> buf, int32_t bufOffset, int32_t X, int32_t Y,
                    int32_t count) override;
  int32_t GETPIXELS8(std::span<uint8_t> buf, int32_t index, int32_t X, int32_t Y,
                     int32_t count) override;
  int32_t GETPIXELS16(std::span<uint16_t> buf, int32_t index, int32_t X, int32_t Y,
                      int32_t count) override;
  int32_t GETPIXELS24(std::span<TFColor> buf, int32_t index, int32_t X, int32_t Y,
                      int32_t count) override;
  int32_t GETPIXELS32(std::span<TFColorA> buf, int32_t index, int32_t X, int32_t Y,
                      int32_t count) override;
  uint8_t* SCANLINE(int32_t y) override;

 private:
  int32_t GetTypedPixels(uint8_t* buf, size_t elements, size_t elementSize, const char* name,
                         int32_t index, int32_t X, int32_t Y, int32_t count);
  bool Allocate(int32_t width, int32_t height, TPixelFormat* format);
  TPixelMemory Memory;
  size_t Stride = 0;
};

// The direct bitmap an allocator fills from source (or nil): zero-filled unless ASSIGN of source
// writes every pixel of it, that is source has a format and this size and no progress callback
// can stop the copy half-way.
TDirectBitmap* NewDirectBitmapFor(int32_t width, int32_t height, TPixelFormat* format,
                                  TBitmap* source, const TOnBitmapProgress& progress);

// Address of pixel (x, y) of a direct bitmap; nil outside it.
uint8_t* GETDIRECTBITMAPPTR(TDirectBitmap* bitmap, int32_t x, int32_t y);

// (width, height, format, class, source or nil, progress) → a new bitmap of the class or a
// descendant with source's pixels copied in; nil when no allocator in the chain makes the class.
// Hook: allocators chain onto it at unit initialisation only (base/core/Hooks.h).
using TAllocBitmapFunc = TBitmap* (*)(int32_t width, int32_t height, TPixelFormat* format,
                                      TBitmapClass cls, TBitmap* source,
                                      const TOnBitmapProgress& progress);
extern THook<TAllocBitmapFunc> ALLOCBITMAP;

TBitmap* ALLOCDIRECTBITMAP(int32_t width, int32_t height, TPixelFormat* format, TBitmapClass cls,
                           TBitmap* source, const TOnBitmapProgress& progress);
// A new bitmap of the class with the bitmap's pixels in format (own format and progress when
// nil or empty); the caller owns it.
TBitmap* CONVERTBITMAP(TBitmap* bitmap, TPixelFormat* format, TBitmapClass cls,
                       const TOnBitmapProgress& progress = {});
bool CHECKBITMAPFORMAT(TBitmap* bitmap, TPixelFormat* format, TBitmapClass cls);
// Clips srcRect to src and, moved to dstPoint, to dst; false when nothing is left.
bool GETCOMMONRECT(TRect& srcRect, TBitmap* src, TPoint& dstPoint, TBitmap* dst);

namespace mvBitmap {
void InitUnit();
void DoneUnit();
}  // namespace mvBitmap

}  // namespace sp
