/*
 * Checks how TWavConverter turns a RIFF file held in memory into output bytes, and how the
 * TLocalBuffer queue it delivers through behaves. PcmConverter builds the file, reads its media
 * information and initialises a converter with it, in that order. The tests then either call
 * FILLOUTBUFFER and take bytes from the front of the output buffer themselves, or drain the
 * converter to its end and compare samples.
 */
#include "media/convert/WavConverter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ConverterFixtures.h"
#include "CaptureStdout.h"
#include "StreamFixtures.h"

namespace sp {
namespace {

using test::FileBytes;

// The base converter reading a RIFF PCM file of its own.
struct PcmConverter {
  TRef<TMemoryStream> Stream;
  TMediaInfo Info;
  TRef<TWavConverter> Converter;

  // The information must be read before INITIALIZE, which works from it. The stream is declared
  // before the converter, so the converter's reference is released first.
  PcmConverter(const test::RiffField& fmt, const FileBytes& data) {
    Stream = test::MemoryWith(test::MakeRiff(fmt, data));
    EXPECT_TRUE(TMediaInfoExtractor::GETMEDIAINFO(Stream.get(), u"x.wav", Info));
    Converter.Reset(new TWavConverter(Stream.get()));
    EXPECT_TRUE(Converter->INITIALIZE(Info));
  }
};

FileBytes Counting(size_t n) {
  FileBytes b(n);
  // Since 7 is odd, the pattern repeats only after 256 bytes, so data read from a slightly wrong
  // offset does not match.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

TEST(WavConverter, PadsTheEndWithSilenceAndSaysWhenDataRanOut) {
  for (uint16_t bits : {16, 8}) {
    SCOPED_TRACE(bits);
    test::RiffField fmt{1, 2, 44100, 44100u * 2 * bits / 8, static_cast<uint16_t>(2 * bits / 8), bits};
    FileBytes data = Counting(1300);
    PcmConverter pcm(fmt, data);
    TLocalBuffer* out = pcm.Converter->GetOutput();
    uint8_t silence = bits == 8 ? 128 : 0;

    ASSERT_TRUE(pcm.Converter->FILLOUTBUFFER(1000));
    // More than the 1000 bytes asked for may be buffered, so the first 1000 are compared and then
    // removed by hand; the buffer does not empty itself.
    ASSERT_GE(out->GetCount(), 1000);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1000, out->GETDATA()));
    out->DELETEDATA(1000);

    // 300 bytes remain: they come with 700 bytes of silence, and True.
    EXPECT_TRUE(pcm.Converter->FILLOUTBUFFER(1000));
    ASSERT_EQ(out->GetCount(), 1000);
    EXPECT_TRUE(std::equal(data.begin() + 1000, data.end(), out->GETDATA()));
    EXPECT_TRUE(std::all_of(out->GETDATA() + 300, out->GETDATAEND(), [&](uint8_t b) { return b == silence; }));
    out->DELETEDATA(1000);

    // Then only silence, and False.
    EXPECT_FALSE(pcm.Converter->FILLOUTBUFFER(1000));
    ASSERT_EQ(out->GetCount(), 1000);
    EXPECT_TRUE(std::all_of(out->GETDATA(), out->GETDATAEND(), [&](uint8_t b) { return b == silence; }));
  }
}

TEST(WavConverter, PositionsByBlockAlignAndCountsWhatItDelivers) {
  test::RiffField fmt;  // 16-bit stereo 44100
  FileBytes data = Counting(44100 * 4);
  PcmConverter pcm(fmt, data);
  // 250 ms is 44100 bytes, cut down to the frame at 44100 - 44100 % 4.
  pcm.Converter->SETPOSITION(250);
  // 44100 bytes are 11025 whole frames of 4, so nothing is cut off and the position reads back as
  // exactly 250.
  EXPECT_EQ(pcm.Converter->GetPosition(), 250);
  // The buffer may receive more than 8 bytes, so the position check below goes by its count. Eight
  // bytes alone would add 8 * 1000 / 176400, about 0.045 ms.
  ASSERT_TRUE(pcm.Converter->FILLOUTBUFFER(8));
  EXPECT_TRUE(std::equal(data.begin() + 44100, data.begin() + 44108, pcm.Converter->GetOutput()->GETDATA()));
  // Every delivered byte moves the position on.
  EXPECT_NEAR(pcm.Converter->GetPosition(),
              250 + pcm.Converter->GetOutput()->GetCount() * 1000.0 / 176400, 1e-9);
}

TEST(WavConverter, WideInputPlaysAt16BitsThroughTheResampler) {
  // 24-bit stereo: read in blocks of 12288 bytes, delivered as 16-bit stereo at 44100.
  test::RiffField fmt{1, 2, 44100, 44100 * 6, 6, 24};
  test::Samples source = test::Sine(5000, 2, 44100, 440);
  FileBytes data;
  for (int16_t v : source) {
    // The lowest of the three bytes is nonzero, yet the output must equal the 16-bit source: it is
    // dropped, not rounded in.
    data.push_back(0x77);
    data.push_back(static_cast<uint8_t>(v));
    data.push_back(static_cast<uint8_t>(v >> 8));
  }
  PcmConverter pcm(fmt, data);
  EXPECT_EQ(pcm.Converter->GetReadBlock(), 12288);
  EXPECT_TRUE(SameWaveFormat(pcm.Converter->GetOutFormat(), DEFWAVEFORMAT));
  EXPECT_EQ(test::AsSamples(test::DrainConverter(pcm.Converter.get())), source);
}

TEST(WavConverter, FramesSplitAcrossReadBlocksAreKept) {
  // 6 channels of 24 bits: 18-byte frames, which the 12288-byte read blocks cut in two.
  test::RiffField fmt{1, 6, 44100, 44100 * 18, 18, 24};
  test::Samples source = test::Sine(3000, 6, 44100, 200, 0.1);
  FileBytes data;
  for (int16_t v : source) {
    data.push_back(0);
    data.push_back(static_cast<uint8_t>(v));
    data.push_back(static_cast<uint8_t>(v >> 8));
  }
  // A block of 12288 bytes holds 682 frames and 12 bytes more. Unless those wait for the 6 bytes
  // that start the next block, the channels after the seam shift.
  PcmConverter pcm(fmt, data);
  test::Samples out = test::AsSamples(test::DrainConverter(pcm.Converter.get()));
  ASSERT_EQ(out.size(), size_t(3000) * 2);
  for (size_t i = 0; i < 3000; ++i) {
    const int16_t* c = &source[i * 6];
    ASSERT_EQ(out[i * 2], std::clamp(c[0] + c[1] + c[3] + c[5], -32768, 32767)) << i;
    ASSERT_EQ(out[i * 2 + 1], std::clamp(c[1] + c[2] + c[4] + c[5], -32768, 32767)) << i;
  }
}

TEST(LocalBuffer, FifoOperations) {
  TRef<TLocalBuffer> a(new TLocalBuffer);
  TRef<TLocalBuffer> b(new TLocalBuffer);
  // ADDDATA makes room without adding data. The second argument of READ is an end position in the
  // stream, not a count: the first call reads from 0 to 5, and the second already stands at 5.
  a->ADDDATA(8);
  EXPECT_EQ(a->GETEMPTYLENGTH(), 8);
  auto stream = test::MemoryWith(Counting(20));
  EXPECT_TRUE(a->READ(stream.get(), 5));
  EXPECT_EQ(a->GetCount(), 5);
  // Past the end position nothing is read.
  EXPECT_FALSE(a->READ(stream.get(), 5));
  // Bytes leave from the front, so the third one is now first. Deleting more than is held empties
  // the buffer.
  a->DELETEDATA(2);
  EXPECT_EQ(a->GetCount(), 3);
  EXPECT_EQ(a->GETDATA()[0], Counting(20)[2]);
  a->DELETEDATA(100);
  EXPECT_EQ(a->GetCount(), 0);

  b->ADDDATA(4);
  // The end position allows more, but the room of 4 limits the read to stream bytes 5 to 8, which
  // READ2 then moves into a.
  EXPECT_TRUE(b->READ(stream.get(), 20));
  a->ADDDATAIFNEED(4);
  EXPECT_TRUE(a->READ2(b.get()));
  EXPECT_EQ(b->GetCount(), 0);
  EXPECT_EQ(a->GetCount(), 4);
  b->ADDDATA(20);
  // This brings the remaining 11 bytes into b. No room has been added to a for them, so READ2
  // returns false and prints a message.
  EXPECT_TRUE(b->READ(stream.get(), 20));
  test::CaptureStdout capture;
  EXPECT_FALSE(a->READ2(b.get()));
  EXPECT_NE(capture.Finish().find("Read2"), std::string::npos);
}

}  // namespace
}  // namespace sp
