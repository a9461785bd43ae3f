/*
 * Pins down the answers of the character lookups, the caseless comparison, the mark comparison and
 * the decomposing functions, mostly through tables of inputs and expected results. A text range is
 * given as a start counted from 1 and a length that may run past the end. The later groups rest on
 * the data checked first: comparison folds letters through their keys, and decomposition orders
 * marks by combining class and then by code value.
 */
#include "base/text/mvWideStringUtils.h"

#include <gtest/gtest.h>

#include "base/text/mvUnicodeCharInfo.h"

namespace sp {
namespace {

TEST(CharInfo, DescribesEveryCodeUnit) {
  EXPECT_EQ(WIDECHARINFO(u'A').Key, u'a');
  EXPECT_EQ(WIDECHARINFO(u'A').LetterCase, 1);
  EXPECT_EQ(WIDECHARINFO(u'a').Key, u'a');
  EXPECT_EQ(WIDECHARINFO(u'\u0301').Category, CHARCLASS_MARK);
  EXPECT_EQ(WIDECHARINFO(u'\u0301').CombiningClass, 230);
  EXPECT_EQ(WIDECHARINFO(u'\u0301').SecondOfPair, 1);
  EXPECT_EQ(WIDECHARINFO(u'\u0378').Key, 0);  // unassigned
  EXPECT_EQ(GETBASEWIDECHAR(u'\u01D8'), u'u');
  EXPECT_EQ(GETBASEWIDECHAR(u'x'), u'x');
  bool composesE = false;
  for (const TMapInfo& m : WIDECHARMAPS(u'\u0301')) composesE |= m.Base == u'e' && m.Composed == u'\u00E9';
  EXPECT_TRUE(composesE);
  // 0x0378 and 0x0379 are both unassigned, so the index moves on two places to 0x037A.
  uint32_t i = 0x0378;
  SKIPUNDECLARED(i);
  EXPECT_EQ(i, 0x037Au);
  // No assigned unit follows 0xFFFF, so the index stops one past the last unit. It needs more than
  // 16 bits, or 0x10000 would wrap to 0.
  i = 0xFFFF;
  SKIPUNDECLARED(i);
  EXPECT_EQ(i, 0x10000u);
}

TEST(WideCompare, IgnoresCaseAndOrdersAccentsAfterBases) {
  struct Case {
    std::u16string A, B;
    TCompareResult Result;
  };
  const Case cases[] = {
      {u"HELLO", u"hello", crEqual},
      {u"hello", u"hallo", crGreater},
      {u"a", u"B", crLess},
      {u"\u00C9COLE", u"\u00E9cole", crEqual},
      {u"\u00E9", u"e\u0301", crEqual},           // precomposed and decomposed
      {u"e\u0301", u"\u00C9", crEqual},
      {u"e", u"\u00E9", crLess},                   // more marks sort after
      {u"\u00E9", u"f", crLess},                   // the base letter decides first
      {u"e\u0301", u"e\u0300", crGreater},         // marks by code value
      {u"e\u0301\u0323", u"e\u0323\u0301", crEqual},  // marks in canonical order
      {u"a\u0301", u"ab", crGreater},              // a mark sorts after a letter
      {u"\u212B", u"\u00E5", crEqual},             // the angstrom sign is a ring-above a
      {u"a", u"1", crGreater},                     // letters after digits
      {u" ", u"!", crLess},                        // separators before punctuation
      {u"ab", u"a", crGreater},
      {u"", u"x", crLess},
      {u"", u"", crEqual},
      {u"\u0378", u"\u0379", crLess},              // unassigned units by value, never alike
      {u"Stra\u00DFe", u"STRASSE", crGreater},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.A.begin(), c.A.end()));
    EXPECT_EQ(COMPAREWIDESTRINGIGNORECASE(c.A, 1, 99, c.B, 1, 99), c.Result);
    // This function answers only whether the texts are equal, so less and greater both become
    // false.
    EXPECT_EQ(COMPAREWSTRING(c.A, c.B), c.Result == crEqual);
  }
  // A start of 0 reads from the first unit without shortening the length, so the second range is
  // still "abc".
  EXPECT_EQ(COMPAREWIDESTRINGIGNORECASE(u"xxABC", 3, 3, u"abcyy", 0, 3), crEqual);
  // "AB" matches the start of "abc" and then runs out, and the shorter text sorts first.
  EXPECT_EQ(COMPAREWIDESTRINGIGNORECASE(u"xxABC", 3, 2, u"abc", 1, 3), crLess);
}

TEST(WideCompare, MarksCompareFromTheLast) {
  const char16_t acute[] = {0x0301}, grave[] = {0x0300}, both[] = {0x0300, 0x0301};
  EXPECT_EQ(COMPAREMARKS(nullptr, 0, nullptr, 0), crEqual);
  EXPECT_EQ(COMPAREMARKS(acute, 1, grave, 1), crGreater);
  // The last marks are both 0x0301, so the extra mark on the left decides. In the next line the
  // last marks already differ, 0x0300 against 0x0301, and the counts play no part.
  EXPECT_EQ(COMPAREMARKS(both, 2, acute, 1), crGreater);
  EXPECT_EQ(COMPAREMARKS(grave, 1, both, 2), crLess);
}

TEST(Normalize, DecomposesAndOrdersMarks) {
  struct Case {
    std::u16string Text, Decomposed;
  };
  const Case cases[] = {
      {u"caf\u00E9", u"cafe\u0301"},
      {u"e\u0301\u0323", u"e\u0323\u0301"},        // class 220 before class 230
      {u"\u1E69", u"s\u0323\u0307"},               // recursively
      {u"e\u0301\u0300", u"e\u0300\u0301"},        // one class: by code value
      {u"\u0344", u"\u0301\u0308"},                // marks only
      {u"\u212B", u"A\u030A"},
      {u"a\u0903\u0301", u"a\u0903\u0301"},        // a starter mark is not passed
      {u"\u0301x", u"\u0301x"},
  };
  for (const Case& c : cases) EXPECT_EQ(NORMALIZEWIDESTRING(c.Text, 1, 99), c.Decomposed);
  // The range counts units of the input, so one unit taken at position 2 gives two units of
  // output.
  EXPECT_EQ(NORMALIZEWIDESTRING(u"x\u00E9y", 2, 1), u"e\u0301");
}

TEST(Normalize, LowerCasesTheDecomposedForm) {
  // A length of -1 means up to the end. The accented capital splits before it is lowered, so five
  // units become six.
  EXPECT_EQ(LOWERCASE(u"\u00C9COLE", 1, -1), u"e\u0301cole");
  EXPECT_EQ(LOWERCASE(u"ABC\u0394", 2, -1), u"bc\u03B4");
  EXPECT_EQ(LOWERCASE(u"ABC", 1, 2), u"ab");
  // An unassigned unit has the key 0, yet it comes through unchanged instead of turning into a
  // null character.
  EXPECT_EQ(LOWERCASE(u"\u0378", 1, -1), u"\u0378");
}

}  // namespace
}  // namespace sp
