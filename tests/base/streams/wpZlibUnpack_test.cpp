/*
 * Checks inflating of raw deflate and zlib-format data, through streams that are read and seeked,
 * and through TInflator, which pushes a whole source into a destination. The tests compress sample
 * bytes with the test helpers, inflate them with the classes under test and compare the result
 * with the original. Plain and Packed are built once and shared, so a test that damages data works
 * on a copy. An inflater starts where its source stands when it is built, so positioning the
 * source comes before construction.
 */
#include "base/streams/wpZlibUnpack.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "StreamFixtures.h"

namespace sp {
namespace {

using test::Bytes;
using test::MemoryWith;
using test::ReadToEnd;

// The zlib-format stream has no size of its own; this is the smallest stream that has one.
class TZlibFormatStream : public TZDecompressionStream {
public:
  explicit TZlibFormatStream(TStream* source) : TZDecompressionStream(source) {}
  int64_t GETSIZE() override { return -1; }
  void SETSIZE(int64_t) override {}
};

// The message of the EZDecompressionError that body raises, or "" when it raises none.
template <class F>
std::string ZErrorOf(F&& body) {
  // Only EZDecompressionError is caught; any other exception passes through, so a stream read
  // error can't be mistaken for a zlib one.
  try {
    body();
  } catch (const EZDecompressionError& e) {
    return e.what();
  }
  return "";
}

Bytes InflatedBy(TStream& inflater) {
  auto copy = MakeRef<TMemoryStream>();
  copy->ASSIGN(&inflater);
  return ReadToEnd(*copy);
}

const Bytes& Plain() {
  static const Bytes plain = test::SampleBytes(700000);
  return plain;
}

const Bytes& Packed() {
  static const Bytes packed = test::RawDeflate(Plain());
  return packed;
}

TEST(InflateStream, RoundTripsBothFormatsInAnyPieces) {
  ASSERT_GT(Packed().size(), 65536u);  // more than one input buffer
  // The sizes end differently: 700000 bytes are 90 pieces of 7777 and 70 over, but exactly 700
  // pieces of 1000, where the end shows only on a read that gives nothing.
  for (int32_t piece : {1 << 16, 7777, 1000}) {
    auto raw = MemoryWith(Packed());
    auto inflater = MakeRef<TInflateStream>(raw.get(), -1);
    EXPECT_EQ(ReadToEnd(*inflater, piece), Plain()) << piece;
    EXPECT_EQ(inflater->GETPOSITION(), static_cast<int64_t>(Plain().size()));

    auto wrapped = MemoryWith(test::Deflate(Plain(), 15));
    auto zlibFormat = MakeRef<TZlibFormatStream>(wrapped.get());
    EXPECT_EQ(ReadToEnd(*zlibFormat, piece), Plain()) << piece;
  }
}

TEST(InflateStream, CopiesIntoAMemoryStreamWithoutADeclaredSize) {
  auto raw = MemoryWith(Packed());
  auto inflater = MakeRef<TInflateStream>(raw.get(), -1);
  EXPECT_EQ(inflater->GETSIZE(), -1);
  EXPECT_EQ(InflatedBy(*inflater), Plain());
}

TEST(InflateStream, PositionCountsBytesProducedAndZeroStartsAgain) {
  auto raw = MemoryWith(Packed());
  auto inflater = MakeRef<TInflateStream>(raw.get(), static_cast<int64_t>(Plain().size()));
  Bytes first(5000);
  ASSERT_EQ(inflater->READ(first, 5000), 5000);
  EXPECT_EQ(inflater->GETPOSITION(), 5000);
  // The rewind must restart the inflating itself, as the read after it expects data from byte 0
  // and not from byte 5000.
  inflater->SETPOSITION(0);
  EXPECT_EQ(inflater->GETPOSITION(), 0);
  EXPECT_EQ(ReadToEnd(*inflater), Plain());
}

TEST(InflateStream, SeeksForwardAndToTheEnd) {
  auto raw = MemoryWith(Packed());
  auto inflater = MakeRef<TInflateStream>(raw.get(), -1);
  int progress = 0;
  inflater->OnProgress = [&](TCustomZStream*) { ++progress; };
  inflater->SETPOSITION(0);  // a fresh stream stays where it is
  EXPECT_EQ(progress, 0);
  inflater->SETPOSITION(100);
  inflater->SETPOSITION(100);
  Bytes piece(50);
  ASSERT_EQ(inflater->READ(piece, 50), 50);
  EXPECT_EQ(piece, Bytes(Plain().begin() + 100, Plain().begin() + 150));
  inflater->SETPOSITION(200000);
  ASSERT_EQ(inflater->READ(piece, 50), 50);
  EXPECT_EQ(piece, Bytes(Plain().begin() + 200000, Plain().begin() + 200050));
  // Origin 1 counts from the current position, 200050 after the last read. Origin 2 with offset 0
  // has to find the end by inflating, since the declared size is -1.
  EXPECT_EQ(inflater->SEEK(10, 1), 200060);
  EXPECT_EQ(inflater->SEEK(0, 2), static_cast<int64_t>(Plain().size()));
  EXPECT_EQ(inflater->READ(piece, 50), 0);
  EXPECT_GT(progress, 0);
}

TEST(InflateStream, RefusesWhatItCannotDo) {
  auto raw = MemoryWith(Packed());
  auto inflater = MakeRef<TInflateStream>(raw.get(), -1);
  inflater->SETPOSITION(1000);
  const std::string invalid = "Invalid ZStream operation!";
  // From 1000, both 999 and a relative -1 are steps back, which are refused although a return to 0
  // is allowed. From the end, 0 is accepted but 5 is not.
  EXPECT_EQ(ZErrorOf([&] { inflater->SETPOSITION(999); }), invalid);
  EXPECT_EQ(ZErrorOf([&] { inflater->SEEK(-1, 1); }), invalid);
  EXPECT_EQ(ZErrorOf([&] { inflater->SEEK(5, 2); }), invalid);
  EXPECT_EQ(ZErrorOf([&] { inflater->SETSIZE(10); }), invalid);
  const uint8_t byte[1] = {0};
  EXPECT_EQ(ZErrorOf([&] { inflater->WRITE(byte, 1); }), invalid);
  EXPECT_THROW(inflater->SETPOSITION(static_cast<int64_t>(Plain().size()) + 1), EStreamReadError);
}

TEST(InflateStream, EmptyDataAndEmptySourceGiveNothing) {
  auto emptyDeflate = MemoryWith(test::RawDeflate({}));
  auto inflater = MakeRef<TInflateStream>(emptyDeflate.get(), -1);
  EXPECT_TRUE(InflatedBy(*inflater).empty());

  // A source without a single byte counts as empty data, whereas one byte of a longer stream is an
  // error when truncated.
  auto nothing = MakeRef<TMemoryStream>();
  auto fromNothing = MakeRef<TInflateStream>(nothing.get(), -1);
  EXPECT_TRUE(InflatedBy(*fromNothing).empty());
}

TEST(InflateStream, StopsAtTheEndOfTheCompressedData) {
  Bytes withTail = Packed();
  withTail.insert(withTail.end(), {'t', 'a', 'i', 'l'});
  auto raw = MemoryWith(withTail);
  auto inflater = MakeRef<TInflateStream>(raw.get(), -1);
  EXPECT_EQ(ReadToEnd(*inflater), Plain());
  Bytes more(10);
  EXPECT_EQ(inflater->READ(more, 10), 0);
}

TEST(InflateStream, TruncatedDataIsAnErrorNeverAShortResult) {
  // Losing just the last byte still cuts the final block short, so running out of source must not
  // count as the end of the data.
  for (size_t keep : {size_t{1}, Packed().size() / 2, Packed().size() - 1}) {
    auto raw = MemoryWith(Bytes(Packed().begin(), Packed().begin() + static_cast<ptrdiff_t>(keep)));
    auto inflater = MakeRef<TInflateStream>(raw.get(), -1);
    EXPECT_EQ(ZErrorOf([&] { InflatedBy(*inflater); }), "buffer error") << keep;
  }
}

TEST(InflateStream, DamagedDataGivesZlibsText) {
  Bytes badBlockType = Packed();
  // A deflate block starts with a last-block bit and two type bits; 0x06 sets both type bits and
  // leaves bit 0 as it was.
  badBlockType[0] |= 0x06;  // block type 3 does not exist
  auto raw = MemoryWith(badBlockType);
  auto inflater = MakeRef<TInflateStream>(raw.get(), -1);
  EXPECT_EQ(ZErrorOf([&] { InflatedBy(*inflater); }), "data error");

  Bytes badChecksum = test::Deflate(Plain(), 15);
  // A zlib stream ends in a checksum of the plain data. Changing its last byte leaves the deflate
  // data intact, so the failure comes from the checksum alone, which raw deflate doesn't have.
  badChecksum.back() ^= 0xFF;
  auto wrapped = MemoryWith(badChecksum);
  auto zlibFormat = MakeRef<TZlibFormatStream>(wrapped.get());
  EXPECT_EQ(ZErrorOf([&] { InflatedBy(*zlibFormat); }), "data error");
}

TEST(InflateStream, TheWrongFormatFailsOnTheFirstRead) {
  Bytes buffer(100);
  auto wrapped = MemoryWith(test::Deflate(Plain(), 15));
  auto rawReader = MakeRef<TInflateStream>(wrapped.get(), -1);
  // Either text is accepted, since it depends on how the foreign header is misread. What counts is
  // that the first read already raises.
  std::string rawError = ZErrorOf([&] { rawReader->READ(buffer, 100); });
  EXPECT_TRUE(rawError == "data error" || rawError == "stream error") << rawError;

  auto raw = MemoryWith(Packed());
  auto zlibReader = MakeRef<TZlibFormatStream>(raw.get());
  std::string zlibError = ZErrorOf([&] { zlibReader->READ(buffer, 100); });
  EXPECT_TRUE(zlibError == "data error" || zlibError == "stream error") << zlibError;
}

TEST(InflateStream, ADictionaryThatNeverComesIsAnErrorNotAHang) {
  auto wrapped = MemoryWith(test::Deflate(Plain(), 15, Z_DEFAULT_COMPRESSION, {'s', 'h', 'o', 'w'}));
  auto zlibFormat = MakeRef<TZlibFormatStream>(wrapped.get());
  // zlib signals a missing dictionary with 2, which ZDECOMPRESSCHECK returns as an ordinary
  // result. A loop that watched only for raised errors would call inflate again without progress,
  // so the stream has to turn this code into an error.
  const auto refusesTheStream = [&] {
    EXPECT_EQ(ZErrorOf([&] { InflatedBy(*zlibFormat); }), "need dictionary");
  };
  // Bounded here: a stream that keeps asking for the dictionary fails the test in 10 s.
  EXPECT_EQ(test::RunWithDeadline(10, refusesTheStream), 0) << "142: still inflating after 10 s";
}

TEST(InflateStream, StreamsSharingASourceKeepTheirOwnPlace) {
  Bytes second = test::SampleBytes(100000, 7);
  Bytes joined = Packed();
  size_t secondStart = joined.size();
  Bytes packedSecond = test::RawDeflate(second);
  joined.insert(joined.end(), packedSecond.begin(), packedSecond.end());
  auto source = MemoryWith(joined);
  auto a = MakeRef<TInflateStream>(source.get(), -1);
  // The source is moved between the two constructions so that b starts at the second block of
  // data. Later each reader has to return to its own place, because the other one moved the shared
  // source.
  source->SETPOSITION(static_cast<int64_t>(secondStart));
  auto b = MakeRef<TInflateStream>(source.get(), -1);
  Bytes outA, outB, piece(4000);
  for (;;) {
    int32_t gotA = a->READ(piece, 4000);
    // The buffer is shared, so a's bytes are saved before b reads. The max keeps a negative result
    // from making a backward range.
    outA.insert(outA.end(), piece.begin(), piece.begin() + std::max(gotA, 0));
    int32_t gotB = b->READ(piece, 4000);
    outB.insert(outB.end(), piece.begin(), piece.begin() + std::max(gotB, 0));
    if (gotA < 1 && gotB < 1) break;
  }
  EXPECT_EQ(outA, Plain());
  EXPECT_EQ(outB, second);
}

TEST(ZDecompressCheck, PassesResultsAndRaisesZlibsTexts) {
  EXPECT_EQ(ZDECOMPRESSCHECK(0), 0);
  EXPECT_EQ(ZDECOMPRESSCHECK(2), 2);
  struct Case {
    int32_t Code;
    const char* Text;
  };
  for (Case c : {Case{-1, "file error"}, Case{-2, "stream error"}, Case{-3, "data error"},
                 Case{-4, "insufficient memory"}, Case{-5, "buffer error"},
                 Case{-6, "incompatible version"}, Case{-7, ""}}) {
    EXPECT_EQ(ZErrorOf([&] { ZDECOMPRESSCHECK(c.Code); }), c.Text) << c.Code;
  }
}

TEST(Inflator, InflatesAWholeStreamInPieces) {
  auto source = MemoryWith(Packed());
  auto destination = MakeRef<TMemoryStream>();
  auto inflator = MakeRef<TInflator>();
  int progress = 0;
  inflator->OnProgress = [&](TInflator* sender) {
    EXPECT_EQ(sender, inflator.get());
    ++progress;
  };
  source->SETPOSITION(1234);  // the inflator starts from the source's start
  inflator->PERFORM(source.get(), destination.get());
  destination->SETPOSITION(0);
  EXPECT_EQ(ReadToEnd(*destination), Plain());
  EXPECT_GE(progress, 2 * static_cast<int>(Plain().size() / TInflator::PIECESIZE));
}

TEST(Inflator, OutputFilledExactlyAsTheInputRunsOutIsNoError) {
  // Stored blocks give one byte out for each byte in: an input piece that lies inside a block
  // fills the output piece exactly as it is used up.
  Bytes plain = test::SampleBytes(3 * TInflator::PIECESIZE + 100);
  // zlib returns its buffer error when a call can neither take input nor give output. A further
  // call after both buffers ran out together gets it, and it must not be taken for truncation
  // while the source still has bytes.
  auto source = MemoryWith(test::RawDeflate(plain, 0));
  auto destination = MakeRef<TMemoryStream>();
  MakeRef<TInflator>()->PERFORM(source.get(), destination.get());
  destination->SETPOSITION(0);
  EXPECT_EQ(ReadToEnd(*destination), plain);
}

TEST(Inflator, ReportsTruncatedDataAndShortWrites) {
  auto truncated = MemoryWith(Bytes(Packed().begin(), Packed().end() - 10));
  auto destination = MakeRef<TMemoryStream>();
  EXPECT_EQ(ZErrorOf([&] { MakeRef<TInflator>()->PERFORM(truncated.get(), destination.get()); }),
            "buffer error");

  auto source = MemoryWith(Packed());
  auto full = MakeRef<test::TScriptedStream>(Bytes{});
  // Far less room than the 700000 bytes of output, so a write comes up short.
  full->WriteRoom = 1000;
  EXPECT_THROW(MakeRef<TInflator>()->PERFORM(source.get(), full.get()), EStreamWriteError);
}

TEST(Inflator, DoesNothingWithoutBothStreams) {
  auto source = MemoryWith(Packed());
  auto inflator = MakeRef<TInflator>();
  int progress = 0;
  inflator->OnProgress = [&](TInflator*) { ++progress; };
  inflator->PERFORM(source.get(), nullptr);
  // The source stands in as destination here, so the position check at the end covers writing to
  // it as well.
  inflator->PERFORM(nullptr, source.get());
  EXPECT_EQ(progress, 0);
  EXPECT_EQ(source->GETPOSITION(), 0);
}

}  // namespace
}  // namespace sp
