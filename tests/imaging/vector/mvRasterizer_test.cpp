#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "RasterFixtures.h"
#include "imaging/vector/mvRasterizerUtils.h"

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

// One scan-line callback: the row, the run and the coverage words of the run.
struct TRun {
  int32_t Row, X1, X2;
  std::vector<uint16_t> Coverage;
  bool operator==(const TRun&) const = default;
};

// The rasteriser's rules taken literally, one sub-scanline at a time, every edge crossed on its
// own: what the row-at-a-time rasteriser must reproduce exactly.
std::vector<TRun> RasterizeLiterally(TOutline& outline, int32_t width, int32_t height) {
  std::vector<TRun> runs;
  outline.SORTITEMS();
  const std::vector<int32_t>& sorted = outline.SortIndex();
  if (sorted.empty()) return runs;
  const int32_t right = width * 16, mask = outline.EvenOdd ? 1 : -1;
  std::vector<int32_t> coverage(width, 0);
  int32_t pendingFirst = INT32_MAX, pendingLast = -1;
  const auto emit = [&](int32_t row) {
    for (int32_t x = pendingFirst; x <= pendingLast; ++x) {
      if (coverage[x] == 0) continue;
      TRun run{row, x, x, {}};
      while (run.X2 + 1 <= pendingLast && coverage[run.X2 + 1] != 0) ++run.X2;
      for (int32_t p = x; p <= run.X2; ++p) run.Coverage.push_back(uint16_t(coverage[p]));
      runs.push_back(run);
      std::fill(coverage.begin() + x, coverage.begin() + run.X2 + 1, 0);
      x = run.X2;
    }
    pendingFirst = INT32_MAX;
    pendingLast = -1;
  };
  const auto cover = [&](int32_t s, int32_t e) {
    const int32_t p1 = s / 16, p2 = (e - 1) / 16;
    pendingFirst = std::min(pendingFirst, p1);
    pendingLast = std::max(pendingLast, p2);
    if (p1 == p2) {
      coverage[p1] += (e - 1) % 16 - s % 16 + 1;
      return;
    }
    coverage[p1] += 16 - s % 16;
    coverage[p2] += (e - 1) % 16 + 1;
    for (int32_t p = p1 + 1; p < p2; ++p) coverage[p] += 16;
  };
  std::vector<int32_t> active;
  size_t next = 0;
  for (int32_t y = std::max(outline.Item(sorted[0]).Y, 0); y < height * 16; ++y) {
    while (next < sorted.size() && outline.Item(sorted[next]).Y <= y) active.push_back(sorted[next++]);
    std::vector<std::pair<int32_t, int32_t>> crossings;  // x, direction
    std::vector<int32_t> still;
    for (int32_t i : active) {
      const int32_t x = TRasterizer::CALCXVALUE(outline.Item(i), y);
      if (x == INT32_MIN) continue;
      still.push_back(i);
      crossings.push_back({x, GETITEMINV(outline.Item(i))});
    }
    active = still;
    if (active.empty() && next == sorted.size()) {
      if (pendingFirst <= pendingLast) emit(y / 16);
      break;
    }
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](auto a, auto b) { return a.first < b.first; });
    int32_t spanStart = 0, winding = 0, enter = 1;
    for (auto [x, direction] : crossings) {
      const int32_t xc = std::min(x, right);
      if (winding == 0) enter = direction;
      if (spanStart < xc) {
        if (((winding * enter) & mask) > 0) cover(spanStart, xc);
        spanStart = xc;
      }
      winding += direction;
      if (x >= right) break;
    }
    if ((y + 1) % 16 == 0 && pendingFirst <= pendingLast) emit(y / 16);
  }
  return runs;
}

TEST(Rasterizer, RowsMatchTheRulesAppliedSubScanlineBySubScanline) {
  // Random polygons, several contours each: glyph-like rings made of short edges (chains of
  // edges that continue one another), stars whose edges cross, axis-aligned steps with vertical
  // edges, points on the 1/32 grid (crossings that round from a tie), canvases too narrow for the
  // shape, and shapes partly far off. One rasteriser serves them all, as its coverage row grows.
  std::mt19937 random(2024);
  const auto uniform = [&random](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(random);
  };
  TRef<TOutline> outline(new TOutline);
  TRef<TRasterizer> rasterizer(new TRasterizer);
  std::vector<TRun> runs;
  outline->OnScanLine = [&runs](TOutline*, int32_t y, int32_t x1, int32_t x2,
                                std::span<uint16_t> coverage) {
    runs.push_back({y, x1, x2, {coverage.begin() + x1, coverage.begin() + x2 + 1}});
  };
  for (int32_t shape = 0; shape < 400; ++shape) {
    const int32_t w = 1 + int32_t(random() % 48), h = 1 + int32_t(random() % 48);
    const bool onGrid = random() % 2 == 0, farOff = random() % 8 == 0;
    outline->RESET();
    outline->EvenOdd = random() % 2 == 0;
    for (int32_t contour = 1 + int32_t(random() % 3); contour > 0; --contour) {
      const int32_t kind = int32_t(random() % 3), n = 3 + int32_t(random() % 40);
      const double cx = uniform(-0.2, 1.2) * w, cy = uniform(-0.2, 1.2) * h;
      const double r = uniform(0.2, 0.8) * std::max(w, h);
      TFloatPoint p{float(cx), float(cy)};
      for (int32_t i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        if (kind == 0) p = {float(cx + r * std::cos(a)), float(cy + 0.7 * r * std::sin(a))};
        if (kind == 1) p = {float(cx + uniform(0, r) * std::cos(a * 3)), float(cy + uniform(0, r) * std::sin(a * 3))};
        if (kind == 2 && i % 2) p.X = float(cx + uniform(-r, r));
        if (kind == 2 && !(i % 2)) p.Y = float(cy + uniform(-r, r));
        if (onGrid) p = {std::round(p.X * 32) / 32, std::round(p.Y * 32) / 32};
        if (farOff && i == 0) p.Y = -1e6f;
        if (i == 0)
          outline->STARTPOINT(p);
        else
          outline->ADDPOINT(p);
      }
    }
    runs.clear();
    rasterizer->RASTERIZEOUTLINE(outline.get(), w, h);
    ASSERT_EQ(runs, RasterizeLiterally(*outline, w, h)) << "shape " << shape;
  }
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
