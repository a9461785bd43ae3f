// The opener chain and the wrapper's frame source on clips of the run, against the command
// line's own decode of them.
#include "media/video/FFMpegVideoSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "FakeYUVImage.h"
#include "GifWriter.h"
#include "VideoClips.h"
#include "base/core/Hooks.h"
#include "base/threads/mvMonitors.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "media/video/GifVideoSource.h"

namespace sp {
namespace {

using test::TFakeYUVImage;
using test::VideoClips;
using Bytes = std::vector<uint8_t>;

// A stream that says when it is freed.
class TWatchedStream : public TStringStream {
 public:
  // The flag is borrowed, not owned: the bool must outlive the stream, because disposal writes
  // through this pointer.
  TWatchedStream(std::string data, bool* freed) : TStringStream(std::move(data)), Freed(freed) {}

 protected:
  void DISPOSE() override {
    *Freed = true;
    TStringStream::DISPOSE();
  }

 private:
  bool* Freed;
};

// A file that can't be opened gives an empty string rather than a failure, so a missing clip only
// shows later, when the opener refuses it.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators copy raw characters without skipping white space, which formatted
  // reading would do and so damage the clip; the empty braces are the end iterator.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The wrapper path is a global that other tests may read too, so the fixture points it at the
// video wrapper and puts the earlier value back afterwards.
class VideoSources : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Clips.Made());
    SavedPath = FFMpegDll::DEFMPEGDLLPATH;
    FFMpegDll::DEFMPEGDLLPATH = u"" SP_VIDEO_WRAPPER_PATH;
  }
  void TearDown() override { FFMpegDll::DEFMPEGDLLPATH = SavedPath; }

  // The clip through the opener chain, as the wrapper's source.
  TRef<TWinVideoSource> OpenClip(const std::string& name) {
    TFrameSource* source =
        OPENVIDEO(new TStringStream(FileBytes(Clips.Path(name))), true, Clips.Path16(name));
    // The cast turns a refused clip (null) and a source of another class alike into an empty
    // reference, so a test's ASSERT_TRUE on the result also checks which opener took the clip.
    return TRef<TWinVideoSource>(dynamic_cast<TWinVideoSource*>(source));
  }

  const VideoClips& Clips = VideoClips::Get();
  std::u16string SavedPath;
};

TEST_F(VideoSources, OpenerChainAsksTheGifSourceFirstThenTheWrapper) {
  test::TGifSpec gif;
  gif.Width = 3;
  gif.Height = 2;
  gif.GlobalPalette = {CLA_WHITE, CLA_BLACK};
  test::TGifFrameSpec frame;
  frame.Width = 3;
  frame.Height = 2;
  frame.Indices = {0, 1, 0, 1, 0, 1};
  gif.Frames = {frame};
  // The upper-case extension is deliberate input: the GIF source has to recognise the name
  // whatever its case.
  TRef<TFrameSource> fromGif(OPENVIDEO(new TStringStream(test::WriteGif(gif)), true, u"a.GIF"));
  EXPECT_NE(dynamic_cast<TGifVideoSource*>(fromGif.get()), nullptr);

  TRef<TWinVideoSource> clip = OpenClip("clip.mkv");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->Params.Width, 320);
  EXPECT_EQ(clip->Params.Height, 240);
  EXPECT_EQ(clip->Params.FrameCount, 50);
  EXPECT_DOUBLE_EQ(clip->Params.FramesPerSecond, 25);
  EXPECT_FALSE(clip->Params.RGBA);
  EXPECT_EQ(clip->Params.CodecName, u"OTHER");

  // A ".gif" that is none never reaches the wrapper; sound alone is no video; neither keeps
  // its stream.
  for (auto [bytes, name] :
       {std::pair<std::string, std::u16string>{FileBytes(Clips.Path("clip.mkv")), u"fake.gif"},
        {FileBytes(Clips.Path("sound.flac")), u"sound.flac"},
        {"", u"empty.mkv"}}) {
    // A new flag for each case, so that a true value can only come from this case's stream.
    bool freed = false;
    EXPECT_FALSE(OPENVIDEO(new TWatchedStream(bytes, &freed), true, name));
    EXPECT_TRUE(freed);
  }
  EXPECT_FALSE(OPENVIDEO(nullptr, true, u"none.mkv"));
}

TEST_F(VideoSources, ARefusedNameFreesAnOwnedStreamOnly) {
  // Hooks change only while no thread runs.
  ASSERT_EQ(WAITACTIVITIES(10000), 0);
  ASSERT_TRUE(HOOKSMAYCHANGE());
  const TCheckVideoFunc saved = CHECKVIDEOFUNC;
  CHECKVIDEOFUNC = [](const std::u16string&) { return false; };
  bool freed = false;
  EXPECT_FALSE(OPENVIDEO(new TWatchedStream("GIF89a", &freed), true, u"a.gif"));
  EXPECT_TRUE(freed);
  // The first stream has already set the flag; without this reset the last check would fail for
  // the wrong reason.
  freed = false;
  // Declared after the flag and therefore destroyed before it: the stream's disposal at the end of
  // the test still writes to a live bool. The check on the flag has to run while this reference
  // holds the stream.
  TRef<TStream> kept(new TWatchedStream("GIF89a", &freed));
  EXPECT_FALSE(OPENVIDEO(kept.get(), false, u"a.gif"));
  EXPECT_FALSE(freed);
  // The checks since the hook was replaced are EXPECTs, which carry on after a failure, so this
  // line is reached and later tests get the old hook back. An ASSERT in between could leave the
  // refusing hook in place.
  CHECKVIDEOFUNC = saved;
}

// Planes 0 to 2 against the reference decode: every luma row (the last of an odd height too)
// and the chroma of the even part.
void ExpectPlanesEqual(TFakeYUVImage* image, const Bytes& reference, int32_t w, int32_t h) {
  // An ASSERT in a helper returns from the helper alone; here it keeps the pointer arithmetic
  // below off an empty buffer, while the calling test goes on.
  ASSERT_FALSE(reference.empty());
  // Chroma sizes round up: 161 x 121 luma has 81 x 61 chroma.
  const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  EXPECT_EQ(image->Bytes(TYUVImage::PLANE_Y), Bytes(reference.begin(), reference.begin() + w * h));
  for (int32_t plane : {TYUVImage::PLANE_U, TYUVImage::PLANE_V}) {
    // The reference holds Y, U and V back to back without padding. At 161 x 121, U starts at byte
    // 19481 and V 81 * 61 = 4941 bytes later, at 24422.
    const uint8_t* ref = reference.data() + w * h + (plane == TYUVImage::PLANE_V ? cw * ch : 0);
    Bytes want;
    // Rows are stepped by the rounded-up width but cut at the rounded-down one: of 81 x 61
    // samples, 80 x 60 are compared. At even sizes both are equal and the whole plane is checked.
    for (int32_t y = 0; y < h / 2; ++y) want.insert(want.end(), ref + y * cw, ref + y * cw + w / 2);
    EXPECT_EQ(image->Bytes(plane), want) << "plane " << plane;
  }
}

TEST_F(VideoSources, PlanesEqualTheReferenceDecodeAtEvenAndOddSizes) {
  struct Case {
    const char* Clip;
    int32_t W, H;
    std::vector<int32_t> Frames;
  };
  // The index lists mix steps forward, a repeat (3, 3), the last frame of the clip (49) and a step
  // back (9, then 2).
  for (const Case& c :
       {Case{"clip.mkv", 320, 240, {0, 7, 3, 3, 49}}, Case{"odd.mkv", 161, 121, {0, 5, 9, 2}}}) {
    SCOPED_TRACE(c.Clip);
    TRef<TWinVideoSource> source = OpenClip(c.Clip);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Params.Width, c.W);
    EXPECT_EQ(source->Params.Height, c.H);
    for (int32_t i : c.Frames) {
      SCOPED_TRACE(i);
      // A new image for each index, so a frame that was never written can't pass on the planes of
      // the one before.
      TRef<TFakeYUVImage> image(new TFakeYUVImage(c.W, c.H, false));
      ASSERT_TRUE(source->GETFRAME(i, image.get()));
      ExpectPlanesEqual(
          image.get(),
          Clips.PlanarFrameOf(std::string(c.Clip) == "clip.mkv" ? "ref" : c.Clip, i, c.W, c.H), c.W,
          c.H);
      // A lock left open on some path of GETFRAME would show here as unequal counts.
      EXPECT_EQ(image->Locks.load(), image->Unlocks.load());
    }
  }
}

TEST_F(VideoSources, TheSameIndexTwiceCopiesWithoutDecoding) {
  TRef<TWinVideoSource> source = OpenClip("clip.mkv");
  ASSERT_TRUE(source);
  TRef<TFakeYUVImage> first(new TFakeYUVImage(320, 240, false));
  ASSERT_TRUE(source->GETFRAME(5, first.get()));
  auto* cursor = static_cast<TVideoDataEx*>(source->Data->PlayerData);
  // Read after the first fetch, so that a decode or request made for the second one shows up as a
  // difference.
  const int32_t decoded = cursor->Decoded, requested = cursor->Requested;
  TRef<TFakeYUVImage> second(new TFakeYUVImage(320, 240, false));
  ASSERT_TRUE(source->GETFRAME(5, second.get()));
  EXPECT_EQ(cursor->Decoded, decoded);
  EXPECT_EQ(cursor->Requested, requested);
  EXPECT_EQ(second->Bytes(TYUVImage::PLANE_Y), first->Bytes(TYUVImage::PLANE_Y));
}

TEST_F(VideoSources, GreyPlaneMapsLumaThroughTheTable) {
  TRef<TWinVideoSource> source = OpenClip("clip.mkv");
  ASSERT_TRUE(source);
  // Video range 16 .. 235 in 5-6-5 with red and blue equal.
  EXPECT_EQ(source->GreyTable[0], (4 << 5) + (2 << 11) + 2);
  // Luma 235 gives 235 >> 2 = 58 for green and 235 >> 3 = 29 for red and blue; the lower end 16
  // gives 4 and 2 in the same way.
  EXPECT_EQ(source->GreyTable[255], (58 << 5) + (29 << 11) + 29);
  TRef<TFakeYUVImage> image(new TFakeYUVImage(320, 240, false, true));
  ASSERT_TRUE(source->GETFRAME(2, image.get()));
  const Bytes reference = Clips.Frame(2);
  const Bytes grey = image->Bytes(TYUVImage::PLANE_GREY);
  ASSERT_EQ(grey.size(), size_t(320 * 240 * 2));
  // A stride of 97 samples 792 of the 76800 pixels, and as it doesn't divide the row length of
  // 320, the samples fall in changing columns.
  for (size_t i = 0; i < size_t(320 * 240); i += 97) {
    // Two bytes per pixel, low byte first. The luma plane leads the reference frame, so pixel i is
    // simply reference[i].
    const uint16_t got = uint16_t(grey[2 * i] | grey[2 * i + 1] << 8);
    ASSERT_EQ(got, source->GreyTable[reference[i]]) << i;
  }
}

TEST_F(VideoSources, RgbaClipsFillTheRgbaPlane) {
  TRef<TWinVideoSource> source = OpenClip("alpha.mkv");
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->Params.RGBA);
  const Bytes reference = Clips.Reference("alpha.mkv.bgra");
  const size_t frameBytes = 320 * 240 * 4;
  // Index 3 is the highest one compared, so four whole frames must be there before the iterators
  // below are formed.
  ASSERT_GE(reference.size(), 4 * frameBytes);
  for (int32_t i : {0, 3, 1}) {
    TRef<TFakeYUVImage> image(new TFakeYUVImage(320, 240, true));
    ASSERT_TRUE(source->GETFRAME(i, image.get()));
    EXPECT_EQ(image->Bytes(TYUVImage::PLANE_RGBA),
              Bytes(reference.begin() + i * frameBytes, reference.begin() + (i + 1) * frameBytes))
        << i;
  }
  // A YUV frame image has no plane for it.
  TRef<TFakeYUVImage> planar(new TFakeYUVImage(320, 240, false));
  EXPECT_FALSE(source->GETFRAME(0, planar.get()));
}

TEST_F(VideoSources, TwentyFourBitFramesAreTheClipsColours) {
  TRef<TWinVideoSource> source = OpenClip("clip.mkv");
  ASSERT_TRUE(source);
  TRef<TSysBitmap> bitmap(ALLOCSYSBITMAP(320, 240, PF_BGR8));
  ASSERT_TRUE(source->GETFRAME24(0, bitmap.get()));
  const Bytes& reference = Clips.FrameRgb;
  ASSERT_EQ(reference.size(), size_t(320 * 240 * 3));
  // The command line's scaler places chroma a little differently: the two agree closely except
  // at a few sharp colour edges of the test picture.
  int64_t total = 0, far = 0;
  for (int32_t y = 0; y < 240; ++y)
    for (int32_t x = 0; x < 320; ++x) {
      const TFColor got = reinterpret_cast<const TFColor*>(bitmap->SCANLINE(y))[x];
      const uint8_t* want = &reference[size_t(y * 320 + x) * 3];
      // Channels are matched by name, as the bitmap and the reference may store them in different
      // orders. The differences are signed, hence the abs below.
      for (int32_t d : {got.R - want[0], got.G - want[1], got.B - want[2]}) {
        total += std::abs(d);
        far += std::abs(d) > 24 ? 1 : 0;
      }
    }
  // Both limits are taken over 230400 channel values: a mean difference below 2.5 steps, and fewer
  // than 4608 values that are more than 24 steps off.
  EXPECT_LT(double(total) / (320 * 240 * 3), 2.5);
  EXPECT_LT(double(far) / (320 * 240 * 3), 0.02);
  // A frame asked again converts the same picture.
  TRef<TSysBitmap> again(ALLOCSYSBITMAP(320, 240, PF_BGR8));
  ASSERT_TRUE(source->GETFRAME24(0, again.get()));
  EXPECT_EQ(std::memcmp(again->SCANLINE(100), bitmap->SCANLINE(100), 320 * 3), 0);
}

}  // namespace
}  // namespace sp
