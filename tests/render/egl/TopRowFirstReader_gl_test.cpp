#include "render/egl/TopRowFirstReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "GlFixtures.h"

namespace sp {
namespace {

constexpr TFColorA kRed{0, 0, 255, 255};
constexpr TFColorA kGreen{0, 255, 0, 255};
constexpr TFColorA kBlue{255, 0, 0, 255};

// A frame is read top row first whether the driver turns the rows as it reads or the reader
// swaps them after: a driver without the extension takes the second road. The frame's rows are
// odd in number, so that the middle one stays where it is.
TEST(TopRowFirstReader, BothRoadsGiveTheFrameTopRowFirst) {
  constexpr int32_t kWidth = 7, kHeight = 5;
  test::THeadlessRenderer renderer(kWidth, kHeight);
  ASSERT_TRUE(renderer.get());
  const TRect top{0, 0, kWidth, 1}, bottom{0, kHeight - 2, kWidth, kHeight};
  renderer->BEGINSCENE();
  renderer->CLEAR(nullptr, 0, kBlue, 1, CF_COLOR);
  renderer->CLEAR(&top, 1, kRed, 1, CF_COLOR);
  renderer->CLEAR(&bottom, 1, kGreen, 1, CF_COLOR);
  std::vector<bool> roads{false};
  if (DRIVERINVERTSROWS()) roads.push_back(true);
  for (const bool invert : roads) {
    SCOPED_TRACE(invert ? "turned by the driver" : "swapped after the read");
    std::vector<TFColorA> pixels(size_t(kWidth) * kHeight);
    READBACKBUFFERTOPROWFIRST({kWidth, kHeight}, pixels.data(), invert);
    for (int32_t y = 0; y < kHeight; ++y) {
      const TFColorA want = y == 0 ? kRed : y >= kHeight - 2 ? kGreen : kBlue;
      for (int32_t x = 0; x < kWidth; ++x)
        ASSERT_EQ(pixels[size_t(y) * kWidth + x], want) << "at " << x << ", " << y;
    }
  }
  renderer->ENDSCENE();
}

}  // namespace
}  // namespace sp
