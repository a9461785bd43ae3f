#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "imaging/pixels/SysPixelFormat.h"

namespace sp {
namespace {

// Loader and engine threads ask for formats and converters of new pairs at the same moment:
// each pair must get exactly one converter.
TEST(PixelFormatCache, ThreadsAskingForTheSameNewPairsShareOneConverter) {
  constexpr int kThreads = 8, kPairs = 40;
  std::vector<std::vector<TConvertOperator*>> seen(kThreads,
                                                   std::vector<TConvertOperator*>(kPairs));
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      for (int p = 0; p < kPairs; ++p) {
        TPixelFormat* src = GETPIXELFORMAT("R8G8B8X" + std::to_string(p + 1));
        seen[t][p] = GETCONVERTOPERATOR(PF_BGRA8, src);
      }
    });
  for (auto& th : threads) th.join();
  for (int p = 0; p < kPairs; ++p)
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][p], seen[0][p]) << p;
}

}  // namespace
}  // namespace sp
