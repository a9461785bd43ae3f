// Vector paths (points with a drawing kind) and the 3 × 3 matrices that transform them.
#pragma once

#include <cstdint>
#include <vector>

namespace sp {

// Kinds of path items.
inline constexpr int32_t PK_MOVETO = 0;
inline constexpr int32_t PK_LINETO = 1;
// This item is the control point; the next item is the end point.
inline constexpr int32_t PK_QUADRATIC = 2;
// This item and the next are the control points; the third is the end point.
inline constexpr int32_t PK_CUBIC = 3;
// Ends the contour; the next item must be a move-to.
inline constexpr int32_t PK_CLOSE = 9;

struct TPathItem {
  float X = 0;
  float Y = 0;
  int32_t Kind = PK_MOVETO;
  bool operator==(const TPathItem&) const = default;
};

struct TPath {
  std::vector<TPathItem> Items;
  int32_t Count = 0;
};

// Index of a new item at the end; the array grows to 16 items when empty, otherwise doubles.
int32_t ALLOCPATHITEM(TPath& path);
int32_t ALLOCPATHITEMEX(TPath& path, float x, float y, int32_t kind);

// Row by row; points are row vectors (x, y, 1) times the matrix, so the translation is row 3.
struct TMatrix {
  float M[3][3] = {};
};

extern const TMatrix UNITMATRIX;
TMatrix TRANSLATE(float dx, float dy);
TMatrix SCALE(float sx, float sy);
// a × b: a applies first, then b.
TMatrix MULMATRIX(const TMatrix& a, const TMatrix& b);
void MATRIXPT(const TMatrix& m, float x, float y, float& rx, float& ry);

}  // namespace sp
