// The binding over the real wrapper library built beside the tests, and its rules on their own.
#include "media/video/FFMpegDll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "VideoClips.h"
#include "base/core/wpExceptions.h"

namespace sp {
namespace {

using test::VideoClips;
using Bytes = std::vector<uint8_t>;

const std::u16string kLibraryPath = u"" SP_VIDEO_WRAPPER_PATH;

// Works on bare structures without loading the library, so each rule can be tried with rates that
// no clip has to supply.
TEST(VideoWrapperBindingRules, FrameRateSettlesByCodecContainerAndStreamRate) {
  struct Case {
    const char* What;
    uint8_t Kind;
    int32_t Codec, Num, Den, StreamNum, StreamDen, Ticks;
    int32_t WantNum, WantDen;
    bool WantVariable;
  };
  // Ticks divide the stream rate: 60000/1001 over two ticks is 30000/1001, and 25/1 over two is
  // 25/2. The MPEG-2 row at 1000 is not variable because the stream's 25/1 has already replaced
  // that rate. In the variable rows the rate itself stays as it came and only the flag changes.
  const Case cases[] = {
      {"24/1 with a film stream rate snaps", 3, 28, 24, 1, 24000, 1001, 1, 24000, 1001, false},
      {"near NTSC keeps its own terms", 3, 28, 2997, 100, 25, 1, 1, 2997, 100, false},
      {"stream rate over two ticks", 3, 28, 25, 1, 60000, 1001, 2, 30000, 1001, false},
      {"program stream takes the stream rate", 4, 2, 50, 1, 25, 1, 1, 25, 1, false},
      {"transport stream: ticks scale the denominator", 6, 2, 50, 1, 25, 1, 2, 25, 2, false},
      {"an unknown stream rate changes nothing", 4, 2, 25, 1, 0, 1, 1, 25, 1, false},
      {"0/0 stream rate changes nothing", 5, 2, 25, 1, 0, 0, 0, 25, 1, false},
      {"MP4 keeps a rate the stream disagrees with", 3, 28, 25, 1, 50, 1, 1, 25, 1, false},
      {"above 100 is variable", 3, 28, 1000, 1, 25, 1, 1, 1000, 1, true},
      {"MPEG-2 above 100 is not", 4, 2, 1000, 1, 25, 1, 1, 25, 1, false},
      {"MS-MPEG-4 v3 is variable", 1, 17, 25, 1, 24000, 1001, 1, 25, 1, true},
      {"MPEG-4 in AVI is variable", 1, 13, 25, 1, 24000, 1001, 1, 25, 1, true},
      {"H.264 at 50 in a transport stream is variable", 6, 28, 25, 1, 50, 1, 1, 25, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TVideoData data{};
    data.CodecId = c.Codec;
    data.FrameRateNum = c.Num;
    data.FrameRateDen = c.Den;
    data.StreamFrameRateNum = c.StreamNum;
    data.StreamFrameRateDen = c.StreamDen;
    data.TicksPerFrame = c.Ticks;
    // Microseconds, so ten seconds. The frame count follows from the settled rate, not the one
    // passed in: 24000/1001 gives 239.76, rounded to 240, and 25/2 gives 125.
    data.Duration = 10000000;
    // An unknown start has to settle to 0, since FrameNumberOf counts from this value.
    data.StartTime = WRAPPER_NONE;
    TVideoDataEx ex;
    ex.Kind = c.Kind;
    FFMpegDll::SettleFrameRate(data, ex);
    EXPECT_EQ(data.FrameRateNum, c.WantNum);
    EXPECT_EQ(data.FrameRateDen, c.WantDen);
    EXPECT_EQ(ex.VariableFrameRate, c.WantVariable);
    EXPECT_EQ(data.StartTime, 0);
    EXPECT_EQ(data.FrameCount, std::llround(10.0 * c.WantNum / c.WantDen));
  }
}

TEST(VideoWrapperBindingRules, AspectRatiosFromSizeAndSampleAspect) {
  struct Case {
    int32_t Width, Height, Num, Den;
    TAspectRatio Want;
  };
  // The sample aspect stretches the width: 720 * 64 / 45 is 1024, and 1024 to 576 is 16:9, while
  // 16/15 gives 768 and so 4:3. 1440x1080 is wide when its sample aspect is unknown (0/1) but
  // standard when it is a stated 1/1. The 500x500 rows fit neither shape by size, yet 40/33 and
  // 10/11 still decide the answer.
  const Case cases[] = {
      {1440, 1080, 0, 1, TAspectRatio::Wide},     {1920, 1080, 1, 1, TAspectRatio::Wide},
      {640, 480, 1, 1, TAspectRatio::Standard},   {720, 576, 16, 15, TAspectRatio::Standard},
      {720, 576, 64, 45, TAspectRatio::Wide},     {720, 480, 32, 27, TAspectRatio::Wide},
      {500, 500, 1, 1, TAspectRatio::None},       {500, 500, 0, 1, TAspectRatio::None},
      {500, 500, 40, 33, TAspectRatio::Wide},     {500, 500, 10, 11, TAspectRatio::Standard},
      {1440, 1080, 1, 1, TAspectRatio::Standard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " " << c.Num << "/" << c.Den);
    EXPECT_EQ(FFMpegDll::AspectRatioOf(c.Width, c.Height, c.Num, c.Den), c.Want);
  }
}

TEST(VideoWrapperBindingRules, ContainerKindsAndFrameNumbers) {
  EXPECT_EQ(FFMpegDll::ContainerKindOf("avi"), kContainerAvi);
  EXPECT_EQ(FFMpegDll::ContainerKindOf("matroska,webm"), kContainerMatroska);
  EXPECT_EQ(FFMpegDll::ContainerKindOf("mov,mp4,m4a,3gp,3g2,mj2"), kContainerMp4);
  EXPECT_EQ(FFMpegDll::ContainerKindOf("mpegvideo"), kContainerMpeg);
  EXPECT_EQ(FFMpegDll::ContainerKindOf("mpegts"), kContainerMpegTs);
  EXPECT_EQ(FFMpegDll::ContainerKindOf("asf"), kContainerAsf);
  EXPECT_EQ(FFMpegDll::ContainerKindOf("ogg"), kContainerOther);

  TVideoData data{};
  // Timestamps here are in milliseconds while StartTime is in microseconds. 80000 is therefore 80
  // ms, and timestamp 1080 lies 1000 ms further on, which is 25 frames of 40 ms.
  data.VideoTimeBaseNum = 1;
  data.VideoTimeBaseDen = 1000;
  data.FrameRateNum = 25;
  data.FrameRateDen = 1;
  data.StartTime = 80000;  // two frames in
  EXPECT_EQ(FFMpegDll::FrameNumberOf(data, 80), 0);
  EXPECT_EQ(FFMpegDll::FrameNumberOf(data, 1080), 25);
  EXPECT_EQ(FFMpegDll::FrameNumberOf(data, WRAPPER_NONE), -1);
  // A zero denominator must give -1, the same answer as a missing timestamp, and not a division by
  // zero.
  data.FrameRateDen = 0;
  EXPECT_EQ(FFMpegDll::FrameNumberOf(data, 1080), -1);
}

TEST(VideoWrapperBinding, MissingLibraryRaisesAndTakesNoReference) {
  // Compared with the count before, not with a fixed number, because other holders in the process
  // may have references of their own.
  int32_t before = FFMpegDll::SharedReferenceCount();
  EXPECT_THROW(TFFMpegDll::CREATE(u"/nonexistent/libnothing.so"), TCommonException);
  EXPECT_EQ(FFMpegDll::SharedReferenceCount(), before);
}

// Holds a counted reference to the shared binding and at most one open clip. Data is null whenever
// no clip is open, and TearDown relies on that.
class VideoWrapperBindingClip : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Clips.Made());
    Dll = FFMpegDll::GETVIDDLL(kLibraryPath);
  }
  // The clip is closed while the binding is still held. Stream is a member and lives on past this
  // function, so the clip has its source until it is closed.
  void TearDown() override {
    if (Data) Dll->CLOSEFILE(Data);
    FFMpegDll::RELEASEVIDDLL(Dll);
  }
  // Does not close a clip that is already open. A test that opens several has to close each one
  // and set Data to null before the next call, because assigning Stream drops the stream the old
  // clip reads from.
  PVideoData Open(const std::string& name) {
    Stream = MusicTypes::STREAMWRAPPER->GETSTREAM(nullptr, Clips.Path16(name), {});
    // The altered name is not the clip's path, so a successful open shows that the data comes from
    // the stream. It spoils the extension too, so the container has to be told from the content.
    Data = Dll->OPENSTREAM(Clips.Path16(name) + u"qwe", Stream.get());
    return Data;
  }

  const VideoClips& Clips = VideoClips::Get();
  TFFMpegDll* Dll = nullptr;
  TRef<TStream> Stream;
  PVideoData Data = nullptr;
};

TEST_F(VideoWrapperBindingClip, OpensWithKindFrameCountAndAspect) {
  EXPECT_GE(FFMpegDll::SharedReferenceCount(), 2);  // the unit's hold and ours
  ASSERT_NE(Open("clip.avi"), nullptr);
  // PlayerData is an untyped pointer to the binding's own record for the clip, which is why it
  // needs the cast.
  auto* ex = static_cast<TVideoDataEx*>(Data->PlayerData);
  EXPECT_EQ(ex->Kind, kContainerAvi);
  EXPECT_EQ(Dll->GETFORMATNAME(Data), "avi");
  EXPECT_EQ(Data->FrameCount, VideoClips::kFrames);
  EXPECT_EQ(Dll->GETASPECTRATIO(Data), TAspectRatio::Standard);
  // Starts at 7 so that the 0 below proves the field order is written even when the answer is no.
  int32_t fieldOrder = 7;
  EXPECT_FALSE(Dll->ISINTERLACED(Data, fieldOrder));
  EXPECT_EQ(fieldOrder, 0);
}

TEST_F(VideoWrapperBindingClip, FramesByIndexEqualTheReferenceInEveryCursorCase) {
  ASSERT_NE(Open("clip.mkv"), nullptr);
  TFrameData* frame = Dll->Api().AllocBuffer(Data, WRAPPER_PIX_YUV420P);
  ASSERT_NE(frame, nullptr);
  // Asking the index in the buffer again steps one picture on; 30 or more ahead and any step
  // back seek.
  struct Step {
    const char* What;
    int32_t Index, Number;
  };
  // The distance counts from the picture in the buffer, not from the last index asked for. After
  // 4, index 33 is 29 ahead and is reached by decoding; after 10, index 40 is 30 ahead and seeks.
  const Step steps[] = {{"first after opening", 0, 0}, {"same again", 0, 1},
                        {"a few ahead", 4, 4},         {"29 ahead", 33, 33},
                        {"same again", 33, 34},        {"ahead", 45, 45},
                        {"backwards", 10, 10},         {"30 ahead", 40, 40},
                        {"back to the start", 0, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.What << " " << s.Index);
    int32_t number = Dll->GETFRAME(Data, s.Index, frame, nullptr, false);
    ASSERT_EQ(number, s.Number);
    // Compared with the reference for the number returned, because a repeated request returns a
    // later picture than its index. Equality is exact, so this needs a clip whose coding loses
    // nothing.
    EXPECT_EQ(VideoClips::Planar(frame->Planes, frame->LineSizes), Clips.Frame(number));
  }
  Dll->Api().FreeBuffer(frame);
}

TEST_F(VideoWrapperBindingClip, AudioDecodesEqualToTheReferenceAndSeeksInEachMode) {
  // Matroska seeks by stepping, ASF by stepping with a check of the position; AVI seeks the
  // audio stream directly.
  struct Case {
    const char* File;
    uint8_t Mode;
  };
  for (const Case& c : {Case{"clip.mkv", 2}, Case{"clip.avi", 1}, Case{"clip.asf", 3}}) {
    SCOPED_TRACE(c.File);
    ASSERT_NE(Open(c.File), nullptr);
    TAudioInfo info{};
    ASSERT_TRUE(Dll->GETAUDIOINFO(Data, 0, info));
    EXPECT_EQ(info.BitsPerSample, 16);
    ASSERT_GT(Dll->OPENAUDIOSTREAM(Data, 0), 0);
    // Read after OPENAUDIOSTREAM, on the record of the clip just opened; the mode differs by
    // container, 2 for Matroska, 1 for AVI and 3 for ASF.
    EXPECT_EQ(static_cast<TVideoDataEx*>(Data->PlayerData)->AudioSeekMode, c.Mode);
    Bytes decoded;
    // Each call returns the number of bytes it left in AudioBuffer, and zero or less ends the
    // sound. The bytes are copied out before the next call.
    for (int32_t n; (n = Dll->GETNEXTAUDIOFRAME(Data)) > 0;)
      decoded.insert(decoded.end(), Data->AudioBuffer, Data->AudioBuffer + n);
    EXPECT_EQ(decoded, Clips.Sound);

    // A seek lands within one audio frame of the time asked for.
    for (double ms : {1000.0, 300.0}) {
      SCOPED_TRACE(ms);
      // The first seek comes after the sound has run out and the second goes backwards, so
      // decoding has to resume from both situations.
      Dll->AUDIOSEEK(Data, ms);
      int32_t n = Dll->GETNEXTAUDIOFRAME(Data);
      ASSERT_GT(n, 64);
      // The binding does not tell where a seek landed, so the first 64 bytes are looked up in the
      // reference sound. That is why more than 64 bytes are required above.
      Bytes head(Data->AudioBuffer, Data->AudioBuffer + 64);
      size_t at = std::search(Clips.Sound.begin(), Clips.Sound.end(), head.begin(), head.end()) -
                  Clips.Sound.begin();
      // Two bytes per sample at 44100 samples a second, so 1000 ms is byte 88200. A head that is
      // not found counts as the end of the sound.
      EXPECT_NEAR(static_cast<double>(at) / 2 / 44100.0 * 1000.0, ms, 50.0);
    }
    Dll->CLOSEAUDIOSTREAM(Data);
    Dll->CLOSEFILE(Data);
    // Without this TearDown would close the clip a second time.
    Data = nullptr;
  }
}

TEST_F(VideoWrapperBindingClip, KindsCodecsAndCountsOfEachClip) {
  struct Case {
    const char* File;
    const char* Format;
    uint8_t Kind;
    int32_t Codec;
    bool Sound;
  };
  const Case cases[] = {
      {"h264.mp4", "mov,mp4,m4a,3gp,3g2,mj2", kContainerMp4, WRAPPER_CODEC_H264, true},
      {"h264.ts", "mpegts", kContainerMpegTs, WRAPPER_CODEC_H264, true},
      {"mpeg4.mp4", "mov,mp4,m4a,3gp,3g2,mj2", kContainerMp4, WRAPPER_CODEC_MPEG4, true},
      {"mpeg4.ts", "mpegts", kContainerMpegTs, WRAPPER_CODEC_MPEG4, true},
      {"silent.mp4", "mov,mp4,m4a,3gp,3g2,mj2", kContainerMp4, WRAPPER_CODEC_MPEG4, false},
      {"vorbis.mkv", "matroska,webm", kContainerMatroska, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    ASSERT_NE(Open(c.File), nullptr);
    EXPECT_EQ(Dll->GETFORMATNAME(Data), c.Format);
    EXPECT_EQ(static_cast<TVideoDataEx*>(Data->PlayerData)->Kind, c.Kind);
    EXPECT_EQ(Data->CodecId, c.Codec);
    EXPECT_EQ(Data->HasAudio != 0, c.Sound);
    // The count is worked out from duration and rate, so a container that stores a slightly
    // different length may be off by one.
    EXPECT_NEAR(Data->FrameCount, VideoClips::kFrames, 1);
    // The quotient is compared because containers may state the same rate in different terms, such
    // as 25/1 or 50/2.
    EXPECT_EQ(Data->FrameRateNum * 1.0 / Data->FrameRateDen, 25.0);
    Dll->CLOSEFILE(Data);
    Data = nullptr;
  }
}

TEST_F(VideoWrapperBindingClip, CodecIdsKindsAndAspectOfShortClips) {
  struct Case {
    const char* File;
    uint8_t Kind;
    int32_t Codec;
    TAspectRatio Aspect;
    bool Decodes, Sound;
  };
  constexpr TAspectRatio kFourThree = TAspectRatio::Standard;
  const Case cases[] = {
      {"mpeg2.mpg", kContainerMpeg, WRAPPER_CODEC_MPEG2, TAspectRatio::Wide, true, false},
      // Only the tag says version 1: its pictures are version 2 and do not decode.
      {"msmpeg4v1.avi", kContainerAvi, WRAPPER_CODEC_MSMPEG4V1, kFourThree, false, false},
      {"msmpeg4v2.avi", kContainerAvi, WRAPPER_CODEC_MSMPEG4V2, kFourThree, true, false},
      {"msmpeg4v3.avi", kContainerAvi, WRAPPER_CODEC_MSMPEG4V3, kFourThree, true, false},
      {"msvideo1.avi", kContainerAvi, WRAPPER_CODEC_MSVIDEO1, kFourThree, true, false},
      {"xvid.avi", kContainerAvi, WRAPPER_CODEC_XVID, kFourThree, true, true},
      {"clip.asf", kContainerAsf, 0, kFourThree, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    ASSERT_NE(Open(c.File), nullptr);
    EXPECT_EQ(static_cast<TVideoDataEx*>(Data->PlayerData)->Kind, c.Kind);
    EXPECT_EQ(Data->CodecId, c.Codec);
    EXPECT_EQ(Dll->GETASPECTRATIO(Data), c.Aspect);
    EXPECT_EQ(Data->PixelFormat, WRAPPER_PIX_YUV420P);
    TFrameData* frame = Dll->Api().AllocBuffer(Data, WRAPPER_PIX_YUV420P);
    ASSERT_NE(frame, nullptr);
    // A negative number is how a picture that cannot be decoded shows up. Opening the clip and
    // allocating the buffer still succeed for it.
    int32_t first = Dll->GETFRAME(Data, 0, frame, nullptr, false);
    EXPECT_EQ(first >= 0, c.Decodes);
    if (c.Decodes) {
      // Counted from the first number returned, since pictures need not begin at 0.
      EXPECT_EQ(Dll->GETFRAME(Data, first + 5, frame, nullptr, false), first + 5);
    }
    Dll->Api().FreeBuffer(frame);
    EXPECT_EQ(Data->HasAudio != 0, c.Sound);
    if (c.Sound) {
      ASSERT_GT(Dll->OPENAUDIOSTREAM(Data, 0), 0);
      EXPECT_GT(Dll->GETNEXTAUDIOFRAME(Data), 0);
      Dll->CLOSEAUDIOSTREAM(Data);
    }
    Dll->CLOSEFILE(Data);
    Data = nullptr;
  }
}

TEST_F(VideoWrapperBindingClip, LossyFramesByIndexMatchTheReferenceClosely) {
  for (const char* clip : {"h264.mp4", "h264.ts", "mpeg4.mp4", "mpeg4.ts"}) {
    SCOPED_TRACE(clip);
    ASSERT_NE(Open(clip), nullptr);
    TFrameData* frame = Dll->Api().AllocBuffer(Data, WRAPPER_PIX_YUV420P);
    ASSERT_NE(frame, nullptr);
    // Numbers count from the container's start, which a transport stream puts before the first
    // picture; the first request tells where the pictures begin.
    int32_t first = Dll->GETFRAME(Data, 0, frame, nullptr, false);
    ASSERT_GE(first, 0);
    // From the first picture, 5 is near enough to decode forward, 40 is 35 ahead and seeks, and 12
    // lies behind and seeks back.
    for (int32_t step : {0, 5, 40, 12}) {
      SCOPED_TRACE(step);
      // Step 0 reuses the picture already fetched. Asking for its index again would move one
      // picture on.
      int32_t number = step ? Dll->GETFRAME(Data, first + step, frame, nullptr, false) : first;
      ASSERT_EQ(number, first + step);
      Bytes got = VideoClips::Planar(frame->Planes, frame->LineSizes);
      // The reference is indexed from the first picture, so it takes the step and not the
      // container's frame number.
      Bytes want = Clips.FrameOf(clip, step);
      ASSERT_EQ(got.size(), want.size());
      int64_t difference = 0;
      // The bytes are widened to int before subtracting, so a negative difference is not wrapped.
      // The limit below is a mean of one level per byte.
      for (size_t i = 0; i < got.size(); ++i) difference += std::abs(got[i] - want[i]);
      EXPECT_LE(static_cast<double>(difference) / got.size(), 1.0);
    }
    Dll->Api().FreeBuffer(frame);
    Dll->CLOSEFILE(Data);
    Data = nullptr;
  }
}

TEST_F(VideoWrapperBindingClip, InterlaceProbeByPicturesAndByTag) {
  struct Case {
    const char* File;
    bool Interlaced;
    int32_t FieldOrder;
  };
  for (const Case& c : {Case{"interlaced.mp4", true, 1}, Case{"tagged.mp4", true, 1},
                        Case{"h264.mp4", false, 0}}) {
    SCOPED_TRACE(c.File);
    ASSERT_NE(Open(c.File), nullptr);
    // -1 is none of the expected orders, so each clip shows that the value was written. The probe
    // runs here right after opening, before any frame has been asked for.
    int32_t fieldOrder = -1;
    EXPECT_EQ(Dll->ISINTERLACED(Data, fieldOrder), c.Interlaced);
    EXPECT_EQ(fieldOrder, c.FieldOrder);
    Dll->CLOSEFILE(Data);
    Data = nullptr;
  }
}

}  // namespace
}  // namespace sp
