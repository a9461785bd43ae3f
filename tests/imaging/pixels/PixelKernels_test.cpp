/*
 * Compares each pixel kernel with its rule written out as a plain loop, once for the vector loop
 * and once for the portable one. SetVectorised is a switch shared by the whole process, so each
 * test sets it before calling a kernel and turns it back on at the end. Output buffers are filled
 * with 0xEE and are longer than the result, which exposes bytes left unwritten or written past the
 * end. The random generators have fixed seeds, so a failure can be repeated.
 */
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
  // Turning the switch on is a request; reading it back tells whether the processor can follow it.
  PixelKernels::SetVectorised(true);
  if (PixelKernels::Vectorised()) return {true, false};
  return {false};
}

// Halves round up here, as lround rounds them away from zero: with alpha 2 a premultiplied 1 gives
// 255 / 2 = 127.5, hence 128.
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
      // Reads the colour bytes in reverse, which swaps red and blue: output byte 0 comes from
      // input byte 2.
      const uint8_t c = rgba[i + 2 - k];
      // With alpha 0 the colour stays at the zeros want was created with, and the division by
      // alpha below is avoided.
      if (a == 0) continue;
      // Rounding to a byte in between loses detail that the way back cannot restore. Channel 100
      // with alpha 3 becomes 300 / 255, rounded to 1, and returns as 255 / 3 = 85, so the kernel
      // must reproduce both roundings and not merely copy the colour.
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
    // The runs start at pixels 301 and 303, inside the 256 pixels of alpha 1, and the longest
    // reaches into those of alpha 2.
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
      // The guard byte is part of the expected result, so the one comparison also catches a write
      // past the last pixel.
      want.push_back(0xEE);
      Bytes got(4 * count + 1, 0xEE);
      PixelKernels::RGBToBGRA(got.data(), rgb.data(), count);
      EXPECT_EQ(got, want) << count << ", vectorised " << vectorised;
    }
  }
  PixelKernels::SetVectorised(true);
}

// The resampler's row mix, every weight, against the rule written out; both loops, ragged counts.
TEST(PixelKernels, MixRowsDropsTheFractionTowardZero) {
  std::mt19937 random(5);
  for (bool vectorised : LoopKinds()) {
    PixelKernels::SetVectorised(vectorised);
    // Both ends count: weight 0 gives row a unchanged and 256 gives row b, which makes 257
    // weights.
    for (int32_t weight = 0; weight <= 256; ++weight) {
      const size_t count = 1 + random() % 97;
      Bytes a(count), b(count);
      for (size_t i = 0; i < count; ++i) {
        // Equal, rising, falling and extreme pairs.
        a[i] = uint8_t(i % 5 == 0 ? 0 : random());
        b[i] = uint8_t(i % 7 == 0 ? a[i] : i % 5 == 1 ? 255 : random());
      }
      Bytes want(count + 1, 0xEE), got(want);
      // Division drops the fraction toward zero, also for falling pairs: 10 to 5 at weight 128 is
      // -640 / 256 = -2, giving 8. A right shift would round down to -3 and give 7.
      for (size_t i = 0; i < count; ++i)
        want[i] = uint8_t(int32_t(a[i]) + (int32_t(b[i]) - int32_t(a[i])) * weight / 256);
      PixelKernels::MixRows(got.data(), a.data(), b.data(), weight, count);
      ASSERT_EQ(got, want) << "weight " << weight << ", count " << count << ", vectorised "
                           << vectorised;
    }
  }
  PixelKernels::SetVectorised(true);
}

TEST(PixelKernels, MixPixelPairsMixesEachPixelWithItsRightNeighbour) {
  std::mt19937 random(9);
  for (bool vectorised : LoopKinds()) {
    PixelKernels::SetVectorised(vectorised);
    for (size_t count : {1, 3, 4, 5, 7, 9, 31, 33, 257}) {
      const size_t sourceWidth = 2 + random() % 300;
      Bytes source(4 * sourceWidth);
      for (auto& v : source) v = uint8_t(random() % 4 == 0 ? (random() % 2) * 255 : random());
      std::vector<int32_t> map;
      for (size_t i = 0; i < count; ++i) {
        const int32_t weights[] = {0, 1, 128, 255, 256, int32_t(random() % 257)};
        // The map holds two numbers per output pixel, the left source pixel and the weight. The
        // index stops at sourceWidth - 2 so that a right neighbour exists, which is also why a
        // source has at least two pixels.
        map.push_back(int32_t(random() % (sourceWidth - 1)));
        map.push_back(weights[random() % 6]);
      }
      Bytes want(4 * count + 4, 0xEE), got(want);
      for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < 4; ++c) {
          const int32_t a = source[4 * size_t(map[2 * i]) + c];
          const int32_t b = source[4 * size_t(map[2 * i]) + 4 + c];
          // Unlike MixRows, this rule shifts and so rounds down: 10 to 5 at weight 128 gives 7
          // here, not 8. The two kernels cannot share one rounding.
          want[4 * i + c] = uint8_t(a + (((b - a) * map[2 * i + 1]) >> 8));
        }
      PixelKernels::MixPixelPairs(got.data(), source.data(), map.data(), count);
      ASSERT_EQ(got, want) << "count " << count << ", vectorised " << vectorised;
    }
  }
  PixelKernels::SetVectorised(true);
}

}  // namespace
}  // namespace sp
