#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/frame/mvTesEngineUtils2.h"
#include "render/device/Dev3DCore.h"

namespace sp {
namespace {

// The main thread refreshes while the engine thread reads the state without pause: every refresh
// must show on some later read. Read-then-clear would drop one that lands in between.
TEST(DrawControllerThreads, NoRefreshIsLostWhileTheEngineReads) {
  TDrawDevice* device = new TDrawDevice(0);
  TRef<TTesDrawController> controller(new TTesDrawController(device, true));
  std::atomic<int32_t> reported{0};
  std::atomic<bool> stop{false};
  std::thread engine([&] {
    while (!stop.load())
      if (controller->GETSTATE() & DCS_REFRESHED) reported.fetch_add(1);
  });
  bool lost = false;
  for (int32_t round = 0; round < 2000 && !lost; ++round) {
    const int32_t before = reported.load();
    device->OnRefresh();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reported.load() == before && !lost) {
      lost = std::chrono::steady_clock::now() > deadline;
      std::this_thread::yield();
    }
    // One refresh, one report.
    EXPECT_EQ(reported.load(), before + (lost ? 0 : 1));
  }
  stop = true;
  engine.join();
  EXPECT_FALSE(lost);
}

}  // namespace
}  // namespace sp
