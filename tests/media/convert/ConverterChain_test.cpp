// The decoders the allocator chain picks (libsndfile, Ogg Vorbis) against the libraries' own
// decodes of the same files.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <string>

#include "ConverterFixtures.h"
#include "StreamFixtures.h"
#include "TempFolder.h"
#include "media/convert/macWavConverters.h"
#include "media/convert/oggConverter.h"

namespace sp {
namespace {

using test::OpenedSound;
using test::Samples;
using test::SoundKind;

// Rising zero crossings per second of one channel.
double Frequency(const Samples& s, int channels, int channel, int rate) {
  int crossings = 0;
  size_t frames = s.size() / channels;
  // Starts at 1 because each step looks back one frame. A crossing is a step from below zero to
  // zero or above, so a stretch of exact zeros after a negative sample counts once.
  for (size_t i = 1; i < frames; ++i)
    if (s[(i - 1) * channels + channel] < 0 && s[i * channels + channel] >= 0) ++crossings;
  // Crossings per frame times frames per second: 500 crossings over 44100 frames at 44100 Hz give
  // 500. With no frames this is 0/0, a NaN, which fails an EXPECT_NEAR.
  return crossings * double(rate) / double(frames);
}

// Root mean square of one channel of stereo samples over [from, to) frames.
double StereoRms(const Samples& s, int channel, size_t from, size_t to) {
  // The caller must keep from below to, and to within the frames present; neither is checked here.
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i * 2 + channel]) * s[i * 2 + channel];
  return std::sqrt(sum / double(to - from));
}

// gtest builds a fresh fixture for each test, so files live in that test's own folder and two
// tests may use the same file name.
class ConverterChain : public testing::Test {
protected:
  test::TempFolder Folder;
  // Writes a sine of the given kind into the folder and returns its path. The length is in frames,
  // so passing the rate as the length gives one second of sound.
  std::string Make(const std::string& name, SoundKind kind, int frames, int channels, int rate,
                   double frequency = 440) {
    std::string path = Folder.Path() + "/" + name;
    test::WriteSoundFile(path, kind, test::Sine(frames, channels, rate, frequency), channels, rate);
    return path;
  }
};

TEST_F(ConverterChain, AllocatorPicksByKind) {
  std::string ogg = Make("a.ogg", SoundKind::Ogg, 4410, 2, 44100);
  std::string wav = Make("a.wav", SoundKind::Wav16, 4410, 2, 44100);
  std::string mp3 = Make("a.mp3", SoundKind::Mp3, 4410, 2, 44100);
  OpenedSound oggSound(ogg), wavSound(wav), mp3Sound(mp3);
  // A dynamic_cast of a null pointer is null too, so these checks fail cleanly both for a missing
  // converter and for one of another class.
  EXPECT_NE(dynamic_cast<TOggConverter*>(oggSound.Converter.get()), nullptr);
  EXPECT_NE(dynamic_cast<TMacWavConverter*>(wavSound.Converter.get()), nullptr);
  EXPECT_NE(dynamic_cast<TMacWavConverter*>(mp3Sound.Converter.get()), nullptr);

  // Without the wrapper library its items get no decoder at all.
  TMediaInfo wrapped = wavSound.Info;
  // The copy differs from the WAV's own information in Kind alone, and the stream is one that has
  // just been opened, so the null result comes from the kind and not from bad data.
  wrapped.Kind = kMediaWrapper;
  EXPECT_EQ(WavConverter::ALLOCWAVCONVERTER(wavSound.Stream.get(), u"clip.mp4", wrapped), nullptr);
  // An Ogg file goes to the Ogg decoder even though libsndfile could read it.
  EXPECT_EQ(oggSound.Info.Kind, kMediaOgg);
  TRef<TStreamAudioFile> asSndfile(new TStreamAudioFile(oggSound.Stream.get(), false));
  EXPECT_FALSE(asSndfile->GetIsOpen());
  // Named as Ogg all the same: an unknown kind would be offered to the wrapper library first.
  EXPECT_EQ(asSndfile->FILETYPE(), TStreamAudioFile::kOgg);
  // A stream no decoder opens gives nil.
  auto junk = test::MemoryWith(test::FileBytes(5000, 0x42));
  TMediaInfo info = wavSound.Info;
  // Kind steers the choice of decoder, so the same bytes are tried under two kinds to cover more
  // than one route to the nil result.
  info.Kind = kMediaOther;
  EXPECT_EQ(WavConverter::ALLOCWAVCONVERTER(junk.get(), u"junk", info), nullptr);
  info.Kind = kMediaOgg;
  EXPECT_EQ(WavConverter::ALLOCWAVCONVERTER(junk.get(), u"junk", info), nullptr);
}

TEST_F(ConverterChain, DecodesEqualTheLibrariesOwn) {
  struct Case {
    const char* Name;
    SoundKind Kind;
    int Channels;
    int Rate;
  };
  const Case cases[] = {
      {"pcm16.wav", SoundKind::Wav16, 2, 44100},   {"mono16.wav", SoundKind::Wav16, 1, 22050},
      {"adpcm.wav", SoundKind::WavAdpcm, 2, 44100}, {"a.mp3", SoundKind::Mp3, 2, 44100},
      {"mono.mp3", SoundKind::Mp3, 1, 22050},      {"a.ogg", SoundKind::Ogg, 2, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string path = Make(c.Name, c.Kind, 30000, c.Channels, c.Rate);
    // The expected length is taken from the library's decode and not from the 30000 frames
    // written, because a lossy codec such as MP3 may add or drop frames at the ends.
    Samples reference = c.Kind == SoundKind::Ogg ? test::VorbisDecode(path) : test::SndfileDecode(path);
    OpenedSound sound(path);
    ASSERT_TRUE(sound.Converter);
    // These sources keep their own layout: the 22050 Hz mono files are expected as 22050 Hz mono,
    // not brought to DEFWAVEFORMAT.
    EXPECT_EQ(sound.Converter->GetOutFormat().nChannels, c.Channels);
    EXPECT_EQ(sound.Converter->GetOutFormat().nSamplesPerSec, static_cast<uint32_t>(c.Rate));
    Samples decoded = test::AsSamples(test::DrainConverter(sound.Converter.get()));
    ASSERT_EQ(decoded.size(), reference.size());
    // Compared to a bare true or false, so a mismatch does not print sample lists.
    EXPECT_TRUE(decoded == reference);
  }
}

TEST_F(ConverterChain, WideAndFloatWavesComeOutAsTheSamplesWritten) {
  // Float data is scaled by 32768 and clipped, not left near silence or scaled to its peak.
  Samples quiet = test::Sine(20000, 2, 44100, 440, 0.01);
  for (SoundKind kind : {SoundKind::WavFloat, SoundKind::Wav24}) {
    std::string path = Folder.Path() + "/wide.wav";
    test::WriteSoundFile(path, kind, quiet, 2, 44100);
    OpenedSound sound(path);
    ASSERT_TRUE(sound.Converter);
    // Unlike 16-bit input, wider samples change format on the way out. The byte comparison below
    // relies on the output being 16-bit stereo.
    EXPECT_TRUE(SameWaveFormat(sound.Converter->GetOutFormat(), DEFWAVEFORMAT));
    EXPECT_TRUE(test::AsSamples(test::DrainConverter(sound.Converter.get())) == quiet);
  }
  // 8-bit PCM comes out as its own bytes.
  std::string path = Make("u8.wav", SoundKind::Wav8, 8000, 1, 11025);
  test::FileBytes file = test::ReadBytes(path);
  OpenedSound sound(path);
  ASSERT_TRUE(sound.Converter);
  EXPECT_EQ(sound.Converter->GetOutFormat().wBitsPerSample, 8);
  std::vector<uint8_t> decoded = test::DrainConverter(sound.Converter.get());
  // 8000 mono frames of one byte each. The size must be settled first, since the three-iterator
  // std::equal below reads as many bytes from the file as were decoded.
  ASSERT_EQ(decoded.size(), 8000u);
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), file.begin() + sound.Info.DataOffset));
}

TEST_F(ConverterChain, OggOfOtherLayoutsKeepsLengthAndPitch) {
  struct Case {
    int Channels;
    int Rate;
  };
  for (Case c : {Case{1, 44100}, Case{2, 48000}, Case{1, 22050}}) {
    SCOPED_TRACE(testing::Message() << c.Channels << " channels at " << c.Rate);
    // The frame count equals the rate, so each layout lasts one second; the 22050 Hz mono file
    // must therefore grow from 22050 to about 44100 frames.
    std::string path = Make("other.ogg", SoundKind::Ogg, c.Rate, c.Channels, c.Rate, 500);
    OpenedSound sound(path);
    ASSERT_TRUE(sound.Converter);
    EXPECT_TRUE(SameWaveFormat(sound.Converter->GetOutFormat(), DEFWAVEFORMAT));
    Samples out = test::AsSamples(test::DrainConverter(sound.Converter.get()));
    // One second in, one second out.
    EXPECT_NEAR(double(out.size() / 2), 44100, 44100 * 0.01);
    EXPECT_NEAR(Frequency(out, 2, 0, 44100), 500, 3);
    // The second channel of the test sine runs at twice the given frequency, so swapped or mixed
    // channels would show up here.
    if (c.Channels == 2) {
      EXPECT_NEAR(Frequency(out, 2, 1, 44100), 1000, 3);
    }
  }
}

TEST_F(ConverterChain, DecoderEndsWithSilenceAndFalse) {
  // 1000 stereo frames of 16 bits make 4000 bytes, so a first request of 3000 can be met in full
  // and a second one cannot.
  std::string path = Make("end.wav", SoundKind::Wav16, 1000, 2, 44100);
  OpenedSound sound(path);
  ASSERT_TRUE(sound.Converter);
  EXPECT_TRUE(sound.Converter->FILLOUTBUFFER(3000));
  sound.Converter->GetOutput()->DELETEDATA(3000);
  // 1000 bytes remain; the decoder's end is a failed conversion.
  EXPECT_FALSE(sound.Converter->FILLOUTBUFFER(3000));
  // The buffer is brought to the requested size even on failure: the last 1000 bytes of sound and
  // 2000 of padding.
  EXPECT_EQ(sound.Converter->GetOutput()->GetCount(), 3000);
}

TEST_F(ConverterChain, SeekingToTheNextPacketKeepsTheConverter) {
  std::string path = Make("seek.wav", SoundKind::Wav16, 44100, 2, 44100);
  Samples reference = test::SndfileDecode(path);
  OpenedSound sound(path);
  auto* converter = dynamic_cast<TMacWavConverter*>(sound.Converter.get());
  ASSERT_NE(converter, nullptr);
  converter->SETPOSITION(0);
  EXPECT_EQ(converter->GetConverter()->GetResetCount(), 0);

  ASSERT_TRUE(converter->FILLOUTBUFFER(4096));
  int64_t next = converter->GetNextPacket();
  // Positions are in milliseconds and packets here are single frames, so dividing by 44.1 turns a
  // packet number into a time. Seeking to where decoding already stands must not reset the
  // converter, which would throw away its state.
  converter->SETPOSITION(next / 44.1);
  EXPECT_EQ(converter->GetConverter()->GetResetCount(), 0);
  EXPECT_NEAR(converter->GetPosition(), next / 44.1, 1e-9);

  // Elsewhere: reset, and the data from that packet on.
  converter->SETPOSITION(500);
  EXPECT_EQ(converter->GetConverter()->GetResetCount(), 1);
  // 500 ms times 44.1 frames per ms is 22050.
  EXPECT_EQ(converter->GetNextPacket(), 22050);
  // 400 bytes are 100 stereo frames. Reading them from the start of the buffer also shows that the
  // seek dropped the 4096 bytes filled before it.
  ASSERT_TRUE(converter->FILLOUTBUFFER(400));
  Samples got = test::AsSamples(std::vector<uint8_t>(converter->GetOutput()->GETDATA(),
                                                     converter->GetOutput()->GETDATA() + 400));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + 22050 * 2));
}

TEST_F(ConverterChain, SixChannelsFoldByTheChannelMapTheFileStores) {
  // AIFF with a map of its own order (centre first, LFE last), read by libsndfile: each channel
  // must be heard where its name says, not where the WAVE order would put its position.
  struct Channel {
    int Name;
    double Left, Right;
  };
  // Left and Right are the gains expected in the stereo output. The first entry tells the two
  // orders apart: WAVE order has front left first, so ignoring the map would give 1 and 0 where
  // the centre needs 1 and 1.
  const Channel channels[6] = {{SF_CHANNEL_MAP_CENTER, 1, 1},     {SF_CHANNEL_MAP_LEFT, 1, 0},
                               {SF_CHANNEL_MAP_RIGHT, 0, 1},      {SF_CHANNEL_MAP_REAR_LEFT, 1, 0},
                               {SF_CHANNEL_MAP_REAR_RIGHT, 0, 1}, {SF_CHANNEL_MAP_LFE, 1, 1}};
  int map[6];
  for (int c = 0; c < 6; ++c) map[c] = channels[c].Name;
  // The RMS of a sine is its amplitude over the square root of two, here about 5657, so dividing a
  // measured RMS by tone yields the gain.
  const double amplitude = 8000, tone = amplitude / std::sqrt(2.0);
  // One file per channel, with a tone in channel k and silence in the other five, so whatever is
  // heard comes from that channel.
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const std::string path = Folder.Path() + "/mapped" + std::to_string(k) + ".aiff";
    SF_INFO format{};
    format.samplerate = 44100;
    format.channels = 6;
    format.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &format);
    ASSERT_TRUE(file);
    ASSERT_EQ(sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map, sizeof map), SF_TRUE);
    Samples frames(size_t(13230) * 6, 0);
    for (size_t i = 0; i < frames.size() / 6; ++i)
      frames[i * 6 + size_t(k)] = int16_t(
          std::lround(amplitude * std::sin(2 * std::numbers::pi * 100 * double(i) / 44100)));
    ASSERT_EQ(sf_writef_short(file, frames.data(), 13230), 13230);
    // Closing flushes the data and completes the header, so it has to happen before the file is
    // opened for reading.
    sf_close(file);

    OpenedSound sound(path);
    ASSERT_NE(dynamic_cast<TMacWavConverter*>(sound.Converter.get()), nullptr);
    ASSERT_TRUE(SameWaveFormat(sound.Converter->GetOutFormat(), DEFWAVEFORMAT));
    const Samples played = test::AsSamples(test::DrainConverter(sound.Converter.get()));
    // Guards the window measured below, which runs up to frame 10000, or 20000 interleaved
    // samples. At 100 Hz a period is 441 frames, so the 8000 frames measured hold about 18 periods
    // and the partial one hardly moves the RMS.
    ASSERT_GE(played.size(), 2u * 10000);
    EXPECT_NEAR(StereoRms(played, 0, 2000, 10000) / tone, channels[k].Left, 0.02);
    EXPECT_NEAR(StereoRms(played, 1, 2000, 10000) / tone, channels[k].Right, 0.02);
  }
}

TEST_F(ConverterChain, OggSeeksByTime) {
  std::string path = Make("seek.ogg", SoundKind::Ogg, 44100, 2, 44100);
  Samples reference = test::VorbisDecode(path);
  OpenedSound sound(path);
  ASSERT_TRUE(sound.Converter);
  sound.Converter->SETPOSITION(500);
  EXPECT_EQ(sound.Converter->GetPosition(), 500);
  Samples rest = test::AsSamples(test::DrainConverter(sound.Converter.get()));
  // 500 ms at 44.1 kHz skips 22050 frames, or 44100 interleaved samples. Matching the tail sample
  // for sample means the seek lands on the exact frame, not merely on a nearby Ogg page.
  EXPECT_EQ(rest.size(), reference.size() - 22050 * 2);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), reference.begin() + 22050 * 2));
}

}  // namespace
}  // namespace sp
