/*
 * Keeps a grid of output tiles, made on first request, and one splitting tile that spreads a
 * triangle over the grid. For the splitting tile, triangles gather in its separator from BEGINDRAW
 * on, and nothing reaches the real tiles before ENDDRAW, which replays each cell's pieces into the
 * tile of the same column and row. The separator copies the cuts when it is made, so a new grid
 * needs a new splitting tile.
 */
#include "engine/transitions/mvTriController.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sp {

int32_t TRUNCSAT(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  // Both limits are exact in a double, so the clamp keeps the cast in range, where an overflow
  // would be undefined: 1e12 gives 2147483647, -2.7 gives -2.
  constexpr double hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::trunc(std::clamp(value, lo, hi)));
}

void TEffController::INIT(std::span<const float> colCuts, std::span<const float> rowCuts) {
  // Must come before Tiles is reassigned, which would drop the pointers to tiles still held.
  CLEAR();
  ColCuts.assign(colCuts.begin(), colCuts.end());
  RowCuts.assign(rowCuts.begin(), rowCuts.end());
  ColCount = std::max<int32_t>(0, static_cast<int32_t>(ColCuts.size()) - 1);
  RowCount = std::max<int32_t>(0, static_cast<int32_t>(RowCuts.size()) - 1);
  Tiles.assign(static_cast<size_t>(ColCount) * static_cast<size_t>(RowCount), nullptr);
}

TEffTile* TEffController::GETTILE(int32_t col, int32_t row) {
  if (!SP_ASSERT(col >= 0 && col < ColCount && row >= 0 && row < RowCount,
                 "TEffController.GetTile: no such tile")) {
    return nullptr;
  }
  // Column by column: with three rows, column 2, row 1 is slot 7.
  TEffTile*& tile =
      Tiles[static_cast<size_t>(col) * static_cast<size_t>(RowCount) + static_cast<size_t>(row)];
  if (!tile) {
    // Neighbours truncate the same shared cut, so their rectangles meet without gap or overlap:
    // cuts 0, 100.5, 201 give 0..100 and 100..201.
    TRect rect{TRUNCSAT(ColCuts[static_cast<size_t>(col)]),
               TRUNCSAT(RowCuts[static_cast<size_t>(row)]),
               TRUNCSAT(ColCuts[static_cast<size_t>(col) + 1]),
               TRUNCSAT(RowCuts[static_cast<size_t>(row) + 1])};
    tile = ALLOCTILE(rect, TPoint{col, row});
  }
  return tile;
}

TMultiTile* TEffController::GETMULTITILE() {
  if (!MultiTile) MultiTile = new TMultiTile(this);
  return MultiTile;
}

TRect TEffController::GETBOUNDS() const {
  if (ColCount == 0 || RowCount == 0) return TRect{};
  return TRect{TRUNCSAT(ColCuts.front()), TRUNCSAT(RowCuts.front()), TRUNCSAT(ColCuts.back()),
               TRUNCSAT(RowCuts.back())};
}

void TEffController::CLEAR() {
  for (TEffTile*& tile : Tiles) FreeAndNil(tile);
  FreeAndNil(MultiTile);
}

void TEffController::DISPOSE() {
  CLEAR();
  TRefObject::DISPOSE();
}

TMultiTile::TMultiTile(TEffController* controller)
    : TEffTile(controller, controller->GETBOUNDS(), TPoint{}),
      Separator(new T2DSeparator(controller->GetRowCuts(), controller->GetColCuts())) {}

void TMultiTile::DISPOSE() {
  FreeAndNil(Separator);
  TEffTile::DISPOSE();
}

void TMultiTile::BEGINDRAW(bool, bool) { Separator->CLEAR(); }

void TMultiTile::ADDTRANSTRIANGLE(TTriPoints points) { Separator->SEPARATE(points.data(), 0, 2); }

void TMultiTile::ADDCOLORTRIANGLE(TTriPoints, TTriColors) {
  SP_ASSERT(false, "TMultiTile.AddColorTriangle is not supported");
}

void TMultiTile::ADDMAPTRIANGLE(TTriPoints, TTriPoints) {
  SP_ASSERT(false, "TMultiTile.AddMapTriangle is not supported");
}

void TMultiTile::ADDCOLORTRIANGLE3D(TTri3DPoints, TTriColors) {
  SP_ASSERT(false, "TMultiTile.AddColorTriangle3D is not supported");
}

void TMultiTile::ADDMAPTRIANGLE3D(TTriPoints, TTri3DPoints) {
  SP_ASSERT(false, "TMultiTile.AddMapTriangle3D is not supported");
}

void TMultiTile::ENDDRAW() {
  for (int32_t row = 0; row < Separator->GetRowCount(); ++row) {
    for (int32_t col = 0; col < Separator->GetColCount(); ++col) {
      const TCell* cell = Separator->GETCELL(col, row);
      TEffTile* tile = Controller->GETTILE(col, row);
      if (!cell || !tile) continue;
      tile->BEGINDRAW(true, false);
      for (int32_t k = 0; k < cell->EndCount(); ++k) {
        int32_t first = cell->PolygonStart(k);
        int32_t end = cell->Ends[static_cast<size_t>(k)];
        const TPointInfo* p = cell->Points.data();
        // A fan from the first point, valid because the pieces are convex: five points give 0-1-2,
        // 0-2-3, 0-3-4. A piece of one or two points, left where a triangle only touches a cut,
        // gives none.
        for (int32_t i = first + 1; i + 1 < end; ++i) {
          const TPointInfo triangle[3] = {p[first], p[i], p[i + 1]};
          tile->ADDTRANSTRIANGLE(triangle);
        }
      }
      tile->ENDDRAW();
    }
  }
  Separator->CLEAR();
}

}  // namespace sp
