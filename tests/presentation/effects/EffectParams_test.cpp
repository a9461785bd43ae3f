/*
 * Checks the lookup of one value in a comma-separated list of name:value entries.
 */
#include "presentation/effects/EffectParams.h"

#include <gtest/gtest.h>

namespace sp {
namespace {

// The first colon ends the name, so "a:x:y" gives "x:y". A missing name, a bare flag and an empty
// value all give the same empty string.
TEST(CommaEffectParams, FindTheFirstEntryOfANameInAnyCase) {
  struct Case {
    const char16_t* list;
    const char16_t* name;
    const char16_t* value;
  };
  const Case cases[] = {
      {u"speed:2,Dir:left", u"dir", u"left"},
      {u"speed:2,Dir:left", u"SPEED", u"2"},
      {u"speed:2,Dir:left", u"size", u""},
      {u"a:1,a:2", u"a", u"1"},
      {u"flag,a:x:y", u"a", u"x:y"},
      {u"flag,a:x", u"flag", u""},
      {u"a:", u"a", u""},
      {u":5", u"", u"5"},
      {u"", u"a", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(GETCOMMAEFFECTPARAM(c.list, c.name), c.value) << &c - cases;
}

}  // namespace
}  // namespace sp
