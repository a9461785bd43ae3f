/*
 * Checks that shared libraries load by name and give up their symbols, and that a text lookup
 * returns its default until a translation function is installed.
 */
#include "base/files/WPLIBUTILS.h"

#include <gtest/gtest.h>

#include "base/core/MVLOCAL.h"

namespace sp {
namespace {

TEST(Libraries, LoadByNameAndFindTheirSymbols) {
  HMODULE zlib = LOADLIBRARYW(u"libz.so.1");
  ASSERT_NE(zlib, 0u);
  EXPECT_NE(GETPROCADDRESS(zlib, "inflateInit2_"), nullptr);
  EXPECT_EQ(GETPROCADDRESS(zlib, "no_such_entry_point"), nullptr);
  FREELIBRARY(zlib);
  EXPECT_EQ(LOADLIBRARYW(u"/no/such/library.so"), 0u);
  // 0 is what a failed load returns, and a lookup in it finds nothing.
  EXPECT_EQ(GETPROCADDRESS(0, "inflate"), nullptr);
}

TEST(Translation, GivesTheDefaultUnlessATranslationIsInstalled) {
  EXPECT_EQ(LANG(u"Transitions", u"Fade", u"Fade"), u"Fade");
  TRANSLATE = [](const std::u16string& section, const std::u16string& key, const std::u16string&) {
    return section + u"." + key;
  };
  EXPECT_EQ(LANG(u"Transitions", u"Fade", u"Fade"), u"Transitions.Fade");
  // The hook is global and would otherwise reach later tests.
  TRANSLATE = nullptr;
}

}  // namespace
}  // namespace sp
