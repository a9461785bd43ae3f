// The grid of tiles that receives a transition filter's triangles. The rendering side may hold a
// slide in several textures, each covering one rectangle of the output (a tile). A filter either
// asks for one tile by column and row and feeds it triangles that lie within it, or feeds the
// single multi-tile, which cuts every triangle along the grid lines and hands each piece to the
// tile it falls in. The GPU effecter derives its controller and tile from these classes.
//
// Threads: engine thread only; no lock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "engine/transitions/mvTriangler2.h"
#include "imaging/pixels/mvColorTypes.h"
#include "presentation/drawing/TransitionFilter.h"

namespace sp {

struct T3DPointInfo {
  float X = 0;
  float Y = 0;
  float Z = 0;
  float V = 0;
};

// One triangle: three points, three colours.
using TTriPoints = std::span<const TPointInfo, 3>;
using TTri3DPoints = std::span<const T3DPointInfo, 3>;
using TTriColors = std::span<const TFColorA, 3>;

class TEffTile;
class TMultiTile;

class TEffController : public TRefObject {
 public:
  // Sets the column boundaries (x, ascending) and the row boundaries (y); forgets every tile.
  // Fewer than two cuts on an axis make a grid without tiles.
  void INIT(std::span<const float> colCuts, std::span<const float> rowCuts);
  // The tile of a cell, made with ALLOCTILE on first use; nil outside the grid.
  TEffTile* GETTILE(int32_t col, int32_t row);
  // The tile that splits triangles over the whole grid, made on first use.
  TMultiTile* GETMULTITILE();
  // The grid's outer rectangle (cuts truncated toward zero); empty before INIT.
  TRect GETBOUNDS() const;
  // Frees every tile made and the multi-tile.
  void CLEAR();

  virtual TEffTile* ALLOCTILE(const TRect& rect, TPoint origin) = 0;
  virtual TRect GETVIEWPORT() = 0;

  const std::vector<float>& GetColCuts() const { return ColCuts; }
  const std::vector<float>& GetRowCuts() const { return RowCuts; }
  int32_t GetColCount() const { return ColCount; }
  int32_t GetRowCount() const { return RowCount; }

 protected:
  void DISPOSE() override;

 private:
  TMultiTile* MultiTile = nullptr;
  std::vector<float> ColCuts;
  std::vector<float> RowCuts;
  int32_t ColCount = 0;
  int32_t RowCount = 0;
  // [column * RowCount + row]; nil until made.
  std::vector<TEffTile*> Tiles;
};

// One rectangle of the output. Between BEGINDRAW and ENDDRAW it collects triangles; ENDDRAW
// draws them. In ADDTRANSTRIANGLE the points are output positions with the alpha in V; in the map
// operations Source gives texture positions with the alpha in V and Dest output positions.
class TEffTile : public TRefObject {
 public:
  // The controller owns its tiles, so a tile does not hold it.
  TEffTile(TEffController* controller, const TRect& rect, TPoint origin)
      : Controller(controller), TileRect(rect), Origin(origin) {}

  TEffController* Controller;
  TRect TileRect;
  // The tile's column and row.
  TPoint Origin;

  virtual void BEGINDRAW(bool a, bool b) = 0;
  virtual void ADDTRANSTRIANGLE(TTriPoints points) = 0;
  virtual void ADDCOLORTRIANGLE(TTriPoints points, TTriColors colors) = 0;
  virtual void ADDMAPTRIANGLE(TTriPoints source, TTriPoints dest) = 0;
  virtual void ADDCOLORTRIANGLE3D(TTri3DPoints points, TTriColors colors) = 0;
  virtual void ADDMAPTRIANGLE3D(TTriPoints source, TTri3DPoints dest) = 0;
  virtual void ENDDRAW() = 0;
};

// Cuts translucent triangles along the grid and hands each cell's pieces, as fans, to the cell's
// tile. Textured and coloured triangles are not split: filters that map textures address single
// tiles, so those operations only report the caller's error.
class TMultiTile : public TEffTile {
 public:
  explicit TMultiTile(TEffController* controller);

  void BEGINDRAW(bool a, bool b) override;
  void ADDTRANSTRIANGLE(TTriPoints points) override;
  void ADDCOLORTRIANGLE(TTriPoints points, TTriColors colors) override;
  void ADDMAPTRIANGLE(TTriPoints source, TTriPoints dest) override;
  void ADDCOLORTRIANGLE3D(TTri3DPoints points, TTriColors colors) override;
  void ADDMAPTRIANGLE3D(TTriPoints source, TTri3DPoints dest) override;
  void ENDDRAW() override;

 protected:
  void DISPOSE() override;

 private:
  T2DSeparator* Separator = nullptr;
};

// Truncates toward zero, saturating at the ends of the 32-bit range (NaN gives 0).
int32_t TRUNCSAT(double value);

}  // namespace sp
