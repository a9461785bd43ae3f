#include "base/text/mvUnicodeCharInfo.h"

#include <gtest/gtest.h>

#include <atomic>

#include "RunThreads.h"
#include "base/text/mvWideStringUtils.h"

namespace sp {
namespace {

// The table is no longer built at start-up: the first question builds it, whichever thread asks,
// and threads asking at once all find it whole.
TEST(UnicodeCharInfoThreads, TheFirstQuestionsBuildTheTableOnceForEveryThread) {
  DISPOSEWIDECHARSINFO();
  mvUnicodeCharInfo::InitUnit();
  ASSERT_TRUE(WIDECHARSINFO.empty());

  std::atomic<int> wrong{0};
  test::RunThreads(8, [&](int) {
    const bool right = WIDECHARINFO(u'A').Key == u'a' &&
                       WIDECHARINFO(u'\u0301').CombiningClass == 230 &&
                       GETBASEWIDECHAR(u'\u01D8') == u'u' &&
                       COMPAREWSTRING(u"\u00C9T\u00C9", u"e\u0301t\u00E9");
    if (!right) ++wrong;
  });
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(WIDECHARSINFO.size(), 0x10000u);
}

// A comparison after the unit's finalisation finds empty entries and builds nothing again.
TEST(UnicodeCharInfoThreads, AfterFinalisationQuestionsFindEmptyEntries) {
  mvUnicodeCharInfo::DoneUnit();
  EXPECT_EQ(WIDECHARINFO(u'A').Key, 0);
  EXPECT_TRUE(WIDECHARSINFO.empty());
  mvUnicodeCharInfo::InitUnit();
  EXPECT_EQ(WIDECHARINFO(u'A').Key, u'a');
}

}  // namespace
}  // namespace sp
