#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/math/MVRANDOM.h"
#include "base/math/RunTimeRandom.h"
#include "engine/transitions/Dev3DEffects2.h"

namespace sp {
namespace {

// The slide loader draws random numbers while the engine builds a mosaic: the mosaic's order must
// stay the one its seed gives, and (under ThreadSanitizer) the two must share no state.
TEST(TRandomFilter, OrderHoldsWhileAnotherThreadDrawsRandomNumbers) {
  auto build = [] {
    TRef<TRandomFilter> f(new TRandomFilter(16, 9, 0xDEADBEEF));
    f->Spread = 1000;
    f->INIT({0, 0, 1920, 1080}, 1000, 0);
    return f->Delays;
  };
  const std::vector<int32_t> expected = build();

  std::atomic<bool> stop{false};
  std::thread loader([&stop] {
    uint32_t seed = 1;
    while (!stop.load(std::memory_order_relaxed)) {
      RANDOMIZE32(seed++);
      (void)RANDOMFLOAT();
      (void)Random(1000);
      RandSeed(seed);
    }
  });
  for (int round = 0; round < 500; ++round) {
    ASSERT_EQ(build(), expected) << "round " << round;
  }
  stop = true;
  loader.join();
}

}  // namespace
}  // namespace sp
