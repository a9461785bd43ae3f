/*
 * Checks what TMediaInfoExtractor and the RIFF and MPEG readers report about sound files: kind,
 * place and size of the data, duration and wave format. The files are either written by libsndfile
 * into a temporary folder or put together byte by byte, which allows broken headers and exact
 * frame counts. InfoOf passes the bytes through the whole extractor, where the name's extension
 * can decide which reader sees them; some RIFF tests call TRiffInfo directly to see that reader's
 * own verdict. Expected durations come from frame counts or byte rates, rounded by Ms where frames
 * are counted.
 */
#include "media/info/MediaInfoExtractor3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SoundFiles.h"
#include "StreamFixtures.h"
#include "TempFolder.h"
#include "media/info/MpegInfo3.h"
#include "media/info/RiffInfo.h"
#include "media/streams/MusicTypes.h"

namespace sp {
namespace {

using test::FileBytes;
using test::MpegFrame;
using test::RiffField;

// Without ok a failed extraction fails the test; with it the caller judges the result, and info
// counts for something only if ok is true.
TMediaInfo InfoOf(const FileBytes& bytes, const std::u16string& name, bool* ok = nullptr) {
  auto stream = test::MemoryWith(bytes);
  TMediaInfo info;
  bool result = TMediaInfoExtractor::GETMEDIAINFO(stream.get(), name, info);
  if (ok) {
    *ok = result;
  } else {
    EXPECT_TRUE(result);
  }
  return info;
}

int64_t OffsetOfData(const FileBytes& bytes) {
  const uint8_t tag[4] = {'d', 'a', 't', 'a'};
  // The search starts after the 12 bytes of "RIFF", size and "WAVE", and the 8 added skip the tag
  // and its size field. It looks for the bytes rather than walking the chunks, so no earlier chunk
  // of a test file may contain the word "data".
  auto at = std::search(bytes.begin() + 12, bytes.end(), tag, tag + 4);
  return at == bytes.end() ? -1 : (at - bytes.begin()) + 8;
}

// Rounds to the nearest millisecond: 12345 frames at 22050 Hz last 559.86 ms, which gives 560.
int32_t Ms(double frames, double rate) { return static_cast<int32_t>(std::llround(frames / rate * 1000)); }

class MediaInfoFiles : public testing::Test {
protected:
  test::TempFolder Folder;
  std::string PathOf(const std::string& name) { return Folder.Path() + "/" + name; }
};

TEST_F(MediaInfoFiles, WavesMadeByLibsndfile) {
  struct Case {
    test::SoundKind Kind;
    int Channels;
    int Rate;
    uint8_t ExpectedKind;
    uint16_t Tag;
    uint16_t Bits;
  };
  const Case cases[] = {
      {test::SoundKind::Wav8, 1, 22050, kMediaPcmWave, 1, 8},
      {test::SoundKind::Wav16, 2, 44100, kMediaPcmWave, 1, 16},
      {test::SoundKind::Wav24, 2, 48000, kMediaPcmWave, 1, 24},
      {test::SoundKind::WavFloat, 2, 44100, kMediaFloatWave, 3, 32},
  };
  const int frames = 12345;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bits);
    std::string path = PathOf("a.wav");
    test::WriteSoundFile(path, c.Kind, test::Sine(frames, c.Channels, c.Rate, 440), c.Channels, c.Rate);
    FileBytes bytes = test::ReadBytes(path);
    TMediaInfo info = InfoOf(bytes, u"a.wav");
    EXPECT_EQ(info.Kind, c.ExpectedKind);
    // The offset is looked up in the file because libsndfile may put other chunks before the data,
    // depending on the format.
    EXPECT_EQ(info.DataOffset, OffsetOfData(bytes));
    // Bytes per frame: 24-bit stereo gives 2 * 24 / 8 = 6, and 12345 frames make 74070 bytes.
    int blockAlign = c.Channels * c.Bits / 8;
    EXPECT_EQ(info.DataSize, frames * blockAlign);
    EXPECT_EQ(info.Duration, Ms(frames, c.Rate));
    EXPECT_EQ(info.WaveFormat.wFormatTag, c.Tag);
    EXPECT_EQ(info.WaveFormat.nChannels, c.Channels);
    EXPECT_EQ(info.WaveFormat.nSamplesPerSec, static_cast<uint32_t>(c.Rate));
    EXPECT_EQ(info.WaveFormat.nBlockAlign, blockAlign);
    EXPECT_EQ(info.WaveFormat.nAvgBytesPerSec, static_cast<uint32_t>(c.Rate * blockAlign));
    EXPECT_EQ(info.WaveFormat.wBitsPerSample, c.Bits);
    EXPECT_EQ(info.WaveFormat.cbSize, 0);
  }
}

TEST_F(MediaInfoFiles, AdpcmKeepsItsCoefficients) {
  std::string path = PathOf("adpcm.wav");
  test::WriteSoundFile(path, test::SoundKind::WavAdpcm, test::Sine(20000, 2, 22050, 440), 2, 22050);
  FileBytes bytes = test::ReadBytes(path);
  TMediaInfo info = InfoOf(bytes, u"adpcm.wav");
  EXPECT_EQ(info.Kind, kMediaAdpcmWave);
  EXPECT_EQ(info.WaveFormat.wFormatTag, 2);
  EXPECT_EQ(info.WaveFormat.wBitsPerSample, 4);
  // The extra bytes of MS ADPCM are the samples per block and the number of coefficient pairs, 2
  // bytes each, then 7 pairs of 4 bytes: 4 + 28 = 32.
  EXPECT_EQ(info.WaveFormat.cbSize, 32);
  EXPECT_EQ(info.DataOffset, OffsetOfData(bytes));
  // fmt payload at 20: 16 bytes of fields, the 2-byte extra size, then the coefficients.
  EXPECT_TRUE(std::equal(info.ExtraFormat, info.ExtraFormat + 32, bytes.begin() + 20 + 18));
  // Compressed blocks do not give a frame count by simple division, so the expected duration rests
  // on the header's byte rate.
  EXPECT_EQ(info.Duration,
            std::llround(double(info.DataSize) / info.WaveFormat.nAvgBytesPerSec * 1000));
}

TEST(MediaInfoRiff, ChunksAroundTheData) {
  RiffField fmt;  // 16-bit stereo 44100
  FileBytes data(44100 * 4 / 10, 7);  // 100 ms
  struct Case {
    const char* What;
    FileBytes File;
    int32_t Size;
  };
  // An odd-sized chunk before "data", padded as written.
  FileBytes odd = test::MakeRiff(fmt, data, {{"LIST", FileBytes(3, 'x')}, {"junk", FileBytes(5, 0)}});
  // The last chunk has an odd size and no pad byte.
  RiffField mono8{1, 1, 8000, 8000, 1, 8};
  FileBytes lastOdd = test::MakeRiff(mono8, FileBytes(1001, 128), {}, false);
  // The data chunk declares more than the file holds (written while streaming).
  FileBytes streamed = test::MakeRiff(fmt, data);
  // The size field is the 4 bytes just before the payload. The value would be negative as a signed
  // 32-bit number; the reader must cut the size down to what the file holds.
  test::PutLe32(streamed, static_cast<size_t>(OffsetOfData(streamed) - 4), 0xFFFFFFF0u);
  // The RIFF size disagrees with the file's.
  FileBytes wrongRiff = test::MakeRiff(fmt, data);
  // Offset 4 holds the RIFF size. A value far too small must not stop the reader from reaching
  // "data".
  test::PutLe32(wrongRiff, 4, 12);
  const Case cases[] = {
      {"odd chunk before data", odd, 17640},
      {"odd last chunk", lastOdd, 1001},
      {"data past the end", streamed, 17640},
      {"riff size", wrongRiff, 17640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TMediaInfo info;
    auto stream = test::MemoryWith(c.File);
    ASSERT_TRUE(TRiffInfo::GETMEDIAINFO(stream.get(), info));
    EXPECT_EQ(info.DataOffset, OffsetOfData(c.File));
    EXPECT_EQ(info.DataSize, c.Size);
    // 17640 bytes at 176400 bytes a second are 100 ms; 1001 bytes at 8000 are 125.125 ms, rounded
    // to 125.
    EXPECT_EQ(info.Duration, c.Size == 1001 ? 125 : 100);
  }
}

TEST(MediaInfoRiff, CraftedHeadersAreRefused) {
  struct Case {
    const char* What;
    RiffField Fmt;
  };
  // The fields are format tag, channels, sample rate, byte rate, block align and bits. Each row
  // departs from a working format in one respect, so that no other check can account for the
  // refusal. The two rate limits are tried one hertz outside the range.
  const Case cases[] = {
      {"rate 0", {1, 2, 0, 176400, 4, 16}},
      {"byte rate 0", {1, 2, 44100, 0, 4, 16}},
      {"no channels", {1, 0, 44100, 176400, 4, 16}},
      {"block align 0", {1, 2, 44100, 176400, 0, 16}},
      {"12 bits", {1, 2, 44100, 176400, 4, 12}},
      {"0 bits", {1, 2, 44100, 176400, 4, 0}},
      {"64-bit float", {3, 2, 44100, 705600, 16, 64}},
      {"rate below 1000 Hz", {1, 2, 999, 3996, 4, 16}},
      {"rate above 768000 Hz", {1, 2, 768001, 3072004, 4, 16}},
      {"unknown tag", {7, 2, 44100, 176400, 4, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FileBytes file = test::MakeRiff(c.Fmt, FileBytes(400, 1));
    auto stream = test::MemoryWith(file);
    TMediaInfo info;
    EXPECT_FALSE(TRiffInfo::GETMEDIAINFO(stream.get(), info));
    // The next reader may take the file, but only with a format that works.
    bool ok = false;
    info = InfoOf(file, u"x.wav", &ok);
    if (ok) {
      EXPECT_GE(info.WaveFormat.nSamplesPerSec, 1000u);
      EXPECT_NE(info.WaveFormat.nBlockAlign, 0);
      EXPECT_NE(info.WaveFormat.nAvgBytesPerSec, 0u);
    }
  }
  // Without "data", or with "data" before "fmt ".
  FileBytes noData = test::MakeRiff(RiffField{}, {});
  // With no data, the file ends in the 8-byte header of an empty "data" chunk; cutting it off
  // leaves "fmt " as the last chunk. The RIFF size is now too large, but the case above shows that
  // this alone is no reason to refuse.
  noData.resize(noData.size() - 8);
  FileBytes dataFirst = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
  FileBytes fmtOnly = test::MakeRiff(RiffField{}, {});
  // Takes just the "fmt " chunk: from behind the 12-byte RIFF header up to the empty "data"
  // header.
  dataFirst.insert(dataFirst.end(), fmtOnly.begin() + 12, fmtOnly.end() - 8);
  for (const FileBytes& file : {noData, dataFirst}) {
    auto stream = test::MemoryWith(file);
    TMediaInfo info;
    EXPECT_FALSE(TRiffInfo::GETMEDIAINFO(stream.get(), info));
  }
}

TEST(MediaInfoRiff, MpegInsideWave) {
  MpegFrame frame;  // MPEG-1 layer III, 128 kbit/s
  frame.RateIndex = 1;  // 48000 Hz: 384-byte frames
  FileBytes mpeg = test::MpegFrames(frame, 25);
  // Tag 85 marks MPEG layer III in a WAVE file. The byte rate is 128 kbit/s / 8 = 16000. Zero bits
  // per sample are accepted here, though refused for PCM, and the result reports 16 for the
  // decoded sound.
  RiffField fmt{85, 2, 48000, 16000, 1, 0};
  FileBytes file = test::MakeRiff(fmt, mpeg, {{"fact", FileBytes(4, 0)}});
  TMediaInfo info = InfoOf(file, u"x.wav");
  EXPECT_EQ(info.Kind, kMediaMpeg);
  EXPECT_EQ(info.InRiff, 1);
  EXPECT_EQ(info.DataOffset, OffsetOfData(file));
  EXPECT_EQ(info.DataSize, 25 * 384);
  // A frame of 1152 samples at 48000 Hz lasts 24 ms. The byte count agrees: 25 * 384 = 9600 bytes
  // at 16000 a second are 600 ms.
  EXPECT_EQ(info.Duration, 25 * 24);
  EXPECT_EQ(info.WaveFormat.nSamplesPerSec, 48000u);
  EXPECT_EQ(info.WaveFormat.wBitsPerSample, 16);
}

// A stream of Frames equal frames. The initialisers of Frame are version (25 for MPEG-2.5), layer,
// bit rate index, sample rate index, padding and mono.
struct MpegCase {
  const char* What;
  MpegFrame Frame;
  int Frames;
};

TEST(MediaInfoMpeg, FrameStreamsOfEveryLayerAndVersion) {
  // Rates at which frame lengths are whole, so that byte counts give exact durations.
  const MpegCase cases[] = {
      {"MPEG-1 layer III CBR", {1, 3, 9, 1, false, false}, 50},
      {"MPEG-1 layer III mono", {1, 3, 5, 2, false, true}, 30},
      {"MPEG-2 layer III", {2, 3, 8, 1, false, false}, 40},
      {"MPEG-2 layer II", {2, 2, 8, 1, false, false}, 40},
      {"MPEG-1 layer II", {1, 2, 8, 1, false, false}, 20},
      {"MPEG-1 layer I", {1, 1, 4, 1, false, false}, 60},
      {"MPEG-2 layer I", {2, 1, 4, 1, false, false}, 60},
      {"MPEG-2.5 layer III", {25, 3, 8, 1, false, false}, 20},
  };
  for (const MpegCase& c : cases) {
    SCOPED_TRACE(c.What);
    FileBytes file = test::MpegFrames(c.Frame, c.Frames);
    bool ok = false;
    TMediaInfo info = InfoOf(file, u"x.mp3", &ok);
    ASSERT_TRUE(ok);
    int rate = test::MpegSampleRate(c.Frame);
    EXPECT_EQ(info.Kind, kMediaMpeg);
    EXPECT_EQ(info.DataOffset, 0);
    EXPECT_EQ(info.DataSize, static_cast<int32_t>(file.size()));
    // For the first case, 50 frames of 1152 samples at 48000 Hz are 1200 ms. The samples per frame
    // depend on version and layer, so a wrong table entry shows up as a wrong duration.
    EXPECT_EQ(info.Duration, Ms(double(c.Frames) * test::MpegSamplesPerFrame(c.Frame), rate));
    EXPECT_EQ(info.MaxFrameLength, test::MpegFrameLength(c.Frame));
    EXPECT_EQ(info.Vbr, 0);
    EXPECT_EQ(info.WaveFormat.nSamplesPerSec, static_cast<uint32_t>(rate));
    EXPECT_EQ(info.WaveFormat.nChannels, c.Frame.Mono ? 1 : 2);
    // The byte rate is that of the decoded 16-bit sound, not of the compressed stream: 48000 Hz
    // stereo gives 192000.
    EXPECT_EQ(info.WaveFormat.nAvgBytesPerSec, static_cast<uint32_t>(rate * 2 * info.WaveFormat.nChannels));
  }
}

TEST(MediaInfoMpeg, LayerOneCountsSlotsAt44100) {
  // 32 kbit/s at 44100 Hz: 8 slots of 4 bytes, plus one slot when padded.
  MpegFrame plain{1, 1, 1, 0, false, false};
  MpegFrame padded{1, 1, 1, 0, true, false};
  FileBytes file = test::MpegFrames(plain, 3);
  FileBytes more = test::MpegFrames(padded, 3);
  file.insert(file.end(), more.begin(), more.end());
  // 12 * 32000 / 44100 is 8.7, cut to 8 slots before multiplying by 4. A padded frame is therefore
  // 36 bytes, not 33.
  EXPECT_EQ(test::MpegFrameLength(plain), 32);
  TMediaInfo info = InfoOf(file, u"x.mp1");
  EXPECT_EQ(info.DataOffset, 0);
  EXPECT_EQ(info.Kind, kMediaMpeg);
}

TEST(MediaInfoMpeg, VbrHeaderGivesTheDuration) {
  MpegFrame first{1, 3, 9, 0, false, false};
  // The first frame carries the VBR header, which declares 100 frames and does not count itself.
  FileBytes file = test::XingFrame(first, 100, 0);
  // Frames of other bit rates follow: the byte count alone would mislead.
  for (int i = 0; i < 100; ++i) {
    // The bit rate index runs through 5 to 10 again and again, so the first frame's rate does not
    // speak for the rest.
    MpegFrame f{1, 3, 5 + i % 6, 0, false, false};
    FileBytes one = test::MpegFrames(f, 1);
    file.insert(file.end(), one.begin(), one.end());
  }
  TMediaInfo info = InfoOf(file, u"vbr.mp3");
  // Vbr is a flag with -1 for true and 0 for false.
  EXPECT_EQ(info.Vbr, -1);
  // 100 * 1152 samples at 44100 Hz are 2612 ms.
  EXPECT_EQ(info.Duration, Ms(100.0 * 1152, 44100));
  EXPECT_DOUBLE_EQ(info.MsPerFrame, 1152 / 44.1);
}

TEST(MediaInfoMpeg, TagsFalseSyncAndNames) {
  MpegFrame frame{1, 3, 9, 1, false, false};  // 384-byte frames, 24 ms
  FileBytes frames = test::MpegFrames(frame, 10);
  FileBytes id3 = test::Id3v2Tag(4096);
  // A valid header that no second header follows.
  FileBytes falseSync = {0xFF, 0xFB, 0x94, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
  FileBytes tagged = id3;
  tagged.insert(tagged.end(), falseSync.begin(), falseSync.end());
  tagged.insert(tagged.end(), frames.begin(), frames.end());
  FileBytes v1 = test::Id3v1Tag();
  tagged.insert(tagged.end(), v1.begin(), v1.end());

  // The extension is matched without regard to case, and a path before it does no harm.
  for (const char16_t* name : {u"x.mp3", u"/music/X.MP3", u"x.Mp2"}) {
    TMediaInfo info = InfoOf(tagged, name);
    EXPECT_EQ(info.DataOffset, static_cast<int32_t>(id3.size() + falseSync.size()));
    // The ID3v1 tag at the end is not part of the data, nor are the ID3v2 tag and the false header
    // before it. What remains is 10 frames of 24 ms.
    EXPECT_EQ(info.DataSize, static_cast<int32_t>(frames.size()));
    EXPECT_EQ(info.Duration, 240);
  }
  // Another extension goes to the hooks, which know no bare MPEG stream.
  bool ok = true;
  TMediaInfo other = InfoOf(frames, u"x.bin", &ok);
  // Both refusal and success are allowed here; a success with another kind is not.
  if (ok) {
    EXPECT_EQ(other.Kind, kMediaMpeg);
  }
}

TEST(MediaInfoMpeg, NoSecondFrameMeansNoStream) {
  MpegFrame frame;
  // The header is valid, but the file ends where the next one should stand, and one header alone
  // is not taken as proof of a stream. The three bytes tried afterwards are too few for a 4-byte
  // header.
  FileBytes one = test::MpegFrames(frame, 1);
  bool ok = true;
  InfoOf(one, u"x.mp3", &ok);
  EXPECT_FALSE(ok);
  InfoOf(FileBytes(3, 0xFF), u"x.mp3", &ok);
  EXPECT_FALSE(ok);
}

// Frames from the first header to the end, stepping by the lengths the headers give.
int CountFrames(const FileBytes& file, int64_t from, int64_t end) {
  int count = 0;
  // A header needs 4 bytes, so the loop ends when fewer remain, or at the first bytes that are no
  // header, such as a tag. A last frame cut short is still counted.
  for (int64_t pos = from; pos + 4 <= end;) {
    TMpegHeader h;
    if (!TMpegInfo::PARSEHEADER(file.data() + pos, h)) break;
    pos += h.FrameLength();
    ++count;
  }
  return count;
}

TEST_F(MediaInfoFiles, Mp3WithAndWithoutItsLameTag) {
  std::string path = PathOf("lame.mp3");
  test::WriteSoundFile(path, test::SoundKind::Mp3, test::Sine(44100, 2, 44100, 440), 2, 44100);
  FileBytes withTag = test::ReadBytes(path);
  TMediaInfo tagged = InfoOf(withTag, u"lame.mp3");
  int frames = CountFrames(withTag, tagged.DataOffset, static_cast<int64_t>(withTag.size()));
  ASSERT_GT(frames, 30);
  EXPECT_EQ(tagged.Vbr, -1);
  // The tag frame counts the audio frames after itself.
  EXPECT_EQ(tagged.Duration, Ms((frames - 1) * 1152.0, 44100));

  TMpegHeader first;
  ASSERT_TRUE(TMpegInfo::PARSEHEADER(withTag.data() + tagged.DataOffset, first));
  // Removing exactly the tag frame leaves a stream that begins with a header, so the data offset
  // must be 0.
  FileBytes withoutTag(withTag.begin() + tagged.DataOffset + first.FrameLength(), withTag.end());
  TMediaInfo plain = InfoOf(withoutTag, u"plain.mp3");
  EXPECT_EQ(plain.Vbr, 0);
  EXPECT_EQ(plain.DataOffset, 0);
  // With no frame count to read, the duration must be estimated. Frame lengths at 44100 Hz are not
  // whole and vary by padding, so 1 ms of difference is allowed.
  EXPECT_NEAR(plain.Duration, Ms((frames - 1) * 1152.0, 44100), 1);
}

TEST_F(MediaInfoFiles, OggVorbis) {
  std::string path = PathOf("a.ogg");
  test::WriteSoundFile(path, test::SoundKind::Ogg, test::Sine(48000, 1, 48000, 440), 1, 48000);
  FileBytes bytes = test::ReadBytes(path);
  // The name does not matter: the hooks recognise the stream.
  TMediaInfo info = InfoOf(bytes, u"music.dat");
  EXPECT_EQ(info.Kind, kMediaOgg);
  // The file is mono at 48000 Hz, yet the format reported is the default output format, not the
  // file's own. The duration still follows the file: 48000 frames at 48000 Hz are 1000 ms.
  EXPECT_TRUE(SameWaveFormat(info.WaveFormat, DEFWAVEFORMAT));
  EXPECT_EQ(info.Duration, 1000);
  // The raw bytes of the audio packets: all but the headers.
  EXPECT_GT(info.DataSize, 0);
  EXPECT_LT(info.DataSize, static_cast<int32_t>(bytes.size()));
}

TEST_F(MediaInfoFiles, OtherFormatsThroughLibsndfile) {
  std::string path = PathOf("f.mp3");
  test::WriteSoundFile(path, test::SoundKind::Mp3, test::Sine(22050, 1, 22050, 440), 1, 22050);
  // An MP3 under a name the MPEG reader does not take goes to libsndfile.
  TMediaInfo info = InfoOf(test::ReadBytes(path), u"f.sound");
  EXPECT_EQ(info.Kind, kMediaMpeg);
  // Unlike Ogg above, MPEG sound found this way keeps its own channel count and rate. The lambda
  // builds the expected format because cbSize must be set as well.
  EXPECT_TRUE(SameWaveFormat(info.WaveFormat, [] {
    TWaveFormatEx f = PcmFormat(1, 22050);
    f.cbSize = 18;
    return f;
  }()));
  // libsndfile counts the encoder's delay and padding too: a few frames of 576 samples.
  EXPECT_GE(info.Duration, 1000);
  // 576 samples at 22050 Hz last 26.1 ms, taken as 27; four such frames allow up to 1108 ms.
  EXPECT_LE(info.Duration, 1000 + 4 * 27);
}

TEST(MediaInfo, ShortOrUnknownStreams) {
  // Starts as true so that the false expected below must come from the call. The first stream ends
  // right after its "RIFF" tag; the second has no signature a reader knows.
  bool ok = true;
  InfoOf(FileBytes{'R', 'I', 'F', 'F'}, u"x.wav", &ok);
  EXPECT_FALSE(ok);
  InfoOf(FileBytes(1000, 0x55), u"x.raw", &ok);
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace sp
