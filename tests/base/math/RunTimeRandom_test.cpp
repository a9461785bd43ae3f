/*
 * Checks the generator that `RandSeed` resets: repeated sequences, the integer range and the unit
 * interval. The fixed seeds matter, because with them the statistical expectations meet the same
 * draws on each run.
 */
#include "base/math/RunTimeRandom.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace sp {
namespace {

TEST(RunTimeRandom, SameSeedRepeatsTheSequence) {
  RandSeed(42);
  std::vector<int32_t> first;
  for (int i = 0; i < 16; ++i) first.push_back(Random(1000));
  // Drawn after the sixteen integers, so the replay has to repeat the calls in this order to
  // arrive at it.
  const double real = Random();
  RandSeed(42);
  for (int32_t v : first) EXPECT_EQ(Random(1000), v);
  EXPECT_EQ(Random(), real);
}

TEST(RunTimeRandom, IntegersCoverTheirWholeRangeAndNoMore) {
  RandSeed(7);
  std::set<int32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const int32_t v = Random(10);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 10);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 10u);
  for (int32_t empty : {0, -1, -2147483647 - 1}) EXPECT_EQ(Random(empty), 0);
  EXPECT_EQ(Random(1), 0);
}

TEST(RunTimeRandom, RealsLieInTheUnitInterval) {
  RandSeed(9);
  double low = 1, high = 0;
  for (int i = 0; i < 10000; ++i) {
    const double v = Random();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
    low = std::min(low, v), high = std::max(high, v);
  }
  EXPECT_LT(low, 0.01);
  EXPECT_GT(high, 0.99);
}

}  // namespace
}  // namespace sp
