#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunThreads.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {
namespace {

TEST(SlideSectionsThreads, ManyThreadsAskAtOnceWhileTheOrderGrows) {
  for (const char* path : {"/threads/show.tes", ""}) {
    std::string text =
        std::string("[Main]\r\nProjectFilePath=") + path + "\r\n[Times]\r\nopt_slidescount=3\r\n";
    for (int i = 1; i <= 400; ++i)
      text += "[Slide" + std::to_string(i) + "]\r\nN=" + std::to_string(i) + "\r\n";
    TRef<TIniFile> project(new TIniFile);
    TRef<TStream> s(new TStringStream(text));
    ASSERT_TRUE(project->LOADFROMSTREAM(s.get()));
    // The sections expected, found before the threads start: the document's own lookups build
    // their tables on first use and are not for several threads at once.
    std::vector<TIniSection*> expected;
    for (int i = 1; i <= 400; ++i) {
      const std::string digits = std::to_string(i);
      expected.push_back(
          project->FINDSECTION(u"Slide" + std::u16string(digits.begin(), digits.end())));
    }
    test::RunThreads(6, [&](int t) {
      // Each thread walks the positions in its own order, so the list grows under all of them.
      for (int i = 0; i < 400; ++i) {
        const int position = t % 2 ? i : 399 - i;
        EXPECT_EQ(GETSLIDESECTION(project.get(), position), expected[size_t(position)]);
      }
    });
  }
}

}  // namespace
}  // namespace sp
