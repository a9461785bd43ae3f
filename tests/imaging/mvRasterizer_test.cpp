#include <gtest/gtest.h>

#include <string>

#include "CaptureStdout.h"
#include "RasterFixtures.h"
#include "imaging/mvRasterizerUtils.h"

namespace sp {
namespace {

using test::Alphas;
using test::CaptureStdout;
using test::CoveredArea;
using test::MakePath;

// Paints one path with white into a w × h transparent canvas.
struct Canvas {
  TRef<TRasterHelper> Helper{new TRasterHelper};
  TRef<TDirectBitmap> Bitmap;
  bool Result = false;

  Canvas(int32_t w, int32_t h, const TPath& path, bool evenOdd = false, int32_t penMode = 0,
         float penWidth = 1, TFColorA colour = CLA_WHITE) {
    Helper->PenMode = penMode;
    Helper->PenWidth = penWidth;
    Helper->Color = colour;
    Helper->BEGINPAINT(w, h);
    Result = Helper->ADDPATH(path, evenOdd);
    Bitmap.Reset(Helper->ENDPAINT());
  }
  uint8_t A(int32_t x, int32_t y) const { return Bitmap->SCANLINE(y)[x * 4 + 3]; }
};

TEST(Rasterizer, CoverageOfFullAndPartlyCoveredPixels) {
  struct Case {
    float L, T, R, B;
    std::vector<uint8_t> Expected;  // 4 × 2 alphas
  } cases[] = {
      {1, 0, 3, 2, {0, 255, 255, 0, 0, 255, 255, 0}},
      // Half a pixel wide: coverage 128 gives (128 × 255) shr 8.
      {0.5, 0, 2, 2, {127, 255, 0, 0, 127, 255, 0, 0}},
      // A quarter pixel high at the top of row 0.
      {0, 0, 4, 0.25, {63, 63, 63, 63, 0, 0, 0, 0}},
      // Left of x = 0 and above y = 0 is clipped away.
      {-5, -5, 1, 1, {255, 0, 0, 0, 0, 0, 0, 0}},
      // Beyond the right edge: the last pixel full, nothing wraps round.
      {3, 1, 100, 2, {0, 0, 0, 0, 0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    TPath path;
    test::AddRect(path, c.L, c.T, c.R, c.B);
    Canvas canvas(4, 2, path);
    EXPECT_TRUE(canvas.Result);
    EXPECT_EQ(Alphas(canvas.Bitmap.get()), c.Expected) << c.L << " " << c.T;
  }
}

TEST(Rasterizer, ColourAlphaScalesWithCoverage) {
  TPath path;
  test::AddRect(path, 0.5, 0, 2, 1);
  Canvas canvas(2, 1, path, false, 0, 1, FCOLORA(10, 20, 30, 200));
  const uint8_t* row = canvas.Bitmap->SCANLINE(0);
  EXPECT_EQ(row[3], (128 * 200) >> 8);
  EXPECT_EQ(row[4 + 3], 200);
  EXPECT_EQ(row[4 + 2], 10);  // red
}

TEST(Rasterizer, NonzeroAgainstEvenOdd) {
  // One square: both rules agree, whatever the orientation.
  for (bool clockwise : {true, false}) {
    TPath square;
    test::AddRect(square, 1, 1, 7, 7, clockwise);
    EXPECT_EQ(Alphas(Canvas(8, 8, square, false).Bitmap.get()),
              Alphas(Canvas(8, 8, square, true).Bitmap.get()));
  }
  // Nested squares of one orientation: the inner one is filled only under nonzero; of
  // opposite orientations it is a hole under both.
  for (bool sameOrientation : {true, false}) {
    TPath nested;
    test::AddRect(nested, 0, 0, 8, 8);
    test::AddRect(nested, 2, 2, 6, 6, sameOrientation);
    Canvas nonzero(8, 8, nested, false), evenOdd(8, 8, nested, true);
    EXPECT_EQ(nonzero.A(4, 4), sameOrientation ? 255 : 0);
    EXPECT_EQ(evenOdd.A(4, 4), 0);
    EXPECT_EQ(nonzero.A(1, 1), 255);
    EXPECT_EQ(evenOdd.A(1, 1), 255);
  }
}

TEST(Rasterizer, QuadraticAndCubicSegmentsAreFlattened) {
  // A parabola from (0, 10) to (20, 10) through the control point (10, -10) peaks at y = 0; the
  // region under it has area 2/3 × 20 × 10. A cubic with the elevated control points is the same
  // curve.
  const TPath quadratic = MakePath({{0, 10, PK_MOVETO}, {10, -10, PK_QUADRATIC}, {20, 10, 0}});
  const TPath cubic = MakePath({{0, 10, PK_MOVETO},
                                {20.0f / 3, -10.0f / 3, PK_CUBIC},
                                {40.0f / 3, -10.0f / 3, 0},
                                {20, 10, 0}});
  for (const TPath* path : {&quadratic, &cubic}) {
    Canvas canvas(24, 12, *path);
    EXPECT_TRUE(canvas.Result);
    EXPECT_NEAR(CoveredArea(canvas.Bitmap.get()), 2.0 / 3 * 200, 2.0);
    EXPECT_GT(canvas.A(10, 1), 200);  // near the peak
    EXPECT_EQ(canvas.A(1, 1), 0);     // outside, near the chord's end
  }
}

TEST(Rasterizer, StrokesOffsetEachSegmentByHalfThePenWidth) {
  const TPath line = MakePath({{1, 5, PK_MOVETO}, {9, 5, PK_LINETO}});
  Canvas open(10, 10, line, false, PEN_LINE, 2);
  EXPECT_TRUE(open.Result);
  for (int32_t x = 0; x < 10; ++x) {
    const bool inside = x >= 1 && x < 9;
    EXPECT_EQ(open.A(x, 4), inside ? 255 : 0) << x;
    EXPECT_EQ(open.A(x, 5), inside ? 255 : 0) << x;
    EXPECT_EQ(open.A(x, 3), 0);
    EXPECT_EQ(open.A(x, 6), 0);
  }
  // A closed square stroked as a ring leaves its middle empty.
  const TPath square = MakePath(
      {{2, 2, PK_MOVETO}, {8, 2, PK_LINETO}, {8, 8, PK_LINETO}, {2, 8, PK_LINETO}, {2, 2, PK_LINETO}});
  Canvas ring(10, 10, square, false, PEN_RING, 2);
  EXPECT_EQ(ring.A(2, 5), 255);
  EXPECT_EQ(ring.A(5, 5), 0);
  EXPECT_EQ(ring.A(7, 5), 255);

  // No pen, no paint, but no error either.
  Canvas thin(10, 10, line, false, PEN_LINE, 0.0001f);
  EXPECT_TRUE(thin.Result);
  EXPECT_EQ(CoveredArea(thin.Bitmap.get()), 0);
}

TEST(Rasterizer, MalformedPathsPaintNothing) {
  const TPath cases[] = {
      MakePath({{1, 1, PK_LINETO}, {5, 5, PK_LINETO}}),
      MakePath({{0, 0, PK_MOVETO}, {5, 0, PK_LINETO}, {5, 5, PK_QUADRATIC}}),
      MakePath({{0, 0, PK_MOVETO}, {5, 0, PK_LINETO}, {5, 5, PK_CUBIC}, {0, 5, 0}}),
      MakePath({{0, 0, PK_MOVETO}, {5, 0, PK_LINETO}, {5, 5, PK_CLOSE}, {0, 5, PK_LINETO}}),
  };
  for (const TPath& path : cases) {
    Canvas canvas(6, 6, path);
    EXPECT_FALSE(canvas.Result);
    EXPECT_EQ(CoveredArea(canvas.Bitmap.get()), 0);
  }
  CaptureStdout out;
  Canvas unknown(6, 6, MakePath({{0, 0, PK_MOVETO}, {5, 0, 5}, {5, 5, PK_LINETO}}));
  EXPECT_NE(out.Finish().find("Unknown Path Command"), std::string::npos);
  EXPECT_TRUE(unknown.Result);
}

TEST(Rasterizer, FarCoordinatesAreClampedAndFarCurvesCostNothing) {
  EXPECT_EQ(REST(67108863.0f), 67108863.0f);
  EXPECT_EQ(REST(1e9f), 67108864.0f);
  EXPECT_EQ(REST(-1e9f), -67108864.0f);
  // A huge shape still covers the canvas exactly.
  TPath huge;
  test::AddRect(huge, -1e12f, -1e12f, 1e12f, 1e12f);
  EXPECT_EQ(CoveredArea(Canvas(3, 3, huge).Bitmap.get()), 9);
  // A curve far off the canvas adds only its end point.
  const TPath far = MakePath({{0, 0, PK_MOVETO},
                              {1e7f, 0, PK_LINETO},
                              {3e7f, 5e7f, PK_CUBIC},
                              {-3e7f, 5e7f, 0},
                              {0, 1e7f, 0}});
  Canvas canvas(4, 4, far);
  EXPECT_TRUE(canvas.Result);
  EXPECT_EQ(CoveredArea(canvas.Bitmap.get()), 16);
}

TEST(Rasterizer, PaintingMustBeBracketed) {
  TRef<TRasterHelper> helper(new TRasterHelper);
  CaptureStdout out;
  helper->BEGINPAINTEX(0, 5, CLA_WHITE);
  EXPECT_EQ(helper->ENDPAINT(), nullptr);
  const std::string text = out.Finish();
  EXPECT_NE(text.find("TRasterHelper.BeginPaint: W or H = 0"), std::string::npos);
  EXPECT_NE(text.find("No Previous Call of TRasterHelper.BeginPaint"), std::string::npos);

  helper->BEGINPAINTEX(2, 1, FCOLORA(1, 2, 3, 4));
  TRef<TDirectBitmap> b(helper->ENDPAINT());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->SCANLINE(0)[4 + 3], 4);
}

TEST(Rasterizer, MatrixTransformsApplyInOrder) {
  TRef<TRasterHelper> helper(new TRasterHelper);
  helper->ADDMATRIXTRANSFORM(SCALE(2, 2));
  helper->ADDMATRIXTRANSFORM(TRANSLATE(1, 0));
  helper->BEGINPAINT(6, 2);
  TPath unit;
  test::AddRect(unit, 0, 0, 1, 1);
  helper->ADDPATH(unit, false);
  TRef<TDirectBitmap> b(helper->ENDPAINT());
  EXPECT_EQ(Alphas(b.get()), (std::vector<uint8_t>{0, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0}));
}

}  // namespace
}  // namespace sp
