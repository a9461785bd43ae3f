/*
 * These tests hold the byte-level text routines to one promise: hashing and comparing give the
 * same answer whether text arrives as UTF-16, as UTF-8 made by WIDESTRINGTOUTF8, or as UTF-8 with
 * 4-byte sequences. The decoder comes first, since its code points and its -1 for bad input
 * explain the results expected further down. The hash and comparison tests then run the same
 * strings through each form and check the results against one another. Number formatting into a
 * byte buffer closes the file.
 */
#include "base/text/mvByteStringUtils.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/text/mvCaseFolding.h"
#include "base/text/mvUTF8.h"

namespace sp {
namespace {

// The span does not own the bytes. A view of a temporary string is good only until the end of the
// full expression, so it may be passed to a call but not kept.
std::span<const uint8_t> View(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The UTF-8 form with characters above U+FFFF as one 4-byte sequence.
std::string FourByteForm(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    // Only a high surrogate with a matching low one behind it enters this branch, and
    // DECODESURROGATE2 has then replaced cp with the whole code point. The bound check keeps a
    // high surrogate at the very end from reading past the string.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && DECODESURROGATE2(cp, s[i + 1])) {
      ++i;
      // For U+1F600 the four lines give F0, 9F, 98 and 80: three bits go into the lead byte and
      // six into each of the others.
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Converted one unit at a time, so a surrogate without a partner takes this path as well.
      out += WIDESTRINGTOUTF8(s.substr(i, 1));
    }
  }
  return out;
}

// The code -1 stands both for the end of the bytes and for a malformed sequence; the position
// tells them apart, as it moves on only in the second case. Because it moves on, a loop over bad
// bytes cannot get stuck.
TEST(ReadUtf8Char, DecodesAndSkipsMalformedSequences) {
  struct Step {
    int32_t Code, Pos;
  };
  struct Case {
    std::string Bytes;
    std::vector<Step> Steps;
  };
  const Case cases[] = {
      {"", {{-1, 0}}},
      {"A", {{'A', 1}, {-1, 1}}},
      {"\xC3\xA9", {{0xE9, 2}}},
      {"\xF0\x9F\x98\x80", {{0x1F600, 4}}},
      {"\xED\xA0\xBD\xED\xB8\x80", {{0x1F600, 6}}},       // pair of 3-byte forms combined
      {"\xED\xA0\xBD" "A", {{0xD83D, 3}, {'A', 4}}},      // a lone high surrogate
      {"\xED\xB8\x80", {{0xDE00, 3}}},                     // a lone low surrogate
      {"\xE2\x82", {{-1, 2}}},                             // cut off by the end
      {"\xE2" "A", {{-1, 1}, {'A', 2}}},                   // the next character survives
      {"\xC3\xC3\xA9", {{-1, 1}, {0xE9, 3}}},
      {"\x80\x80" "A", {{-1, 2}, {'A', 3}}},               // stray continuations skipped
      {"\xFE\x80" "A", {{-1, 2}, {'A', 3}}},
      {"\xF8\x88\x80\x80\x80", {{0x200000, 5}}},           // 5-byte form, beyond Unicode
      {"\xFD\xBF\xBF\xBF\xBF\xBF", {{0x7FFFFFFF, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    // Carried from step to step, so each read starts where the last one stopped.
    int32_t pos = 0;
    for (const Step& step : c.Steps) {
      EXPECT_EQ(READUTF8CHAR(View(c.Bytes), pos), step.Code);
      EXPECT_EQ(pos, step.Pos);
    }
  }
}

TEST(Utf8Hash, AgreesWithTheUtf16FoldCaseHash) {
  const std::u16string texts[] = {
      u"",
      u"Hello",
      u"\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3",  // Greek capitals
      u"\u041F\u0440\u0438\u0432\u0435\u0442",        // Cyrillic
      u"Stra\u00DFe",
      u"\u212Aelvin",
      u"\u01C5",
      u"\u65E5\u672C\u8A9E",
      u"\U00010400\U0001F600x",
      std::u16string(1, char16_t(0xD800)) + u"z",     // an unpaired surrogate
  };
  for (const std::u16string& t : texts) {
    // The UTF-16 hash takes a one-based start and a length in units, here the whole string. It
    // serves as the reference for both byte forms.
    const uint32_t utf16 = GETSTRINGHASHFOLDCASE(t, 1, static_cast<int32_t>(t.size()));
    EXPECT_EQ(GETUTF8HASHFOLDCASE(View(WIDESTRINGTOUTF8(t))), utf16);
    EXPECT_EQ(GETUTF8HASHFOLDCASE(View(FourByteForm(t))), utf16);
    // The hash without folding must not depend on the byte form either.
    EXPECT_EQ(GETUTF8HASH(View(FourByteForm(t))), GETUTF8HASH(View(WIDESTRINGTOUTF8(t))));
  }
  EXPECT_EQ(GETUTF8HASH(View("")), 0u);
  // The hash step, by hand: h + b, minus h rotated left by 13.
  EXPECT_EQ(ADDHASHB(0, 'a'), 0x61u - (0x61u << 13));
  EXPECT_EQ(ADDHASH(0, View("a")), ADDHASHB(0, 'a'));
  // Neither -1, the decoder's answer for malformed bytes, nor a value past U+10FFFF changes the
  // hash.
  EXPECT_EQ(ADDHASHUNICODE(7, -1), 7u);
  EXPECT_EQ(ADDHASHUNICODE(7, 0x110000), 7u);
  // Malformed bytes are skipped.
  EXPECT_EQ(GETUTF8HASHFOLDCASE(View("a\xFF" "b")), GETUTF8HASHFOLDCASE(View("ab")));
}

// Strings that compare equal must hash equal, or a hash table keyed on folded text would miss
// entries. Folding is one code point to one code point, so U+00DF matches U+1E9E but not "ss".
TEST(Utf8FoldCase, HashesAndComparesAgreeAcrossEncodings) {
  struct Case {
    std::u16string A, B;
    bool Alike;
  };
  const Case cases[] = {
      {u"HELLO", u"hello", true},
      {u"\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3", u"\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2", true},
      {u"\u041F\u0420\u0418\u0412\u0415\u0422", u"\u043F\u0440\u0438\u0432\u0435\u0442", true},
      {u"\u212A", u"k", true},
      {u"\u1E9E", u"\u00DF", true},
      {u"\u01C4", u"\u01C5", true},
      {u"\U00010400", u"\U00010428", true},
      {u"\u0531\u0532", u"\u0561\u0562", true},         // Armenian
      {u"\u10A0", u"\u2D00", true},                     // Georgian
      {u"Stra\u00DFe", u"STRASSE", false},              // no full folding
      {u"\u00E9", u"e", false},
      {u"\u65E5", u"\u672C", false},
      {u"abc", u"ab", false},
      {u"\U00010400", u"\uFFFD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WIDESTRINGTOUTF8(c.A) + " / " + WIDESTRINGTOUTF8(c.B));
    const std::string a8 = WIDESTRINGTOUTF8(c.A), b8 = WIDESTRINGTOUTF8(c.B);
    const std::string b4 = FourByteForm(c.B);
    // The length 99 is more than any of these strings has and is cut to the end.
    const uint32_t ha = GETSTRINGHASHFOLDCASE(c.A, 1, 99), hb = GETSTRINGHASHFOLDCASE(c.B, 1, 99);
    EXPECT_EQ(ha == hb, c.Alike);
    EXPECT_EQ(GETUTF8HASHFOLDCASE(View(b8)) == ha, c.Alike);
    // Equal text may differ in byte length: U+212A takes three bytes and "k" one, yet the result
    // is 0.
    const int32_t bytes = COMPAREUTF8BYTESFOLDCASE(View(a8), View(b8));
    EXPECT_EQ(bytes == 0, c.Alike);
    // The same order whichever encoding each side comes in.
    EXPECT_EQ(COMPAREUTF8BYTESFOLDCASE(View(a8), View(b4)), bytes);
    EXPECT_EQ(COMPAREUTF8BYTESWITHSTRINGFOLDCASE(View(a8), c.B), bytes);
    // Swapping the sides must flip the sign and keep the size of the result.
    EXPECT_EQ(-COMPAREUTF8BYTESWITHSTRINGFOLDCASE(View(b8), c.A), bytes);
    // COMPAREFOLD is asked only about strings with the same number of units; U+10400 has two and
    // U+FFFD one, so that pair is passed over.
    if (c.A.size() == c.B.size()) {
      EXPECT_EQ(COMPAREFOLD(c.A, c.B), c.Alike);
    }
  }
}

// The characters @ and ` differ by 0x20, as do [ and {, just like A and a. Folding that merely set
// this bit would make them equal. The texts exceed eight bytes in all but a few cases, and one has
// a non-ASCII letter after such a run.
TEST(Utf8Compare, LongAsciiRunsFoldOnlyLetters) {
  struct Case {
    std::string A, B;
    int32_t Result;
  };
  const Case cases[] = {
      {"Hello World, a long KEY text", "HELLO WORLD, A LONG key TEXT", 0},
      {"abcdefghijklmnopQ", "ABCDEFGHIJKLMNOPr", 'q' - 'r'},
      {"@ABCDEFG", "`abcdefg", '@' - '`'},          // only A-Z fold, not their neighbours
      {"ABCDEFGH[", "abcdefgh{", '[' - '{'},
      {"ABCDEFGHZ", "abcdefghz", 0},
      {"abcdefgh\xC3\x89tude", "ABCDEFGH\xC3\xA9TUDE", 0},
      {"abcdefghijklmnop", "abcdefghijklmno", 1},
  };
  // The first difference decides, and the result is the gap between the folded code points, not
  // just a sign.
  for (const Case& c : cases) EXPECT_EQ(COMPAREUTF8BYTESFOLDCASE(View(c.A), View(c.B)), c.Result) << c.A;
}

TEST(Utf8Compare, ExactCodePointsAndMalformedBytes) {
  EXPECT_EQ(COMPAREUTF8BYTESWITHSTRING(View("Abc"), u"Abc"), 0);
  EXPECT_EQ(COMPAREUTF8BYTESWITHSTRING(View("Abc"), u"abc"), 'A' - 'a');
  EXPECT_EQ(COMPAREUTF8BYTESWITHSTRING(View("\xF0\x9F\x98\x80"), u"\U0001F600"), 0);
  // When one side is a prefix of the other, the result is 1 or -1, whatever the extra character
  // is.
  EXPECT_EQ(COMPAREUTF8BYTESWITHSTRING(View("ab"), u"a"), 1);
  EXPECT_EQ(COMPAREUTF8BYTESWITHSTRING(View("a"), u"ab"), -1);
  // A malformed byte takes part as code -1, so it sorts before every real character: -1 - 97 is
  // -98.
  EXPECT_EQ(COMPAREUTF8BYTESWITHSTRING(View("\xFF"), u"a"), -1 - 'a');
  // The 5-byte form decodes to 0x200000, beyond Unicode, and when folding that counts the same as
  // a malformed byte.
  EXPECT_EQ(COMPAREUTF8BYTESFOLDCASE(View("\xF8\x88\x80\x80\x80"), View("\xFF")), 0);
}

// The result is the number of bytes written, or minus the number needed when they do not fit. In
// that case the buffer is left as it was, so a caller can make room and try again.
TEST(NumberText, WritesDecimalBytesWhenTheyFit) {
  std::vector<uint8_t> buf(8, '.');
  EXPECT_EQ(NUM2TEXTBYTES(-42, buf, 1), 3);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), ".-42....");
  // Seven digits from index 2 would need nine bytes, and the buffer has eight.
  EXPECT_EQ(NUM2TEXTBYTES(1234567, buf, 2), -7);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), ".-42....");
  EXPECT_EQ(NUM2TEXTBYTES(0, buf, 7), 1);
  EXPECT_EQ(buf[7], '0');
  std::vector<uint8_t> wide(20);
  // The smallest value takes 20 bytes with its sign, so starting at index 1 it needs a buffer of
  // 21.
  EXPECT_EQ(NUM2TEXTBYTES(INT64_MIN, wide, 1), -20);
  wide.resize(21);
  EXPECT_EQ(NUM2TEXTBYTES(INT64_MIN, wide, 1), 20);
  EXPECT_EQ(std::string(wide.begin() + 1, wide.end()), "-9223372036854775808");
  // The comparison is unsigned; read as signed, 0xFFFFFFFF would be -1 and win.
  EXPECT_EQ(MINDWORD(0xFFFFFFFF, 3), 3u);
}

}  // namespace
}  // namespace sp
