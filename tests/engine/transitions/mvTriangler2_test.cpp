/*
 * Checks how polygons are cut into cells along vertical cuts by TXSeparator and along rows and
 * columns by T2DSeparator. A call takes a point array with the first and last index, both
 * included, and appends the pieces to the cells, where they stay until RESETCELLS or CLEAR. Small
 * cases compare pieces point by point, while random ones compare total area and interpolated V
 * with an independent calculation. Bad cuts and non-finite points must leave the separators
 * usable.
 */
#include "engine/transitions/mvTriangler2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "CaptureStdout.h"

namespace sp {
namespace {

using Points = std::vector<TPointInfo>;

// A cell keeps all its polygons in one flat array; Ends[k] is the index just past polygon k.
Points PolygonOf(const TCell& cell, int32_t k) {
  return Points(cell.Points.begin() + cell.PolygonStart(k),
                cell.Points.begin() + cell.Ends[static_cast<size_t>(k)]);
}

void ExpectPoints(const Points& actual, const Points& expected) {
  // The size check leaves this helper on failure, so the loop can't read past the shorter list.
  // The comparison depends on order: starting point and direction must match too.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].X, expected[i].X, 1e-3) << "point " << i;
    EXPECT_NEAR(actual[i].Y, expected[i].Y, 1e-3) << "point " << i;
    EXPECT_NEAR(actual[i].V, expected[i].V, 1e-3) << "point " << i;
  }
}

double PolygonArea(const Points& p) {
  double twice = 0;
  // The shoelace sum gives twice the signed area, and taking the absolute value makes the winding
  // irrelevant. For (0,0), (10,0), (0,10) the sum is 100 and the area 50.
  for (size_t i = 0; i < p.size(); ++i) {
    const TPointInfo& a = p[i];
    const TPointInfo& b = p[(i + 1) % p.size()];
    twice += double(a.X) * b.Y - double(b.X) * a.Y;
  }
  return std::abs(twice) / 2;
}

// Sutherland-Hodgman against one axis-aligned half plane, for the reference areas.
Points ClipHalf(const Points& in, bool byY, double limit, bool keepAbove) {
  Points out;
  // Points exactly on the limit count as inside.
  auto inside = [&](const TPointInfo& p) {
    double c = byY ? p.Y : p.X;
    return keepAbove ? c >= limit : c <= limit;
  };
  for (size_t i = 0; i < in.size(); ++i) {
    const TPointInfo& a = in[i];
    const TPointInfo& b = in[(i + 1) % in.size()];
    if (inside(a)) out.push_back(a);
    // Only an edge with one end inside gets a crossing, so ca and cb differ and the division is
    // defined. An end lying on the limit may be stored twice, which adds no area.
    if (inside(a) != inside(b)) {
      double ca = byY ? a.Y : a.X, cb = byY ? b.Y : b.X;
      double t = (limit - ca) / (cb - ca);
      out.push_back({static_cast<float>(a.X + t * (b.X - a.X)),
                     static_cast<float>(a.Y + t * (b.Y - a.Y)),
                     static_cast<float>(a.V + t * (b.V - a.V))});
    }
  }
  return out;
}

TEST(TXSeparator, VertexOnACutIsStoredOnceInEachNeighbouringCell) {
  const float cuts[] = {0, 10, 20};
  TRef<TXSeparator> s(new TXSeparator(cuts));
  const TPointInfo triangle[] = {{2, 0, 0}, {10, 5, 100}, {2, 10, 0}};
  s->SEPARATEX(triangle, 0, 2);
  ASSERT_EQ(s->GetCell(0)->EndCount(), 1);
  ExpectPoints(PolygonOf(*s->GetCell(0), 0), {triangle[0], triangle[1], triangle[2]});
  // Touching the cut with a single vertex leaves a one-point polygon in the next cell, so code
  // that reads cells must expect pieces with fewer than three points.
  ASSERT_EQ(s->GetCell(1)->EndCount(), 1);
  ExpectPoints(PolygonOf(*s->GetCell(1), 0), {triangle[1]});
}

TEST(TXSeparator, EdgeAcrossSeveralCutsGetsOnePointOnEachWithVLinear) {
  const float cuts[] = {0, 10, 20, 30, 40};
  TRef<TXSeparator> s(new TXSeparator(cuts));
  // V = 10 * (x - 5) at every vertex, so every crossing must carry it too.
  const TPointInfo triangle[] = {{5, 0, 0}, {35, 0, 300}, {5, 10, 0}};
  s->SEPARATEX(triangle, 0, 2);
  // The slanted side is y = 10 * (35 - x) / 30, about 8.33 at x = 10, 5 at 20 and 1.67 at 30.
  const float y10 = 10.0f - 10.0f * 5 / 30, y20 = 5, y30 = 10.0f * 5 / 30;
  ExpectPoints(PolygonOf(*s->GetCell(0), 0), {{5, 0, 0}, {10, 0, 50}, {10, y10, 50}, {5, 10, 0}});
  ExpectPoints(PolygonOf(*s->GetCell(1), 0),
               {{10, 0, 50}, {20, 0, 150}, {20, y20, 150}, {10, y10, 50}});
  ExpectPoints(PolygonOf(*s->GetCell(2), 0),
               {{20, 0, 150}, {30, 0, 250}, {30, y30, 250}, {20, y20, 150}});
  ExpectPoints(PolygonOf(*s->GetCell(3), 0), {{30, 0, 250}, {35, 0, 300}, {30, y30, 250}});
}

TEST(TXSeparator, ClipsToTheCutRangeAndDropsWhatLiesOutside) {
  const float cuts[] = {0, 10, 20};
  TRef<TXSeparator> s(new TXSeparator(cuts));
  const TPointInfo outside[] = {{-30, 0, 1}, {-20, 0, 1}, {-25, 9, 1}};
  s->SEPARATEX(outside, 0, 2);
  const TPointInfo beyond[] = {{21, 0, 1}, {40, 0, 1}, {30, 9, 1}};
  s->SEPARATEX(beyond, 0, 2);
  EXPECT_EQ(s->GetCell(0)->PointCount(), 0);
  EXPECT_EQ(s->GetCell(1)->PointCount(), 0);

  // V = x + 10 at every vertex.
  const TPointInfo wide[] = {{-10, 0, 0}, {30, 0, 40}, {-10, 10, 0}};
  // No reset comes before this call. Polygon 0 below must be this triangle's piece, so the dropped
  // triangles may not leave empty entries behind.
  s->SEPARATEX(wide, 0, 2);
  // The slanted side is y = 10 * (30 - x) / 40, which gives 7.5 at the left limit 0 and 5 at the
  // cut 10.
  ExpectPoints(PolygonOf(*s->GetCell(0), 0), {{0, 0, 10}, {10, 0, 20}, {10, 5, 20}, {0, 7.5f, 10}});
  ExpectPoints(PolygonOf(*s->GetCell(1), 0),
               {{10, 0, 20}, {20, 0, 30}, {20, 2.5f, 30}, {10, 5, 20}});
}

TEST(TXSeparator, PiecesAccumulateUntilReset) {
  const float cuts[] = {0, 10};
  TRef<TXSeparator> s(new TXSeparator(cuts));
  const TPointInfo a[] = {{1, 1, 0}, {5, 1, 0}, {1, 5, 0}};
  const TPointInfo b[] = {{6, 6, 0}, {9, 6, 0}, {6, 9, 0}};
  s->SEPARATEX(a, 0, 2);
  s->SEPARATEX(b, 0, 2);
  ASSERT_EQ(s->GetCell(0)->EndCount(), 2);
  ExpectPoints(PolygonOf(*s->GetCell(0), 1), {b[0], b[1], b[2]});
  // Resetting empties both the points and the ends but keeps the cells, so GetCell(0) can still be
  // read afterwards.
  s->RESETCELLS();
  EXPECT_EQ(s->GetCell(0)->EndCount(), 0);
  EXPECT_EQ(s->GetCell(0)->PointCount(), 0);
}

TEST(TXSeparator, TooFewOrUnorderedCutsMakeNoCells) {
  test::CaptureStdout capture;
  const float inf = std::numeric_limits<float>::infinity();
  // Besides short and descending lists, NaN and infinite cuts are refused. The last value is
  // finite but close to the largest float and is refused as well.
  const std::vector<std::vector<float>> refused = {
      {}, {5}, {0, 10, 5}, {20, 10, 0}, {0, NAN, 10}, {0, inf}, {-inf, 0}, {0, 3.40282e38f}};
  const float good[] = {0, 10, 20};
  const TPointInfo t[] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  for (const std::vector<float>& cuts : refused) {
    TRef<TXSeparator> s(new TXSeparator(cuts));
    // Construction does not fail on bad cuts; the separator simply has no cells, and separating
    // into it must do nothing.
    s->SEPARATEX(t, 0, 2);
    EXPECT_EQ(s->GetCellCount(), 0);
    EXPECT_EQ(s->GetCell(0), nullptr);
    // The bad list is tried once as rows and once as columns, since one bad axis is enough to
    // leave the grid without cells.
    for (auto [rows, cols] : {std::pair{cuts, std::vector<float>(good, good + 3)},
                              std::pair{std::vector<float>(good, good + 3), cuts}}) {
      TRef<T2DSeparator> grid(new T2DSeparator(rows, cols));
      grid->SEPARATE(t, 0, 2);
      grid->CLEAR();
      EXPECT_EQ(grid->GetColCount() * grid->GetRowCount(), 0);
      EXPECT_EQ(grid->GETCELL(0, 0), nullptr);
    }
  }
  const std::string out = capture.Finish();
  EXPECT_NE(out.find("fewer than two cut values"), std::string::npos);
  EXPECT_NE(out.find("cut values out of order"), std::string::npos);
}

TEST(TXSeparator, NonFinitePointsAreHarmless) {
  const float cuts[] = {0, 10, 20};
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::array<TPointInfo, 3>> cases = {
      {{{inf, 0, 0}, {5, 5, 0}, {5, 0, 0}}},       {{{-inf, 0, 0}, {5, 5, 0}, {15, 0, 0}}},
      {{{-inf, 0, 0}, {inf, 5, 0}, {15, inf, 0}}}, {{{5, 0, nan}, {15, 5, 0}, {5, 9, 0}}},
      {{{nan, 0, 0}, {15, 5, 0}, {5, 9, 0}}},      {{{nan, nan, nan}, {nan, 5, 0}, {nan, 9, 0}}},
  };
  for (const auto& t : cases) {
    TRef<T2DSeparator> grid(new T2DSeparator(cuts, cuts));
    grid->SEPARATE(t.data(), 0, 2);
    for (int32_t r = 0; r < 2; ++r) {
      for (int32_t c = 0; c < 2; ++c) {
        for (const TPointInfo& p : grid->GETCELL(c, r)->Points) {
          // Only the position has to be finite. V is not checked, because one case has a NaN there
          // at an otherwise ordinary point.
          EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
        }
      }
    }
  }
  // A NaN point is dropped; the rest of the polygon still splits.
  TRef<TXSeparator> s(new TXSeparator(cuts));
  const TPointInfo withNan[] = {{2, 0, 0}, {nan, 3, 0}, {8, 0, 0}, {2, 6, 0}};
  // The last index is 3 because this polygon has four points. Without the NaN one, (2,0) connects
  // straight to (8,0).
  s->SEPARATEX(withNan, 0, 3);
  ExpectPoints(PolygonOf(*s->GetCell(0), 0), {withNan[0], withNan[2], withNan[3]});
}

TEST(T2DSeparator, RandomTrianglesKeepAreaAndPlane) {
  // The fixed seed repeats the same sequence on each run, so the round number in a failure message
  // can be used to reproduce it.
  std::mt19937 rng(20261212);
  std::uniform_real_distribution<float> coord(-50, 150);
  std::uniform_real_distribution<float> value(0, 255);
  for (int round = 0; round < 300; ++round) {
    std::vector<float> colCuts, rowCuts;
    const int cols = 1 + static_cast<int>(rng() % 6), rows = 1 + static_cast<int>(rng() % 6);
    float x = coord(rng) / 2, y = coord(rng) / 2;
    // The first cut is the start value itself, and each later one adds 1 to 40, so the cuts
    // strictly ascend as the separator requires.
    for (int i = 0; i <= cols; ++i) colCuts.push_back(x += (i ? 1 + rng() % 40 : 0));
    for (int i = 0; i <= rows; ++i) rowCuts.push_back(y += (i ? 1 + rng() % 40 : 0));
    // A vertex on a cut now and then.
    std::array<TPointInfo, 3> t;
    for (TPointInfo& p : t) {
      p = {coord(rng), coord(rng), value(rng)};
      // About one coordinate in four is moved exactly onto a cut, a case that random floats would
      // hardly ever hit.
      if (rng() % 4 == 0) p.X = colCuts[rng() % colCuts.size()];
      if (rng() % 4 == 0) p.Y = rowCuts[rng() % rowCuts.size()];
    }
    // Rows come first in the constructor, but GETCELL below takes the column first.
    TRef<T2DSeparator> grid(new T2DSeparator(rowCuts, colCuts));
    grid->SEPARATE(t.data(), 0, 2);

    const double ux = double(t[1].X) - t[0].X, uy = double(t[1].Y) - t[0].Y;
    const double vx = double(t[2].X) - t[0].X, vy = double(t[2].Y) - t[0].Y;
    const double det = ux * vy - uy * vx;
    // Solves for the weights of the two sides from t[0] and applies them to V. With corners (0,0),
    // (10,0), (0,10), det is 100 and the point (5,0) gives s = 0.5 and u = 0, halfway between the
    // first two values.
    auto planeV = [&](double px, double py) {
      double dx = px - t[0].X, dy = py - t[0].Y;
      double s = (dx * vy - dy * vx) / det, u = (ux * dy - uy * dx) / det;
      return t[0].V + s * (double(t[1].V) - t[0].V) + u * (double(t[2].V) - t[0].V);
    };

    double pieces = 0;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const TCell* cell = grid->GETCELL(c, r);
        ASSERT_NE(cell, nullptr);
        for (int32_t k = 0; k < cell->EndCount(); ++k) {
          Points piece = PolygonOf(*cell, k);
          // Pieces of one or two points come from contact with a cut and cover no area.
          if (piece.size() >= 3) pieces += PolygonArea(piece);
          for (const TPointInfo& p : piece) {
            EXPECT_GE(p.X, colCuts[c] - 1e-3);
            EXPECT_LE(p.X, colCuts[c + 1] + 1e-3);
            EXPECT_GE(p.Y, rowCuts[r] - 1e-3);
            EXPECT_LE(p.Y, rowCuts[r + 1] + 1e-3);
            // det is twice the triangle's signed area. For a nearly flat triangle dividing by it
            // would magnify rounding errors or divide by zero, so V is checked only above 1.
            if (std::abs(det) > 1) {
              EXPECT_NEAR(p.V, planeV(p.X, p.Y), 0.05 + 1e-3 * std::abs(p.V)) << "round " << round;
            }
          }
        }
      }
    }
    // The reference cuts the whole triangle to the outer rectangle of the grid. The inner cuts
    // must neither lose nor duplicate area, so the pieces have to add up to the same amount.
    Points clipped(t.begin(), t.end());
    clipped = ClipHalf(clipped, false, colCuts.front(), true);
    clipped = ClipHalf(clipped, false, colCuts.back(), false);
    clipped = ClipHalf(clipped, true, rowCuts.front(), true);
    clipped = ClipHalf(clipped, true, rowCuts.back(), false);
    const double expected = clipped.size() >= 3 ? PolygonArea(clipped) : 0;
    // The tolerance grows with the area: about 0.001 for an empty result and about 10 for an area
    // of 10000.
    EXPECT_NEAR(pieces, expected, 1e-3 * (1 + expected)) << "round " << round;
  }
}

}  // namespace
}  // namespace sp
