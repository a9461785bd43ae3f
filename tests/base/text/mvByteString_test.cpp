/*
 * These tests cover an immutable byte string, its number parsing and range operations, and the
 * builder that produces one. A string is a range on an array that others may share, so many checks
 * compare array pointers as well as contents to show when bytes are copied. Ranges that reach
 * outside are cut to fit and do not fail. The builder collects bytes in a growing array, and CLOSE
 * turns them into a string and leaves the builder empty.
 */
#include "base/text/mvByteString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ByteStringFixture.h"

namespace sp {
namespace {

using test::Bs;
using test::Text;

// Spaces before the sign are passed over, and so is byte 8, but a tab is not. Nothing may stand
// between sign and digits or after the last digit, and a value outside 32 bits gives the default
// instead of wrapping.
TEST(ByteStringNumbers, Integers) {
  struct Case {
    const char* Text;
    int32_t Value;  // -99: the default
  };
  const Case cases[] = {
      {" -12", -12},        {"\t12", -99},       {"+7", 7},           {"- 7", -99},
      {"", -99},            {"\x08 5", 5},       {"007", 7},          {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},                {"2147483648", -99}, {"-2147483649", -99},
      {"12a", -99},         {"1 ", -99},         {"--1", -99},        {"+", -99},
      {"99999999999999999999", -99},             {"21474836400", -99},
  };
  for (const Case& c : cases) EXPECT_EQ(Bs(c.Text).TOINTDEF(-99, 0, 99), c.Value) << c.Text;
  EXPECT_EQ(Bs("x42y").TOINT(1, 2), 42);
  // Without a default to return, text that is no number reads as 0.
  EXPECT_EQ(Bs("x").TOINT(0, 1), 0);
}

// A check on the final sign alone would miss some overflows. 18446744073709551616 is 2 to the 64th
// and would wrap to 0, and 41000000000000000000 would wrap to a positive number that looks valid.
TEST(ByteStringNumbers, Integers64CheckEveryStep) {
  struct Case {
    const char* Text;
    int64_t Value;  // -99: the default
  };
  const Case cases[] = {
      {"9223372036854775807", INT64_MAX},   {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", -99},         {"-9223372036854775809", -99},
      {"41000000000000000000", -99},        {"18446744073709551616", -99},
      {"123", 123},                         {" -5", -5},
      {"", -99},                            {"5x", -99},
  };
  for (const Case& c : cases) EXPECT_EQ(Bs(c.Text).TOINT64DEF(-99, 0, 99), c.Value) << c.Text;
}

// Digits are not required everywhere: "." and "e5" read as 0, and "5." as 5. An exponent mark does
// need digits after it, though a space may come between. A comma is no decimal point.
TEST(ByteStringNumbers, Floats) {
  struct Case {
    const char* Text;
    double Value;  // -99: the default
  };
  const Case cases[] = {
      {"1.5e3", 1500},  {"1.5x", -99},    {"e5", 0},       {"1.25", 1.25},   {".5", 0.5},
      {"-3", -3},       {"1e-3", 0.001},  {"2.5E+2", 250}, {"1,5", -99},     {"1.2.3", -99},
      {"1e", -99},      {"12abc", -99},   {".", 0},        {"", -99},        {"-", -99},
      {" -0.5", -0.5},  {"5.", 5},        {"1e 2", 100},   {"1e2147483647", -99},
      {"1e+", -99},     {"\t1", -99},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Bs(c.Text).TOFLOATDEF(-99, 0, 99), c.Value) << c.Text;
  // An exponent of 400 is accepted and runs over the range of a double into infinity, while
  // 2147483647 above is refused and gives the default.
  EXPECT_TRUE(std::isinf(Bs("1e400").TOFLOATDEF(0, 0, 99)));
}

TEST(ByteStringNumbers, HexAndBool) {
  struct Case {
    const char* Text;
    int32_t Value;  // -99: the default
  };
  // Empty text is 0 here, not the default as with the decimal readers. More than eight digits are
  // no error either: the top ones are shifted out, so "123456789" keeps 0x23456789.
  const Case cases[] = {
      {"ff", 255},  {"0x10", -99}, {"FFFFFFFF", -1}, {"", 0},
      {"1G", -99},  {" 1", -99},   {"123456789", 0x23456789}, {"aBc", 0xABC},
  };
  for (const Case& c : cases) EXPECT_EQ(Bs(c.Text).HEXTOINTDEF(-99, 0, 99), c.Value) << c.Text;
  const TByteString flags = Bs("1true010");
  EXPECT_TRUE(flags.TOBOOL(0, 1));
  // The range holds "true", which does not count. Of the ranges tried, only the single byte "1"
  // gives true; "01" does not.
  EXPECT_FALSE(flags.TOBOOL(1, 4));
  EXPECT_FALSE(flags.TOBOOL(5, 2));
  EXPECT_FALSE(flags.TOBOOL(7, 1));
  EXPECT_FALSE(flags.TOBOOL(-1, 2));
  EXPECT_FALSE(EMPTYSTR.TOBOOL(0, 1));
}

TEST(ByteStringRanges, CutsStartsAndLengths) {
  const TByteString s = Bs("hello world");
  // Eleven bytes less a start of 8 leave 3 of the 10 asked for.
  EXPECT_EQ(s.GETSUBLEN(8, 10), 3);
  EXPECT_EQ(s.GETSUBLEN(20, 1), 0);
  // A negative start is raised to 0 without shortening the length, so -1 with 3 still gives 3
  // bytes.
  EXPECT_EQ(s.GETSUBLEN(-1, 3), 3);
  EXPECT_EQ(s.GETSUBLEN(2, -4), 0);
  EXPECT_EQ(Text(s.COPY(6, 99, false)), "world");
  EXPECT_TRUE(s.COPY(11, 1, false).ISEMPTY());
  EXPECT_EQ(s.TOSTRING(-3, 5), u"hello");
  EXPECT_EQ(s.GETCHAR(4), 'o');
  // Reading at the end gives 0, which a zero byte in the text would give as well.
  EXPECT_EQ(s.GETCHAR(11), 0);
}

TEST(ByteStringRanges, SharesOnlyTheWholeStringOrASharedRange) {
  const TByteString s = Bs("hello world");
  EXPECT_EQ(s.COPY(0, 99, false).SharedBytes(), s.SharedBytes());
  // The last argument forces a new array even when the whole string is taken.
  EXPECT_NE(s.COPY(0, 99, true).SharedBytes(), s.SharedBytes());
  const TByteString world = s.COPY(6, 5, false);
  EXPECT_NE(world.SharedBytes(), s.SharedBytes());
  // The copied part has an array of just its own five bytes, so it does not keep the longer one
  // alive. SHARE below makes the opposite choice.
  EXPECT_EQ(world.SharedBytes()->size(), 5u);
  const TByteString shared = s.SHARE(6, 5);
  EXPECT_EQ(shared.SharedBytes(), s.SharedBytes());
  EXPECT_EQ(Text(shared), "world");
  // A shared range copied whole stays on the same bytes; its array is made anew only on demand.
  EXPECT_EQ(shared.COPY(0, 99, false).SharedBytes(), s.SharedBytes());
  EXPECT_EQ(*GETBYTES(shared), TBYTEDYNARRAY({'w', 'o', 'r', 'l', 'd'}));
  // A string that covers its whole array hands out that array itself, so writing to it would
  // change the string and all that share it.
  EXPECT_EQ(GETBYTES(s), s.SharedBytes());
  EXPECT_EQ(GETBYTES(EMPTYSTR), nullptr);
}

TEST(ByteStringRanges, EqualityComparesBytesEvenOnTheSameArray) {
  const TByteString all = Bs("abcdab");
  // The three ranges lie on one array, with "ab" at 0 and again at 4. Neither the same array nor a
  // different offset may decide the answer; the bytes have to.
  const TByteString ab = all.SHARE(0, 2), cd = all.SHARE(2, 2), ab2 = all.SHARE(4, 2);
  EXPECT_FALSE(ab.ISEQUAL(cd, 0, 99));   // same array, other offset, other bytes
  EXPECT_TRUE(ab.ISEQUAL(ab2, 0, 99));   // same array, other offset, same bytes
  EXPECT_TRUE(ab.ISEQUAL(all, 0, 2));
  // The start -5 becomes 0 and the length stays 2, so this compares with the first "ab".
  EXPECT_TRUE(ab.ISEQUAL(all, -5, 2));
  EXPECT_FALSE(ab.ISEQUAL(all, 0, 3));
  EXPECT_TRUE(ab.ISEQUAL(all, 4, 99));
  EXPECT_TRUE(cd.ISEQUAL(Bs("xcd"), 1, 2));
  // Start 6 is the end of the text, which leaves an empty range to match the empty string.
  EXPECT_TRUE(EMPTYSTR.ISEQUAL(all, 6, 1));
  const uint8_t raw[] = {'x', 'a', 'b'};
  EXPECT_TRUE(ab.ISEQUALBYTES(raw, 1, 2));
  EXPECT_FALSE(ab.ISEQUALBYTES(raw, 0, 2));
}

TEST(ByteStringRanges, MovesAndScans) {
  const TByteString s = Bs("key = value");
  TBYTEDYNARRAY buf(4, '.');
  // Seven bytes are left from index 4, but the buffer has room for three after index 1. The
  // smaller number is moved and returned.
  EXPECT_EQ(s.MOVE(4, 99, buf, 1), 3);
  EXPECT_EQ(buf, TBYTEDYNARRAY({'.', '=', ' ', 'v'}));
  EXPECT_EQ(s.MOVE(0, 5, buf, 4), 0);
  TCODESET blanks;
  blanks.set(' ');
  TCODESET eq;
  eq.set('=');
  EXPECT_EQ(s.SCANTO(0, eq), 4);
  // When no byte of the set follows, the scan returns the length, 11, so the result can always
  // serve as the end of a range.
  EXPECT_EQ(s.SCANTO(5, eq), 11);
  EXPECT_EQ(s.SCANWHILE(3, blanks), 4);
  EXPECT_EQ(s.SCANWHILE(11, blanks), 11);
}

TEST(ByteStringCompare, AgainstBytesAndText) {
  const TByteString key = Bs("Caf\xC3\xA9");
  // Offsets into bytes are zero-based and lengths count bytes: the accented letter takes two, so
  // the name has five.
  EXPECT_EQ(key.COMPAREFOLDCASE(Bs("xCAF\xC3\x89y"), 1, 5), 0);
  EXPECT_EQ(key.COMPAREFOLDCASE(Bs("cag"), 0, 99), -1);
  // The difference is between code points, so U+00E9 counts as one character and not as its first
  // byte, 0xC3.
  EXPECT_EQ(key.COMPAREFOLDCASE(Bs("cafz"), 0, 99), 0xE9 - 0x7A);
  EXPECT_EQ(key.COMPAREFOLDCASE(Bs("caf"), 0, 99), 1);   // the byte side is longer
  EXPECT_EQ(Bs("caf").COMPAREFOLDCASE(key, 0, 99), -1);
  // Ranges in UTF-16 text start at 1, unlike those in bytes.
  EXPECT_EQ(key.COMPARESTRING(u"Caf\u00E9", 1, 99), 0);
  EXPECT_EQ(key.COMPARESTRING(u"caf\u00E9", 1, 99), 'C' - 'c');
  EXPECT_EQ(key.COMPARESTRINGFOLDCASE(u"[CAF\u00C9]", 2, 4), 0);
  // Both ranges read 1, 2 but mean different places: bytes 1 and 2 of the key, "af", and the whole
  // of the text "AF".
  EXPECT_EQ(key.COMPARESUBSTRINGFOLDCASE(u"AF", 1, 2, 1, 2), 0);
  EXPECT_EQ(EMPTYSTR.COMPARESTRING(u"", 1, 0), 0);
}

TEST(ByteStringBuilder, GrowsByDoubling) {
  TByteStringBuilder b;
  EXPECT_EQ(b.GETLEN(), 0);
  // Index 5 lies past the end of the empty builder and is cut to 0, the position returned. With a
  // fill of -1 the three bytes show up as zeros in the finished text.
  EXPECT_EQ(b.ALLOCATE(5, 3, -1), 0);
  EXPECT_EQ(b.CAPACITY(), 16);
  EXPECT_EQ(b.GETLEN(), 3);
  const std::string twenty(20, 'z');
  // Index -1 appends. The result is where the new bytes begin, and the total of 23 no longer fits
  // in 16, so the capacity doubles.
  EXPECT_EQ(b.INSERTBYTES(-1, std::span<const uint8_t>(
                                  reinterpret_cast<const uint8_t*>(twenty.data()), 20), 0, 99),
            3);
  EXPECT_EQ(b.CAPACITY(), 32);
  EXPECT_EQ(b.GETLEN(), 23);
  const TByteString built = b.CLOSE();
  EXPECT_EQ(built.GETLEN(), 23);
  EXPECT_EQ(Text(built), std::string(3, '\0') + twenty);
  // After CLOSE the builder holds no array, so it cannot alter the string it has just given out.
  EXPECT_EQ(b.GETLEN(), 0);
  EXPECT_EQ(b.CAPACITY(), 0);
}

TEST(ByteStringBuilder, InsertsTextAndNumbers) {
  TByteStringBuilder b;
  b.INSERTSTRING(0, u"ace", 1, 99);
  // One unit from position 2 of "xb" is "b", which goes in at index 1 and turns "ace" into "abce".
  // The next call puts "d" at 3.
  EXPECT_EQ(b.INSERTSTRING(1, u"xb", 2, 1), 1);
  EXPECT_EQ(b.INSERT(3, Bs("-d-"), 1, 1), 3);
  // Index 99 is cut to the end, 5. The number has 11 characters, so the next one starts at 16.
  EXPECT_EQ(b.INSERTINT(99, INT32_MIN), 5);
  EXPECT_EQ(b.INSERTINT64(-1, INT64_MIN), 16);
  b.INSERTSTRING(-1, u" \u00E9 ", 1, 99);
  b.INSERTFLOAT(-1, 2.5, 3);
  // Inserting at 0 moves all that is already there two bytes up, so the marks lead the final text.
  b.ALLOCATE(0, 2, '#');
  TGUID g;
  g.D1 = 0xA;
  b.INSERTGUID(-1, g);
  EXPECT_EQ(Text(b.CLOSE()),
            "##abcde-2147483648-9223372036854775808 \xC3\xA9 2.5"
            "{0000000A-0000-0000-0000-000000000000}");
  EXPECT_EQ(Text(GUIDTOBYTESTRING(g)), "{0000000A-0000-0000-0000-000000000000}");
  EXPECT_TRUE(b.CLOSE().ISEMPTY());
}

}  // namespace
}  // namespace sp
