#include "engine/transitions/ArrowGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "TransitionRecorder.h"
#include "engine/transitions/mvDrawFilter2.h"

namespace sp {
namespace {

using test::TRecordedTriangle;
using test::TRecordingController;

constexpr double PI = std::numbers::pi;
constexpr TRect kRect{0, 0, 640, 480};
constexpr float kLength = 1000;
constexpr float kEdge = 64;

TEST(TABLE, RisesQuadraticallyAndMirrorsAboutTheMiddle) {
  EXPECT_EQ(TABLE[0], 0);
  EXPECT_EQ(TABLE[16], 2);
  EXPECT_EQ(TABLE[127], 126);
  EXPECT_EQ(TABLE[128], 129);
  EXPECT_EQ(TABLE[255], 255);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(TABLE[size_t(255 - i)], 255 - TABLE[size_t(i)]) << i;
  // Indexes round to the nearest, halves to even, and stay within the table.
  EXPECT_EQ(TABLEAT(16.5), TABLE[16]);
  EXPECT_EQ(TABLEAT(17.5), TABLE[18]);
  EXPECT_EQ(TABLEAT(-1e30), 0);
  EXPECT_EQ(TABLEAT(1e30), 255);
  EXPECT_EQ(TABLEAT(std::nan("")), 0);
}

// The soft-edge table at an index rounded to the nearest, within the table.
double T(double index) {
  if (!(index > 0)) return 0;
  return TABLE[size_t(std::nearbyint(std::min(index, 255.0)))];
}

// What the clock shows at (x, y) for the hand at angle a about (cx, cy) with band width e, after
// the effect's inversion: 255 swept, 0 not. The hand's band is measured along the bottom edge B
// between the band's two sides P and Q, with B cancelled out so that it stays exact for a level
// hand.
double ClockAlpha(double x, double y, double cx, double cy, double e, double a) {
  const double rs = T((x - cx + e / 2) * 255 / e);
  // (x - (B - y) tan a - P) / (Q - P), P and Q the band sides' intercepts with the bottom edge.
  const double num = (x - (cx + std::cos(a) * e / 2)) + (y - (cy + std::sin(a) * e / 2)) * std::tan(a);
  const double rh = T(num / (-e / std::cos(a)) * 255);
  double v;
  if (a < PI) {
    const double m = std::min(rs, rh);
    v = a < 0.9 * PI ? std::pow((0.9 * PI - a) / (0.9 * PI), 2) * ((rs + rh - 255) - m) + m : m;
  } else {
    const double m = std::max(rs, rh);
    v = a > 1.1 * PI ? std::pow((a - 1.1 * PI) / (0.9 * PI), 2) * ((rs + rh) - m) + m : m;
  }
  return std::clamp(v, 0.0, 255.0);
}

struct TClockRun {
  TRef<TClockEffect> Effect;
  TRef<TRecordingController> Grid;
};

TClockRun RunClock(float phase, bool mirror, int32_t cols, int32_t rows, const TRect& out = kRect) {
  TClockRun run{TRef<TClockEffect>(new TClockEffect(0.5f, 0.5f, mirror)),
                TRef<TRecordingController>(new TRecordingController)};
  run.Effect->INIT(kRect, kLength, kEdge);
  run.Effect->SetOutRect(out);
  run.Grid->InitGrid(out, cols, rows);
  run.Effect->SETPHASEOFFS(phase);
  run.Effect->GENPHASE(run.Grid.get());
  return run;
}

double TotalArea(const std::vector<TRecordedTriangle>& triangles) {
  double area = 0;
  for (const TRecordedTriangle& t : triangles) area += test::TriangleArea(t.Points);
  return area;
}

TEST(TClockEffect, StartsHiddenEndsShownAndMovesTheHalfJustBelowPi) {
  TClockRun start = RunClock(0, false, 2, 2);
  EXPECT_TRUE(start.Grid->Triangles.empty());
  TClockRun end = RunClock(kLength, false, 2, 2);
  EXPECT_NEAR(TotalArea(end.Grid->Triangles), 640.0 * 480, 1e-3);
  for (const TRecordedTriangle& t : end.Grid->Triangles)
    for (const TPointInfo& p : t.Points) EXPECT_EQ(p.V, 255);
  TClockRun half = RunClock(kLength / 2, false, 1, 1);
  EXPECT_NEAR(half.Effect->GENERATOR()->Angle, PI - 1e-6, 1e-12);
  // Just below pi the right half is shown and the left hidden.
  EXPECT_NEAR(test::AlphaAt(half.Grid->Triangles, 500, 400), 255, 1e-3);
  EXPECT_NEAR(test::AlphaAt(half.Grid->Triangles, 100, 100), 0, 1e-3);
  // Nothing to draw on an empty rectangle, and no controller draws nothing.
  TRef<TClockEffect> empty(new TClockEffect(0.5f, 0.5f, false));
  empty->INIT({10, 10, 10, 50}, kLength, kEdge);
  empty->SETPHASEOFFS(kLength);
  TRef<TRecordingController> grid(new TRecordingController);
  grid->InitGrid({0, 0, 64, 64}, 1, 1);
  empty->GENPHASE(grid.get());
  empty->GENPHASE(nullptr);
  EXPECT_TRUE(grid->Triangles.empty());
}

// Phases that put the hand right, down and left among others; mirror on and off.
TEST(TClockEffect, CoversTheRectangleOnceWithTheSoftBandsValues) {
  for (float phase : {40.0f, 130.0f, 250.0f, 333.0f, 500.0f, 610.0f, 750.0f, 880.0f, 975.0f}) {
    for (bool mirror : {false, true}) {
      const double angle = phase == 500 ? PI - 1e-6 : 2 * PI * phase / kLength;
      SCOPED_TRACE(::testing::Message() << "phase " << phase << (mirror ? " mirrored" : ""));
      // The alpha one sees at (x, y): the mirrored clock shows what the plain one shows at the
      // mirrored point.
      const auto expected = [&](double x, double y) {
        return ClockAlpha(mirror ? 640 - x : x, y, 320, 240, kEdge, angle);
      };
      TClockRun tiled = RunClock(phase, mirror, 3, 2);
      const auto& triangles = tiled.Grid->Triangles;
      EXPECT_NEAR(TotalArea(triangles), 640.0 * 480, 0.5);
      const auto points = [](const TRecordedTriangle& t) { return t.Points; };
      for (double y = 3.3; y < 480; y += 23.7) {
        for (double x = 1.9; x < 640; x += 11.3) {
          ASSERT_GE(test::CoverCount(triangles, points, x, y, false), 1) << x << "," << y;
          ASSERT_LE(test::CoverCount(triangles, points, x, y, true), 1) << x << "," << y;
          const double want = expected(x, y);
          const double got = test::AlphaAt(triangles, x, y);
          // Away from the bands the picture is wholly shown or hidden; across them the ten
          // slices follow the soft curve closely.
          const double px = mirror ? 640 - x : x;
          if (std::abs(px - 320) >= kEdge / 2 &&
              std::abs((px - 320) * std::cos(angle) + (y - 240) * std::sin(angle)) >= kEdge / 2) {
            ASSERT_TRUE(want == 0 || want == 255) << x << "," << y;
            ASSERT_NEAR(got, want, 1e-3) << x << "," << y;
          } else {
            ASSERT_NEAR(got, want, 6) << x << "," << y;
          }
        }
      }
      // Untiled, every vertex carries the value of its own position.
      TClockRun whole = RunClock(phase, mirror, 1, 1);
      for (const TRecordedTriangle& t : whole.Grid->Triangles) {
        for (const TPointInfo& p : t.Points) ASSERT_NEAR(p.V, expected(p.X, p.Y), 4) << p.X << "," << p.Y;
      }
    }
  }
}

TEST(TClockEffect, TenSlicesAcrossEachBand) {
  // A quarter turn: the start band runs up from the centre, the hand's band right of it.
  TClockRun run = RunClock(250, false, 1, 1);
  std::set<float> top, right;
  for (const TRecordedTriangle& t : run.Grid->Triangles) {
    for (const TPointInfo& p : t.Points) {
      if (p.Y == 0 && std::abs(p.X - 320) <= kEdge / 2 + 0.01) top.insert(p.X);
      if (p.X == 640 && std::abs(p.Y - 240) <= kEdge / 2 + 0.01) right.insert(p.Y);
    }
  }
  EXPECT_EQ(top.size(), 11u);
  EXPECT_EQ(right.size(), 11u);
}

TEST(TClockEffect, MapsBoundsOntoTheOutputRectangle) {
  // The same clock drawn into a rectangle twice the size and moved shows the same picture there.
  const TRect out{100, 50, 1380, 1010};
  TClockRun small = RunClock(300, false, 1, 1);
  TClockRun big = RunClock(300, false, 2, 2, out);
  for (double y = 11; y < 480; y += 37) {
    for (double x = 7; x < 640; x += 41) {
      EXPECT_NEAR(test::AlphaAt(big.Grid->Triangles, 100 + 2 * x, 50 + 2 * y),
                  test::AlphaAt(small.Grid->Triangles, x, y), 0.5);
    }
  }
}

TEST(TArrow, AnEdgeWidthOfZeroAndAnglesOutsideTheTurn) {
  TRef<TArrow> arrow(new TArrow({0, 100, 0, 100}, 50, 50, 0));
  EXPECT_FLOAT_EQ(arrow->EdgeWidth, 0.001f);
  int32_t count = 0;
  arrow->OnTriangle = [&](const TTriangleV& t) {
    ++count;
    for (const TFloatPointV& p : t) {
      EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
      EXPECT_GE(p.V, 0);
      EXPECT_LE(p.V, 255);
    }
  };
  for (double a : {-1.0, 0.0, 5e-7, std::nan("")}) {
    arrow->GENERATOR(a);
    EXPECT_EQ(count, 0) << a;
  }
  arrow->GENERATOR(7.0);
  EXPECT_EQ(count, 2);
  arrow->GENERATOR(2.0);
  EXPECT_GT(count, 2);
}

}  // namespace
}  // namespace sp
