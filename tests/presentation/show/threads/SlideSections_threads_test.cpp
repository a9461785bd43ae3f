#include <gtest/gtest.h>

#include <string>

#include "RunThreads.h"
#include "presentation/show/mvTesSlideRandom.h"

namespace sp {
namespace {

TEST(SlideSectionsThreads, ManyThreadsAskAtOnceWhileTheOrderGrows) {
  std::string text = "[Main]\r\nProjectFilePath=";
  for (const char* path : {"/threads/show.tes", ""}) {
    text =
        std::string("[Main]\r\nProjectFilePath=") + path + "\r\n[Times]\r\nopt_slidescount=3\r\n";
    for (int i = 1; i <= 400; ++i)
      text += "[Slide" + std::to_string(i) + "]\r\nN=" + std::to_string(i) + "\r\n";
    TRef<TIniFile> project(new TIniFile);
    TRef<TStream> s(new TStringStream(text));
    ASSERT_TRUE(project->LOADFROMSTREAM(s.get()));
    test::RunThreads(6, [&](int t) {
      // Each thread walks the positions in its own order, so the list grows under all of them.
      for (int i = 0; i < 400; ++i) {
        const int position = t % 2 ? i : 399 - i;
        TIniSection* section = GETSLIDESECTION(project.get(), position);
        ASSERT_TRUE(section);
        EXPECT_EQ(TOINT(section->FINDIDENT(u"N"), 0), position + 1);
      }
    });
  }
}

}  // namespace
}  // namespace sp
