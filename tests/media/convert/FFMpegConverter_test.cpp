// The sound of wrapper files through the media-information chain and the converter chain, with
// and without the wrapper library loaded.
#include "media/convert/FFMpegConverter.h"

#include <gtest/gtest.h>

#include "VideoClips.h"
#include "media/audio/WaveOutDevice.h"
#include "media/info/MediaInfoExtractor3.h"
#include "media/streams/MusicTypes.h"

namespace sp {
namespace {

using test::VideoClips;

// The loaded library is global state shared by the tests, so TearDown finalizes it and the next
// test starts without it, whatever order they run in.
class WrapperSound : public testing::Test {
protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs on clips that could
  // not be made.
  void SetUp() override { ASSERT_TRUE(Clips.Made()); }
  void TearDown() override { FFMpegConverter::FFMPEGFINALIZE(); }

  TRef<TStream> OpenClip(const std::string& name) {
    return MusicTypes::STREAMWRAPPER->GETSTREAM(nullptr, Clips.Path16(name), {});
  }

  const VideoClips& Clips = VideoClips::Get();
};

TEST_F(WrapperSound, WithoutTheLibraryKindTenGetsNoConverterAndTheProbeDeclines) {
  EXPECT_FALSE(FFMpegConverter::FFMPEGINITIALIZE(u"/nonexistent/libnothing.so"));
  EXPECT_EQ(FFMpegConverter::GLOBAL_FFMPEGDLL, nullptr);
  TRef<TStream> stream = OpenClip("clip.mkv");
  TMediaInfo info;
  // Set by hand because the probe does not report this kind while the library is absent.
  info.Kind = kMediaWrapper;
  EXPECT_EQ(WavConverter::ALLOCWAVCONVERTER(stream.get(), Clips.Path16("clip.mkv"), info),
            nullptr);
  TMediaInfo probed;
  // The return value is left unchecked: another extractor may or may not recognise the file, and
  // what matters is that the wrapper kind is not reported.
  TMediaInfoExtractor::GETMEDIAINFO(stream.get(), Clips.Path16("clip.mkv"), probed);
  EXPECT_NE(probed.Kind, kMediaWrapper);
  // A converter made by hand has no binding to open the stream with.
  TRef<TFFMpegConverter> converter(new TFFMpegConverter(stream.get(), Clips.Path16("clip.mkv")));
  EXPECT_FALSE(converter->INITIALIZE(info));
  EXPECT_FALSE(converter->CONVERTBUFFER(nullptr));
}

TEST_F(WrapperSound, ALoadPutOffUntilUseLoadsWithTheFirstProbeAndNotBefore) {
  // The empty u"" joins with the path literal that follows and makes the whole a char16_t string.
  FFMpegConverter::FFMPEGINITIALIZEONUSE(u"" SP_VIDEO_WRAPPER_PATH);
  // The call records the load without doing it; the pointer stays null until the probe below needs
  // the library.
  EXPECT_EQ(FFMpegConverter::GLOBAL_FFMPEGDLL, nullptr);
  TRef<TStream> stream = OpenClip("clip.mkv");
  TMediaInfo info;
  ASSERT_TRUE(TMediaInfoExtractor::GETMEDIAINFO(stream.get(), Clips.Path16("clip.mkv"), info));
  EXPECT_EQ(info.Kind, kMediaWrapper);
  EXPECT_NE(FFMpegConverter::GLOBAL_FFMPEGDLL, nullptr);
}

TEST_F(WrapperSound, ALoadPutOffAndThenFinalizedIsNeverMade) {
  FFMpegConverter::FFMPEGINITIALIZEONUSE(u"" SP_VIDEO_WRAPPER_PATH);
  // Finalizing must also cancel a load still pending, otherwise the probe below would bring the
  // library back after shutdown.
  FFMpegConverter::FFMPEGFINALIZE();
  TRef<TStream> stream = OpenClip("clip.mkv");
  TMediaInfo info;
  TMediaInfoExtractor::GETMEDIAINFO(stream.get(), Clips.Path16("clip.mkv"), info);
  EXPECT_NE(info.Kind, kMediaWrapper);
  EXPECT_EQ(FFMpegConverter::GLOBAL_FFMPEGDLL, nullptr);
}

TEST_F(WrapperSound, SixChannelsComeFoldedIntoTheOutputFormat) {
  ASSERT_TRUE(FFMpegConverter::FFMPEGINITIALIZE(u"" SP_VIDEO_WRAPPER_PATH));
  TRef<TStream> stream = OpenClip("ch6.wav");
  TMediaInfo info;
  // The kind is forced rather than probed, so that this WAV file goes through the wrapper library.
  info.Kind = kMediaWrapper;
  TRef<TWavConverter> converter(
      WavConverter::ALLOCWAVCONVERTER(stream.get(), Clips.Path16("ch6.wav"), info));
  ASSERT_TRUE(converter);
  EXPECT_TRUE(SameWaveFormat(converter->GetOutFormat(), DEFWAVEFORMAT));
  // Half a second of tones: every output channel carries sound.
  const int64_t half = DEFWAVEFORMAT.nAvgBytesPerSec / 2;
  // Stops 4096 bytes short of the half second, because a fill that runs past the end of the sound
  // returns false and the decoded length may be slightly under the nominal one.
  ASSERT_TRUE(converter->FILLOUTBUFFER(half - 4096));
  TLocalBuffer* out = converter->GetOutput();
  int loud[2] = {0, 0};
  // One stereo frame is 4 bytes; the i + 3 bound keeps a trailing partial frame from being read
  // past the end.
  for (int64_t i = 0; i + 3 < out->GetCount(); i += 4)
    for (int channel = 0; channel < 2; ++channel) {
      const uint8_t* sample = out->GETDATA() + i + 2 * channel;
      // Joins two little-endian bytes, and the cast restores the sign: 0x18 and 0xFC give 0xFC18,
      // which is -1000. That value is not counted, as the magnitude must exceed 1000.
      loud[channel] += std::abs(static_cast<int16_t>(sample[0] | sample[1] << 8)) > 1000;
    }
  EXPECT_GT(loud[0], 1000);
  EXPECT_GT(loud[1], 1000);
}

TEST_F(WrapperSound, ProbeGivesKindTenAndTheConverterDecodesTheWholeSound) {
  ASSERT_TRUE(FFMpegConverter::FFMPEGINITIALIZE(u"" SP_VIDEO_WRAPPER_PATH));
  for (const char* name : {"clip.mkv", "clip.avi"}) {
    SCOPED_TRACE(name);
    TRef<TStream> stream = OpenClip(name);
    TMediaInfo info;
    ASSERT_TRUE(TMediaInfoExtractor::GETMEDIAINFO(stream.get(), Clips.Path16(name), info));
    EXPECT_EQ(info.Kind, kMediaWrapper);
    // Durations are in milliseconds; the tolerance allows for containers that round to whole
    // frames or packets.
    EXPECT_NEAR(info.Duration, 2000, 100);
    EXPECT_TRUE(SameWaveFormat(info.WaveFormat, DEFWAVEFORMAT));

    TRef<TWavConverter> converter(
        WavConverter::ALLOCWAVCONVERTER(stream.get(), Clips.Path16(name), info));
    ASSERT_TRUE(converter);
    EXPECT_TRUE(SameWaveFormat(converter->GetOutFormat(), DEFWAVEFORMAT));
    // Two seconds of 44.1 kHz stereo, and the noise is not silence.
    const int64_t whole = 2 * DEFWAVEFORMAT.nAvgBytesPerSec;
    ASSERT_TRUE(converter->FILLOUTBUFFER(whole - 4096));
    TLocalBuffer* out = converter->GetOutput();
    int loud = 0;
    for (int64_t i = 0; i + 1 < out->GetCount(); i += 2)
      loud += std::abs(static_cast<int16_t>(out->GETDATA()[i] | out->GETDATA()[i + 1] << 8)) > 1000;
    EXPECT_GT(loud, 1000);
    converter->SETPOSITION(1500);
    EXPECT_EQ(converter->GetPosition(), 1500);
    // Emptied so that the next fill cannot be met from bytes already held and has to decode from
    // the new position.
    out->SetCount(0);
    // A quarter second, well inside the roughly 500 ms left after 1500.
    EXPECT_TRUE(converter->FILLOUTBUFFER(DEFWAVEFORMAT.nAvgBytesPerSec / 4));
  }
}

TEST_F(WrapperSound, AudioFilesOnlyTheLibraryNamesComeAsKindTen) {
  ASSERT_TRUE(FFMpegConverter::FFMPEGINITIALIZE(u"" SP_VIDEO_WRAPPER_PATH));
  for (const char* name : {"sound.m4a", "sound.flac", "sound.aiff"}) {
    SCOPED_TRACE(name);
    TRef<TStream> stream = OpenClip(name);
    TMediaInfo info;
    ASSERT_TRUE(TMediaInfoExtractor::GETMEDIAINFO(stream.get(), Clips.Path16(name), info));
    EXPECT_EQ(info.Kind, kMediaWrapper);
    EXPECT_NEAR(info.Duration, 2000, 60);
    TRef<TWavConverter> converter(
        WavConverter::ALLOCWAVCONVERTER(stream.get(), Clips.Path16(name), info));
    ASSERT_TRUE(converter);
    // One second out of about two, so the fill does not touch the end of the sound.
    EXPECT_TRUE(converter->FILLOUTBUFFER(DEFWAVEFORMAT.nAvgBytesPerSec));
  }
}

TEST_F(WrapperSound, OggVorbisKeepsToItsOwnDecoderWithTheLibraryLoaded) {
  ASSERT_TRUE(FFMpegConverter::FFMPEGINITIALIZE(u"" SP_VIDEO_WRAPPER_PATH));
  TRef<TStream> stream = OpenClip("sound.ogg");
  TMediaInfo info;
  ASSERT_TRUE(TMediaInfoExtractor::GETMEDIAINFO(stream.get(), Clips.Path16("sound.ogg"), info));
  EXPECT_EQ(info.Kind, kMediaOgg);
  // Even asked directly, the library refuses an audio-only Ogg Vorbis file.
  EXPECT_EQ(FFMpegConverter::GLOBAL_FFMPEGDLL->OPENSTREAM(Clips.Path16("sound.ogg"), stream.get()),
            nullptr);
}

}  // namespace
}  // namespace sp
