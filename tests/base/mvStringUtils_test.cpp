#include "base/mvStringUtils.h"

#include <gtest/gtest.h>

namespace sp {
namespace {

TEST(Trim, SpacesOnlyVersusEverythingUpToSpace) {
  EXPECT_EQ(TRIM(u"   "), u"");
  EXPECT_EQ(TRIM(u"  a b  "), u"a b");
  EXPECT_EQ(TRIM(u"\ta\r\n"), u"\ta\r\n");
  EXPECT_EQ(TRIMRIGHT(u"\ta \t\r\n"), u"\ta");
  EXPECT_EQ(TRIMRIGHT(u" \x01"), u"");
  EXPECT_EQ(TRIMRIGHT(u""), u"");
}

TEST(FormatMessage, NumberedPlaceholders) {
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

}  // namespace
}  // namespace sp
