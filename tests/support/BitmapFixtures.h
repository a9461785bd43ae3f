// Small bitmaps with recognisable pixels for the imaging tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmaps/SysBitmap.h"

namespace sp::test {

// Byte c of pixel (x, y): distinct for every position of a small bitmap.
inline uint8_t PatternByte(int32_t x, int32_t y, int32_t c) {
  return uint8_t(x * 16 + y * 4 + c + 1);
}

inline void FillPattern(TBitmap* b) {
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t x = 0; x < b->Width; ++x)
      for (int32_t c = 0; c < b->PIXELSIZE(); ++c)
        b->SCANLINE(y)[x * b->PIXELSIZE() + c] = PatternByte(x, y, c);
}

inline TRef<TSysBitmap> PatternBitmap(int32_t w, int32_t h, TPixelFormat* format) {
  TRef<TSysBitmap> b(ALLOCSYSBITMAP(w, h, format));
  FillPattern(b.get());
  return b;
}

// Pixels of one row as bytes.
inline std::vector<uint8_t> RowBytes(TBitmap* b, int32_t y, int32_t x = 0, int32_t count = -1) {
  if (count < 0) count = b->Width - x;
  const uint8_t* row = b->SCANLINE(y) + x * b->PIXELSIZE();
  return {row, row + count * b->PIXELSIZE()};
}

// Every pixel as bytes, rows concatenated.
inline std::vector<uint8_t> AllBytes(TBitmap* b) {
  std::vector<uint8_t> all;
  for (int32_t y = 0; y < b->Height; ++y) {
    auto row = RowBytes(b, y);
    all.insert(all.end(), row.begin(), row.end());
  }
  return all;
}

inline TFColorA PixelA(TBitmap* b, int32_t x, int32_t y) {
  const uint8_t* p = b->SCANLINE(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

inline void SetPixelA(TBitmap* b, int32_t x, int32_t y, TFColorA c) {
  uint8_t* p = b->SCANLINE(y) + 4 * x;
  p[0] = c.B, p[1] = c.G, p[2] = c.R, p[3] = c.A;
}

inline size_t CountLines(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

}  // namespace sp::test
