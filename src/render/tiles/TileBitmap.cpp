/*
 * Presents a grid of cells as a larger bitmap by computing coordinates, so no enlarged copy of the
 * pixels is stored. The typed getters validate a request through CheckedCount and GETPIXELS does
 * its own checks; all of them end in ReadRow, which maps each view pixel to a source pixel through
 * InternalOffset. The view takes over the source's pixel format, so bytes are copied without
 * conversion. If the constructor refuses its source, Source stays nil and the pixel getters answer
 * 0.
 */
#include "render/tiles/TileBitmap.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace sp {

TTileBitmap::TTileBitmap(TBitmap* source, int32_t columns, int32_t rows, bool flag)
    : Columns(std::max(columns, 1)), Rows(std::max(rows, 1)), Flag(flag) {
  if (!SP_ASSERT(source && source->Width > 0 && source->Height > 0 && source->PixelFormat,
                 "TTileBitmap: no source"))
    return;
  sp::_ADDREF(source);
  Source = source;
  PixelFormat = source->PixelFormat;
  // Integer division: a source 8 pixels wide in 2 columns gives cells of 4 and a view of 8 + 2 * 2
  // = 12, which is two spans of 6.
  CellWidth = source->Width / Columns;
  CellHeight = source->Height / Rows;
  Width = source->Width + 2 * Columns;
  Height = source->Height + 2 * Rows;
  BorderColumns.resize(static_cast<size_t>(Width));
  // Worked out once here, so that ReadRow can look up each column while it copies a row.
  for (int32_t x = 0; x < Width; ++x) BorderColumns[x] = ISBORDERCOLUMN(x);
}

void TTileBitmap::DISPOSE() {
  FreeAndNil(Source);
  TBitmap::DISPOSE();
}

namespace {

// The offset of one coordinate in a line of cells of cell + 2 pixels.
bool InternalOffset(int32_t v, int32_t cell, int32_t& d) {
  // With cells of 4 the span is 6, and view columns 0 to 5 show source columns 0, 0, 1, 2, 3, 3.
  // Column 6 starts the next cell: index 1, r 0, d 2, so it shows source column 4; column 7 has d
  // 3 and shows 4 again.
  const int32_t span = cell + 2;
  const int32_t index = v / span, r = v % span;
  if (r == 0) {
    d = 2 * index;
    return true;
  }
  if (r == cell + 1) {
    d = 2 * index + 2;
    return true;
  }
  d = 2 * index + 1;
  return false;
}

}  // namespace

bool TTileBitmap::ISBORDERCOLUMN(int32_t x) const {
  const int32_t r = x % (CellWidth + 2);
  return r == 0 || r == CellWidth + 1;
}

bool TTileBitmap::ISBORDERROW(int32_t y) const {
  const int32_t r = y % (CellHeight + 2);
  return r == 0 || r == CellHeight + 1;
}

// Both offsets are filled in, but the result speaks for x alone; ask ISBORDERROW about y.
bool TTileBitmap::GETINTERNALOFFSET(int32_t x, int32_t y, int32_t& dx, int32_t& dy) const {
  InternalOffset(y, CellHeight, dy);
  return InternalOffset(x, CellWidth, dx);
}

int32_t TTileBitmap::SourceX(int32_t x) const {
  int32_t dx = 0;
  InternalOffset(x, CellWidth, dx);
  // The clamp matters when there are more columns than source pixels. CellWidth is then 0, and
  // view column 1 has dx 2, which would give source column -1. Source must not be nil here; the
  // getters check that first.
  return std::clamp(x - dx, 0, Source->Width - 1);
}

int32_t TTileBitmap::SourceY(int32_t y) const {
  int32_t dy = 0;
  InternalOffset(y, CellHeight, dy);
  return std::clamp(y - dy, 0, Source->Height - 1);
}

// Index and result count elements, not bytes. The start must lie inside the view, but a count
// running past the right edge is cut rather than refused: 100 pixels from X = 60 in a view 64 wide
// become 4.
int32_t TTileBitmap::CheckedCount(const char* name, size_t elements, int32_t index, int32_t X,
                                  int32_t Y, int32_t count, size_t elementSize) {
  const std::string prefix = ClassName() + "." + name;
  if (!Source) return 0;
  if (!SP_ASSERT(size_t(PIXELSIZE()) == elementSize, prefix + " - Pixel Size Mismatch")) return 0;
  if (!SP_ASSERT(X >= 0 && X < Width && Y >= 0 && Y < Height, prefix + " (X,Y) out of Bitmap.Size"))
    return 0;
  if (!SP_ASSERT(index >= 0 && size_t(index) <= elements, prefix + " - Offset out of Bounds"))
    return 0;
  const int32_t n = std::min(count, Width - X);
  if (n <= 0) return 0;
  // The subtraction cannot wrap below zero, because index was checked against elements just above.
  if (!SP_ASSERT(size_t(n) <= elements - size_t(index),
                 prefix + " - Not Enought Pixel Buffer Space"))
    return 0;
  return n;
}

// Relies on the caller's checks: the run must fit in the view row and in out, and elementSize must
// be the pixel size of the shared format, since it serves as the stride in both the source row and
// the output.
void TTileBitmap::ReadRow(uint8_t* out, int32_t X, int32_t Y, int32_t count, size_t elementSize) {
  const int32_t sy = SourceY(Y);
  const uint8_t* row = Source->SCANLINE(sy);
  std::vector<uint8_t> buffer;
  if (!row) {
    // A source without addressable rows is read a whole row at a time.
    buffer.resize(size_t(Source->Width) * elementSize);
    Source->GETPIXELS(buffer, 0, 0, sy, Source->Width);
    row = buffer.data();
  }
  const bool borderRow = ISBORDERROW(Y);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = X + i;
    uint8_t* to = out + size_t(i) * elementSize;
    std::memcpy(to, row + size_t(SourceX(x)) * elementSize, elementSize);
    // Borders stay transparent in 32-bit views, keeping their neighbour's colour.
    if (elementSize == 4 && PixelFormat->HasAlpha && (borderRow || BorderColumns[x])) to[3] = 0;
  }
}

// Here bufOffset and the result are in bytes, whereas the typed getters below take their index in
// elements. A successful read of 10 pixels at 4 bytes each answers 40.
int32_t TTileBitmap::GETPIXELS(std::span<uint8_t> buf, int32_t bufOffset, int32_t X, int32_t Y,
                               int32_t count) {
  const std::string name = ClassName();
  if (!Source) return 0;
  if (!SP_ASSERT(X >= 0 && X < Width && Y >= 0 && Y < Height,
                 name + ".GetPixels (X,Y) out of Bitmap.Size"))
    return 0;
  if (!SP_ASSERT(bufOffset >= 0 && size_t(bufOffset) <= buf.size(),
                 name + ".GetPixels - Offset out of Bounds"))
    return 0;
  const int32_t n = std::min(count, Width - X);
  if (n <= 0) return 0;
  const size_t bpp = size_t(PIXELSIZE());
  if (!SP_ASSERT(bpp >= 1 && bpp <= 4 && size_t(n) * bpp <= buf.size() - size_t(bufOffset),
                 name + ".GetPixels - Not Enought Pixel Buffer Space"))
    return 0;
  ReadRow(buf.data() + bufOffset, X, Y, n, bpp);
  return int32_t(size_t(n) * bpp);
}

int32_t TTileBitmap::GETPIXELS8(std::span<uint8_t> buf, int32_t index, int32_t X, int32_t Y,
                                int32_t count) {
  const int32_t n = CheckedCount("GetPixels8", buf.size(), index, X, Y, count, 1);
  if (n > 0) ReadRow(buf.data() + index, X, Y, n, 1);
  return n;
}

int32_t TTileBitmap::GETPIXELS16(std::span<uint16_t> buf, int32_t index, int32_t X, int32_t Y,
                                 int32_t count) {
  const int32_t n = CheckedCount("GetPixels16", buf.size(), index, X, Y, count, 2);
  if (n > 0) ReadRow(reinterpret_cast<uint8_t*>(buf.data() + index), X, Y, n, 2);
  // The result is in bytes, as in GETPIXELS; a refused request gives n = 0 and so answers 0.
  return n * 2;
}

int32_t TTileBitmap::GETPIXELS24(std::span<TFColor> buf, int32_t index, int32_t X, int32_t Y,
                                 int32_t count) {
  const int32_t n = CheckedCount("GetPixels24", buf.size(), index, X, Y, count, 3);
  if (n > 0) ReadRow(reinterpret_cast<uint8_t*>(buf.data() + index), X, Y, n, 3);
  return n * 3;
}

int32_t TTileBitmap::GETPIXELS32(std::span<TFColorA> buf, int32_t index, int32_t X, int32_t Y,
                                 int32_t count) {
  const int32_t n = CheckedCount("GetPixels32", buf.size(), index, X, Y, count, 4);
  if (n > 0) ReadRow(reinterpret_cast<uint8_t*>(buf.data() + index), X, Y, n, 4);
  return n * 4;
}

}  // namespace sp
