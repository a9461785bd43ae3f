#include "render/gl/oglWrapper.h"

#include <gtest/gtest.h>

#include "GlFixtures.h"
#include "render/gl/oglBinding.h"

namespace sp {
namespace {

using test::ColourNear;
using test::THeadlessRenderer;

constexpr TFColorA kRed{0, 0, 255, 255};
constexpr TFColorA kBlue{255, 0, 0, 255};
constexpr TFColorA kGreen{0, 255, 0, 255};

TEST(OpenGLRenderer, ClearsRectanglesThatAreNotSymmetricTopToBottom) {
  THeadlessRenderer renderer(40, 30);
  ASSERT_TRUE(renderer.get());
  ASSERT_TRUE(renderer->BEGINSCENE());
  renderer->CLEAR(nullptr, 0, kBlue, 1, CF_COLOR | CF_DEPTH);
  // Rows 2..6 and a block low on the left: y counted from the top, as on screen.
  const TRect rects[] = {{0, 2, 40, 7}, {3, 20, 9, 28}};
  renderer->CLEAR(rects, 2, kRed, 1, CF_COLOR);
  ASSERT_TRUE(renderer->ENDSCENE());
  std::vector<TFColorA> pixels = renderer.ReadBack();
  ASSERT_EQ(pixels.size(), 40u * 30u);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      bool inside = (y >= 2 && y < 7) || (x >= 3 && x < 9 && y >= 20 && y < 28);
      TFColorA want = inside ? kRed : kBlue;
      const TFColorA& got = pixels[y * 40 + x];
      ASSERT_TRUE(got.R == want.R && got.B == want.B) << "at " << x << ", " << y;
    }
  EXPECT_TRUE(renderer->PRESENT(nullptr, nullptr, 0));
}

}  // namespace
}  // namespace sp
