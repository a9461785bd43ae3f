#include "render/drawing/Draw3DBlur.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sp {
namespace {

TEST(BlurPlan, LevelsStepAndFractionFollowTheHalfSizeRadius) {
  struct TCase {
    double Radius;
    bool Mix;
    int32_t Levels;
    double Fraction;
    int32_t FinalStep;
  };
  const TCase cases[] = {
      // Below one half-size pixel: the sharp and the half-size picture are mixed.
      {1, true, 0, (0.5 - 0.00001) / 0.99999, 1},
      {0.00002, true, 0, 0, 1},
      // Nothing at all to blur: the identity pass.
      {0.00001, false, 0, 0, 1},
      {0, false, 0, 0, 1},
      // Only downsampled and upsampled.
      {2, false, 0, 0, 1},
      {8, false, 0, 0.5, 1},
      // The direct range ends with the full kernel.
      {14, false, 0, 1, 1},
      // One doubling: step 1 in full, then the last pair at step 2.
      {28, false, 1, 1, 2},
      {21, false, 1, std::log2(10.5 / 7), 2},
      {56, false, 2, 1, 4},
      {100, false, 3, std::log2(50.0 / 7) - 2, 8},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Radius);
    const TBlurPlan plan = BLURPLAN(c.Radius);
    EXPECT_EQ(plan.Mix, c.Mix);
    EXPECT_EQ(plan.Levels, c.Levels);
    EXPECT_NEAR(plan.Fraction, c.Fraction, 1e-9);
    EXPECT_EQ(plan.FinalStep, c.FinalStep);
  }
}

TEST(BlurPlan, PassWeightsRunFromTheIdentityToTheFullKernelAndKeepTheLight) {
  for (double fraction : {0.0, 0.25, 0.5, 1.0}) {
    float w[4];
    GAUSSPASSWEIGHTS(fraction, w);
    EXPECT_NEAR(2 * (w[0] + w[1] + w[2]) + w[3], 1.0, 1e-5) << fraction;
  }
  float w[4];
  GAUSSPASSWEIGHTS(0, w);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[3], 1);
  GAUSSPASSWEIGHTS(1, w);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(w[i], GAUSSWEIGHTS[i]);
}

}  // namespace
}  // namespace sp
