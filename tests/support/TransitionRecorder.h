// A tile grid that records what transition filters emit, and a small evaluator that rasterises
// the recorded translucent triangles at sample points (V interpolated inside the triangle that
// holds the point, 0 where none does). Header-only: the engine's tests, fuzz target and
// benchmark use it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/transitions/mvTriController.h"

namespace sp::test {

struct TRecordedTriangle {
  TPoint Tile;
  std::array<TPointInfo, 3> Points;
};

struct TRecordedMap {
  TPoint Tile;
  std::array<TPointInfo, 3> Source;
  std::array<TPointInfo, 3> Dest;
};

// Seq counts the 3-D triangles of both kinds in the order they came.
struct TRecordedMap3D {
  TPoint Tile;
  std::array<TPointInfo, 3> Source;
  std::array<T3DPointInfo, 3> Dest;
  int32_t Seq = 0;
};

struct TRecordedColor3D {
  TPoint Tile;
  std::array<T3DPointInfo, 3> Points;
  std::array<TFColorA, 3> Colors;
  int32_t Seq = 0;
};

struct TRecordedColor {
  TPoint Tile;
  std::array<TPointInfo, 3> Points;
  std::array<TFColorA, 3> Colors;
};

class TRecordingController;

class TRecordingTile : public TEffTile {
 public:
  TRecordingTile(TRecordingController* owner, const TRect& rect, TPoint origin);

  void BEGINDRAW(bool, bool) override;
  void ADDTRANSTRIANGLE(TTriPoints points) override;
  void ADDCOLORTRIANGLE(TTriPoints points, TTriColors colors) override;
  void ADDMAPTRIANGLE(TTriPoints source, TTriPoints dest) override;
  void ADDCOLORTRIANGLE3D(TTri3DPoints points, TTriColors colors) override;
  void ADDMAPTRIANGLE3D(TTriPoints source, TTri3DPoints dest) override;
  void ENDDRAW() override { ++Ends; }

  TRecordingController* Owner;
  int32_t Begins = 0;
  int32_t Ends = 0;
  int32_t ColorTriangles = 0;
  int32_t MapTriangles3D = 0;
};

class TRecordingController : public TEffController {
 public:
  // A grid of cols × rows equal cells over rect, which is also the viewport.
  void InitGrid(const TRect& rect, int32_t cols, int32_t rows) {
    std::vector<float> colCuts, rowCuts;
    for (int32_t i = 0; i <= cols; ++i) {
      colCuts.push_back(
          static_cast<float>(rect.Left + (double(rect.Right) - rect.Left) * i / cols));
    }
    for (int32_t i = 0; i <= rows; ++i) {
      rowCuts.push_back(static_cast<float>(rect.Top + (double(rect.Bottom) - rect.Top) * i / rows));
    }
    INIT(colCuts, rowCuts);
    Viewport = rect;
  }

  TEffTile* ALLOCTILE(const TRect& rect, TPoint origin) override {
    ++Allocated;
    return new TRecordingTile(this, rect, origin);
  }
  TRect GETVIEWPORT() override { return Viewport; }

  void Forget() {
    Triangles.clear();
    Maps.clear();
    Maps3D.clear();
    Colors.clear();
    Colors3D.clear();
    Begun.clear();
  }

  TRect Viewport{};
  int32_t Allocated = 0;
  std::vector<TRecordedTriangle> Triangles;
  std::vector<TRecordedMap> Maps;
  std::vector<TRecordedMap3D> Maps3D;
  std::vector<TRecordedColor> Colors;
  std::vector<TRecordedColor3D> Colors3D;
  // The tile of every BEGINDRAW, in order.
  std::vector<TPoint> Begun;
};

inline TRecordingTile::TRecordingTile(TRecordingController* owner, const TRect& rect, TPoint origin)
    : TEffTile(owner, rect, origin), Owner(owner) {}

inline void TRecordingTile::BEGINDRAW(bool, bool) {
  ++Begins;
  Owner->Begun.push_back(Origin);
}

inline void TRecordingTile::ADDCOLORTRIANGLE3D(TTri3DPoints points, TTriColors colors) {
  ++ColorTriangles;
  Owner->Colors3D.push_back({Origin,
                             {points[0], points[1], points[2]},
                             {colors[0], colors[1], colors[2]},
                             static_cast<int32_t>(Owner->Maps3D.size() + Owner->Colors3D.size())});
}

inline void TRecordingTile::ADDTRANSTRIANGLE(TTriPoints points) {
  Owner->Triangles.push_back({Origin, {points[0], points[1], points[2]}});
}

inline void TRecordingTile::ADDCOLORTRIANGLE(TTriPoints points, TTriColors colors) {
  ++ColorTriangles;
  Owner->Colors.push_back(
      {Origin, {points[0], points[1], points[2]}, {colors[0], colors[1], colors[2]}});
}

inline void TRecordingTile::ADDMAPTRIANGLE3D(TTriPoints source, TTri3DPoints dest) {
  ++MapTriangles3D;
  Owner->Maps3D.push_back({Origin,
                           {source[0], source[1], source[2]},
                           {dest[0], dest[1], dest[2]},
                           static_cast<int32_t>(Owner->Maps3D.size() + Owner->Colors3D.size())});
}

inline void TRecordingTile::ADDMAPTRIANGLE(TTriPoints source, TTriPoints dest) {
  Owner->Maps.push_back({Origin, {source[0], source[1], source[2]}, {dest[0], dest[1], dest[2]}});
}

// For benchmarks: a tile that only counts the triangles it receives, of every kind, and sums the
// area of the translucent ones, so that no producer's work can be optimised away.
class TCountingTile : public TEffTile {
 public:
  using TEffTile::TEffTile;
  void BEGINDRAW(bool, bool) override {}
  void ADDTRANSTRIANGLE(TTriPoints p) override;
  void ADDCOLORTRIANGLE(TTriPoints, TTriColors) override { ++Triangles; }
  void ADDMAPTRIANGLE(TTriPoints, TTriPoints) override { ++Triangles; }
  void ADDCOLORTRIANGLE3D(TTri3DPoints, TTriColors) override { ++Triangles; }
  void ADDMAPTRIANGLE3D(TTriPoints, TTri3DPoints) override { ++Triangles; }
  void ENDDRAW() override {}
  int64_t Triangles = 0;
  double Area = 0;
};

class TCountingController : public TEffController {
 public:
  explicit TCountingController(const TRect& viewport) : Viewport(viewport) {}
  TEffTile* ALLOCTILE(const TRect& rect, TPoint origin) override {
    return new TCountingTile(this, rect, origin);
  }
  TRect GETVIEWPORT() override { return Viewport; }
  TRect Viewport;
};

// V of the triangle at (x, y) when the point lies inside it (edges included, within eps).
inline std::optional<double> InterpolateInside(const std::array<TPointInfo, 3>& t, double x,
                                               double y, double eps = 1e-4) {
  const double x0 = t[0].X, y0 = t[0].Y, x1 = t[1].X, y1 = t[1].Y, x2 = t[2].X, y2 = t[2].Y;
  const double det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
  if (std::abs(det) < 1e-9) return std::nullopt;
  const double l0 = ((y1 - y2) * (x - x2) + (x2 - x1) * (y - y2)) / det;
  const double l1 = ((y2 - y0) * (x - x2) + (x0 - x2) * (y - y2)) / det;
  const double l2 = 1 - l0 - l1;
  if (l0 < -eps || l1 < -eps || l2 < -eps) return std::nullopt;
  return l0 * t[0].V + l1 * t[1].V + l2 * t[2].V;
}

// The alpha the recorded triangles give at (x, y): 0 where no triangle covers it.
inline double AlphaAt(const std::vector<TRecordedTriangle>& triangles, double x, double y) {
  for (const TRecordedTriangle& t : triangles) {
    if (auto v = InterpolateInside(t.Points, x, y)) return *v;
  }
  return 0;
}

// How many of the triangles hold (x, y): with strict, only those that hold it away from their
// edges, so that a point covered twice shows even where pieces meet.
template <class TTriangles, class TPointsOf>
int32_t CoverCount(const TTriangles& triangles, TPointsOf pointsOf, double x, double y,
                   bool strict) {
  int32_t count = 0;
  for (const auto& t : triangles) {
    if (InterpolateInside(pointsOf(t), x, y, strict ? -1e-6 : 1e-4)) ++count;
  }
  return count;
}

inline double TriangleArea(const std::array<TPointInfo, 3>& t) {
  return std::abs((double(t[1].X) - t[0].X) * (double(t[2].Y) - t[0].Y) -
                  (double(t[2].X) - t[0].X) * (double(t[1].Y) - t[0].Y)) /
         2;
}

inline void TCountingTile::ADDTRANSTRIANGLE(TTriPoints p) {
  ++Triangles;
  Area += TriangleArea({p[0], p[1], p[2]});
}

}  // namespace sp::test
