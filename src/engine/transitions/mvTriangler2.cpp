/*
 * Clips a closed polygon to the range of the cuts and deals its pieces out to cells in one pass
 * over the points. Each coordinate becomes an integer code, 2i + 2 inside cell i and 2i + 1 on cut
 * i, and the codes passed between two points tell which crossings to add. The grid runs this by Y
 * on its own cells, then hands each row's piece to that row's separator, which splits it by X and
 * accumulates the results until cleared.
 */
#include "engine/transitions/mvTriangler2.h"

#include <cmath>

namespace sp {

namespace {

constexpr float kSentinel = 3.4e38f;
constexpr size_t kInitialPoints = 32;
constexpr size_t kInitialEnds = 8;

float Along(const TPointInfo& p, bool byY) { return byY ? p.Y : p.X; }
float Across(const TPointInfo& p, bool byY) { return byY ? p.X : p.Y; }

// Equal neighbours pass and make a cell of no width; NaN fails the negated range test.
bool CutsAscend(std::span<const float> cuts) {
  for (size_t i = 0; i < cuts.size(); ++i) {
    // Within the sentinels, so that the band search always stops at them.
    if (!(cuts[i] >= -kSentinel && cuts[i] <= kSentinel)) return false;
    if (i > 0 && cuts[i] < cuts[i - 1]) return false;
  }
  return true;
}

}  // namespace

void TCell::Reset() {
  Points.clear();
  Ends.clear();
}

// Four points give Ends {4}, three more give {4, 7}; a call with no new points adds nothing.
void TCell::CLOSECELL() {
  int32_t lastEnd = Ends.empty() ? 0 : Ends.back();
  if (PointCount() > lastEnd) Ends.push_back(PointCount());
}

TXSeparator::TXSeparator(std::span<const float> cuts) {
  if (!SP_ASSERT(cuts.size() >= 2, "TXSeparator: fewer than two cut values")) return;
  if (!SP_ASSERT(CutsAscend(cuts), "TXSeparator: cut values out of order")) return;
  Limits.reserve(cuts.size() + 2);
  Limits.push_back(-kSentinel);
  Limits.insert(Limits.end(), cuts.begin(), cuts.end());
  Limits.push_back(kSentinel);
  CellCount = static_cast<int32_t>(cuts.size()) - 1;
  Cells.resize(static_cast<size_t>(CellCount));
  for (TCell& cell : Cells) {
    cell.Points.reserve(kInitialPoints);
    cell.Ends.reserve(kInitialEnds);
  }
}

const TCell* TXSeparator::GetCell(int32_t index) const {
  if (index < 0 || index >= CellCount) return nullptr;
  return &Cells[static_cast<size_t>(index)];
}

void TXSeparator::RESETCELLS() {
  for (TCell& cell : Cells) cell.Reset();
}

void TXSeparator::CLOSECELLS() {
  for (TCell& cell : Cells) cell.CLOSECELL();
}

void TXSeparator::SEPARATEX(const TPointInfo* points, int32_t first, int32_t last) {
  Separate(points, first, last, TAxis::ByX);
  CLOSECELLS();
}

// The search starts at the band of the previous point, so near points take few steps; k runs from
// -1 (below the first cut) to CellCount (above the last). With cuts 0, 10, 20, coordinate 5 gives
// 2, 10 gives 3 and 25 gives 6.
int32_t TXSeparator::CodeOf(float coordinate, int32_t& k) const {
  // The band search stops at the sentinels: a coordinate beyond them lies outside every cell.
  while (k > -1 && coordinate < Limits[static_cast<size_t>(k + 1)]) --k;
  while (k < CellCount && coordinate > Limits[static_cast<size_t>(k + 2)]) ++k;
  float lo = Limits[static_cast<size_t>(k + 1)];
  float hi = Limits[static_cast<size_t>(k + 2)];
  if (coordinate <= lo) return 2 * k + 1;
  if (coordinate >= hi) return 2 * k + 3;
  return 2 * k + 2;
}

void TXSeparator::Separate(const TPointInfo* points, int32_t first, int32_t last, TAxis axis) {
  PutCount = 0;
  if (CellCount < 1 || !points || last < first) return;
  bool byY = axis == TAxis::ByY;
  int32_t k = CellCount / 2;
  bool haveFirst = false;
  TPointInfo firstPoint{};
  int32_t firstCode = 0;
  for (int32_t i = first; i <= last; ++i) {
    const TPointInfo& p = points[i];
    float coordinate = Along(p, byY);
    if (std::isnan(coordinate)) continue;
    int32_t code = CodeOf(coordinate, k);
    AddPoint(p, code, false, axis);
    if (!haveFirst) {
      haveFirst = true;
      firstPoint = p;
      firstCode = code;
    }
  }
  // Adds the crossings of the closing edge; the first point itself is already stored.
  if (haveFirst) AddPoint(firstPoint, firstCode, true, axis);
}

void TXSeparator::AddPoint(const TPointInfo& p, int32_t code, bool crossingsOnly, TAxis axis) {
  if (PutCount > 0 && CurrentCode != code) {
    bool byY = axis == TAxis::ByY;
    int32_t s = CurrentCode < code ? 1 : -1;
    // An endpoint on a cut is stored in both neighbouring cells by itself, so that cut is left out
    // here: from code 3 to 5, start and end are both 4 and no crossing is added.
    int32_t start = (CurrentCode % 2 == 0) ? CurrentCode : CurrentCode + s;
    int32_t end = (code % 2 == 0) ? code : code - s;
    if (start != end) {
      // Measuring from the lower end, whichever way the edge runs, cuts an edge shared by two
      // triangles at the same points in both. This is a copy because the loop overwrites Current.
      const TPointInfo base = s > 0 ? Current : p;
      const TPointInfo& top = s > 0 ? p : Current;
      double dSplit = static_cast<double>(Along(top, byY)) - Along(base, byY);
      // A zero length, possible when cuts repeat, stays zero instead of being divided by.
      double f = dSplit > 0 ? 1.0 / dSplit : dSplit;
      double slopeAcross = (static_cast<double>(Across(top, byY)) - Across(base, byY)) * f;
      double slopeV = (static_cast<double>(top.V) - base.V) * f;
      while (start != end) {
        int32_t cut = start + s;
        // With cuts 0, 10, 20, an edge by X from (5, 0) to (15, 4) goes from code 2 to 4: cut is
        // 3, Limits[2] is 10 and the crossing lies at 5 * 0.4 = 2 across.
        float split = Limits[static_cast<size_t>((cut + 1) / 2)];
        double distance = static_cast<double>(split) - Along(base, byY);
        double across = Across(base, byY) + distance * slopeAcross;
        double v = base.V + distance * slopeV;
        CurrentCode = cut;
        // An edge from a point at infinity has no direction: its crossing is not stored.
        if (std::isfinite(across) && std::isfinite(v)) {
          Current = byY ? TPointInfo{static_cast<float>(across), split, static_cast<float>(v)}
                        : TPointInfo{split, static_cast<float>(across), static_cast<float>(v)};
          PutCurrent();
        }
        start = cut + s;
      }
    }
  }
  if (!crossingsOnly) {
    Current = p;
    CurrentCode = code;
    PutCurrent();
  }
}

// A point on a cut goes to the cells on both sides, which closes each piece along the cut. Cell
// indices outside the range are dropped, and that does the clipping.
void TXSeparator::PutCurrent() {
  auto store = [this](int32_t evenCode) {
    int32_t cell = evenCode / 2 - 1;
    if (evenCode >= 0 && cell >= 0 && cell < CellCount) {
      Cells[static_cast<size_t>(cell)].Points.push_back(Current);
    }
  };
  if (CurrentCode % 2 == 0) {
    store(CurrentCode);
  } else {
    store(CurrentCode - 1);
    store(CurrentCode + 1);
  }
  // Dropped points count too, since an edge that starts outside the range still has crossings to
  // add.
  ++PutCount;
}

T2DSeparator::T2DSeparator(std::span<const float> rowCuts, std::span<const float> colCuts)
    : TXSeparator(rowCuts) {
  if (CellCount < 1) return;
  Rows.reserve(static_cast<size_t>(CellCount));
  for (int32_t r = 0; r < CellCount; ++r) Rows.push_back(new TXSeparator(colCuts));
  ColCount = Rows.front()->GetCellCount();
  // Columns the row separators refused leave a grid without cells.
  RowCount = ColCount > 0 ? CellCount : 0;
}

void T2DSeparator::DISPOSE() {
  for (TXSeparator*& row : Rows) FreeAndNil(row);
  Rows.clear();
  TXSeparator::DISPOSE();
}

void T2DSeparator::SEPARATE(const TPointInfo* points, int32_t first, int32_t last) {
  if (RowCount < 1) return;
  Separate(points, first, last, TAxis::ByY);
  for (int32_t r = 0; r < RowCount; ++r) {
    const TCell& piece = Cells[static_cast<size_t>(r)];
    if (piece.Points.empty()) continue;
    Rows[static_cast<size_t>(r)]->SEPARATEX(piece.Points.data(), 0, piece.PointCount() - 1);
  }
  // The row pieces are not closed, so leftover points would join the next polygon.
  RESETCELLS();
}

const TCell* T2DSeparator::GETCELL(int32_t column, int32_t row) const {
  if (row < 0 || row >= RowCount) return nullptr;
  return Rows[static_cast<size_t>(row)]->GetCell(column);
}

// The separator's own row cells need no reset here, as SEPARATE leaves them empty.
void T2DSeparator::CLEAR() {
  for (TXSeparator* row : Rows) row->RESETCELLS();
}

}  // namespace sp
