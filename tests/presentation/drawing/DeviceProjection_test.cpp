#include "presentation/drawing/DeviceProjection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CaptureStdout.h"

namespace sp {
namespace {

// The camera of an 800 × 600 device: one device height in front of the screen.
constexpr T3DPoint kCamera{400, 300, -600};

TEST(DeviceProjection, PointsOntoTheScreen) {
  struct Case {
    T3DPoint point;
    TFloatPoint screen;
  };
  const Case cases[] = {
      // On the screen plane a point stays where it is.
      {{10, 20, 0}, {10, 20}},
      // Twice as far as the screen from the eye: half way to the camera's axis.
      {{0, 0, 600}, {200, 150}},
      // Half way from the eye: twice as far from the axis.
      {{300, 200, -300}, {200, 100}},
      // At the eye's own depth the divisor is held to the guard instead of dividing by zero.
      {{400, 300, -600}, {400, 300}},
  };
  for (const Case& c : cases) {
    const TFloatPoint p = DEV_PROJECTPOINT(c.point, kCamera);
    EXPECT_FLOAT_EQ(p.X, c.screen.X);
    EXPECT_FLOAT_EQ(p.Y, c.screen.Y);
  }
  const TFloatPoint atEye = DEV_PROJECTPOINT({401, 300, -600}, kCamera);
  EXPECT_TRUE(std::isfinite(atEye.X));
}

// A screen point taken back onto a plane lies on the plane and projects to the same screen point.
TEST(DeviceProjection, ScreenPointsOntoPlanes) {
  T3DBasis tilted;
  ASSERT_TRUE(_3DINITBASIS(tilted, {100, 50, 200}, {0.8f, 0, 0.6f}, {0, 1, 0.2f}, {0, 0, 1}));
  T3DBasis flat;
  ASSERT_TRUE(_3DINITBASIS(flat, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
  for (const T3DBasis* basis : {&tilted, &flat}) {
    for (const TFloatPoint screen :
         {TFloatPoint{0, 0}, TFloatPoint{640, 120}, TFloatPoint{400, 300}}) {
      const T3DPoint p = DEV_PROJECTSCREENPOINTTOOBJECTPLANE(screen, *basis, kCamera);
      const T3DPoint local = _3DPOINTTONEWBASIS(*basis, p);
      EXPECT_NEAR(local.Z, 0, 1e-3);
      const TFloatPoint back = DEV_PROJECTPOINT(p, kCamera);
      EXPECT_NEAR(back.X, screen.X, 1e-2);
      EXPECT_NEAR(back.Y, screen.Y, 1e-2);
    }
  }
  // The screen plane itself gives the screen point at depth 0.
  const T3DPoint p = DEV_PROJECTSCREENPOINTTOOBJECTPLANE({12, 34}, flat, kCamera);
  EXPECT_FLOAT_EQ(p.X, 12);
  EXPECT_FLOAT_EQ(p.Y, 34);
  EXPECT_FLOAT_EQ(p.Z, 0);
}

TEST(DeviceProjection, CameraWithoutDepth) {
  T3DBasis flat;
  ASSERT_TRUE(_3DINITBASIS(flat, {0, 0, 50}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
  test::CaptureStdout out;
  const T3DPoint p = DEV_PROJECTSCREENPOINTTOOBJECTPLANE({7, 8}, flat, {400, 300, 0});
  EXPECT_NE(out.Finish().find("  Camera.Z = 0  "), std::string::npos);
  EXPECT_FLOAT_EQ(p.X, 7);
  EXPECT_FLOAT_EQ(p.Y, 8);
  EXPECT_FLOAT_EQ(p.Z, 0);
}

}  // namespace
}  // namespace sp
