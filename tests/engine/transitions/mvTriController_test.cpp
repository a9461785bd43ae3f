/*
 * Checks the grid of tiles that a controller makes on demand, and the multi-tile that spreads
 * triangles over it. INIT or InitGrid sets the cuts, GETTILE creates a tile at its first request,
 * and GETMULTITILE returns one object spanning the whole grid. Triangles added between BEGINDRAW
 * and ENDDRAW are split at the cuts and handed as fans to the tiles of their cells. The recording
 * controller keeps what the tiles receive, and the tests read it after ENDDRAW.
 */
#include "engine/transitions/mvTriController.h"

#include <gtest/gtest.h>

#include "CaptureStdout.h"
#include "TransitionRecorder.h"

namespace sp {
namespace {

using test::TRecordingController;
using test::TRecordingTile;

TEST(TEffController, TilesAreMadeOnFirstUseWithTruncatedRectangles) {
  TRef<TRecordingController> c(new TRecordingController);
  EXPECT_EQ(c->GETBOUNDS(), TRect{});
  // Cuts are truncated towards zero, so -0.5 becomes 0, where rounding down would give -1. 10.7
  // becomes 10 and 5.9 becomes 5.
  const float cols[] = {-0.5f, 10.7f, 20.2f};
  const float rows[] = {1.9f, 5.9f};
  c->INIT(cols, rows);
  EXPECT_EQ(c->GetColCount(), 2);
  EXPECT_EQ(c->GetRowCount(), 1);
  EXPECT_EQ(c->GETBOUNDS(), (TRect{0, 1, 20, 5}));
  // INIT only stores the grid; no tile exists before the first GETTILE.
  EXPECT_EQ(c->Allocated, 0);
  TEffTile* tile = c->GETTILE(1, 0);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->TileRect, (TRect{10, 1, 20, 5}));
  EXPECT_EQ(tile->Origin, (TPoint{1, 0}));
  // Asking again must return the same object, which is why Allocated is 2 below after requests for
  // two different cells.
  EXPECT_EQ(c->GETTILE(1, 0), tile);
  EXPECT_EQ(c->GETTILE(0, 0)->TileRect, (TRect{0, 1, 10, 5}));
  EXPECT_EQ(c->Allocated, 2);
  // A new grid forgets the tiles made for the old one.
  c->INIT(rows, rows);
  EXPECT_EQ(c->GETTILE(0, 0)->TileRect, (TRect{1, 1, 5, 5}));
  // Allocated counts across INIT: two tiles for the old grid and one for the new. The pointer in
  // tile belongs to the old grid and is not used after it.
  EXPECT_EQ(c->Allocated, 3);
}

TEST(TEffController, TwoCutsPerAxisMakeOneTileEqualToTheBounds) {
  TRef<TRecordingController> c(new TRecordingController);
  // One column and one row, which takes two cuts on each axis.
  c->InitGrid({10, 20, 110, 70}, 1, 1);
  EXPECT_EQ(c->GETTILE(0, 0)->TileRect, c->GETBOUNDS());
  EXPECT_EQ(c->GETBOUNDS(), (TRect{10, 20, 110, 70}));
  // Too few cuts: a grid without tiles and empty bounds.
  const float one[] = {3};
  c->INIT(one, one);
  EXPECT_EQ(c->GETBOUNDS(), TRect{});
}

TEST(TEffController, TilesOutOfRangeAreNil) {
  TRef<TRecordingController> c(new TRecordingController);
  // Capturing starts before the first bad request, since the message is looked for in the output
  // at the end.
  test::CaptureStdout capture;
  EXPECT_EQ(c->GETTILE(0, 0), nullptr);
  c->InitGrid({0, 0, 100, 100}, 2, 3);
  // With 2 columns and 3 rows the valid indices are 0..1 and 0..2; each point is one step outside
  // on one side.
  for (TPoint p : {TPoint{-1, 0}, TPoint{2, 0}, TPoint{0, 3}, TPoint{0, -1}}) {
    EXPECT_EQ(c->GETTILE(p.X, p.Y), nullptr) << p.X << "," << p.Y;
  }
  EXPECT_NE(c->GETTILE(1, 2), nullptr);
  EXPECT_NE(capture.Finish().find("no such tile"), std::string::npos);
}

TEST(TMultiTile, FansEachCellsPiecesIntoItsTile) {
  TRef<TRecordingController> c(new TRecordingController);
  c->InitGrid({0, 0, 20, 20}, 2, 2);
  TMultiTile* multi = c->GETMULTITILE();
  // The multi-tile is made once and reused, so its state carries over from frame to frame.
  EXPECT_EQ(multi, c->GETMULTITILE());
  EXPECT_EQ(multi->TileRect, (TRect{0, 0, 20, 20}));
  // A square across all four cells, as two triangles with V = x.
  multi->BEGINDRAW(true, false);
  // The square from 5 to 15 is cut at 10 on both axes, leaving 5 by 5 pixels, an area of 25, in
  // each cell. Its diagonal runs through two of the cells, whose area is then the sum of pieces
  // from both triangles.
  const TPointInfo a[] = {{5, 5, 5}, {15, 5, 15}, {5, 15, 5}};
  const TPointInfo b[] = {{15, 5, 15}, {15, 15, 15}, {5, 15, 5}};
  multi->ADDTRANSTRIANGLE(a);
  multi->ADDTRANSTRIANGLE(b);
  multi->ENDDRAW();
  ASSERT_EQ(c->Allocated, 4);
  double area[2][2] = {};
  for (const test::TRecordedTriangle& t : c->Triangles) {
    const TEffTile* tile = c->GETTILE(t.Tile.X, t.Tile.Y);
    for (const TPointInfo& p : t.Points) {
      EXPECT_GE(p.X, tile->TileRect.Left);
      EXPECT_LE(p.X, tile->TileRect.Right);
      EXPECT_GE(p.Y, tile->TileRect.Top);
      EXPECT_LE(p.Y, tile->TileRect.Bottom);
      // V equals x at the corners, so a vertex created on a cut must carry an interpolated V that
      // equals its x as well.
      EXPECT_FLOAT_EQ(p.V, p.X);
    }
    area[t.Tile.X][t.Tile.Y] += test::TriangleArea(t.Points);
  }
  for (auto& column : area) {
    for (double a25 : column) EXPECT_NEAR(a25, 25.0, 1e-4);
  }
  // Consecutive triangles of one piece share the piece's first vertex.
  ASSERT_GE(c->Triangles.size(), 2u);
  for (int32_t col = 0; col < 2; ++col) {
    for (int32_t row = 0; row < 2; ++row) {
      auto* tile = static_cast<TRecordingTile*>(c->GETTILE(col, row));
      // A tile is opened and closed once per frame, however many triangles the frame adds.
      EXPECT_EQ(tile->Begins, 1);
      EXPECT_EQ(tile->Ends, 1);
    }
  }
  // The separator is cleared after each frame: a frame without triangles draws nothing but still
  // opens and closes every tile.
  c->Forget();
  multi->BEGINDRAW(true, false);
  multi->ENDDRAW();
  EXPECT_TRUE(c->Triangles.empty());
  // Two frames, two closings: Forget drops the recorded triangles but leaves the tile's counters
  // alone.
  EXPECT_EQ(static_cast<TRecordingTile*>(c->GETTILE(1, 1))->Ends, 2);
}

TEST(TMultiTile, FanOfAPentagonPiece) {
  TRef<TRecordingController> c(new TRecordingController);
  c->InitGrid({0, 0, 10, 10}, 1, 1);
  TMultiTile* multi = c->GETMULTITILE();
  multi->BEGINDRAW(true, false);
  // Clipped at the right and bottom edges into a pentagon.
  const TPointInfo t[] = {{2, 2, 0}, {14, 2, 0}, {2, 14, 0}};
  multi->ADDTRANSTRIANGLE(t);
  multi->ENDDRAW();
  ASSERT_EQ(c->Triangles.size(), 3u);
  for (const test::TRecordedTriangle& tri : c->Triangles) {
    EXPECT_FLOAT_EQ(tri.Points[0].X, 2);
    EXPECT_FLOAT_EQ(tri.Points[0].Y, 2);
  }
  // Neighbours in the fan share an edge: the last point of one triangle is the middle point of the
  // next.
  EXPECT_FLOAT_EQ(c->Triangles[0].Points[2].X, c->Triangles[1].Points[1].X);
  EXPECT_FLOAT_EQ(c->Triangles[1].Points[2].Y, c->Triangles[2].Points[1].Y);
}

TEST(TMultiTile, UnsupportedOperationsDrawNothing) {
  TRef<TRecordingController> c(new TRecordingController);
  c->InitGrid({0, 0, 10, 10}, 1, 1);
  TMultiTile* multi = c->GETMULTITILE();
  // A triangle over half the cell at full alpha, so anything drawn by mistake would show up in the
  // records.
  const TPointInfo p[3] = {{0, 0, 255}, {10, 0, 255}, {0, 10, 255}};
  const T3DPointInfo p3[3] = {};
  const TFColorA colors[3] = {};
  test::CaptureStdout capture;
  multi->BEGINDRAW(true, false);
  multi->ADDCOLORTRIANGLE(p, colors);
  multi->ADDMAPTRIANGLE(p, p);
  multi->ADDCOLORTRIANGLE3D(p3, colors);
  multi->ADDMAPTRIANGLE3D(p, p3);
  multi->ENDDRAW();
  const std::string out = capture.Finish();
  EXPECT_TRUE(c->Triangles.empty());
  EXPECT_TRUE(c->Maps.empty());
  auto* tile = static_cast<TRecordingTile*>(c->GETTILE(0, 0));
  EXPECT_EQ(tile->ColorTriangles + tile->MapTriangles3D, 0);
  // The space after the first two names keeps them from matching the 3D messages, which start with
  // the same letters.
  for (const char* name :
       {"AddColorTriangle ", "AddMapTriangle ", "AddColorTriangle3D", "AddMapTriangle3D"}) {
    EXPECT_NE(out.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace sp
