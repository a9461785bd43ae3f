#include "base/text/mvUTF8.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "CaptureStdout.h"
#include "base/text/wpStringUtils.h"

namespace sp {
namespace {

using test::CaptureStdout;

TBYTEDYNARRAY Bytes(std::initializer_list<int> values) {
  TBYTEDYNARRAY bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

std::string AsString(const TBYTEDYNARRAY& bytes) { return std::string(bytes.begin(), bytes.end()); }

size_t AssertionLines(const std::string& out) {
  return static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
}

TEST(Utf8Encoding, EncodesEachCodeUnitByItself) {
  struct Case {
    std::u16string Text;
    TBYTEDYNARRAY Utf8;
  };
  const Case cases[] = {
      {u"", {}},
      {u"A", Bytes({0x41})},
      {u"\u007F", Bytes({0x7F})},
      {u"\u0080", Bytes({0xC2, 0x80})},
      {u"\u00E9", Bytes({0xC3, 0xA9})},
      {u"\u07FF", Bytes({0xDF, 0xBF})},
      {u"\u0800", Bytes({0xE0, 0xA0, 0x80})},
      {u"\u20AC", Bytes({0xE2, 0x82, 0xAC})},
      {u"\uFFFF", Bytes({0xEF, 0xBF, 0xBF})},
      // A pair is written as two 3-byte forms, an unpaired surrogate like any other unit.
      {u"\U0001F600", Bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80})},
      {std::u16string(1, char16_t(0xDC00)) + u"a", Bytes({0xED, 0xB0, 0x80, 0x61})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(AsString(c.Utf8));
    const int32_t all = static_cast<int32_t>(c.Text.size());
    EXPECT_EQ(UTF8SIZEEX(c.Text, 1, all), static_cast<int32_t>(c.Utf8.size()));
    EXPECT_EQ(STRINGTOUTF8(c.Text, 1, all), c.Utf8);
    EXPECT_EQ(WIDESTRINGTOUTF8(c.Text), AsString(c.Utf8));
    // What the encoder writes, the decoder reads back unchanged.
    EXPECT_EQ(UTF8TOWIDESTRINGB(c.Utf8, 0, static_cast<int32_t>(c.Utf8.size())), c.Text);
  }
}

TEST(Utf8Encoding, CutsRanges) {
  EXPECT_EQ(WIDESTRINGTOUTF8EX(u"abc", 0, 2), "ab");
  EXPECT_EQ(WIDESTRINGTOUTF8EX(u"abc", -7, 100), "abc");
  EXPECT_EQ(WIDESTRINGTOUTF8EX(u"abc", 2, 100), "bc");
  EXPECT_EQ(WIDESTRINGTOUTF8EX(u"abc", 4, 1), "");
  EXPECT_EQ(WIDESTRINGTOUTF8EX(u"abc", 2, -1), "");
  EXPECT_EQ(UTF8SIZEEX(u"\u00E9\u00E9", 2, 5), 2);
  EXPECT_TRUE(STRINGTOUTF8(u"abc", 3, 0).empty());
}

TEST(Utf8Encoding, BufferedEncoderNeverSplitsACharacter) {
  struct Case {
    std::u16string Text;
    int32_t Start, BufSize, Pos, Limit;
    int32_t Consumed, EndPos;
  };
  const Case cases[] = {
      {u"a\u00E9", 1, 2, 0, 2, 1, 1},        // room for 2 bytes: "a" fits, the 2-byte form not
      {u"a\u00E9", 1, 3, 0, 3, 2, 3},        // both fit
      {u"a\u00E9", 1, 10, 0, 2, 1, 1},       // the limit binds below the buffer's size
      {u"a\u00E9", 1, 2, 0, 99, 1, 1},       // the buffer's size binds below the limit
      {u"\u20ACb", 1, 10, 8, 99, 0, 8},      // 3 bytes do not fit in the 2 left
      {u"abc", 2, 10, 4, 99, 2, 6},          // from the second unit, at position 4
      {u"abc", 0, 10, 0, 99, 0, 0},          // start below 1 consumes nothing
      {u"abc", 1, 10, -1, 99, 0, -1},        // so does a negative position
  };
  for (const Case& c : cases) {
    TBYTEDYNARRAY buf(c.BufSize, 0xEE);
    int32_t pos = c.Pos;
    EXPECT_EQ(WIDESTRINGTOUTF8B(c.Text, c.Start, 100, buf, pos, c.Limit), c.Consumed);
    EXPECT_EQ(pos, c.EndPos);
    // Nothing is written past what was consumed.
    for (int32_t i = std::max(c.EndPos, 0); i < c.BufSize; ++i) EXPECT_EQ(buf[i], 0xEE);
  }
  TBYTEDYNARRAY buf(2);
  int32_t pos = 0;
  ASSERT_EQ(WIDESTRINGTOUTF8B(u"a\u00E9", 1, 2, buf, pos, 2), 1);
  EXPECT_EQ(buf[0], 0x61);
}

TEST(Utf8Decoding, StrictDecoderReportsAndGoesOn) {
  struct Case {
    TBYTEDYNARRAY Utf8;
    std::u16string Text;
    size_t Reports;
  };
  const Case cases[] = {
      {{}, u"", 0},
      {Bytes({0x41, 0x42}), u"AB", 0},
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600", 0},
      {Bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}), u"\U0001F600", 0},
      // A bad lead byte stays as a unit of its own value.
      {Bytes({0xA9}), u"\u00A9", 1},
      {Bytes({0x41, 0xFF, 0xF8, 0x42}), u"A\u00FF\u00F8B", 2},
      // A sequence broken by a byte that is not a continuation ends there; that byte starts the
      // next character.
      {Bytes({0xC3, 0x41}), u"\uFFFDA", 1},
      {Bytes({0xE2, 0x82, 0x41, 0x42}), u"\uFFFDAB", 1},
      {Bytes({0xF0, 0x9F, 0xC3, 0xA9}), u"\uFFFD\u00E9", 1},
      {Bytes({0xE2, 0xE2, 0x82, 0xAC}), u"\uFFFD\u20AC", 1},
      // Cut off by the end of the range.
      {Bytes({0x41, 0xE2, 0x82}), u"A\uFFFD", 1},
      {Bytes({0xF0}), u"\uFFFD", 1},
      // Beyond U+10FFFF: reported; still two units.
      {Bytes({0xF7, 0xBF, 0xBF, 0xBF}), std::u16string{char16_t(0xDBBF), char16_t(0xDFFF)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(AsString(c.Utf8));
    const int32_t n = static_cast<int32_t>(c.Utf8.size());
    CaptureStdout out;
    EXPECT_EQ(UTF8TOWIDESTRINGB(c.Utf8, 0, n), c.Text);
    EXPECT_EQ(AssertionLines(out.Finish()), c.Reports);
    CaptureStdout silent;
    EXPECT_EQ(UTF8LENGTHINT(AsString(c.Utf8), 1, n), static_cast<int32_t>(c.Text.size()));
    EXPECT_EQ(UTF8TOWIDESTRING(AsString(c.Utf8)), c.Text);
    EXPECT_EQ(silent.Finish().empty(), c.Reports == 0);
  }
}

TEST(Utf8Decoding, ReadsOnlyTheRange) {
  const TUTF8String text = "a\xC3\xA9z";
  EXPECT_EQ(UTF8TOWIDESTRINGEX(text, 2, 2), u"\u00E9");
  EXPECT_EQ(UTF8TOWIDESTRINGEX(text, 0, 1), u"a");
  EXPECT_EQ(UTF8TOWIDESTRINGEX(text, 5, 3), u"");
  EXPECT_EQ(UTF8LENGTHINT(text, 2, 3), 1);
  EXPECT_EQ(UTF8LENGTHINT(text, 3, 2), 0);
  const TBYTEDYNARRAY bytes(text.begin(), text.end());
  EXPECT_EQ(UTF8TOWIDESTRINGB(bytes, -3, 1), u"a");
  EXPECT_EQ(UTF8TOWIDESTRINGB(bytes, 3, 99), u"z");
  CaptureStdout out;  // the range ends inside the 2-byte form
  EXPECT_EQ(UTF8TOWIDESTRINGEX(text, 1, 2), u"a\uFFFD");
}

TEST(Utf8Decoding, TolerantDecoderEndsAtTheFirstBadLeadByte) {
  struct Case {
    TBYTEDYNARRAY Utf8;
    std::u16string Text;
  };
  const Case cases[] = {
      {Bytes({0x41, 0xA9, 0x42}), u"A"},
      {Bytes({0x41, 0xFE}), u"A"},
      {Bytes({0x41, 0xE2, 0x82}), u"A"},  // cut off by the end: dropped
      {Bytes({0x41, 0xF0, 0x9F, 0x98, 0x80, 0x42}), u"A\U0001F600B"},
      {Bytes({0xC3, 0x41}), u"\uFFFDA"},
      {Bytes({0xE2, 0x41}), u"\uFFFDA"},  // not dropped: the sequence is broken, not cut off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(AsString(c.Utf8));
    CaptureStdout out;
    EXPECT_EQ(DECODESTRING(c.Utf8, 0, static_cast<int32_t>(c.Utf8.size()), 1252), c.Text);
    EXPECT_EQ(out.Finish(), "");
  }
  const TBYTEDYNARRAY bytes = Bytes({0x61, 0x62, 0x63});
  EXPECT_EQ(wpStringUtils::UTF8TOWIDESTRINGEX(bytes, 1, 1), u"b");
  EXPECT_EQ(wpStringUtils::UTF8TOWIDESTRINGEX(bytes, -1, 99), u"abc");
}

TEST(Surrogates, SplitsCodePointsAboveTheBasicPlane) {
  char16_t high = 0, low = 0;
  EXPECT_FALSE(ENCODESURROGATES(0x41, high, low));
  EXPECT_EQ(high, 0x41);
  EXPECT_TRUE(ENCODESURROGATES(0x1F600, high, low));
  EXPECT_EQ(high, 0xD83D);
  EXPECT_EQ(low, 0xDE00);
  EXPECT_TRUE(ENCODESURROGATES(0x10FFFF, high, low));
  EXPECT_EQ(high, 0xDBFF);
  EXPECT_EQ(low, 0xDFFF);
  CaptureStdout out;
  ENCODESURROGATES(0x110000, high, low);
  EXPECT_EQ(out.Finish().rfind("Assertion:  at mvUTF8.cpp line:", 0), 0u);
}

}  // namespace
}  // namespace sp
