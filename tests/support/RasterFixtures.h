// Paths and alpha maps for the rasteriser and text tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "imaging/vector/mvRasterizerUtils.h"

namespace sp::test {

struct TPt {
  float X, Y;
  int32_t Kind;
};

inline TPath MakePath(std::initializer_list<TPt> items) {
  TPath path;
  for (const TPt& i : items) ALLOCPATHITEMEX(path, i.X, i.Y, i.Kind);
  return path;
}

// A closed axis-aligned rectangle, clockwise on screen when clockwise is true.
inline void AddRect(TPath& path, float l, float t, float r, float b, bool clockwise = true) {
  ALLOCPATHITEMEX(path, l, t, PK_MOVETO);
  if (clockwise) {
    ALLOCPATHITEMEX(path, r, t, PK_LINETO);
    ALLOCPATHITEMEX(path, r, b, PK_LINETO);
    ALLOCPATHITEMEX(path, l, b, PK_LINETO);
  } else {
    ALLOCPATHITEMEX(path, l, b, PK_LINETO);
    ALLOCPATHITEMEX(path, r, b, PK_LINETO);
    ALLOCPATHITEMEX(path, r, t, PK_LINETO);
  }
  ALLOCPATHITEMEX(path, l, t, PK_CLOSE);
}

// The alpha of every pixel, rows concatenated.
inline std::vector<uint8_t> Alphas(TBitmap* b) {
  std::vector<uint8_t> a;
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t x = 0; x < b->Width; ++x) a.push_back(b->SCANLINE(y)[x * 4 + 3]);
  return a;
}

inline double CoveredArea(TBitmap* b) {
  double sum = 0;
  for (uint8_t a : Alphas(b)) sum += a / 255.0;
  return sum;
}

}  // namespace sp::test
