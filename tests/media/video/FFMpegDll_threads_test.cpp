// The shared binding taken and released from several threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "media/video/FFMpegDll.h"

namespace sp {
namespace {

TEST(SharedWrapperBinding, ThreadsTakeAndReleaseOneInstance) {
  TFFMpegDll* first = FFMpegDll::GETVIDDLL(u"" SP_FAKE_WRAPPER_PATH);
  int32_t base = FFMpegDll::SharedReferenceCount();
  std::vector<std::thread> threads;
  std::atomic<int> others{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        TFFMpegDll* dll = FFMpegDll::GETVIDDLL(u"" SP_FAKE_WRAPPER_PATH);
        if (dll != first) ++others;
        FFMpegDll::RELEASEVIDDLL(dll);
        if (dll) ++others;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(others.load(), 0);
  EXPECT_EQ(FFMpegDll::SharedReferenceCount(), base);
  FFMpegDll::RELEASEVIDDLL(first);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(FFMpegDll::SharedReferenceCount(), base - 1);  // the unit's own hold stays
}

}  // namespace
}  // namespace sp
