/*
 * Fixes the exact text that numbers and GUIDs turn into, and the byte order used when numbers are
 * read from or written to raw memory. Most cases sit at the edges: padding, rounding, sign,
 * offsets and empty ranges.
 */
#include "base/text/wpTypes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sp {
namespace {

TEST(NumberText, Hexadecimal) {
  struct Case {
    int64_t Value;
    int32_t Digits;
    std::u16string Text;
  };
  // Digits is a minimum width: 255 at width 4 gains two zeros, while 4096 at width 2 is not cut.
  // Zero still prints one digit for a width of 0 or less, and -1 prints as its 64-bit two's
  // complement.
  const Case cases[] = {
      {255, 4, u"00FF"},  {4096, 2, u"1000"}, {-1, 0, u"FFFFFFFFFFFFFFFF"},
      {0, 0, u"0"},       {0, -3, u"0"},      {0xABCDEF, 1, u"ABCDEF"},
      {48, 8, u"00000030"},
  };
  for (const Case& c : cases) EXPECT_EQ(wpTypes::INTTOHEX(c.Value, c.Digits), c.Text);
}

TEST(NumberText, Decimal) {
  EXPECT_EQ(INTTOSTR(0), u"0");
  EXPECT_EQ(INTTOSTR(-2147483647 - 1), u"-2147483648");
  // The padding goes in front of the sign: "-5" is two characters long, so two zeros come before
  // the minus.
  EXPECT_EQ(INTTOSTRLEN(-5, 4, u'0'), u"00-5");
  EXPECT_EQ(INTTOSTRLEN(7, 3, u' '), u"  7");
  EXPECT_EQ(INTTOSTRLEN(12345, 3, u'0'), u"12345");
}

TEST(NumberText, FixedPoint) {
  struct Case {
    double Value;
    int32_t Digits;
    std::u16string Text;
  };
  // Digits is a maximum here, and trailing zeros are dropped. 2.5 and 0.125 are exact ties in
  // binary and go to the even digit, 2 and 0.12. A negative count acts like 0.
  const Case cases[] = {
      {0.5, 3, u"0.5"},    {10, 2, u"10"},       {1.5, 3, u"1.5"},      {2, 3, u"2"},
      {-0.25, 2, u"-0.25"}, {100, 0, u"100"},    {2.5, 0, u"2"},        {1e20, 1, u"100000000000000000000"},
      {0.125, 2, u"0.12"}, {3.14159, -1, u"3"},
  };
  for (const Case& c : cases) EXPECT_EQ(FLOATTOSTR(c.Value, c.Digits), c.Text) << c.Value;
}

TEST(GuidText, BracedUpperCaseHex) {
  TGUID zero;
  EXPECT_EQ(GUID2STR(zero), u"{00000000-0000-0000-0000-000000000000}");
  TGUID g;
  g.D1 = 0x12345678;
  g.D2 = 0x9ABC;
  g.D3 = 0xDEF0;
  const uint8_t d4[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  std::copy(d4, d4 + 8, g.D4);
  EXPECT_EQ(GUID2STR(g), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  std::u16string s(40, u'.');
  // The position counts from 1 and no braces are written: 2 dots, 36 characters and 2 dots fill
  // the 40 places.
  PUTGUID(s, 3, g);
  EXPECT_EQ(s, u"..12345678-9ABC-DEF0-0123-456789ABCDEF..");
  TGUID a = CREATEGUID(), b = CREATEGUID();
  EXPECT_NE(a, b);
}

TEST(RawNumbers, LittleAndBigEndian) {
  const uint8_t le[] = {0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t be[] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(BYTESTOCARDINAL(le, 0), 0x01020304u);
  EXPECT_EQ(BYTESTOCARDINALBE(be, 0), BYTESTOCARDINAL(le, 0));
  // The four 0xFF bytes come last in memory and so form the high half, which makes the value
  // negative.
  EXPECT_EQ(BYTESTOINT64(le, 0), static_cast<int64_t>(0xFFFFFFFF01020304ULL));
  uint8_t buf[6] = {};
  CARDINALTOBYTES(buf, 1, 0xA1B2C3D4);
  EXPECT_EQ(buf[1], 0xD4);
  EXPECT_EQ(buf[4], 0xA1);
  SINGLETOBYTES(buf, 2, -1.5f);
  EXPECT_EQ(BYTESTOSINGLE(buf, 2), -1.5f);
}

TEST(Words, CopiesARangeAndComparesMemory) {
  const uint16_t words[] = {0x41, 0x42, 0xD83D, 0xDE00};
  // The start is an index from 0, and the count is in units, so the surrogate pair takes two of
  // the three.
  EXPECT_EQ(WORDS2WIDESTRING(words, 1, 3), u"B\U0001F600");
  EXPECT_EQ(WORDS2WIDESTRING(words, 4, 0), u"");
  EXPECT_TRUE(COMPAREMEMORY("abc", "abd", 2));
  EXPECT_FALSE(COMPAREMEMORY("abc", "abd", 3));
  EXPECT_TRUE(COMPAREMEMORY(nullptr, nullptr, 0));
}

}  // namespace
}  // namespace sp
