// The video wrapper's once-only steps reached by the slide loader's preload and the engine's draw
// at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FakeYUVImage.h"
#include "GifWriter.h"
#include "ImageCacheFixtures.h"
#include "RecordingDrawer.h"
#include "SlideFixtures.h"
#include "media/video/TesVideoObject.h"

namespace sp {
namespace {

TEST(TesVideoObjectThreads, FrameBuffersAreGivenOncePerSourceWhoeverAsksFirst) {
  test::TGifSpec gif;
  gif.Width = 8;
  gif.Height = 6;
  gif.GlobalPalette = {CLA_WHITE, CLA_BLACK};
  for (int32_t i = 0; i < 3; ++i) {
    test::TGifFrameSpec frame;
    frame.Width = 8;
    frame.Height = 6;
    frame.Indices.assign(48, uint8_t(i % 2));
    frame.Delay = 4;
    gif.Frames.push_back(frame);
  }
  TRef<test::TMemoryFileSource> source(new test::TMemoryFileSource);
  source->Files[u"a.gif"] = test::WriteGif(gif);
  TRef<TFileAccessor> accessor(new TFileAccessor(source.get()));
  test::TSlideStage stage(accessor.get());

  std::atomic<int32_t> made{0};
  auto maker = [&](int32_t w, int32_t h, bool rgb) -> TYUVImage* {
    ++made;
    return new test::TFakeYUVImage(w, h, rgb);
  };
  TRef<test::TRecordingDrawer> loader(new test::TRecordingDrawer);
  TRef<test::TRecordingDrawer> engine(new test::TRecordingDrawer);
  loader->YUVMaker = maker;
  engine->YUVMaker = maker;
  for (int32_t round = 0; round < 40; ++round) {
    made = 0;
    TRef<TesVideoObject::TExtractorWrapper> wrapper(
        new TesVideoObject::TExtractorWrapper(stage.Host.get(), u"0:round"));
    wrapper->SETFILENAME(u"a.gif");
    ASSERT_NE(wrapper->GetSource(), nullptr);
    std::atomic<int32_t> given{0};
    std::atomic<bool> go{false};
    auto side = [&](test::TRecordingDrawer* drawer) {
      while (!go) std::this_thread::yield();
      if (wrapper->NEEDYUV(drawer)) ++given;
      wrapper->PRELOAD(0, false);
    };
    std::thread a(side, loader.get()), b(side, engine.get());
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(given.load(), 1);
    EXPECT_EQ(made.load(), 2);
    EXPECT_EQ(wrapper->GetExtractor()->CACHECOUNT() <= 2, true);
    loader->Calls.clear();
    engine->Calls.clear();
  }
}

}  // namespace
}  // namespace sp
