/*
 * These tests pin down casing, collation and string conversion that go through the platform's
 * string type. The fixture sets a system locale first, because the same call gives other results
 * under another locale, as uppercasing "i" shows. The later tests need no locale: they follow a
 * CFStringRef from creation through reading to its release, and compare code units directly.
 */
#include "base/text/macStringUtils.h"

#include <gtest/gtest.h>

#include "SystemLocale.h"
#include "base/text/wpStringUtils.h"

namespace sp {
namespace {

// Casing and collation follow the system locale, so each test pins it.
class SystemLocale : public testing::Test {
protected:
  void Use(const char* locale) { Locale.Use(locale); }
  // Built anew for each test, so a switch made through Use does not reach the next one.
  test::ScopedSystemLocale Locale{"en_US"};
};

TEST_F(SystemLocale, CasesARangeAndMayChangeItsLength) {
  EXPECT_EQ(WIDEUPPERCASE(u"stra\u00DFe"), u"STRASSE");
  EXPECT_EQ(WIDEUPPERCASE(u"abcd", 2), u"BCD");
  // Start is one-based and the last argument is a length: from unit 2, two units give "BC".
  // Without a length the range runs to the end.
  EXPECT_EQ(WIDEUPPERCASE(u"abcd", 2, 2), u"BC");
  EXPECT_EQ(WIDELOWERCASE(u"\u00C9T\u00C9 \u0394"), u"\u00E9t\u00E9 \u03B4");
  EXPECT_EQ(WIDELOWERCASE(u"ABCD", 0, 2), u"ab");
  // The length is 2 for one character, since U+10428 takes a surrogate pair.
  EXPECT_EQ(MACUPPERCASE(u"\U00010428", 1, 2), u"\U00010400");
  EXPECT_EQ(MACUPPERCASE(u"", 1, 5), u"");
  EXPECT_EQ(WIDEUPPERCASE(u"i"), u"I");
  Use("tr_TR");
  EXPECT_EQ(WIDEUPPERCASE(u"i"), u"\u0130");
}

TEST_F(SystemLocale, ComparesInTheLocalesOrder) {
  struct Case {
    std::u16string A, B;
    bool IgnoreCase;
    int32_t Result;
  };
  const Case cases[] = {
      {u"a", u"B", false, -1},       {u"a", u"B", true, -1},
      {u"ABC", u"abc", true, 0},     {u"abc", u"ABC", false, -1},
      {u"\u00E9", u"e", true, 1},    {u"\u00C9cole", u"\u00E9cole", true, 0},
      {u"", u"", false, 0},          {u"b", u"", true, 1},
      {u"\u0394", u"\u03B4", true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(COMPARESTRING(c.A, c.B, c.IgnoreCase), c.Result)
        << std::string(c.A.begin(), c.A.end());
  EXPECT_EQ(COMPARESTRING(u"xxABCxx", 3, 3, u"abc", 1, 3, true), 0);
  // The out-of-range starts and lengths are cut to the whole strings. The letters then differ only
  // in case, and lowercase sorts first here.
  EXPECT_EQ(COMPARESTRING(u"xxABCxx", 0, 99, u"XXABCXX", 1, 99, false), -1);
}

TEST(PlatformString, OwnershipAndRanges) {
  CFStringRef whole = STRINGTOCF(u"abc");
  ASSERT_NE(whole, nullptr);
  EXPECT_TRUE(whole->Mutable);
  EXPECT_EQ(CFTOSTRING(whole, false), u"abc");
  // CFTOSTRING with false left the reference alone, so it is released here. CFTOSTRINGRELEASE
  // below gives it up in the same call.
  CFRELEASE(whole);
  CFStringRef part = STRINGTOCF(u"abcdef", 2, 3);
  EXPECT_FALSE(part->Mutable);
  EXPECT_EQ(CFTOSTRINGRELEASE(part), u"bcd");
  EXPECT_EQ(CFTOSTRINGRELEASE(STRINGTOCF2(u"")), u"");
  EXPECT_EQ(CFTOSTRINGRELEASE(STRINGTOCFCANCOPY(u"x")), u"x");
  EXPECT_EQ(CFTOSTRING(nullptr, true), u"");
}

TEST(PlatformString, ComparesByCodeUnitsWhenNotLocalized) {
  CFStringRef a = STRINGTOCF(u"a");
  CFStringRef b = STRINGTOCF(u"B");
  // By code units "a" (0x61) comes after "B" (0x42); ignoring case turns the order round.
  EXPECT_EQ(CFSTRINGCOMPARE(a, b, 0), 1);
  EXPECT_EQ(CFSTRINGCOMPARE(a, b, kCFCompareCaseInsensitive), -1);
  EXPECT_EQ(CFSTRINGCOMPARE(a, nullptr, 0), 1);
  CFRELEASE(a);
  CFRELEASE(b);
}

}  // namespace
}  // namespace sp
