// Sound files as Debian's encoders write them (made at test time by the ffmpeg command line),
// decoded through the media-information and converter chains, against the decoders' own output.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <string>

#include "CommandLineFiles.h"
#include "ConverterFixtures.h"
#include "media/convert/FFMpegConverter.h"
#include "media/convert/PcmResampler.h"

namespace sp {
namespace {

using test::OpenedSound;
using test::Samples;

// Root mean square of one channel of interleaved samples, over [from, to) frames.
double Rms(const Samples& s, int channels, int channel, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, s.size() / channels);
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i * channels + channel]) * s[i * channels + channel];
  return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// Rising zero crossings per second of one channel over [from, to) frames.
double Frequency(const Samples& s, int channels, int channel, int rate, size_t from, size_t to) {
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i)
    if (s[(i - 1) * channels + channel] < 0 && s[i * channels + channel] >= 0) ++crossings;
  return crossings * double(rate) / double(to - from);
}

class RealSoundFiles : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FFMpegConverter::FFMPEGINITIALIZE(u"" SP_VIDEO_WRAPPER_PATH));
  }
  void TearDown() override { FFMpegConverter::FFMPEGFINALIZE(); }

  // The whole sound as the chain decodes it, and the media information it went by.
  Samples Play(const std::string& name, TMediaInfo* info = nullptr, TWaveFormatEx* format = nullptr) {
    OpenedSound sound(Files.Path(name));
    EXPECT_TRUE(sound.Converter) << name;
    if (!sound.Converter) return {};
    if (info) *info = sound.Info;
    if (format) *format = sound.Converter->GetOutFormat();
    return test::AsSamples(test::DrainConverter(sound.Converter.get()));
  }

  test::CommandLineFiles Files;
};

// Samples as the output format carries them: through the chain's own resampler.
Samples ToOutputFormat(const Samples& in, int channels, uint32_t rate) {
  TPcmResampler resampler;
  resampler.SETUP(PcmFormat(static_cast<uint16_t>(channels), rate), DEFWAVEFORMAT);
  const auto* bytes = reinterpret_cast<const uint8_t*>(in.data());
  const int64_t size = static_cast<int64_t>(in.size() * 2);
  Samples out(static_cast<size_t>(resampler.GETOUTBUFFERSIZE(size) / 2));
  out.resize(static_cast<size_t>(
      resampler.RESAMPLE(bytes, size, reinterpret_cast<uint8_t*>(out.data())) / 2));
  return out;
}

TEST_F(RealSoundFiles, OggStreamsGoToTheDecoderOfWhatTheyCarry) {
  // Opus, and Theora pictures beside Vorbis sound in either order, belong to the wrapper library;
  // only Vorbis alone to the Ogg decoder. Opus plays the command line's decode of it.
  const std::string tone = "-f lavfi -i \"sine=frequency=440:sample_rate=44100:d=1\" ";
  const std::string pictures = "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.5 ";
  struct Case {
    const char* Name;
    std::string Args;
    uint8_t Kind;
    int Channels;  // of an Opus file, whose samples are compared
  } cases[] = {
      {"mono.opus", tone + "-ac 1 -c:a libopus", kMediaWrapper, 1},
      {"stereo.opus", tone + "-ac 2 -c:a libopus", kMediaWrapper, 2},
      {"video.ogv", pictures + tone + "-c:v libtheora -c:a libvorbis", kMediaWrapper, 0},
      {"soundfirst.ogv", pictures + tone + "-map 1:a -map 0:v -c:v libtheora -c:a libvorbis",
       kMediaWrapper, 0},
      {"sound.ogg", tone + "-c:a libvorbis", kMediaOgg, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Files.Make(c.Name, c.Args));
    TMediaInfo info;
    const Samples played = Play(c.Name, &info);
    EXPECT_EQ(int(info.Kind), int(c.Kind));
    EXPECT_GT(played.size(), 2u * 10000);
    if (!c.Channels) continue;
    // Opus decodes at 48 kHz; the chain then takes it to the output format.
    const Samples reference =
        ToOutputFormat(Files.Decode(c.Name, "-ar 48000"), c.Channels, 48000);
    ASSERT_GT(reference.size(), 2u * 40000);
    EXPECT_NEAR(double(played.size()), double(reference.size()), 2 * 8);
    int wrong = 0;
    for (size_t i = 0; i < std::min(played.size(), reference.size()); ++i)
      wrong += std::abs(played[i] - reference[i]) > 1;
    EXPECT_EQ(wrong, 0);
  }
  // Ogg Vorbis still finds its decoder without the wrapper library being loaded for it.
  FFMpegConverter::FFMPEGFINALIZE();
  FFMpegConverter::FFMPEGINITIALIZEONUSE(u"" SP_VIDEO_WRAPPER_PATH);
  TMediaInfo info;
  EXPECT_FALSE(Play("sound.ogg", &info).empty());
  EXPECT_EQ(info.Kind, kMediaOgg);
  EXPECT_EQ(FFMpegConverter::GLOBAL_FFMPEGDLL, nullptr);
}

TEST_F(RealSoundFiles, MpegAudioBeyondFullScaleClipsInsteadOfWrappingRound) {
  // A square wave just under full scale: the decoder's ripple overshoots it.
  ASSERT_TRUE(Files.Make("loud.mp3",
                         "-f lavfi -i \"aevalsrc=0.999*sgn(sin(2*PI*440*t))|0.5*sin(2*PI*660*t)"
                         ":s=44100:d=1\" -c:a libmp3lame -b:a 192k"));
  SF_INFO sf{};
  SNDFILE* file = sf_open(Files.Path("loud.mp3").c_str(), SFM_READ, &sf);
  ASSERT_TRUE(file);
  Samples own(static_cast<size_t>(sf.frames * sf.channels));
  std::vector<float> floats(own.size());
  ASSERT_EQ(sf_readf_short(file, own.data(), sf.frames), sf.frames);
  sf_seek(file, 0, SEEK_SET);
  ASSERT_EQ(sf_readf_float(file, floats.data(), sf.frames), sf.frames);
  sf_close(file);

  Samples played = Play("loud.mp3");
  ASSERT_EQ(played.size(), own.size());
  int beyond = 0, wrong = 0;
  for (size_t i = 0; i < own.size(); ++i) {
    const float scaled = floats[i] * 32767.0f;
    // Within range the library's own 16-bit samples; beyond it full scale of the same sign.
    int expected = own[i];
    if (scaled > 32767.5 || scaled < -32768.5) {
      ++beyond;
      expected = scaled > 0 ? 32767 : -32768;
    }
    wrong += played[i] != expected;
  }
  EXPECT_GT(beyond, 1000);
  EXPECT_EQ(wrong, 0);
}

TEST_F(RealSoundFiles, SixChannelsFoldToStereoByTheirNamesInEveryContainer) {
  // The source's channels in the command line's 5.1 order, and where each must be heard: left
  // and centre, rear left and LFE on the left; centre, right, rear right and LFE on the right.
  struct Channel {
    const char* Name;
    double Left, Right;
  };
  const Channel channels[6] = {{"FL", 1, 0}, {"FR", 0, 1}, {"FC", 1, 1},
                               {"LFE", 1, 1}, {"BL", 1, 0}, {"BR", 0, 1}};
  // WAVE through libsndfile (extensible, with its channel mask), FLAC through the wrapper
  // library, and Vorbis, which stores its channels in an order of its own.
  struct Container {
    const char *Extension, *Codec;
    double Tolerance;  // Vorbis is lossy, above all on its LFE channel
  };
  const Container containers[] = {{"wav", "-c:a pcm_s16le", 0.05},
                                  {"flac", "-c:a flac", 0.05},
                                  {"ogg", "-c:a libvorbis -q:a 8", 0.4}};
  const double tone = 0.25 * 32767 / std::sqrt(2.0);
  for (const auto& container : containers) {
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(std::string(container.Extension) + " " + channels[k].Name);
      std::string sines;
      for (int c = 0; c < 6; ++c) sines += std::string(c ? "|" : "") + (c == k ? "0.25*sin(2*PI*100*t)" : "0");
      std::string name = std::string("ch") + std::to_string(k) + "." + container.Extension;
      ASSERT_TRUE(Files.Make(name, "-f lavfi -i \"aevalsrc=" + sines + ":c=5.1:s=44100:d=0.3\" " +
                                       container.Codec));
      TWaveFormatEx format;
      Samples played = Play(name, nullptr, &format);
      ASSERT_TRUE(SameWaveFormat(format, DEFWAVEFORMAT));
      ASSERT_GT(played.size(), 2u * 10000);
      const double left = Rms(played, 2, 0, 2000, 10000) / tone;
      const double right = Rms(played, 2, 1, 2000, 10000) / tone;
      EXPECT_NEAR(left, channels[k].Left, channels[k].Left ? container.Tolerance : 0.02);
      EXPECT_NEAR(right, channels[k].Right, channels[k].Right ? container.Tolerance : 0.02);
      if (channels[k].Left == channels[k].Right) {
        EXPECT_NEAR(left, right, 0.02);
      }
    }
  }
}

TEST_F(RealSoundFiles, ChainedOggVorbisConvertsEachLinkFromItsOwnFormat) {
  // A second link at a quarter of the rate, in mono, and at another pitch.
  ASSERT_TRUE(Files.Make("first.ogg", "-f lavfi -i \"sine=frequency=440:sample_rate=44100:d=2\" "
                                      "-ac 2 -c:a libvorbis"));
  ASSERT_TRUE(Files.Make("second.ogg", "-f lavfi -i \"sine=frequency=660:sample_rate=11025:d=1\" "
                                       "-ac 1 -c:a libvorbis"));
  test::FileBytes chained = test::ReadBytes(Files.Path("first.ogg"));
  test::FileBytes second = test::ReadBytes(Files.Path("second.ogg"));
  chained.insert(chained.end(), second.begin(), second.end());
  test::WriteBytes(Files.Path("chained.ogg"), chained);
  int channels = 0, rate = 0;
  const size_t firstFrames = test::VorbisDecode(Files.Path("first.ogg"), &channels, &rate).size() / 2;
  const size_t secondFrames = test::VorbisDecode(Files.Path("second.ogg")).size();

  TWaveFormatEx format;
  Samples played = Play("chained.ogg", nullptr, &format);
  ASSERT_EQ(format.nChannels, 2);
  ASSERT_EQ(format.nSamplesPerSec, 44100u);
  // Each link's frames at the output rate (the resampler may hold back a frame or two).
  const size_t frames = played.size() / 2;
  EXPECT_NEAR(double(frames), double(firstFrames + secondFrames * 4), 8);
  EXPECT_NEAR(Frequency(played, 2, 0, 44100, 0, firstFrames), 440, 10);
  EXPECT_NEAR(Frequency(played, 2, 0, 44100, firstFrames + 100, frames), 660, 10);
  EXPECT_NEAR(Frequency(played, 2, 1, 44100, firstFrames + 100, frames), 660, 10);
}

TEST_F(RealSoundFiles, LengthsThatHeadersOnlyEstimateAreCountedAndPlayedToTheEnd) {
  // Variable-rate MP3 without a VBR header, its first frames the richest: the first frame's bit
  // rate tells half its length. MS ADPCM as FFmpeg writes it: the bit rate in the byte-rate field.
  ASSERT_TRUE(Files.Make("vbr.mp3", "-f lavfi -i \"anoisesrc=d=2:a=0.5:r=44100\" -af "
                                    "\"apad=pad_dur=2\" -ac 2 -c:a libmp3lame -q:a 0 -write_xing 0"));
  ASSERT_TRUE(Files.Make("adpcm.wav", "-f lavfi -i \"anoisesrc=d=2:a=0.5:r=44100\" -ac 2 -c:a adpcm_ms"));
  for (const char* name : {"vbr.mp3", "adpcm.wav"}) {
    SCOPED_TRACE(name);
    const Samples reference = Files.Decode(name);
    ASSERT_FALSE(reference.empty());
    const double referenceMs = double(reference.size() / 2) / 44.1;
    TMediaInfo info;
    TWaveFormatEx format;
    const Samples played = Play(name, &info, &format);
    ASSERT_EQ(format.nChannels, 2);
    ASSERT_EQ(format.nSamplesPerSec, 44100u);
    // Within one frame (MPEG) or one block of the decoder's own count.
    EXPECT_NEAR(info.Duration, referenceMs, 30);
    ASSERT_EQ(played.size(), reference.size());
    if (std::string(name) == "adpcm.wav") {
      EXPECT_TRUE(played == reference);
    }
  }
}

TEST_F(RealSoundFiles, AShortFlacOfOneFramePlaysItsSamples) {
  ASSERT_TRUE(Files.Make("short.flac", "-f lavfi -i \"sine=frequency=440:sample_rate=44100:d=0.02\" "
                                       "-ac 2 -c:a flac"));
  const Samples reference = Files.Decode("short.flac");
  ASSERT_EQ(reference.size(), 2u * 882);
  TMediaInfo info;
  EXPECT_TRUE(Play("short.flac", &info) == reference);
  EXPECT_EQ(info.Kind, kMediaWrapper);
}

TEST_F(RealSoundFiles, MatroskaSoundPlaysFromItsFirstSampleToItsLast) {
  ASSERT_TRUE(Files.Make("vorbis.mka", "-f lavfi -i \"sine=frequency=440:sample_rate=44100:d=1\" "
                                       "-ac 2 -c:a libvorbis"));
  ASSERT_TRUE(Files.Make("opus.webm", "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -f lavfi "
                                      "-i \"sine=frequency=440:sample_rate=48000:d=1\" -ac 2 "
                                      "-c:v libvpx-vp9 -deadline realtime -c:a libopus"));
  for (const char* name : {"vorbis.mka", "opus.webm"}) {
    SCOPED_TRACE(name);
    const Samples reference = Files.Decode(name, "-ar 44100");
    ASSERT_FALSE(reference.empty());
    OpenedSound sound(Files.Path(name));
    ASSERT_TRUE(sound.Converter);
    // As opened, and asked for position 0 again as a channel does.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      if (pass == 1) sound.Converter->SETPOSITION(0);
      const Samples played = test::AsSamples(test::DrainConverter(sound.Converter.get()));
      // Resampled to 44.1 kHz by another resampler than the command line's: a frame or two apart.
      EXPECT_NEAR(double(played.size()), double(reference.size()), 8);
      if (std::string(name) == "vorbis.mka") {
        EXPECT_TRUE(played == reference);
      }
    }
  }
}

}  // namespace
}  // namespace sp
