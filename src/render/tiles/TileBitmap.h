// A virtual bitmap over a sprite sheet that puts a one-pixel border around every cell: each
// border pixel repeats the cell's edge pixel next to it, so that a cell drawn with bilinear
// filtering never takes colour from its neighbouring cell. In a 32-bit view the border pixels are
// transparent, which lets every frame fade out at its own edge.
//
// Threads: a view is read by the thread that uploads its tiles; it holds a reference to its
// source, which nobody writes while the view exists.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/bitmaps/mvBitmap.h"

namespace sp {

class TTileBitmap : public TBitmap {
  SP_BITMAP_CLASS(TTileBitmap, TBitmap)
 public:
  // A grid of fewer than one column or row counts as one. The view holds a reference to source.
  TTileBitmap(TBitmap* source, int32_t columns, int32_t rows, bool flag);

  // For a view column x: dx such that x - dx is the source column it shows (the cell's first,
  // last or matching column), and whether x is a border column. Likewise for rows.
  bool GETINTERNALOFFSET(int32_t x, int32_t y, int32_t& dx, int32_t& dy) const;
  bool ISBORDERCOLUMN(int32_t x) const;
  bool ISBORDERROW(int32_t y) const;

  // A failed bounds check copies nothing and answers 0, as for every other bitmap.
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

  TBitmap* SOURCE() const { return Source; }
  int32_t CELLWIDTH() const { return CellWidth; }
  int32_t CELLHEIGHT() const { return CellHeight; }
  int32_t COLUMNS() const { return Columns; }
  int32_t ROWS() const { return Rows; }
  bool FLAG() const { return Flag; }

 protected:
  void DISPOSE() override;

 private:
  // The source column or row a view column or row shows, clamped into the source.
  int32_t SourceX(int32_t x) const;
  int32_t SourceY(int32_t y) const;
  // Checks the request, clips count to the row; 0 when nothing may be copied.
  int32_t CheckedCount(const char* name, size_t elements, int32_t index, int32_t X, int32_t Y,
                       int32_t count, size_t elementSize);
  // Reads count source pixels of view row Y from view column X into out (elementSize bytes each).
  void ReadRow(uint8_t* out, int32_t X, int32_t Y, int32_t count, size_t elementSize);

  TBitmap* Source = nullptr;
  int32_t Columns = 1, Rows = 1;
  int32_t CellWidth = 0, CellHeight = 0;
  bool Flag = false;
  // One entry per view column: true for border columns.
  std::vector<bool> BorderColumns;
};

}  // namespace sp
