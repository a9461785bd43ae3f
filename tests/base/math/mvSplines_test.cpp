#include "base/math/mvSplines.h"

#include <gtest/gtest.h>

#include <vector>

namespace sp {
namespace {

TEST(Splines, PolynomialsMeetTheirControlPoints) {
  EXPECT_DOUBLE_EQ(SQUARESPLINE(0, 10, 4, 0), 0);
  EXPECT_DOUBLE_EQ(SQUARESPLINE(0, 10, 4, 1), 4);
  EXPECT_DOUBLE_EQ(SQUARESPLINE(0, 10, 4, 0.5), 6);  // (0 + 20 + 4) / 4
  EXPECT_DOUBLE_EQ(CUBICSPLINE(1, 2, 3, 8, 0), 1);
  EXPECT_DOUBLE_EQ(CUBICSPLINE(1, 2, 3, 8, 1), 8);
  EXPECT_DOUBLE_EQ(CUBICSPLINE(1, 2, 3, 8, 0.5), (1 + 6 + 9 + 8) / 8.0);
}

// The single-precision form gives what the double form gives for the same (widened) values.
TEST(Splines, SinglePrecisionCubicMatchesTheDoubleForm) {
  const float points[][4] = {{0, 0.42f, 0.58f, 1}, {1, -2.5f, 1e6f, 3.25f}, {0, 1e-7f, 0.3f, 0}};
  for (const auto& p : points)
    for (double t : {0.0, 1e-9, 0.1, 0.5, 0.73, 1.0, 1.5, -0.25})
      EXPECT_EQ(CUBICSPLINEOPT(p[0], p[1], p[2], p[3], t), CUBICSPLINE(p[0], p[1], p[2], p[3], t))
          << t;
  EXPECT_DOUBLE_EQ(CUBICSPLINEOPT(1, 2, 3, 8, 0.5), (1 + 6 + 9 + 8) / 8.0);
}

struct Collected {
  std::vector<TFloatPoint> Points;
  T2DSplineParams Params;
  Collected(TFloatPoint p0, TFloatPoint p1, TFloatPoint p2, TFloatPoint p3 = {}) {
    Params.AddPoint = [this](TFloatPoint p) { Points.push_back(p); };
    Params.Barrier = [](double dx, double dy, void*) { return dx * dx + dy * dy < 1.0; };
    Params.P0 = p0;
    Params.P1 = p1;
    Params.P2 = p2;
    Params.P3 = p3;
  }
};

TEST(Splines, SubdivisionRunsWhileTheUpperParameterExceedsTheLowerOne) {
  Collected q({0, 0}, {8, 16}, {16, 0});
  RECSQUARESPLINE2D(q.Params, q.Params.P0, q.Params.P2, 1.0, 0.0, 32);
  ASSERT_GT(q.Points.size(), 8u);
  for (const TFloatPoint& p : q.Points) {
    // Every emitted point lies on the parabola y = 2x - x²/8.
    EXPECT_NEAR(p.Y, 2 * p.X - p.X * p.X / 8, 1e-3);
  }
  EXPECT_FLOAT_EQ(q.Points.back().X, 16);
  for (size_t i = 1; i < q.Points.size(); ++i) EXPECT_GT(q.Points[i].X, q.Points[i - 1].X);

  // The parameters the other way round leave nothing to subdivide: the chord.
  Collected swapped({0, 0}, {8, 16}, {16, 0});
  RECSQUARESPLINE2D(swapped.Params, swapped.Params.P0, swapped.Params.P2, 0.0, 1.0, 32);
  ASSERT_EQ(swapped.Points.size(), 1u);

  Collected c({0, 0}, {0, 16}, {16, 16}, {16, 0});
  RECCUBICSPLINE2D(c.Params, c.Params.P0, c.Params.P3, 1.0, 0.0, 32);
  ASSERT_GT(c.Points.size(), 8u);
  EXPECT_FLOAT_EQ(c.Points.back().X, 16);
  EXPECT_FLOAT_EQ(c.Points.back().Y, 0);
}

TEST(Splines, DepthBoundsTheRecursion) {
  Collected q({0, 0}, {8, 16}, {16, 0});
  RECSQUARESPLINE2D(q.Params, q.Params.P0, q.Params.P2, 1.0, 0.0, 1);
  EXPECT_TRUE(q.Points.empty());
  // Pieces still too long when the depth runs out are dropped, not emitted.
  RECSQUARESPLINE2D(q.Params, q.Params.P0, q.Params.P2, 1.0, 0.0, 3);
  EXPECT_TRUE(q.Points.empty());
}

}  // namespace
}  // namespace sp
