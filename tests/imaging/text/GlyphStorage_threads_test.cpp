#include <gtest/gtest.h>

#include "RunThreads.h"
#include "TextFixtures.h"
#include "imaging/text/mvGlyphCache.h"

namespace sp {
namespace {

// One thread reads texts from the shared storage while another empties it for a new show and
// loads the font again, as the slide loader and the engine do.
TEST(GlyphStorage, QueriesAndShowChangesOnTwoThreads) {
  TRef<TCachedVectorText> text = test::TestText({u"ABAB", u"BA"});
  test::RunThreads(2, [&](int thread) {
    for (int i = 0; i < 2000; ++i) {
      if (thread == 0) {
        GLYPHSTORAGE->SETGUID(i % 2 ? u"{one}" : u"{two}");
        test::LoadTestFont();
      } else {
        const TPath p = text->GETGLYPHDATA(0, i % 4);
        EXPECT_TRUE(p.Count == 0 || p.Count == 4 || p.Count == 5);
        const TTextItemSize size = text->GETITEMSIZE(1);
        EXPECT_TRUE(size.Total == 0 || size.Total == 140);
        text->GETGLYPHINFO(1, 0);
      }
    }
  });
  GLYPHSTORAGE->CLEAR();
}

}  // namespace
}  // namespace sp
