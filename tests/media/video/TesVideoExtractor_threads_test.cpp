// The extractor's cache shared by threads that lend and return frames, ask ahead and invalidate
// pictures while the activity decodes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FakeFrameSource.h"
#include "FakeYUVImage.h"
#include "WaitFor.h"
#include "media/video/TesVideoExtractor.h"

namespace sp {
namespace {

TEST(TesVideoExtractorThreads, FramesLentAndReturnedFromSeveralThreads) {
  auto* source = new test::TRecordingFrameSource(500, 25);
  TRef<TTesVideoExtractor> extractor(new TTesVideoExtractor(source, true));
  std::vector<TRef<test::TFakeYUVImage>> images;
  for (int32_t i = 0; i < 4; ++i) {
    images.emplace_back(new test::TFakeYUVImage(8, 4, false));
    extractor->PUSHITEM(images.back().get());
  }
  std::atomic<int32_t> mismatches{0};
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int32_t round = 0; round < 300; ++round) {
        const double ms = (round * 3 + t) * 40.0;
        TVideoItem item;
        // An exact frame holds what was decoded for it while it is lent.
        if (extractor->GETITEM(item, 25, ms) && test::WrittenIndex(item.Image.get()) != item.Index)
          ++mismatches;
        if (round % 7 == 0) extractor->PRELOAD(ms + 40, round % 14 == 0);
        extractor->RELEASEITEM(item);
      }
    });
  }
  threads.emplace_back([&] {
    for (int32_t round = 0; round < 200; ++round) {
      TYUVImage* image = images[size_t(round) % images.size()].get();
      image->Invalid = true;
      if (image->OnUpdate) image->OnUpdate(image);
      std::this_thread::yield();
    }
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  // Every picture comes back to the cache once the activity is idle, none twice.
  EXPECT_TRUE(test::WaitFor([&] { return extractor->CACHECOUNT() == 4; }));
  EXPECT_GT(source->DecodeCount(), 0u);
  extractor->CLEAR();
  EXPECT_EQ(extractor->CACHECOUNT(), 0);
  EXPECT_TRUE(test::WaitFor([&] { return extractor->ENDED(); }));
}

}  // namespace
}  // namespace sp
