#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "SpyRenderer.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {
namespace {

std::atomic<int> EnginesMade{0};
T3DEngine* CountedEngine() {
  ++EnginesMade;
  return new test::TSpyEngine;
}

// The engine thread and the slide loader may both be first to ask for the engine.
TEST(EngineAccessor, ThreadsAskingAtOnceShareOneEngine) {
  test::TSpyEngineScope scope;
  ALLOCENGINE = CountedEngine;
  EnginesMade = 0;
  std::atomic<bool> go{false};
  std::vector<T3DEngine*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = D3D();
    });
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(EnginesMade, 1);
  for (T3DEngine* engine : seen) EXPECT_EQ(engine, seen[0]);
  EXPECT_NE(seen[0], nullptr);
}

}  // namespace
}  // namespace sp
