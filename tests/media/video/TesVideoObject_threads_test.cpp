// The video wrapper's once-only steps reached by the slide loader's preload and the engine's draw
// at the same time, and slides of a repeating show freed by the loader while the engine draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FakeYUVImage.h"
#include "GifWriter.h"
#include "ImageCacheFixtures.h"
#include "RecordingDrawer.h"
#include "SlideFixtures.h"
#include "base/threads/mvMonitors.h"
#include "media/video/TesVideoObject.h"

namespace sp {
namespace {

// A GIF of 8 x 6 whose frames are white and black in turn.
std::string BlinkingGif(int32_t frames) {
  test::TGifSpec gif;
  gif.Width = 8;
  gif.Height = 6;
  gif.GlobalPalette = {CLA_WHITE, CLA_BLACK};
  for (int32_t i = 0; i < frames; ++i) {
    test::TGifFrameSpec frame;
    frame.Width = 8;
    frame.Height = 6;
    frame.Indices.assign(48, uint8_t(i % 2));
    frame.Delay = 4;
    gif.Frames.push_back(frame);
  }
  return test::WriteGif(gif);
}

TEST(TesVideoObjectThreads, FrameBuffersAreGivenOncePerSourceWhoeverAsksFirst) {
  TRef<test::TMemoryFileSource> source(new test::TMemoryFileSource);
  source->Files[u"a.gif"] = BlinkingGif(3);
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

// The loader makes the slide of every pass of a repeating show and frees the one before once the
// engine, drawing on its own thread, has taken the new one: each pass's decoder is gone with its
// slide, whichever thread last held a frame of it.
TEST(TesVideoObjectThreads, SlidesOfEveryPassFreedWhileTheEngineDrawsLeaveNoDecoderBehind) {
  TRef<test::TMemoryFileSource> source(new test::TMemoryFileSource);
  source->Files[u"a.gif"] = BlinkingGif(6);
  TRef<TFileAccessor> accessor(new TFileAccessor(source.get()));
  test::TSlideStage stage(accessor.get());
  TRef<TIniFile> project = test::ProjectOf(
      test::Lines({"[Times]", "opt_slidescount=1", "opt_synchpos1=1000"}) +
      test::SlideSection(1, "", test::ObjectBlock("Video", "v", {"FileName=a.gif"})));
  auto maker = [](int32_t w, int32_t h, bool rgb) -> TYUVImage* {
    return new test::TFakeYUVImage(w, h, rgb);
  };
  TRef<test::TRecordingDrawer> loaderDrawer(new test::TRecordingDrawer);
  TRef<test::TRecordingDrawer> engineDrawer(new test::TRecordingDrawer);
  loaderDrawer->YUVMaker = maker;
  engineDrawer->YUVMaker = maker;
  const int32_t before = ACTIVITIES();

  // The hand-over of the slide to draw, as the loader's list message does it.
  std::mutex lock;
  std::condition_variable changed;
  TTesSlide* offered = nullptr;
  bool taken = true;
  bool done = false;
  std::thread engine([&] {
    TTesSlide* drawn = nullptr;
    for (int32_t frame = 0;; ++frame) {
      {
        std::unique_lock hold(lock);
        if (done) return;
        if (!taken) {
          drawn = offered;
          taken = true;
          changed.notify_all();
        }
      }
      if (!drawn) {
        std::this_thread::yield();
        continue;
      }
      drawn->SETTIME(drawn->SlideStart + (frame % 10) * 20.0, true);
      engineDrawer->DRAWITEM(drawn);
      engineDrawer->Calls.clear();
    }
  });
  TRef<TTesSlide> shown;
  int32_t most = 0;
  for (int32_t pass = 0; pass < 30; ++pass) {
    TRef<TTesSlide> next = stage.Produce(project.get(), 0, 0, 0, {800, 600}, pass);
    next->PRELOADEX(loaderDrawer.get(), 0);
    loaderDrawer->Calls.clear();
    {
      std::unique_lock hold(lock);
      offered = next.get();
      taken = false;
      changed.wait(hold, [&] { return taken; });
    }
    shown = next;
    most = std::max(most, ACTIVITIES() - before);
  }
  {
    std::lock_guard hold(lock);
    done = true;
  }
  engine.join();
  shown.Reset();
  // Only the slide on show and the one coming had a decoder at any time.
  EXPECT_LE(most, 2);
  EXPECT_EQ(ACTIVITIES(), before);
  EXPECT_EQ(stage.Host->VIDEOHOSTCOUNT(), 0);
}

}  // namespace
}  // namespace sp
