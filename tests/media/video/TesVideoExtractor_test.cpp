// The decode-ahead extractor over a source that records its decodes, with CPU frame images.
#include "media/video/TesVideoExtractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <stdexcept>

#include "FakeFrameSource.h"
#include "FakeYUVImage.h"
#include "WaitFor.h"

namespace sp {
namespace {

using test::TRecordingFrameSource;
using test::WaitFor;

// An extractor over a recording source of 50 frames at 25 per second; cleared at the end so
// that its activity ends.
struct TExtractorRig {
  explicit TExtractorRig(int32_t pictures, int32_t frames = 50,
                         std::function<void(int32_t)> before = nullptr) {
    Source = new TRecordingFrameSource(frames, 25);
    Source->BeforeDecode = std::move(before);
    Extractor.Reset(new TTesVideoExtractor(Source, true));
    for (int32_t i = 0; i < pictures; ++i) {
      TRef<test::TFakeYUVImage> image(new test::TFakeYUVImage(8, 4, false));
      Extractor->PUSHITEM(image.get());
      Images.push_back(image);
    }
  }
  // The activity may still be in a decode: it ends before the test's state goes.
  ~TExtractorRig() {
    Extractor->CLEAR();
    EXPECT_TRUE(WaitFor([this] { return Extractor->ENDED(); }));
  }

  std::vector<int32_t> Decodes() { return Source->DecodesSoFar(); }

  TRecordingFrameSource* Source;
  TRef<TTesVideoExtractor> Extractor;
  std::vector<TRef<test::TFakeYUVImage>> Images;
};

TEST(TesVideoExtractor, TimesMapToFramesClampedToTheClip) {
  TExtractorRig rig(0);
  TTesVideoExtractor& x = *rig.Extractor;
  const std::pair<double, int32_t> cases[] = {{-100, 0},  {0, 0},     {19.9, 0},  {20, 1},
                                              {1000, 25}, {1960, 49}, {5000, 49}, {1e300, 49}};
  for (auto [ms, frame] : cases) EXPECT_EQ(x.TIME2FRAMEINDEX(ms), frame) << ms;
  double begin = 0, end = 0;
  x.FRAMEINDEX2TIMEBEGINEND(2, begin, end);
  EXPECT_DOUBLE_EQ(begin, 60);
  EXPECT_DOUBLE_EQ(end, 100);
  x.Loop = true;
  EXPECT_EQ(x.TIME2FRAMEINDEX(2040), 1);
  x.Loop = false;

  TExtractorRig empty(0, 0);
  for (double ms : {-5.0, 0.0, 40.0, 1e9}) EXPECT_EQ(empty.Extractor->TIME2FRAMEINDEX(ms), 0) << ms;
}

TEST(TesVideoExtractor, LendsTheExactFrameAndAsksForTheNextAhead) {
  TExtractorRig rig(2);
  rig.Extractor->PRELOAD(0, true);
  ASSERT_EQ(rig.Decodes(), std::vector<int32_t>{0});
  TVideoItem item;
  // At 60 frames a second the next draw still falls on frame 0: frame 1 is asked for.
  EXPECT_TRUE(rig.Extractor->GETITEM(item, 60, 0));
  EXPECT_EQ(item.Index, 0);
  EXPECT_EQ(item.Wanted, 0);
  EXPECT_EQ(test::WrittenIndex(item.Image.get()), 0);
  ASSERT_TRUE(WaitFor([&] { return rig.Decodes().size() == 2; }));
  EXPECT_EQ(rig.Decodes()[1], 1);
  rig.Extractor->RELEASEITEM(item);
  EXPECT_FALSE(item.Image);
  EXPECT_EQ(item.Index, -2);

  // Frame 1 is cached: asking for it starts no decode and lends it exactly.
  rig.Extractor->PRELOAD(40, true);
  EXPECT_TRUE(rig.Extractor->GETITEM(item, 25, 40));
  EXPECT_EQ(test::WrittenIndex(item.Image.get()), 1);
  // The next frame (2) goes into the picture farthest from it, the one holding 0.
  ASSERT_TRUE(WaitFor([&] { return rig.Decodes().size() == 3; }));
  EXPECT_EQ(rig.Decodes()[2], 2);
  rig.Extractor->RELEASEITEM(item);
  rig.Extractor->PRELOAD(80, true);
  rig.Extractor->PRELOAD(40, true);
  EXPECT_EQ(rig.Decodes(), (std::vector<int32_t>{0, 1, 2}));

  // Between two cached frames the nearest one is lent, and it is no exact match.
  EXPECT_FALSE(rig.Extractor->GETITEM(item, 25, 200));
  EXPECT_EQ(item.Index, 2);
  EXPECT_EQ(item.Wanted, 5);
  rig.Extractor->RELEASEITEM(item);
}

TEST(TesVideoExtractor, EmptyCacheAnswersFalseAlsoAfterAnAbort) {
  TExtractorRig rig(0);
  TVideoItem item;
  TRef<test::TFakeYUVImage> stray(new test::TFakeYUVImage(8, 4, false));
  item.Image = TRef<TYUVImage>::Share(stray.get());
  item.Index = 7;
  EXPECT_FALSE(rig.Extractor->GETITEM(item, 25, 0));
  EXPECT_FALSE(item.Image);
  EXPECT_EQ(item.Index, -2);
  EXPECT_EQ(item.Wanted, -2);

  TExtractorRig cleared(2);
  cleared.Extractor->PRELOAD(0, true);
  cleared.Extractor->CLEAR();
  EXPECT_EQ(cleared.Extractor->CACHECOUNT(), 0);
  EXPECT_FALSE(cleared.Extractor->GETITEM(item, 25, 0));
  EXPECT_FALSE(item.Image);
  // A wait on an aborted extractor returns at once.
  const auto start = std::chrono::steady_clock::now();
  cleared.Extractor->PRELOAD(400, true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_TRUE(WaitFor([&] { return cleared.Extractor->ENDED(); }));
}

TEST(TesVideoExtractor, ASourceThatThrowsDoesNotHangAWaitingPreload) {
  TExtractorRig rig(2, 50, [](int32_t index) {
    if (index == 3) throw std::runtime_error("broken frame");
  });
  const auto start = std::chrono::steady_clock::now();
  rig.Extractor->PRELOAD(120, true);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(TTesVideoExtractor::PRELOADWAITMS));
  // The activity goes on with the next frame asked for.
  rig.Extractor->PRELOAD(200, true);
  EXPECT_EQ(rig.Decodes(), (std::vector<int32_t>{3, 5}));
  EXPECT_FALSE(rig.Extractor->ENDED());
}

TEST(TesVideoExtractor, AWaitForADecoderThatNeverAnswersIsBounded) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  TExtractorRig rig(2, 50, [release](int32_t) {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  const auto start = std::chrono::steady_clock::now();
  rig.Extractor->PRELOAD(0, true);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(TTesVideoExtractor::PRELOADWAITMS - 20));
  EXPECT_LT(waited, std::chrono::seconds(3));
  // What is cached is lent meanwhile: the other picture, holding no frame.
  TVideoItem item;
  EXPECT_FALSE(rig.Extractor->GETITEM(item, 25, 0));
  EXPECT_TRUE(item.Image);
  EXPECT_EQ(item.Index, -2);
  rig.Extractor->RELEASEITEM(item);
  *release = true;
}

TEST(TesVideoExtractor, APictureThatLostItsContentIsDecodedAgain) {
  TExtractorRig rig(2);
  rig.Extractor->PRELOAD(0, true);
  rig.Extractor->PRELOAD(40, true);
  ASSERT_EQ(rig.Decodes(), (std::vector<int32_t>{0, 1}));
  // The drawer lost the planes of the picture holding frame 1.
  TYUVImage* lost = nullptr;
  for (auto& image : rig.Images)
    if (test::WrittenIndex(image.get()) == 1) lost = image.get();
  ASSERT_NE(lost, nullptr);
  lost->Invalid = true;
  lost->OnUpdate(lost);
  ASSERT_TRUE(WaitFor([&] { return rig.Decodes().size() == 3; }));
  EXPECT_EQ(rig.Decodes()[2], 1);
  EXPECT_TRUE(WaitFor([&] { return !lost->Invalid.load(); }));
  // A preload marks invalid pictures as holding nothing, so their frame is decoded again.
  lost->Invalid = true;
  rig.Extractor->PRELOAD(40, true);
  EXPECT_EQ(rig.Decodes().size(), 4u);
  EXPECT_FALSE(lost->Invalid.load());
}

}  // namespace
}  // namespace sp
