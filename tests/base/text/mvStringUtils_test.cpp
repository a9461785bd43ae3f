/*
 * These tests cover three small text tools: trimming, filling numbered placeholders, and strict
 * conversion of text to an integer. Each is a single call without shared state, and the tables
 * concentrate on odd input.
 */
#include "base/text/mvStringUtils.h"

#include <gtest/gtest.h>

namespace sp {
namespace {

TEST(Trim, SpacesOnlyVersusEverythingUpToSpace) {
  EXPECT_EQ(TRIM(u"   "), u"");
  EXPECT_EQ(TRIM(u"  a b  "), u"a b");
  // TRIM takes away spaces alone, so the tab and the line break stay. TRIMRIGHT below drops every
  // trailing unit up to U+0020, control characters included, and leaves the left side as it is.
  EXPECT_EQ(TRIM(u"\ta\r\n"), u"\ta\r\n");
  EXPECT_EQ(TRIMRIGHT(u"\ta \t\r\n"), u"\ta");
  EXPECT_EQ(TRIMRIGHT(u" \x01"), u"");
  EXPECT_EQ(TRIMRIGHT(u""), u"");
}

TEST(FormatMessage, NumberedPlaceholders) {
  // The third argument looks like a placeholder itself, to show whether inserted text gets
  // expanded again.
  const std::vector<std::string> args = {"one", "two", "%1"};
  struct Case {
    const char* Format;
    std::u16string Text;
  };
  const Case cases[] = {
      {"%1 and %2", u"one and two"},
      {"%2%1", u"twoone"},
      {"%3!", u"%1!"},          // inserted text is not scanned again
      {"x%4y", u"xy"},          // no such argument
      {"x%0y", u"xy"},
      {"%0%1", u"%1"},          // after a removal the scan skips as far again
      {"100%", u"100"},         // no digits
      {"%%1", u"%1"},           // a doubled sign leaves one sign and the digits
      {"%01", u"one"},          // leading zeros are digits like any other
      {"%99999999999999999999", u""},
      {"caf\xC3\xA9 %1", u"caf\u00E9 one"},
  };
  for (const Case& c : cases) EXPECT_EQ(FORMATMSGA(c.Format, args), c.Text) << c.Format;
}

TEST(StrToInt, SignDecimalAndDollarHex) {
  struct Case {
    std::u16string Text;
    bool Valid;
    int32_t Value;
  };
  // Hex digits may fill all 32 bits, so $FFFFFFFF is -1, while $100000000 needs a 33rd bit and
  // fails. A minus before the dollar sign negates the value: -$10 is -16. Spaces and full-width
  // digits are refused.
  const Case cases[] = {
      {u"0", true, 0},           {u"-17", true, -17},        {u"+5", true, 5},
      {u"2147483647", true, 2147483647}, {u"-2147483648", true, -2147483647 - 1},
      {u"$ff", true, 255},       {u"$FFFFFFFF", true, -1},   {u"-$10", true, -16},
      {u"2147483648", false, 0}, {u"$100000000", false, 0},  {u"", false, 0},
      {u"-", false, 0},          {u"$", false, 0},           {u"12a", false, 0},
      {u" 1", false, 0},         {u"1 ", false, 0},          {u"\uFF11", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
    // No valid case has the value -99, so getting it back proves that the default was used.
    EXPECT_EQ(STRTOINTDEF(c.Text, -99), c.Valid ? c.Value : -99);
    if (c.Valid) {
      EXPECT_EQ(STRTOINT(c.Text), c.Value);
    }
  }
  try {
    STRTOINT(u"x1");
    // Reached only if STRTOINT did not throw, which would otherwise pass unnoticed.
    ADD_FAILURE();
  } catch (const TCommonException& e) {
    EXPECT_STREQ(e.what(), "\"x1\" is not a valid integer value");
  }
}

}  // namespace
}  // namespace sp
