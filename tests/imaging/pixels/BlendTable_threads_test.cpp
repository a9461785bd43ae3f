#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "imaging/bitmaps/SysBitmapUtils.h"

namespace sp {
namespace {

// Navigation bars and the engine may blend first from different threads: one table for all.
TEST(BlendTable, BuiltOnceWhateverThreadAsksFirst) {
  SysBitmapUtils::DoneUnit();  // start without a table
  constexpr int kThreads = 8;
  std::vector<const TBLENDENTRY*> seen(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      seen[t] = &BLENDENTRY(255, 255);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
  EXPECT_EQ(seen[0]->Reciprocal, 4113u);
}

}  // namespace
}  // namespace sp
