/*
 * Grows the item array of a path, and builds, combines and applies the 3 × 3 matrices for its
 * points.
 */
#include "imaging/vector/mvRasterizerTypes.h"

#include "base/core/AssertHook.h"

namespace sp {

const TMatrix UNITMATRIX{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

int32_t ALLOCPATHITEM(TPath& path) {
  // Items.size() is the capacity and Count the part in use: with 16 of 16 used, the array grows to
  // 32 and index 16 is returned.
  if (path.Count >= int32_t(path.Items.size())) {
    const size_t grown = path.Items.empty() ? 16 : path.Items.size() * 2;
    SP_ASSERT(grown > size_t(path.Count), "");
    path.Items.resize(grown);
  }
  return path.Count++;
}

int32_t ALLOCPATHITEMEX(TPath& path, float x, float y, int32_t kind) {
  const int32_t i = ALLOCPATHITEM(path);
  path.Items[i] = {x, y, kind};
  return i;
}

TMatrix TRANSLATE(float dx, float dy) {
  TMatrix m = UNITMATRIX;
  m.M[2][0] = dx;
  m.M[2][1] = dy;
  return m;
}

TMatrix SCALE(float sx, float sy) {
  TMatrix m;
  m.M[0][0] = sx;
  m.M[1][1] = sy;
  // Without this 1, MULMATRIX would drop the translation of a matrix applied after the scale.
  m.M[2][2] = 1;
  return m;
}

TMatrix MULMATRIX(const TMatrix& a, const TMatrix& b) {
  TMatrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.M[i][j] = a.M[i][0] * b.M[0][j] + a.M[i][1] * b.M[1][j] + a.M[i][2] * b.M[2][j];
  return r;
}

void MATRIXPT(const TMatrix& m, float x, float y, float& rx, float& ry) {
  rx = x * m.M[0][0] + y * m.M[1][0] + m.M[2][0];
  ry = x * m.M[0][1] + y * m.M[1][1] + m.M[2][1];
}

}  // namespace sp
