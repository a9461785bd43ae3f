#include "base/math/MVRANDOM.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sp {
namespace {

TEST(Random32, FollowsTheLinearCongruentialSequence) {
  RANDOMIZE32(0);
  const uint32_t expected[] = {1013904223u, 1196435762u, 3519870697u,
                               2868466484u, 1649599747u, 2670642822u};
  for (uint32_t value : expected) EXPECT_EQ(RANDOM32(), value);
}

TEST(Random32, SameSeedRepeatsTheSequence) {
  RANDOMIZE32(123456789u);
  uint32_t first[4];
  for (uint32_t& v : first) v = RANDOM32();
  RANDOMIZE32(123456789u);
  for (uint32_t v : first) EXPECT_EQ(RANDOM32(), v);
}

TEST(RandomFloat, BuildsTheFractionFromTheLowBitsOfTheNextState) {
  struct Case {
    uint32_t Seed;
    float Expected;
  };
  // Seeds chosen so that the next state is 0x3C6EF35F, 0, 0x00800000 and 0xFFFFFFFF.
  const Case cases[] = {
      {0u, 7271263.0f / 8388608.0f},
      {634785765u, 0.0f},
      {2287341541u, 0.0f},                         // only bit 23 set: outside the mantissa mask
      {653637408u, 1.0f - std::ldexp(1.0f, -23)},  // every mantissa bit set: the largest result
  };
  for (const Case& c : cases) {
    RANDOMIZE32(c.Seed);
    float value = RANDOMFLOAT();
    EXPECT_EQ(value, c.Expected) << "seed " << c.Seed;
    EXPECT_LT(value, 1.0f);
  }
}

TEST(RandomFloat, SharesTheStateWithRandom32) {
  RANDOMIZE32(0);
  RANDOM32();
  EXPECT_EQ(RANDOMFLOAT(), static_cast<float>(1196435762u & 0x007FFFFFu) / 8388608.0f);
  EXPECT_EQ(RANDOM32(), 3519870697u);
}

}  // namespace
}  // namespace sp
