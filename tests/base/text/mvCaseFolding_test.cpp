/*
 * These tests cover case folding from UTF-16 text to the table pages beneath it. A code point's
 * upper bits pick a page, and a null page means that its characters stay as they are. Folding of
 * whole strings and comparison have to join surrogate pairs first, since a pair folds as one code
 * point. Foldings that yield several characters are stored too, but the simple fold does not use
 * them.
 */
#include "base/text/mvCaseFolding.h"

#include <gtest/gtest.h>

#include "CaptureStdout.h"

namespace sp {
namespace {

// Characters that have no single-character folding come back unchanged, among them U+0130, U+00DF
// and a lone surrogate such as 0xD800.
TEST(CaseFolding, FoldsByCodePoint) {
  struct Case {
    uint32_t Cp, Folded;
  };
  const Case cases[] = {
      {0x41, 0x61},       {0x61, 0x61},       {0x5A, 0x7A},       {0xDF, 0xDF},  // full fold unused
      {0x1E9E, 0xDF},     {0xC9, 0xE9},       {0x3A3, 0x3C3},     {0x3C2, 0x3C3},
      {0x212A, 0x6B},     {0x130, 0x130},     {0x1C5, 0x1C6},     {0x410, 0x430},
      {0xAB70, 0x13A0},   {0x10400, 0x10428}, {0x1E900, 0x1E922}, {0x4E00, 0x4E00},
      {0x10FFFF, 0x10FFFF}, {0xD800, 0xD800},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldCodePoint(c.Cp), c.Folded) << std::hex << c.Cp;
  EXPECT_EQ(CASEFOLDINGTABLES[0x4E], nullptr);
  EXPECT_EQ(GETFOLD(nullptr, 0x41), 0x41u);
}

TEST(CaseFolding, KeepsFullFoldingsBesideThePage) {
  const TCharPage* latin = CASEFOLDINGTABLES[0];
  ASSERT_NE(latin, nullptr);
  ASSERT_LE(latin->FullBase, 0xDF);
  // Full starts at the entry for FullBase, so the index is the low byte minus that base. In page
  // 0xFB the base is 0, and U+FB01 sits at index 1.
  EXPECT_EQ(latin->Full[0xDF - latin->FullBase], u"ss");
  const TCharPage* ligatures = CASEFOLDINGTABLES[0xFB];
  ASSERT_NE(ligatures, nullptr);
  EXPECT_EQ(ligatures->FullBase, 0);
  EXPECT_EQ(ligatures->Full[0x01], u"fi");
}

TEST(CaseFolding, RejectsPagesBeyondTheLastPlane) {
  auto* page = new TCharPage;
  test::CaptureStdout out;
  // The first value past the last code point, U+10FFFF. INIT reports it on standard output and
  // returns, so the page can still be freed below.
  page->INIT(0x110000);
  EXPECT_EQ(out.Finish().rfind("Assertion: Illegal char range for surrogates at mvCaseFolding.cpp", 0),
            0u);
  Free(page);
}

TEST(FoldCase, FoldsCopiesOfRanges) {
  EXPECT_EQ(FOLDCASE(u"HeLLo \u03A3\u0391\u03A3 \U00010400", 1, 100), u"hello \u03C3\u03B1\u03C3 \U00010428");
  // One-based start, then a length in units.
  EXPECT_EQ(FOLDCASE(u"ABC", 2, 1), u"b");
  EXPECT_EQ(FOLDCASE(u"ABC", 0, 2), u"ab");
  EXPECT_EQ(FOLDCASE(u"", 1, 5), u"");
  // A pair that straddles the end of a 1024-unit chunk is kept whole.
  std::u16string longText = std::u16string(1023, u'A') + u"\U00010400" + u"Z";
  // The pair takes units 1024 and 1025, one on each side of the boundary. Folded apart, its halves
  // would stay unchanged.
  std::u16string folded = std::u16string(1023, u'a') + u"\U00010428" + u"z";
  EXPECT_EQ(FOLDCASE(longText, 1, 5000), folded);
}

TEST(FoldCase, BufferedFoldStopsBeforeAPairThatDoesNotFit) {
  char16_t buf[4] = {};
  // An index into buf that the call moves forward by the number of units it returns. The last
  // argument is the index where writing must stop.
  int32_t pos = 1;
  // Two units fit before the limit: "A", then the pair would need two more.
  EXPECT_EQ(FOLDCASE2BUFINT(u"AB\U00010400", 1, 10, buf, pos, 3), 2);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(buf[1], u'a');
  EXPECT_EQ(buf[2], u'b');
  pos = 2;
  // From 2 to the limit of 4 there is just enough room for both halves.
  EXPECT_EQ(FOLDCASE2BUFINT(u"\U00010400", 1, 10, buf, pos, 4), 2);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(std::u16string(buf + 2, 2), u"\U00010428");
  // A negative position writes nothing and returns 0.
  pos = -1;
  EXPECT_EQ(FOLDCASE2BUFINT(u"A", 1, 1, buf, pos, 4), 0);
}

TEST(FoldCompare, ComparesFoldedCodePoints) {
  EXPECT_TRUE(COMPAREFOLD(u"Hello \u0394", u"hELLO \u03B4"));
  EXPECT_TRUE(COMPAREFOLD(u"\u212A", u"k"));
  EXPECT_FALSE(COMPAREFOLD(u"Stra\u00DFe", u"STRASSE"));  // different lengths
  EXPECT_FALSE(COMPAREFOLD(u"ab", u"abc"));
  EXPECT_TRUE(COMPAREFOLD(u"", u""));
  EXPECT_LT(COMPAREFOLDLEN1(u"Apple", u"apricot", 1, 5), 0);
  EXPECT_EQ(COMPAREFOLDLEN1(u"xAy", u"zaw", 2, 1), 0);
  // The result is the distance between the folded characters, not only a sign.
  EXPECT_EQ(COMPAREFOLDLEN1(u"B", u"a", 1, 1), 'b' - 'a');
  // Only the low surrogates differ, and the pairs fold alike.
  EXPECT_EQ(COMPAREFOLDLEN1(u"\U00010400", u"\U00010428", 1, 2), 0);
  EXPECT_EQ(COMPAREFOLDLEN1(u"\U00010400", u"\U00010429", 1, 2), -1);
}

TEST(FoldCompare, CombinesSurrogates) {
  uint32_t cp = 0xD83D;
  EXPECT_TRUE(DECODESURROGATE2(cp, 0xDE00));
  EXPECT_EQ(cp, 0x1F600u);
  cp = 0xD83D;
  // On failure the first argument keeps its value, so a caller can go on with the lone surrogate.
  EXPECT_FALSE(DECODESURROGATE2(cp, u'a'));
  EXPECT_EQ(cp, 0xD83Du);
}

}  // namespace
}  // namespace sp
