// The GIF frame source on GIFs made by the test's writer, compared with a plain compositor that
// plays the images one after another.
#include "media/video/GifVideoSource.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "FakeYUVImage.h"
#include "GifWriter.h"
#include "base/streams/mvStreamUtils.h"
#include "imaging/bitmaps/SysBitmap.h"

namespace sp {
namespace {

using test::TGifFrameSpec;
using test::TGifSpec;
using Picture = std::vector<TFColorA>;

// Reference() looks colours up here directly, so a spec compared with it must use this table as
// its global palette.
const std::vector<TFColorA> kPalette = {FCOLORA(255, 0, 0, 255), FCOLORA(0, 255, 0, 255),
                                        FCOLORA(0, 0, 255, 255), FCOLORA(255, 255, 255, 255)};

// The stream is handed over as owned. A refused GIF comes back as an empty reference, which the
// refusal tests rely on.
TRef<TGifVideoSource> Open(const TGifSpec& spec, const std::u16string& name = u"clip.gif") {
  TFrameSource* source = GIFOPENVIDEO(new TStringStream(test::WriteGif(spec)), true, name);
  return TRef<TGifVideoSource>(dynamic_cast<TGifVideoSource*>(source));
}

// Alpha counts as well, so a pixel cleared to transparent differs from an opaque one of the same
// colour.
bool Same(const TFColorA& a, const TFColorA& b) {
  return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A;
}

// The pictures of every image, played in order: each image drawn over what the disposal of the
// one before left, transparent pixels letting it through.
std::vector<Picture> Reference(const TGifSpec& spec) {
  const int32_t w = spec.Width, h = spec.Height;
  Picture canvas(size_t(w) * h, CLA_TRANSPARENT);
  std::vector<Picture> out;
  for (const TGifFrameSpec& f : spec.Frames) {
    // Copied before the image is drawn, because disposal 3 has to bring back exactly this state.
    const Picture before = canvas;
    for (int32_t y = 0; y < f.Height; ++y)
      for (int32_t x = 0; x < f.Width; ++x) {
        const int32_t sx = f.Left + x, sy = f.Top + y;
        const uint8_t index = f.Indices[size_t(y) * f.Width + x];
        // Both tests leave the canvas as it was: pixels past the right or bottom edge have no
        // place on it, and transparent ones show what lies below.
        if (sx >= w || sy >= h || (f.Transparent && index == f.TransparentIndex)) continue;
        canvas[size_t(sy) * w + sx] = kPalette[index];
      }
    // Stored before the disposal below, which only affects what the next image is drawn on.
    out.push_back(canvas);
    // Disposal covers the image's rectangle cut to the screen, including its transparent pixels.
    // With Left 8 and Width 8 on a screen 10 wide, only columns 8 and 9 are touched. Values 0 and
    // 1 leave the canvas alone.
    for (int32_t y = f.Top; y < std::min(h, f.Top + f.Height); ++y)
      for (int32_t x = f.Left; x < std::min(w, f.Left + f.Width); ++x) {
        if (f.Disposal == 2) canvas[size_t(y) * w + x] = CLA_TRANSPARENT;
        if (f.Disposal == 3) canvas[size_t(y) * w + x] = before[size_t(y) * w + x];
      }
  }
  return out;
}

// The RGBA plane written for frame index.
Picture Frame(TGifVideoSource* source, int32_t index) {
  TRef<test::TFakeYUVImage> image(
      new test::TFakeYUVImage(source->Params.Width, source->Params.Height, true));
  // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns a
  // value.
  EXPECT_TRUE(source->GETFRAME(index, image.get()));
  const std::vector<uint8_t> bytes = image->Bytes(TYUVImage::PLANE_RGBA);
  Picture out(bytes.size() / 4);
  // Relies on the plane's bytes having the memory layout of TFColorA, with rows following each
  // other without gaps.
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

::testing::AssertionResult SamePicture(const Picture& a, const Picture& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (size_t i = 0; i < a.size(); ++i)
    if (!Same(a[i], b[i])) return ::testing::AssertionFailure() << "pixel " << i << " differs";
  return ::testing::AssertionSuccess();
}

// Images of random places and sizes (some reaching past the screen's right and bottom edges),
// random disposals with chains of the same one, transparency on index 3; all 100 ms long.
TGifSpec Animation(int32_t frames, uint32_t seed) {
  // The standard fixes the output of mt19937, and plain remainders are used instead of library
  // distributions, so a seed gives the same animation on any platform.
  std::mt19937 random(seed);
  TGifSpec spec;
  spec.Width = 10;
  spec.Height = 8;
  spec.GlobalPalette = kPalette;
  spec.LoopCount = 0;
  const int32_t disposals[] = {0, 1, 2, 2, 3, 3, 3, 0, 2, 3, 1, 3};
  for (int32_t i = 0; i < frames; ++i) {
    TGifFrameSpec f;
    // Left is at most 8 and Top at most 6, so on the 10 x 8 screen at least one pixel of an image
    // is visible even where the rest is cut off.
    f.Left = int32_t(random() % 9);
    f.Top = int32_t(random() % 7);
    f.Width = 1 + int32_t(random() % 8);
    f.Height = 1 + int32_t(random() % 6);
    for (int32_t p = 0; p < f.Width * f.Height; ++p) f.Indices.push_back(uint8_t(random() % 4));
    f.GraphicControl = true;
    f.Disposal = disposals[size_t(i) % std::size(disposals)];
    // Images 0, 3, 6 and so on are opaque and draw index 3 as white; the others let the canvas
    // through there.
    f.Transparent = i % 3 != 0;
    f.TransparentIndex = 3;
    f.Delay = 10;
    spec.Frames.push_back(f);
  }
  return spec;
}

TEST(GifVideoSource, DisposalChainsTransparencyAndClippingMatchPlayingInOrder) {
  const TGifSpec spec = Animation(27, 7);
  const std::vector<Picture> reference = Reference(spec);
  TRef<TGifVideoSource> source = Open(spec);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->Params.Width, 10);
  EXPECT_EQ(source->Params.Height, 8);
  EXPECT_TRUE(source->Params.RGBA);
  EXPECT_EQ(source->Params.CodecName, u"GIF");
  for (int32_t i = 0; i < 27; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(SamePicture(Frame(source.get(), i), reference[size_t(i)]));
  }
  // Jumps in both directions, through cached key frames and past them, and with a cache that
  // holds a single picture, so that key frames are made again.
  const int32_t jumps[] = {24, 3, 17, 12, 0, 26, 11, 11, 5, 20, 19, 9, 10, 21};
  for (int64_t budget : {TGifVideoSource::DEFKEYCACHEBUDGET, int64_t(1)}) {
    // A separate source per budget, so that no key picture cached in one pass helps the other.
    TRef<TGifVideoSource> jumping = Open(spec);
    jumping->KeyCacheBudget = budget;
    for (int32_t i : jumps) {
      SCOPED_TRACE(testing::Message() << "budget " << budget << " frame " << i);
      EXPECT_TRUE(SamePicture(Frame(jumping.get(), i), reference[size_t(i)]));
    }
  }
}

TEST(GifVideoSource, BackwardJumpStartsFromTheNearestCachedKeyFrame) {
  TRef<TGifVideoSource> source = Open(Animation(30, 3));
  ASSERT_TRUE(source);
  Frame(source.get(), 25);
  // Playing from the start to index 25 decodes images 0 to 25, which makes 26.
  EXPECT_EQ(source->Decodes, 26);
  for (int32_t key : {0, 10, 20}) EXPECT_TRUE(source->Frames[size_t(key)]->KeyPicture) << key;

  Frame(source.get(), 12);
  // Of the cached key frames 0, 10 and 20, number 10 is the nearest one not after 12. Only images
  // 11 and 12 are then decoded, taking the count from 26 to 28.
  EXPECT_EQ(source->ComposedFrom, 10);
  EXPECT_EQ(source->Decodes, 28);
  // The same frame again is the working picture; the next one is one decode.
  Frame(source.get(), 12);
  EXPECT_EQ(source->Decodes, 28);
  Frame(source.get(), 13);
  EXPECT_EQ(source->ComposedFrom, 12);
  EXPECT_EQ(source->Decodes, 29);
}

TEST(GifVideoSource, KeyFrameCacheStaysInItsBudget) {
  TRef<TGifVideoSource> source = Open(Animation(60, 5));
  ASSERT_TRUE(source);
  // Room for two pictures: 10 x 8 pixels of four bytes are 320 bytes, so the budget is 640.
  source->KeyCacheBudget = 2 * 10 * 8 * 4;
  Frame(source.get(), 59);
  int32_t cached = 0;
  for (const auto& frame : source->Frames) cached += frame->KeyPicture ? 1 : 0;
  EXPECT_LE(cached, 2);
  // The one kept nearest the current frame is the last key frame made.
  EXPECT_TRUE(source->Frames[50]->KeyPicture);
  Frame(source.get(), 1);
  // A start of -1 means that no earlier picture was used: key frame 0 had been dropped, so frame 1
  // is composed from the beginning.
  EXPECT_EQ(source->ComposedFrom, -1);
}

TEST(GifVideoSource, DelaysAndLoopCountsGiveRateFrameCountAndWrapping) {
  struct Case {
    const char* What;
    int32_t LoopCount;  // -1: no loop block
    std::vector<uint16_t> Delays;
    double Fps;
    int32_t FrameCount;
    // A frame index and the image it shows.
    std::vector<std::pair<int32_t, int32_t>> Shows;
  };
  // Worked case: delays 10, 20, 10 give a frame time of 100 ms, so the images last 1, 2 and 1
  // frames. A pass has 4 frames and two passes 8; indices 1 and 2 show image 1, 4 starts the
  // second pass, and 8 or 50 stay on the last image. Endless loops report 1000000 frames and wrap:
  // with three equal delays, index 7 shows image 1. A negative index shows image 0.
  const Case cases[] = {
      {"delays of 0 play 50 ms", 0, {0, 0, 0}, 20, 1000000, {{0, 0}, {2, 2}, {3, 0}, {7, 1}}},
      {"no loop block repeats for ever", -1, {10, 10}, 10, 1000000, {{1, 1}, {2, 0}, {5, 1}}},
      {"loop block 0 repeats for ever", 0, {10, 10}, 10, 1000000, {{4, 0}, {1001, 1}}},
      {"two passes, then the last image",
       2,
       {10, 20, 10},
       10,
       8,
       {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 0}, {7, 2}, {8, 2}, {50, 2}}},
      {"one pass", 1, {5, 5}, 20, 2, {{1, 1}, {2, 1}, {-3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TGifSpec spec;
    spec.Width = 2;
    spec.Height = 2;
    spec.GlobalPalette = kPalette;
    spec.LoopCount = c.LoopCount;
    for (uint16_t delay : c.Delays) {
      TGifFrameSpec f;
      f.Width = 2;
      f.Height = 2;
      f.Indices = {uint8_t(spec.Frames.size() % 4), 0, 0, 0};
      f.GraphicControl = true;
      f.Delay = delay;
      spec.Frames.push_back(f);
    }
    TRef<TGifVideoSource> source = Open(spec);
    ASSERT_TRUE(source);
    EXPECT_DOUBLE_EQ(source->Params.FramesPerSecond, c.Fps);
    EXPECT_EQ(source->Params.FrameCount, c.FrameCount);
    for (auto [index, image] : c.Shows) EXPECT_EQ(source->FRAMEIMAGE(index), image) << index;
  }
}

TEST(GifVideoSource, ScreensThatAreEmptyOrTooLargeAreRefused) {
  // 65535 x 65535 is 4294836225, which doesn't fit a signed 32-bit product, so the size check has
  // to survive that too. 6000 x 5000 is 30000000 pixels, over the 26214400 of the 5120 x 5120
  // screen that opens below.
  for (auto [w, h] : {std::pair<uint16_t, uint16_t>{0, 4}, {4, 0}, {65535, 65535}, {6000, 5000}}) {
    TGifSpec spec;
    spec.Width = w;
    spec.Height = h;
    spec.GlobalPalette = kPalette;
    TGifFrameSpec f;
    // The GIF gets an image, so that the refusal can't be put down to an empty one.
    f.Indices = {1};
    spec.Frames.push_back(f);
    EXPECT_FALSE(Open(spec)) << w << " x " << h;
  }
  // At the limit it opens.
  TGifSpec spec;
  spec.Width = 5120;
  spec.Height = 5120;
  spec.GlobalPalette = kPalette;
  TGifFrameSpec f;
  f.Indices = {1};
  spec.Frames.push_back(f);
  EXPECT_TRUE(Open(spec));
}

TEST(GifVideoSource, OnlyGifsOfSomeImageOpen) {
  TGifSpec none;
  none.Width = 4;
  none.Height = 4;
  // The screen size is valid here; having no image at all is the reason for the refusal.
  EXPECT_FALSE(Open(none));
  EXPECT_FALSE(GIFOPENVIDEO(new TStringStream("GIF89a"), true, u"short.gif"));
  EXPECT_FALSE(GIFOPENVIDEO(new TStringStream("not a gif at all"), true, u"x.gif"));
  EXPECT_FALSE(GIFOPENVIDEO(nullptr, true, u"x.gif"));
  EXPECT_TRUE(GIFCHECK(u"dir/CLIP.GIF"));
}

TEST(GifVideoSource, TwentyFourBitFramesDropAlpha) {
  const TGifSpec spec = Animation(3, 11);
  const std::vector<Picture> reference = Reference(spec);
  TRef<TGifVideoSource> source = Open(spec);
  ASSERT_TRUE(source);
  TRef<TSysBitmap> bitmap(ALLOCSYSBITMAP(10, 8, PF_BGR8));
  // Index 2 is reached without asking for 0 and 1 first, so the source has to compose the earlier
  // images itself.
  ASSERT_TRUE(source->GETFRAME24(2, bitmap.get()));
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 10; ++x) {
      const TFColor got = reinterpret_cast<const TFColor*>(bitmap->SCANLINE(y))[x];
      // Alpha is left out of the comparison, but transparent pixels still have to come out with
      // the colour channels of CLA_TRANSPARENT.
      const TFColorA want = reference[2][size_t(y) * 10 + x];
      EXPECT_TRUE(got.R == want.R && got.G == want.G && got.B == want.B) << x << "," << y;
    }
}

}  // namespace
}  // namespace sp
