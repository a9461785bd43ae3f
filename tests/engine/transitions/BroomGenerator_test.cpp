#include "engine/transitions/BroomGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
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
constexpr float kDistance = 100;

TRef<TBroomEffect> Broom(int32_t direction, float distance = kDistance, float edge = kEdge,
                         const TRect& rect = kRect) {
  TRef<TBroomEffect> b(new TBroomEffect(direction, distance));
  b->INIT(rect, kLength, edge);
  return b;
}

std::vector<TRecordedTriangle> Draw(TBroomEffect* broom, float phase, int32_t cols = 3,
                                    int32_t rows = 2) {
  TRef<TRecordingController> grid(new TRecordingController);
  grid->InitGrid(broom->Bounds, cols, rows);
  broom->SETPHASEOFFS(phase);
  broom->GENPHASE(grid.get());
  return grid->Triangles;
}

TEST(TBroom, EachDirectionPlacesItsPivotAndInterval) {
  const double w = 640, h = 480, d = kDistance;
  const double diag = std::hypot(w / 2 + d, h / 2 + d);
  struct Row {
    int32_t direction;
    double px, py, D, start, end;
    bool wrap;
  };
  const Row rows[] = {
      {1, 320, -d, h / 2 + d, PI / 2 + std::atan(2 * d / w), 3 * PI / 2 - std::atan(2 * d / w), false},
      {2, w + d, 240, w / 2 + d, PI + std::atan(2 * d / h), 2 * PI - std::atan(2 * d / h), false},
      {3, 320, h + d, h / 2 + d, 3 * PI / 2 + std::atan(2 * d / w), 5 * PI / 2 - std::atan(2 * d / w), true},
      {4, -d, 240, w / 2 + d, std::atan(2 * d / h), PI - std::atan(2 * d / h), false},
      {5, w + d, -d, diag, PI + std::atan(d / (d + h)), 3 * PI / 2 - std::atan(d / (d + w)), false},
      {6, w + d, h + d, diag, 3 * PI / 2 + std::atan(d / (d + w)), 2 * PI - std::atan(d / (d + h)), false},
      {7, -d, h + d, diag, std::atan(d / (d + h)), PI / 2 - std::atan(d / (d + w)), false},
      {8, -d, -d, diag, PI / 2 + std::atan(d / (d + w)), PI - std::atan(d / (d + h)), false},
  };
  for (const Row& r : rows) {
    TRef<TBroom> b(MAKEBROOM(r.direction, {0, 480, 0, 640}, kDistance, kEdge));
    ASSERT_TRUE(b);
    const double s = 2 * std::atan(kEdge / (2 * r.D));
    EXPECT_NEAR(b->PivotX, r.px, 1e-9) << r.direction;
    EXPECT_NEAR(b->PivotY, r.py, 1e-9) << r.direction;
    EXPECT_NEAR(b->SoftAngle, s, 1e-9) << r.direction;
    double start = 0, end = 0;
    b->GETPOSITIONINTERVAL(start, end);
    EXPECT_NEAR(start, r.start - s, 1e-9) << r.direction;
    EXPECT_NEAR(end, r.end, 1e-9) << r.direction;
    EXPECT_EQ(b->Wrap, r.wrap) << r.direction;
    EXPECT_NEAR(b->GETCENTERX(), r.px / w, 1e-9);
    EXPECT_NEAR(b->GETCENTERY(), r.py / h, 1e-9);
  }
  EXPECT_EQ(MAKEBROOM(0, {0, 480, 0, 640}, 1, 1), nullptr);
  EXPECT_EQ(MAKEBROOM(9, {0, 480, 0, 640}, 1, 1), nullptr);
}

// The angle of (x, y) about the pivot: 0 up, clockwise on the screen.
double AngleAbout(const TBroom& b, double x, double y) {
  double a = std::atan2(x - b.PivotX, b.PivotY - y);
  if (a < 0) a += 2 * PI;
  if (b.Wrap && a < PI) a += 2 * PI;
  return a;
}

TEST(TBroomEffect, EveryDirectionCoversOnceWithTheSweepsValues) {
  const auto points = [](const TRecordedTriangle& t) { return t.Points; };
  for (int32_t direction = 1; direction <= 8; ++direction) {
    TRef<TBroomEffect> broom = Broom(direction);
    for (float phase : {0.0f, 200.0f, 500.0f, 730.0f, kLength}) {
      SCOPED_TRACE(::testing::Message() << "direction " << direction << " phase " << phase);
      const std::vector<TRecordedTriangle> triangles = Draw(broom.get(), phase);
      const TBroom& b = *broom->GENERATOR();
      double area = 0;
      for (const TRecordedTriangle& t : triangles) area += test::TriangleArea(t.Points);
      EXPECT_NEAR(area, 640.0 * 480, 1);
      const double angle = broom->StartAngle + phase / kLength * broom->Span;
      EXPECT_NEAR(b.Angle, angle, 1e-6);
      for (double y = 2.7; y < 480; y += 19.3) {
        for (double x = 1.3; x < 640; x += 17.9) {
          ASSERT_GE(test::CoverCount(triangles, points, x, y, false), 1) << x << "," << y;
          ASSERT_LE(test::CoverCount(triangles, points, x, y, true), 1) << x << "," << y;
          const double a = AngleAbout(b, x, y);
          // Within a sample step of the edge's ends the fan blurs the corner of the curve.
          const double step = 2 * PI / 1000;
          if (std::abs(a - angle) < 1.5 * step || std::abs(a - angle - b.SoftAngle) < 1.5 * step)
            continue;
          const auto sweep = [&](double at) {
            if (at < angle) return 0.0;
            if (at >= angle + b.SoftAngle) return 255.0;
            return double(TABLE[size_t(std::nearbyint((at - angle) * 255 / b.SoftAngle))]);
          };
          // The fan's pivot carries the mean of its two samples: within a sample step's change.
          const double tolerance = 2 + std::abs(sweep(a + step) - sweep(a - step)) / 2;
          ASSERT_NEAR(test::AlphaAt(triangles, x, y), 255 - sweep(a), tolerance) << x << "," << y;
        }
      }
    }
    // At the start the picture is hidden, at the end shown, wherever one looks.
    for (auto [phase, alpha] : {std::pair{0.0f, 0.0}, std::pair{kLength, 255.0}}) {
      const std::vector<TRecordedTriangle> triangles = Draw(broom.get(), phase);
      for (double y = 1; y < 480; y += 95)
        for (double x = 1; x < 640; x += 127)
          EXPECT_NEAR(test::AlphaAt(triangles, x, y), alpha, 1e-3) << direction << " " << phase;
    }
  }
}

TEST(TBroomEffect, BackwardDirectionsRunTheSweepFromItsEnd) {
  for (int32_t direction = 1; direction <= 8; ++direction) {
    TRef<TBroomEffect> forward = Broom(direction);
    TRef<TBroomEffect> backward = Broom(direction + 8);
    EXPECT_FALSE(forward->Reverse);
    EXPECT_TRUE(backward->Reverse);
    EXPECT_EQ(backward->Direction, direction);
    for (float p : {0.0f, 0.3f, 0.5f, 0.9f}) {
      const auto a = Draw(backward.get(), p * kLength);
      const auto b = Draw(forward.get(), (1 - p) * kLength);
      ASSERT_EQ(a.size(), b.size()) << direction << " " << p;
      for (size_t i = 0; i < a.size(); ++i) {
        for (size_t k = 0; k < 3; ++k) {
          EXPECT_NEAR(a[i].Points[k].X, b[i].Points[k].X, 1e-3);
          EXPECT_NEAR(a[i].Points[k].Y, b[i].Points[k].Y, 1e-3);
          EXPECT_NEAR(a[i].Points[k].V, b[i].Points[k].V, 1e-3);
        }
      }
    }
  }
}

TEST(TBroomEffect, EachGeneratorKeepsItsOwnWrap) {
  // A broom sweeping up from below, then another direction's generator made, then the first
  // drawn again: as before.
  TRef<TBroomEffect> down = Broom(3);
  const auto before = Draw(down.get(), 400);
  TRef<TBroomEffect> up = Broom(1);
  Draw(up.get(), 400);
  const auto after = Draw(down.get(), 400);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i)
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(before[i].Points[k].V, after[i].Points[k].V);
  // Its sweep runs from the left through straight up: at 0.4 it has passed the top left corner
  // but not the top right one, which lies below pi about the pivot.
  EXPECT_NEAR(test::AlphaAt(after, 10, 10), 255, 1e-3);
  EXPECT_NEAR(test::AlphaAt(after, 630, 10), 0, 1e-3);
}

TEST(TBroomEffect, EmptyRectanglesHardEdgesAndOddInput) {
  // An empty rectangle draws nothing.
  for (const TRect& r : {TRect{5, 5, 5, 100}, TRect{0, 0, 100, 0}, TRect{10, 10, 0, 0}}) {
    TRef<TBroomEffect> b = Broom(2, 0, 0, r);
    TRef<TRecordingController> grid(new TRecordingController);
    grid->InitGrid({0, 0, 100, 100}, 1, 1);
    b->SETPHASEOFFS(500);
    b->GENPHASE(grid.get());
    EXPECT_TRUE(grid->Triangles.empty());
  }
  // A generator on an empty picture has a finite interval and emits nothing.
  for (int32_t direction = 1; direction <= 8; ++direction) {
    TRef<TBroom> b(MAKEBROOM(direction, {0, 0, 0, 0}, 0, 0));
    double start = 1, end = 1;
    b->GETPOSITIONINTERVAL(start, end);
    EXPECT_TRUE(std::isfinite(start) && std::isfinite(end));
    int32_t count = 0;
    b->OnTriangle = [&](const TTriangleV&) { ++count; };
    b->GENERATOR(1);
    EXPECT_EQ(count, 0);
  }
  // A hard edge (no edge width, or a pivot distance that is not a positive number): every
  // sample on the rim is 0 or 255.
  for (float distance : {0.0f, 50.0f, -20.0f, std::nanf("")}) {
    for (float edge : {0.0f, -5.0f, std::nanf("")}) {
      TRef<TBroom> b(MAKEBROOM(5, {0, 480, 0, 640}, distance, edge));
      EXPECT_GE(b->PivotDistance, 0);
      EXPECT_EQ(b->SoftAngle, 0);
      int32_t count = 0;
      b->OnTriangle = [&](const TTriangleV& t) {
        ++count;
        EXPECT_TRUE(t[0].V == 0 || t[0].V == 255) << t[0].V;
        EXPECT_TRUE(t[1].V == 0 || t[1].V == 255) << t[1].V;
      };
      b->GENERATOR(4);
      EXPECT_GT(count, 0);
    }
  }
  // An unknown direction makes no generator.
  TRef<TBroomEffect> none = Broom(17);
  EXPECT_TRUE(Draw(none.get(), 500).empty());
  EXPECT_EQ(none->GENERATOR(), nullptr);
}

TEST(TBroomEffect, AFarPivotStillReachesTheFarCorner) {
  // With the pivot far off the corner, height + width + distance falls short of the far corner.
  TRef<TBroomEffect> b = Broom(8, 5000);
  const auto triangles = Draw(b.get(), kLength, 2, 2);
  double area = 0;
  for (const TRecordedTriangle& t : triangles) area += test::TriangleArea(t.Points);
  EXPECT_NEAR(area, 640.0 * 480, 1);
  EXPECT_NEAR(test::AlphaAt(triangles, 639, 479), 255, 1e-3);
}

}  // namespace
}  // namespace sp
