#include "imaging/pixels/PixelKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace sp {
namespace {

using Bytes = std::vector<uint8_t>;

// Both loops, the vector one only where the processor has it.
std::vector<bool> LoopKinds() {
  PixelKernels::SetVectorised(true);
  if (PixelKernels::Vectorised()) return {true, false};
  return {false};
}

uint8_t RoundedQuotient(double numerator, double denominator) {
  return uint8_t(std::lround(numerator / denominator));
}

// Every alpha with every channel value, at offsets and lengths that leave ragged tails.
TEST(PixelKernels, PremulRoundTripMatchesTheRuleForEveryAlphaAndChannel) {
  Bytes rgba;
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c)
      rgba.insert(rgba.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c * 7), uint8_t(a)});
  Bytes want(rgba.size());
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const uint8_t a = rgba[i + 3];
    for (int k = 0; k < 3; ++k) {
      const uint8_t c = rgba[i + 2 - k];
      if (a == 0) continue;
      const uint8_t premultiplied = RoundedQuotient(double(c) * a, 255);
      want[i + k] = a == 255 ? c : RoundedQuotient(double(premultiplied) * 255, a);
    }
    want[i + 3] = a;
  }
  for (bool vectorised : LoopKinds()) {
    PixelKernels::SetVectorised(vectorised);
    Bytes got(rgba.size(), 0xEE);
    PixelKernels::RGBAToBGRAPremulRoundTrip(got.data(), rgba.data(), rgba.size() / 4);
    EXPECT_EQ(got, want) << "vectorised " << vectorised;
    for (size_t from : {1, 3}) {
      for (size_t count : {0, 1, 7, 8, 9, 15, 17, 301}) {
        Bytes part(4 * count + 4, 0xEE);
        PixelKernels::RGBAToBGRAPremulRoundTrip(part.data(), rgba.data() + 4 * (from + 300),
                                                count);
        const Bytes expected(want.begin() + long(4 * (from + 300)),
                             want.begin() + long(4 * (from + 300 + count)));
        EXPECT_EQ(Bytes(part.begin(), part.end() - 4), expected) << count;
        EXPECT_EQ(part[4 * count], 0xEE) << "wrote past " << count;
      }
    }
  }
  PixelKernels::SetVectorised(true);
}

TEST(PixelKernels, RGBToBGRASwapsAndAddsOpaqueAlpha) {
  std::mt19937 random(3);
  for (bool vectorised : LoopKinds()) {
    PixelKernels::SetVectorised(vectorised);
    for (size_t count : {0, 1, 7, 8, 9, 10, 11, 16, 17, 45}) {
      Bytes rgb(3 * count);
      for (auto& b : rgb) b = uint8_t(random());
      Bytes want;
      for (size_t i = 0; i < count; ++i)
        want.insert(want.end(), {rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 255});
      want.push_back(0xEE);
      Bytes got(4 * count + 1, 0xEE);
      PixelKernels::RGBToBGRA(got.data(), rgb.data(), count);
      EXPECT_EQ(got, want) << count << ", vectorised " << vectorised;
    }
  }
  PixelKernels::SetVectorised(true);
}

}  // namespace
}  // namespace sp
