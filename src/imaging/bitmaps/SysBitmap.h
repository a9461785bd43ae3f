// Bitmaps whose rows are a table of row pointers (the form loaders, filters and drawing contexts
// share), their views over other memory, the allocator that makes them, and premultiplication.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/bitmaps/mvBitmap.h"

namespace sp {

// Row start pointers, top to bottom.
using TScanLines = std::vector<uint8_t*>;

class TSysBitmap : public TBitmap {
  SP_BITMAP_CLASS(TSysBitmap, TBitmap)
 public:
  // The rows may lie anywhere; a negative width, a nil format or a row table that disagrees with
  // the height leaves an empty bitmap after the assertion.
  TSysBitmap(TSize size, TPixelFormat* format, TScanLines rows);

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
  const TScanLines& ROWS() const { return Rows; }

 protected:
  TSysBitmap() = default;
  // Takes the size, format and rows, or leaves the bitmap empty when they disagree.
  bool SETROWS(TSize size, TPixelFormat* format, TScanLines rows);

 private:
  int32_t GetTypedPixels(uint8_t* buf, size_t elements, size_t elementSize, int32_t index,
                         int32_t X, int32_t Y, int32_t count);
  TScanLines Rows;
};

// A row table over memory that Owner holds; Owner is freed with the view when OwnsOwner.
class TRefBitmap : public TSysBitmap {
  SP_BITMAP_CLASS(TRefBitmap, TSysBitmap)
 public:
  TRefBitmap(TSize size, TPixelFormat* format, TScanLines rows, TObject* owner, bool ownsOwner);
  TObject* Owner = nullptr;
  bool OwnsOwner = false;

 protected:
  TRefBitmap() = default;
  void DISPOSE() override;
};

// A view of a rectangle of another row bitmap.
class TCropBitmap : public TRefBitmap {
  SP_BITMAP_CLASS(TCropBitmap, TRefBitmap)
 public:
  TCropBitmap(const TRect& rect, TSysBitmap* source, bool ownsSource);
};

// A row bitmap over the rows of a direct bitmap.
class TSysDirectWrapper : public TSysBitmap {
  SP_BITMAP_CLASS(TSysDirectWrapper, TSysBitmap)
 public:
  TSysDirectWrapper(TDirectBitmap* direct, bool ownsDirect);
  TDirectBitmap* Direct = nullptr;
  bool OwnsDirect = false;

 protected:
  void DISPOSE() override;
};

TSysBitmap* ALLOCSYSBITMAP(int32_t width, int32_t height, TPixelFormat* format);
TSysBitmap* ALLOCSYSBITMAP(TSize size, TPixelFormat* format);
TBitmap* ALLOCSYSBITMAPINT(int32_t width, int32_t height, TPixelFormat* format, TBitmapClass cls,
                           TBitmap* source, const TOnBitmapProgress& progress);

// Premultiply count pixels in place; alpha 255 is left alone. PREMUL256 divides by 256,
// PREMUL255 by 255.
void PREMUL256(std::span<TFColorA> row, int32_t count);
void PREMUL255(std::span<TFColorA> row, int32_t count);

namespace SysBitmap {
void InitUnit();
void DoneUnit();
}  // namespace SysBitmap

}  // namespace sp
