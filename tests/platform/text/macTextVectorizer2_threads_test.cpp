#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <utility>

#include "RunThreads.h"
#include "platform/text/macTextVectorizer2.h"

namespace sp {
namespace {

struct Result {
  int32_t Width = 0;
  int32_t Items = 0;
  bool operator==(const Result&) const = default;
};

Result Vectorise(const TFontParams& font) {
  TRef<TVectorizer> v(ALLOCMACVECTORIZER());
  TRef<TTextElementEx> line(v->ALLOCTEXT(font, u"Fallback \u3042 and styles"));
  Result r{line->GETTEXTWIDTH(), 0};
  for (const TGlyphInfo& g : line->GETGLYPHSINFO()) {
    TPath path;
    if (v->GETGLYPH({g.FontId, g.Code}, path)) r.Items += path.Count;
  }
  return r;
}

// Texts are vectorised on the slide loader's thread while others lay out and measure lines: each
// thread has its own vectoriser, and they all share the process's open font files.
TEST(MacVectorizer2, VectorisersOnSeveralThreadsShareTheFonts) {
  const TFontParams fonts[] = {{u"Liberation Sans", 30, 0, {}},
                               {u"DejaVu Serif", 30, fsBold, {}}};
  std::map<int, Result> expected;
  for (int i = 0; i < 2; ++i) expected[i] = Vectorise(fonts[i]);
  EXPECT_GT(expected[0].Items, 100);
  std::mutex lock;
  std::vector<std::pair<int, Result>> seen;
  test::RunThreads(4, [&](int thread) {
    for (int round = 0; round < 10; ++round) {
      const int which = (thread + round) % 2;
      const Result r = Vectorise(fonts[which]);
      std::lock_guard hold(lock);
      seen.emplace_back(which, r);
    }
  });
  for (const auto& [which, r] : seen) EXPECT_EQ(r, expected[which]) << which;
}

}  // namespace
}  // namespace sp
