#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "GlFixtures.h"
#include "render/gl/oglBinding.h"

namespace sp {
namespace {

// A driver whose glFlush notes how many threads are inside it at once and whether the table's
// lock was held around it.
TGLProcLoader RealLoader = nullptr;
std::atomic<int32_t> Inside{0};
std::atomic<int32_t> MostInside{0};
std::atomic<bool> RanUnlocked{false};

void APIENTRY CountingFlush() {
  const int32_t now = ++Inside;
  int32_t most = MostInside;
  while (now > most && !MostInside.compare_exchange_weak(most, now)) {
  }
  // Asked from another thread: this one may not try a mutex it may hold.
  const bool free = std::async(std::launch::async, [] {
                      if (!GLDRIVERLOCK().try_lock()) return false;
                      GLDRIVERLOCK().unlock();
                      return true;
                    }).get();
  if (free) RanUnlocked = true;
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  --Inside;
}

void* LoaderWithCountingFlush(const char* name) {
  if (std::strcmp(name, "glFlush") == 0) return reinterpret_cast<void*>(CountingFlush);
  return RealLoader(name);
}

TEST(GLBinding, CallsOfDifferentThreadsRunOneAtATimeUnderTheDriverLock) {
  // A renderer loads the table through the real loader first.
  test::THeadlessRenderer renderer;
  ASSERT_TRUE(renderer.get());
  RealLoader = GLGETPROCADDRESS;
  GLGETPROCADDRESS = LoaderWithCountingFlush;
  ASSERT_TRUE(LOAD_GL_VERSION_1_4());
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int32_t i = 0; i < 20; ++i) GL.Flush();
    });
  for (std::thread& thread : threads) thread.join();
  GLGETPROCADDRESS = RealLoader;
  ASSERT_TRUE(LOAD_GL_VERSION_1_4());
  EXPECT_EQ(MostInside, 1);
  EXPECT_FALSE(RanUnlocked);
  // Loaded again, the table calls the driver's own entry point and the lock is free after it.
  GL.Flush();
  EXPECT_EQ(MostInside, 1);
  EXPECT_TRUE(GLDRIVERLOCK().try_lock());
  GLDRIVERLOCK().unlock();
}

}  // namespace
}  // namespace sp
