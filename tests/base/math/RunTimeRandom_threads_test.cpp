/*
 * Draws integers and reals from four threads at once after a single seeding and checks only their
 * ranges, since the interleaving of the threads is not fixed.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/math/RunTimeRandom.h"

namespace sp {
namespace {

TEST(RunTimeRandomThreads, ThreadsDrawAtOnceAndStayInRange) {
  RandSeed(1);
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread touches only its own element, so the counts
  // need no lock.
  std::vector<int> outOfRange(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5000; ++i) {
        const int32_t v = Random(6);
        const double r = Random();
        if (v < 0 || v >= 6 || r < 0 || r >= 1) ++outOfRange[size_t(t)];
      }
    });
  for (auto& t : threads) t.join();
  for (int n : outOfRange) EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace sp
