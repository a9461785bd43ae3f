/*
 * Builds a slide loader from short project texts and checks the caption, border, screen mode and
 * size it takes from the [Main] keys. A global hook supplies the screens, so the full-screen sizes
 * don't depend on the machine. The options are read before INIT, the viewport and the shared
 * timing after it.
 */
#include "engine/slides/mvTesSlideLoader2.h"

#include <gtest/gtest.h>

#include <string>

#include "ShowSourceFixtures.h"
#include "base/forms/ScreenInfo.h"

namespace sp {
namespace {

using test::ProjectTextBuilder;

// The loader's window options from the project text, with a fake main screen of 1280 × 1024.
TEST(SlideLoader, WindowOptions) {
  // Static, so that the lambda below can use it without a capture.
  static TScreenList screens({{{-1920, 0, 0, 1080}, false}, {{0, 0, 1280, 1024}, true}});
  const THook<TScreenInfoProc> saved = SCREENINFO;
  SCREENINFO = [] { return static_cast<TScreenInfo*>(&screens); };
  struct Case {
    const char* what;
    std::string mainKeys;
    std::u16string caption;
    bool border;
    int32_t mode;
    TSize size;
    // 1280 × 1024 scales by min(1280/800, 1024/600) = 1.6, so 600 becomes 960; 1024 × 700 is bound
    // by its height and gives 700.
    int32_t slideHeight;  // of an 800 × 600 show fitted into the size
  };
  const Case cases[] = {
      {"defaults", "", u"TesShow", true, 1, {1280, 1024}, 960},
      {"full screen",
       "projectname=Show\r\nopt_scr_width=800\r\nopt_scr_height=600\r\n",
       u"Show",
       true,
       1,
       {1280, 1024},
       960},
      {"window",
       "projectname=Show\r\nopt_scr_full=0\r\nopt_scr_caption=Caption\r\n",
       u"Caption",
       true,
       0,
       {640, 480},
       480},
      {"window without border",
       "projectname=Show\r\nopt_scr_full=0\r\nopt_withoutborder=1\r\nopt_scr_caption=Caption\r\n"
       "opt_scr_width=1024\r\nopt_scr_height=700\r\n",
       u"Show",
       false,
       0,
       {1024, 700},
       700},
      {"mode 3",
       "opt_scr_full=3\r\nopt_scr_width=300\r\nopt_scr_height=200\r\n",
       u"TesShow",
       true,
       3,
       {300, 200},
       200},
  };
  for (const Case& c : cases) {
    // [Times] follows the keys directly, so each key must end with its own line break.
    TRef<TTesSource> source = test::MakeSource(
        "[Main]\r\n" + c.mainKeys + "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=1\r\n");
    TRef<TTesSlideLoader> loader(new TTesSlideLoader(source.get(), 3, {800, 600}, false));
    EXPECT_EQ(loader->GETCAPTION(), c.caption) << c.what;
    EXPECT_EQ(loader->GETHASBORDER(), c.border) << c.what;
    EXPECT_EQ(loader->GETSCREENMODE(), c.mode) << c.what;
    EXPECT_EQ(loader->GETSIZE(), c.size) << c.what;
    EXPECT_FALSE(loader->GETSTARTED());
    // The geometry follows the size; the 4:3 show fits the view.
    loader->INIT(false);
    const TRect viewport = loader->GETVIEWPORT();
    EXPECT_EQ(viewport.Height(), c.slideHeight) << c.what;
    EXPECT_EQ(loader->GETPRODUCER()->Timing.get(), loader->GETTIMING());
  }
  // Later tests would otherwise still see the fake screens; the EXPECT checks above don't return
  // early on failure.
  SCREENINFO = saved;
}

}  // namespace
}  // namespace sp
