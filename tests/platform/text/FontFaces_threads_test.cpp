#include "platform/text/FontFaces.h"

#include <gtest/gtest.h>

#include <atomic>

#include "RunThreads.h"

namespace sp {
namespace {

// The configuration loading ahead on its own thread and lookups made at the same time, from
// several threads, give every lookup the font a lookup alone gives.
TEST(FontFacesThreads, LookupsDuringTheLoadAheadFindTheirFonts) {
  FontFaces::LOADCONFIGAHEAD();
  std::atomic<int> wrong{0};
  test::RunThreads(4, [&](int thread) {
    if (thread == 0) FontFaces::LOADCONFIGAHEAD();
    const TFontRef face = TFontFace::FindByName(u"DejaVu Serif", 20, 0);
    if (!face || face->Family() != u"DejaVu Serif" || face->GlyphFor(U'g') == 0) ++wrong;
  });
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace sp
