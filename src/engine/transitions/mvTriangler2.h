// Cutting convex polygons (in practice triangles) along vertical cut lines, or along a grid of
// horizontal and vertical cut lines, into the pieces that fall into each cell. Each point carries
// a value (the alpha of a transition's triangle) that is interpolated along the cut edges as its
// free coordinate is. Pieces outside the range of the cut values are dropped, so every polygon
// is clipped to it.
//
// Threads: a separator belongs to one thread (the engine's) and takes no lock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/core/SysObj2.h"

namespace sp {

struct TPointInfo {
  float X = 0;
  float Y = 0;
  float V = 0;
};

inline TPointInfo FLOATPOINTEX(float x, float y, float v) { return {x, y, v}; }

// The pieces that fell into one cell since its last reset. Polygon k runs from Ends[k - 1] (0 for
// the first) to Ends[k] - 1 in Points. Resetting keeps the arrays' capacity.
struct TCell {
  std::vector<TPointInfo> Points;
  std::vector<int32_t> Ends;

  int32_t PointCount() const { return static_cast<int32_t>(Points.size()); }
  int32_t EndCount() const { return static_cast<int32_t>(Ends.size()); }
  int32_t PolygonStart(int32_t k) const { return k == 0 ? 0 : Ends[k - 1]; }
  void Reset();
  // Ends the open polygon, if any point was stored since the last end.
  void CLOSECELL();
};

// Splits by X along the cut values given at creation (at least two, ascending): cell i lies
// between cut i and cut i + 1. With fewer than two cuts, or cuts out of order, it has no cells
// and stores nothing.
class TXSeparator : public TRefObject {
 public:
  explicit TXSeparator(std::span<const float> cuts);

  // Splits the closed polygon points[first..last] into the cells, after what they hold already.
  void SEPARATEX(const TPointInfo* points, int32_t first, int32_t last);
  void RESETCELLS();
  void CLOSECELLS();

  int32_t GetCellCount() const { return CellCount; }
  // Nil outside 0 .. GetCellCount() - 1.
  const TCell* GetCell(int32_t index) const;

 protected:
  enum class TAxis { ByX, ByY };
  void Separate(const TPointInfo* points, int32_t first, int32_t last, TAxis axis);

  // The lower sentinel, the cut values, the upper sentinel.
  std::vector<float> Limits;
  std::vector<TCell> Cells;
  int32_t CellCount = 0;

 private:
  // The position code of a coordinate, moving the band index k to it.
  int32_t CodeOf(float coordinate, int32_t& k) const;
  void AddPoint(const TPointInfo& p, int32_t code, bool crossingsOnly, TAxis axis);
  void PutCurrent();

  TPointInfo Current{};
  int32_t CurrentCode = 0;
  int32_t PutCount = 0;
};

// Splits into the cells of a grid: by Y into row cells along the horizontal cut values, then
// each row's piece by X along the vertical ones.
class T2DSeparator : public TXSeparator {
 public:
  T2DSeparator(std::span<const float> rowCuts, std::span<const float> colCuts);

  void SEPARATE(const TPointInfo* points, int32_t first, int32_t last);
  // Nil outside the grid.
  const TCell* GETCELL(int32_t column, int32_t row) const;
  void CLEAR();

  int32_t GetColCount() const { return ColCount; }
  int32_t GetRowCount() const { return RowCount; }

 protected:
  void DISPOSE() override;

 private:
  std::vector<TXSeparator*> Rows;
  int32_t ColCount = 0;
  int32_t RowCount = 0;
};

}  // namespace sp
