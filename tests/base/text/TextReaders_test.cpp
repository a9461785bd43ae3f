/*
 * Checks the text readers, which turn the bytes of a stream into UTF-16 units, and the converter
 * for the ANSI code page. Utf8 and Utf16 encode the sample text by hand, the readers decode it in
 * pieces of varying size, and the result must equal the original text. A position belongs to the
 * reader that gave it and brings back both the place and the unit count. Start arguments of READ
 * count from 1, while the strings' own indexes count from 0.
 */
#include "base/text/TextReaders.h"

#include <gtest/gtest.h>

#include "StreamFixtures.h"
#include "base/text/AnsiTextReader.h"

namespace sp {
namespace {

using test::Bytes;
using test::MemoryWith;

Bytes Utf8(const std::u16string& text) {
  Bytes out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // Joins a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600, which the
    // last branch writes as F0 9F 98 80. The ++i consumes the low half, so the text must hold
    // whole pairs.
    if (c >= 0xD800 && c < 0xDC00) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out.push_back(static_cast<uint8_t>(c));
    } else if (c < 0x800) {
      out.insert(out.end(), {static_cast<uint8_t>(0xC0 | c >> 6), static_cast<uint8_t>(0x80 | (c & 0x3F))});
    } else if (c < 0x10000) {
      out.insert(out.end(), {static_cast<uint8_t>(0xE0 | c >> 12), static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)),
                             static_cast<uint8_t>(0x80 | (c & 0x3F))});
    } else {
      out.insert(out.end(), {static_cast<uint8_t>(0xF0 | c >> 18), static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)),
                             static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)), static_cast<uint8_t>(0x80 | (c & 0x3F))});
    }
  }
  return out;
}

Bytes Utf16(const std::u16string& text, bool bigEndian) {
  Bytes out;
  for (char16_t c : text) {
    uint8_t lo = static_cast<uint8_t>(c), hi = static_cast<uint8_t>(c >> 8);
    if (bigEndian) std::swap(lo, hi);
    out.insert(out.end(), {lo, hi});
  }
  return out;
}

// A text of mixed widths long enough to cross many block boundaries at every offset.
std::u16string MixedText() {
  std::u16string text;
  const std::u16string pieces[] = {u"slide ", u"Ünïcödé ", u"日本語 ", u"\U0001F600\U00010348 ", u"x"};
  // Whole pieces are added, so no surrogate pair is cut at the end. One round of the five is 24
  // units but 38 bytes in UTF-8.
  for (int i = 0; text.size() < 90000; ++i) text += pieces[i % 5];
  return text;
}

std::u16string ReadAllIn(TTextReader& reader, int32_t piece) {
  std::u16string out, buffer(static_cast<size_t>(piece), u'\0');
  for (;;) {
    int32_t got = reader.READ(buffer, 1, piece);
    out.append(buffer, 0, static_cast<size_t>(got));
    // A short read means the end, so 90000 units in pieces of 1 need one more read that gives 0.
    if (got < piece) return out;
  }
}

TEST(TextReaders, DecodeEveryEncodingAcrossBlockBoundaries) {
  const std::u16string text = MixedText();
  struct Case {
    const char* Name;
    Bytes Data;
    TTextReaderClass Class;
  };
  const Case cases[] = {
      {"UTF-8", Utf8(text), TextReaderClass<TUTF8Reader>("TUTF8Reader")},
      {"UTF-16LE", Utf16(text, false), TextReaderClass<TUnicodeReader>("TUnicodeReader")},
      {"UTF-16BE", Utf16(text, true), TextReaderClass<TUnicodeBEReader>("TUnicodeBEReader")},
  };
  for (const Case& c : cases) {
    // Shifting the start moves every character across the block boundary in turn.
    for (size_t shift : {0, 1, 2, 3}) {
      Bytes data(shift, 'p');
      data.insert(data.end(), c.Data.begin(), c.Data.end());
      auto stream = MemoryWith(data);
      stream->SETPOSITION(static_cast<int64_t>(shift));
      TRef<TTextReader> reader(c.Class.CREATE(stream.get()));
      EXPECT_EQ(ReadAllIn(*reader, 4096), text) << c.Name << " shift " << shift;
    }
    for (int32_t piece : {1, 333}) {
      auto stream = MemoryWith(c.Data);
      TRef<TTextReader> reader(c.Class.CREATE(stream.get()));
      EXPECT_EQ(ReadAllIn(*reader, piece), text) << c.Name << " piece " << piece;
    }
  }
}

TEST(TextReaders, ASupplementaryCharacterWithRoomForOneUnitComesInTwoReads) {
  auto stream = MemoryWith(Utf8(u"\U0001F600z"));
  auto reader = MakeRef<TUTF8Reader>(stream.get());
  std::u16string one(1, u'\0');
  ASSERT_EQ(reader->READ(one, 1, 1), 1);
  EXPECT_EQ(one[0], 0xD83D);
  // Both units come from the same four bytes, so this position must also record that the low half
  // is still due.
  TRef<TTextPosition> between = reader->GETPOSITION();
  ASSERT_EQ(reader->READ(one, 1, 1), 1);
  EXPECT_EQ(one[0], 0xDE00);
  ASSERT_EQ(reader->READ(one, 1, 1), 1);
  EXPECT_EQ(one[0], u'z');
  // Back between the two halves, the low one comes next.
  reader->SETPOSITON(between.get());
  std::u16string two(2, u'\0');
  ASSERT_EQ(reader->READ(two, 1, 2), 2);
  EXPECT_EQ(two, u"\xDE00z");
}

TEST(TextReaders, PositionsReturnToWhereTheyWereTaken) {
  const std::u16string text = MixedText();
  auto stream = MemoryWith(Utf8(text));
  auto reader = MakeRef<TUTF8Reader>(stream.get());
  // 50001 units are 2083 rounds of 24 and 9 more, which lies 79165 bytes into the UTF-8 data, so a
  // position needs the byte place as well as the count.
  EXPECT_EQ(reader->SKIP(50001), 50001);
  TRef<TTextPosition> mark = reader->GETPOSITION();
  std::u16string after(1000, u'\0');
  ASSERT_EQ(reader->READ(after, 1, 1000), 1000);
  EXPECT_EQ(after, text.substr(50001, 1000));
  reader->SETPOSITON(mark.get());
  EXPECT_EQ(reader->CharCount, 50001);
  std::u16string again(1000, u'\0');
  ASSERT_EQ(reader->READ(again, 1, 1000), 1000);
  EXPECT_EQ(again, after);

  auto other = MakeRef<TUTF8Reader>(stream.get());
  EXPECT_THROW(other->SETPOSITON(mark.get()), EStreamSeekError);
  auto ansi = MakeRef<TAnsiReader>(stream.get());
  EXPECT_THROW(ansi->SETPOSITON(mark.get()), EStreamSeekError);
}

TEST(TextReaders, APositionPastTheStreamIsRefused) {
  auto longer = MemoryWith(Utf16(u"abcdef", false));
  auto reader = MakeRef<TUnicodeReader>(longer.get());
  std::u16string text(6, u'\0');
  reader->READ(text, 1, 6);
  TRef<TTextPosition> atEnd = reader->GETPOSITION();
  reader->SETPOSITON(atEnd.get());  // the same count: nothing to do
  longer->SETSIZE(4);
  auto fresh = MakeRef<TUnicodeReader>(longer.get());
  auto* position = static_cast<TUnicodeTextPosition*>(atEnd.get());
  // Naming fresh as the owner gets past the ownership check, which would raise EStreamSeekError.
  // What is left to refuse is the place: 12 bytes in, while the stream now has 4.
  position->Reader = fresh.get();
  EXPECT_THROW(fresh->SETPOSITON(position), EIncorrectPositionValue);
}

TEST(TextReaders, MalformedUtf8IsAnError) {
  // In order: a continuation byte without a lead, an invalid lead, a bad second byte, a bad third
  // byte, and a well-formed sequence for 0x1FFFFF, which is above the Unicode limit of 0x10FFFF.
  for (Bytes bad : {Bytes{'a', 0x80}, Bytes{0xFE}, Bytes{0xC3, 0x41}, Bytes{0xE0, 0x80, 0xC0},
                    Bytes{0xF7, 0xBF, 0xBF, 0xBF}}) {
    auto stream = MemoryWith(bad);
    auto reader = MakeRef<TUTF8Reader>(stream.get());
    std::u16string text(4, u'\0');
    EXPECT_THROW(reader->READ(text, 1, 4), EInvalidChar);
  }
  // The old long forms still decode while they stay within Unicode.
  auto longForm = MemoryWith(Bytes{0xF8, 0x80, 0x80, 0x81, 0x81});
  auto reader = MakeRef<TUTF8Reader>(longForm.get());
  std::u16string text(1, u'\0');
  EXPECT_EQ(reader->READ(text, 1, 1), 1);
  // The two 0x81 bytes give 1 << 6 plus 1, and the bytes before them add nothing.
  EXPECT_EQ(text[0], 0x41);
}

TEST(TextReaders, MarksAreRecognisedAndConsumed) {
  struct Case {
    Bytes Data;
    bool (*Recognize)(TStream*);
    bool Expected;
    int64_t PositionAfter;
  };
  // A failed match must leave the stream where it was, so that another reader can look at the same
  // bytes. TAnsiReader accepts even an empty stream and consumes nothing.
  const Case cases[] = {
      {{0xFF, 0xFE, 'a', 0}, &TUnicodeReader::RECOGNIZE, true, 2},
      {{0xFF}, &TUnicodeReader::RECOGNIZE, false, 0},
      {{0xFE, 0xFF, 0, 'a'}, &TUnicodeBEReader::RECOGNIZE, true, 2},
      {{0xFF, 0xFE}, &TUnicodeBEReader::RECOGNIZE, false, 0},
      {{0xEF, 0xBB, 0xBF}, &TUTF8Reader::RECOGNIZE, true, 3},
      {{0xEF, 0xBB, 'x'}, &TUTF8Reader::RECOGNIZE, false, 0},
      {{}, &TAnsiReader::RECOGNIZE, true, 0},
  };
  for (const Case& c : cases) {
    auto stream = MemoryWith(c.Data);
    EXPECT_EQ(c.Recognize(stream.get()), c.Expected);
    EXPECT_EQ(stream->GETPOSITION(), c.PositionAfter);
  }
}

// Counts the pieces SKIP asks for.
class TCountingReader : public TUnicodeReader {
public:
  using TUnicodeReader::TUnicodeReader;
  int32_t READ(std::u16string& text, int32_t start, int32_t count) override {
    Pieces.push_back(count);
    return TUnicodeReader::READ(text, start, count);
  }
  std::vector<int32_t> Pieces;
};

TEST(TextReaders, SkipsInPieces) {
  auto stream = MemoryWith(Utf16(std::u16string(6000, u'a'), false));
  auto reader = MakeRef<TCountingReader>(stream.get());
  EXPECT_EQ(reader->SKIP(5000), 5000);
  // 5000 is twice 2048 plus 904. Pieces is never cleared, so this check stands before the other
  // skips.
  EXPECT_EQ(reader->Pieces, (std::vector<int32_t>{2048, 2048, 904}));
  EXPECT_EQ(reader->SKIP(0), 0);
  EXPECT_EQ(reader->SKIP(5000), 1000);
}

TEST(TextReaders, RegistryStartsWithUtf8AndEndsWithAnsi) {
  std::vector<std::string> names;
  for (TReaderInfo* info = TEXTREADERS(); info; info = info->Next) names.push_back(info->Reader.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"TAnsiReader", "TUTF8Reader", "TUnicodeBEReader", "TUnicodeReader"}));
}

TEST(AnsiReader, ConvertsTheAnsiCodePageAcrossBlocks) {
  Bytes bytes;
  std::u16string expected;
  for (int i = 0; i < 10000; ++i) {
    // The test for 7 wins where both divide, so i = 77 gives 0xE9. The euro sign at 0x80 tells a
    // Windows code page from Latin-1, which has a control character there.
    uint8_t b = static_cast<uint8_t>(i % 7 == 0 ? 0xE9 : i % 11 == 0 ? 0x80 : 'a' + i % 26);
    bytes.push_back(b);
    expected += b == 0xE9 ? u'é' : b == 0x80 ? u'€' : static_cast<char16_t>(b);
  }
  auto stream = MemoryWith(bytes);
  auto reader = MakeRef<TAnsiReader>(stream.get());
  std::u16string first(5000, u'\0');
  ASSERT_EQ(reader->READ(first, 1, 5000), 5000);
  TRef<TTextPosition> mark = reader->GETPOSITION();
  std::u16string rest = ReadAllIn(*reader, 777);
  EXPECT_EQ(first + rest, expected);
  reader->SETPOSITON(mark.get());
  EXPECT_EQ(ReadAllIn(*reader, 4096), rest);
}

TEST(CharConverter, KeepsItsIndexAndBytesInRange) {
  TRef<TCharConverter> converter = wpCharConvert::ANSICODEPAGE()->GETCONVERTER();
  converter->SETANSISTRING("abcdef");
  // Indexes are clamped to the six bytes: 10 becomes 5 and -3 becomes 0.
  converter->SETINDEX(10);
  EXPECT_EQ(converter->Index, 5);
  converter->SETINDEX(-3);
  EXPECT_EQ(converter->Index, 0);
  // X falls before the first byte and is dropped, so Y and Z replace a and b. The count of 10 is
  // more than the three bytes given.
  converter->PUTANSISTRING("XYZ", -1, 10);
  converter->PUTANSISTRING("Q", 5, 4);
  std::u16string text(4, u'.');
  // Starting at unit 2 of 4 leaves room for three, so 10 is cut to 3 and the index moves from 0 to
  // 3.
  EXPECT_EQ(converter->BYTESTOWIDESTRING(text, 2, 10), 3);
  EXPECT_EQ(text, u".YZc");
  EXPECT_EQ(converter->Index, 3);
  EXPECT_EQ(converter->GETCODEPAGE(), wpCharConvert::ANSICODEPAGE());
}

}  // namespace
}  // namespace sp
