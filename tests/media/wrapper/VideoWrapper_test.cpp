// The video wrapper library on its own: clips made by the ffmpeg command line, opened through
// the player's stream callbacks, decoded and compared with the command line's own decode.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "StreamFixtures.h"
#include "VideoClips.h"
#include "media/streams/MusicTypes.h"
#include "media/wrapper/VideoWrapperApi.h"

namespace sp {
namespace {

using Bytes = std::vector<uint8_t>;
using test::VideoClips;

// The entry points the tests call, looked up in the library built beside them.
struct WrapperLibrary {
  // Get reads this handle in the initialisers below, and members are initialised in declaration
  // order, so Handle has to stay first. RTLD_NOW makes an unresolved symbol fail here rather than
  // in the middle of a test, and RTLD_NODELETE keeps the library mapped after dlclose, so its
  // static state carries over from one test to the next.
  void* Handle = dlopen(SP_VIDEO_WRAPPER_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  template <typename F>
  F* Get(const char* name) {
    // Null means either that the library did not load or that it exports no such name. The type
    // comes from the header but the name is a plain string, so the compiler does not notice when
    // the two disagree.
    return Handle ? reinterpret_cast<F*>(dlsym(Handle, name)) : nullptr;
  }
  // decltype does not evaluate its operand, so the header's declarations supply the signatures
  // without the test having to link against the functions.
  decltype(&OpenMediaFile) Open = Get<decltype(OpenMediaFile)>("OpenMediaFile");
  decltype(&CloseMediaFile) Close = Get<decltype(CloseMediaFile)>("CloseMediaFile");
  decltype(&AllocBuffer) Alloc = Get<decltype(AllocBuffer)>("AllocBuffer");
  decltype(&AllocBufferWithData) AllocWithData =
      Get<decltype(AllocBufferWithData)>("AllocBufferWithData");
  decltype(&FreeBuffer) Free = Get<decltype(FreeBuffer)>("FreeBuffer");
  decltype(&ConvertFrame) Convert = Get<decltype(ConvertFrame)>("ConvertFrame");
  decltype(&GetNextVideoFrame) NextVideo = Get<decltype(GetNextVideoFrame)>("GetNextVideoFrame");
  decltype(&SeekFile) Seek = Get<decltype(SeekFile)>("SeekFile");
  decltype(&GetFormatName) FormatName = Get<decltype(GetFormatName)>("GetFormatName");
  decltype(&GetAudioInfo) AudioInfo = Get<decltype(GetAudioInfo)>("GetAudioInfo");
  decltype(&OpenAudioStream) OpenAudio = Get<decltype(OpenAudioStream)>("OpenAudioStream");
  decltype(&CloseAudioStream) CloseAudio = Get<decltype(CloseAudioStream)>("CloseAudioStream");
  decltype(&GetNextAudioFrame) NextAudio = Get<decltype(GetNextAudioFrame)>("GetNextAudioFrame");
  decltype(&GetCurrentPts) CurrentPts = Get<decltype(GetCurrentPts)>("GetCurrentPts");
  decltype(&GetDtsPts) DtsPts = Get<decltype(GetDtsPts)>("GetDtsPts");
  decltype(&OpenMediaFile2) Open2 = Get<decltype(OpenMediaFile2)>("OpenMediaFile2");
  decltype(&CreateVideoFile) CreateVideo = Get<decltype(CreateVideoFile)>("CreateVideoFile");
  ~WrapperLibrary() {
    if (Handle) dlclose(Handle);
  }
};

// The cast holds only while both callback tables have the same layout; the compiler does not check
// it.
const TWrapperStreamCallbacks* Callbacks() {
  return reinterpret_cast<const TWrapperStreamCallbacks*>(&MusicTypes::GLOBAL_STREAMCALLBACKS);
}

constexpr int kWidth = VideoClips::kWidth, kHeight = VideoClips::kHeight;
constexpr int kFrames = VideoClips::kFrames;

class VideoWrapperLibrary : public testing::Test {
protected:
  // A failed assertion here skips the test's body, though TearDown still runs. With a null handle
  // Get never calls dlsym, so dlerror still has the message of the failed dlopen.
  void SetUp() override {
    ASSERT_TRUE(Clips.Made()) << "the ffmpeg command line could not make the clips";
    ASSERT_TRUE(Lib.Handle) << dlerror();
  }
  // Closing happens here because the streams and the library are still alive; gtest destroys the
  // fixture's members only afterwards. It also runs when an ASSERT has left the test early.
  void TearDown() override {
    for (TVideoData* data : Opened) Lib.Close(data);
  }

  // Open gets a bare stream pointer, so the reference is kept in Streams until after TearDown has
  // closed the clip. A null result is passed on to the test and not recorded for closing.
  TVideoData* OpenClip(const std::string& name) {
    Streams.push_back(MusicTypes::STREAMWRAPPER->GETSTREAM(nullptr, Clips.Path16(name), {}));
    TVideoData* data = Lib.Open("clipqwe", Streams.back().get(), Callbacks());
    if (data) Opened.push_back(data);
    return data;
  }

  // Line sizes may exceed the visible width because of padding, so they are passed on with the
  // planes. The two chroma planes of 4:2:0 are half as wide as the luma plane.
  static Bytes Picture(const TFrameData* frame) {
    EXPECT_GE(frame->LineSizes[0], kWidth);
    EXPECT_GE(frame->LineSizes[1], kWidth / 2);
    EXPECT_GE(frame->LineSizes[2], kWidth / 2);
    return VideoClips::Planar(frame->Planes, frame->LineSizes);
  }

  const VideoClips& Clips = VideoClips::Get();
  WrapperLibrary Lib;
  // Members are destroyed in reverse order, so the streams go before Lib drops its handle.
  std::vector<TRef<TStream>> Streams;
  std::vector<TVideoData*> Opened;
};

TEST_F(VideoWrapperLibrary, RecordDescribesTheClipInEachContainer) {
  struct Case {
    const char* File;
    const char* Format;
  };
  for (const Case& c : {Case{"clip.mkv", "matroska,webm"}, Case{"clip.avi", "avi"}}) {
    SCOPED_TRACE(c.File);
    TVideoData* data = OpenClip(c.File);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Width, kWidth);
    EXPECT_EQ(data->Height, kHeight);
    // The factor 1.0 forces a floating-point division; in integers a rate such as 30000/1001 would
    // be cut to 29.
    EXPECT_EQ(data->FrameRateNum * 1.0 / data->FrameRateDen, 25.0);
    EXPECT_NEAR(data->Duration, 2000000, 100000);
    EXPECT_EQ(data->PixelFormat, WRAPPER_PIX_YUV420P);
    EXPECT_EQ(data->CodecId, 0);
    EXPECT_GE(data->VideoStreamIndex, 0);
    EXPECT_TRUE(data->HasAudio);
    EXPECT_GE(data->AudioStreamIndex, 0);
    EXPECT_NE(data->AudioStreamIndex, data->VideoStreamIndex);
    ASSERT_NE(data->Comment, nullptr);
    EXPECT_STREQ(data->Comment, "hello");
    // The first call, with no buffer, only asks for the length, which leaves out the terminator.
    // The second offers one byte more, which is the string's own closing null: for "avi" the
    // length is 3 and the size passed is 4.
    int32_t length = Lib.FormatName(data, nullptr, 0, 0);
    std::string name(static_cast<size_t>(length), '\0');
    Lib.FormatName(data, name.data(), length + 1, 0);
    EXPECT_EQ(name, c.Format);
  }
}

TEST_F(VideoWrapperLibrary, FramesInOrderEqualTheReferenceDecodeThenNone) {
  TVideoData* data = OpenClip("clip.mkv");
  ASSERT_NE(data, nullptr);
  TFrameData* frame = Lib.Alloc(data, WRAPPER_PIX_YUV420P);
  ASSERT_NE(frame, nullptr);
  // Starting from the "none" value lets the first frame go through the same strictly-increasing
  // check as the others.
  int64_t last = WRAPPER_NONE;
  for (int i = 0; i < kFrames; ++i) {
    int64_t pts = Lib.NextVideo(data, frame, nullptr);
    ASSERT_NE(pts, WRAPPER_NONE) << "frame " << i;
    EXPECT_GT(pts, last);
    last = pts;
    ASSERT_EQ(Picture(frame), Clips.Frame(i)) << "frame " << i;
  }
  // Exactly kFrames pictures must come out, so frames held back inside the decoder have to be
  // delivered before the end is reported.
  EXPECT_EQ(Lib.NextVideo(data, frame, nullptr), WRAPPER_NONE);
  Lib.Free(frame);
}

TEST_F(VideoWrapperLibrary, SeekBackwardsAndForwardsLandsAtOrBeforeTheTarget) {
  TVideoData* data = OpenClip("clip.mkv");
  ASSERT_NE(data, nullptr);
  TFrameData* frame = Lib.Alloc(data, WRAPPER_PIX_YUV420P);
  ASSERT_NE(frame, nullptr);
  // One frame lasts 1/25 s, or den / (25 * num) ticks. With a time base of 1/1000 that is 40
  // ticks, so frame 30 is at 1200.
  const double ticksPerFrame =
      data->VideoTimeBaseDen / (25.0 * data->VideoTimeBaseNum);  // video time base units
  // One open clip serves all targets, so each seek starts from wherever the last one stopped,
  // including a jump back from frame 49 to the start.
  for (int target : {30, 5, 49, 0}) {
    SCOPED_TRACE(target);
    int64_t ts = static_cast<int64_t>(target * ticksPerFrame + 0.5);
    ASSERT_GE(Lib.Seek(data, data->VideoStreamIndex, ts, 9), 0);
    int64_t pts = WRAPPER_NONE;
    int steps = 0;
    // A seek may land on an earlier frame, so decoding goes on until the target's time is reached.
    // Landing past the target would end the loop at once with the wrong picture, and the step
    // limit stops a decoder that never gets there.
    do {
      pts = Lib.NextVideo(data, frame, nullptr);
      ASSERT_NE(pts, WRAPPER_NONE);
      ASSERT_LE(++steps, kFrames);
    } while (pts < ts);
    EXPECT_EQ(Picture(frame), Clips.Frame(target));
  }
  Lib.Free(frame);
}

TEST_F(VideoWrapperLibrary, ConvertsToPackedRgb) {
  TVideoData* data = OpenClip("clip.avi");
  ASSERT_NE(data, nullptr);
  TFrameData* yuv = Lib.Alloc(data, WRAPPER_PIX_YUV420P);
  TFrameData* rgb = Lib.AllocWithData(data, WRAPPER_PIX_RGB24);
  ASSERT_TRUE(yuv && rgb);
  ASSERT_NE(Lib.NextVideo(data, yuv, nullptr), WRAPPER_NONE);
  ASSERT_EQ(Lib.Convert(data, yuv, rgb, WRAPPER_PIX_YUV420P, WRAPPER_PIX_RGB24), 1);
  EXPECT_GE(rgb->LineSizes[0], kWidth * 3);
  // Scalers round differently: close to the command line's conversion, not equal.
  const Bytes& reference = Clips.FrameRgb;
  // The loop below indexes the reference by this size, so a short file has to stop the test first.
  ASSERT_EQ(reference.size(), size_t{kWidth * kHeight * 3});
  int64_t difference = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth * 3; ++x)
      difference += std::abs(rgb->Planes[0][y * rgb->LineSizes[0] + x] -
                             reference[static_cast<size_t>(y * kWidth * 3 + x)]);
  // This is the mean difference per channel byte, on a scale of 0 to 255.
  EXPECT_LT(difference / (kWidth * kHeight * 3.0), 4.0);
  Lib.Free(yuv);
  Lib.Free(rgb);
}

TEST_F(VideoWrapperLibrary, AlphaVideoComesAsBgraEqualToTheReference) {
  // Animation decodes to ARGB and is reordered; FFV1 keeps BGRA and is handed over as it is.
  for (const char* clip : {"alpha.mov", "alpha.mkv"}) {
    SCOPED_TRACE(clip);
    TVideoData* data = OpenClip(clip);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->PixelFormat, WRAPPER_PIX_BGRA);
    TFrameData* frame = Lib.Alloc(data, data->PixelFormat);
    ASSERT_NE(frame, nullptr);
    const Bytes reference = Clips.Reference(std::string(clip) + ".bgra");
    constexpr size_t kRow = kWidth * 4, kPicture = kRow * kHeight;
    ASSERT_EQ(reference.size(), 10 * kPicture);
    for (size_t i = 0; i < 10; ++i) {
      SCOPED_TRACE(i);
      ASSERT_NE(Lib.NextVideo(data, frame, nullptr), WRAPPER_NONE);
      ASSERT_GE(frame->LineSizes[0], static_cast<int32_t>(kRow));
      Bytes got;
      // Rows are copied one at a time to drop the padding, as the reference is tightly packed.
      for (int y = 0; y < kHeight; ++y) {
        const uint8_t* row = frame->Planes[0] + static_cast<ptrdiff_t>(y) * frame->LineSizes[0];
        got.insert(got.end(), row, row + kRow);
      }
      ASSERT_EQ(got,
                Bytes(reference.begin() + i * kPicture, reference.begin() + (i + 1) * kPicture));
    }
    // The alpha is the picture's own: transparent at the left, opaque at the right.
    EXPECT_LT(frame->Planes[0][3], 8);
    // Alpha is the fourth byte of a BGRA pixel, so index 3 belongs to the first pixel of the top
    // row and kRow - 1 to its last.
    EXPECT_GT(frame->Planes[0][kRow - 1], 247);
    Lib.Free(frame);
  }
}

TEST_F(VideoWrapperLibrary, AudioEqualsTheReferenceDecodeInBoundedPieces) {
  // One, two and six channels come as decoded; any other count is folded to stereo.
  struct Case {
    const char* File;
    const char* Reference;
    int32_t Channels;
  };
  const Case cases[] = {{"clip.mkv", "ref.pcm", 1},    {"sound.flac", "sound.flac.pcm", 1},
                        {"ch2.wav", "ch2.wav.pcm", 2}, {"ch3.wav", "ch3.wav.pcm", 2},
                        {"ch6.wav", "ch6.wav.pcm", 6}, {"ch8.wav", "ch8.wav.pcm", 2}};
  std::vector<uint8_t> buffer(WRAPPER_AUDIO_BUFFER_SIZE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    TVideoData* data = OpenClip(c.File);
    ASSERT_NE(data, nullptr);
    TAudioInfo info{};
    ASSERT_EQ(Lib.AudioInfo(data, 0, &info), 1);
    EXPECT_EQ(info.SampleRate, 44100);
    EXPECT_EQ(info.Channels, c.Channels);
    EXPECT_EQ(info.BitsPerSample, 16);
    // The index counts audio streams, not the file's streams: clip.mkv has a video stream too, yet
    // 1 is refused.
    EXPECT_EQ(Lib.AudioInfo(data, 1, &info), 0);  // one audio stream only
    ASSERT_EQ(Lib.OpenAudio(data, 0), 1);
    Bytes decoded;
    int32_t size = 0;
    // Zero and negative results both end the loop, so a decoding error shows up below as output
    // shorter than the reference.
    while (Lib.NextAudio(data, buffer.data(), &size) > 0) {
      ASSERT_LE(size, WRAPPER_AUDIO_BUFFER_SIZE);
      decoded.insert(decoded.end(), buffer.begin(), buffer.begin() + size);
    }
    EXPECT_EQ(decoded, Clips.Reference(c.Reference));
    Lib.CloseAudio(data);
  }
}

TEST_F(VideoWrapperLibrary, BadInputAndUnusedEntryPointsFailCleanly) {
  auto garbage = test::MemoryWith(test::Bytes(5000, 'x'));
  // The stream is a local and the expected result is null, so there is nothing for TearDown to
  // close.
  EXPECT_EQ(Lib.Open("x", garbage.get(), Callbacks()), nullptr);

  TVideoData* data = OpenClip("clip.mkv");
  ASSERT_NE(data, nullptr);
  // Failure looks different from call to call: WRAPPER_NONE for times, a negative number for Seek
  // and DtsPts, 0 for the audio calls and null for pointers.
  EXPECT_EQ(Lib.CurrentPts(data, -1), WRAPPER_NONE);
  EXPECT_LT(Lib.Seek(data, 99, 0, 9), 0);
  EXPECT_EQ(Lib.OpenAudio(data, -1), 0);
  // The record pointer is null, so the index has to be refused before anything is written.
  EXPECT_EQ(Lib.AudioInfo(data, -1, nullptr), 0);
  EXPECT_EQ(Lib.Alloc(data, 77), nullptr);
  int64_t dts = 0, pts = 0;
  EXPECT_LT(Lib.DtsPts(data, 0, &dts, &pts), 0);
  EXPECT_EQ(Lib.Open2("x", nullptr, Callbacks()), nullptr);
  EXPECT_EQ(Lib.CreateVideo("x"), nullptr);
  // Starting at 5 shows that the call itself sets the size to 0 and does not just leave it alone.
  int32_t size = 5;
  uint8_t byte = 0;
  EXPECT_EQ(Lib.NextAudio(data, &byte, &size), 0);  // no audio stream open
  EXPECT_EQ(size, 0);
}

}  // namespace
}  // namespace sp
