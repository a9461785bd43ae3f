#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "JpegFixtures.h"
#include "RunThreads.h"
#include "imaging/loaders/jpeg/SysJpegLoader.h"

namespace sp {
namespace {

// The quality switch flips (say from a settings screen) while loading threads read it per picture.
TEST(JpegLoaderThreads, QualitySwitchFlipsWhileThreadsLoad) {
  const test::TBytes jpeg = test::MakeJpeg({});
  constexpr int kLoaders = 3;
  std::atomic<int> loading{kLoaders};
  test::RunThreads(kLoaders + 1, [&](int t) {
    if (t == kLoaders) {
      while (loading.load() > 0) {
        BESTQUALITY = !BESTQUALITY;
        std::this_thread::yield();
      }
      return;
    }
    for (int i = 0; i < 40; ++i) {
      auto stream = test::StreamOf(jpeg);
      TRef<TBitmapStore> store(LOADJPG(stream.get(), u"photo.jpg", false, DEFLOADFILTER));
      EXPECT_TRUE(store);
    }
    --loading;
  });
  BESTQUALITY = true;
}

}  // namespace
}  // namespace sp
