// The stored monitor list that the portable layers read.
#include "base/forms/ScreenInfo.h"

#include <gtest/gtest.h>

namespace sp::test {
namespace {

// Rectangles are given as left, top, right, bottom, and the flag marks the primary monitor. The
// union takes the smallest left and top and the largest right and bottom: 0,0,800,600 with
// -1280,-200,0,824 gives -1280,-200,800,824. A monitor without width or height is left out;
// otherwise 5,5,5,100 would pull the left edge from 100 to 5.
TEST(ScreenList, DesktopRectangleIsTheUnionOfTheMonitors) {
  struct Case {
    const char* Name;
    std::vector<TScreenMonitor> Monitors;
    TRect Desktop;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one", {{{0, 0, 1920, 1080}, true}}, {0, 0, 1920, 1080}},
      {"side by side",
       {{{0, 0, 1920, 1080}, true}, {{1920, 0, 3200, 1024}, false}},
       {0, 0, 3200, 1080}},
      {"left of the primary and above",
       {{{0, 0, 800, 600}, true}, {{-1280, -200, 0, 824}, false}},
       {-1280, -200, 800, 824}},
      {"empty ones add nothing",
       {{{5, 5, 5, 100}, false}, {{100, 100, 200, 200}, true}, {{0, 0, 300, -1}, false}},
       {100, 100, 200, 200}},
      {"all empty", {{{0, 0, 0, 0}, true}, {{10, 10, 5, 20}, false}}, {}},
  };
  for (const Case& c : cases) {
    TScreenList list(c.Monitors);
    EXPECT_EQ(list.GETDESKTOPWINDOWRECT(), c.Desktop) << c.Name;
    EXPECT_EQ(UNIONMONITORBOUNDS(c.Monitors), c.Desktop) << c.Name;
  }
}

TEST(ScreenList, ScreenSizeIsThePrimarysAndPpiIs96AUnit) {
  // The primary stands second and away from the origin, so its width must be worked out as 2944 -
  // 1024 = 1920 rather than read from the right edge.
  TScreenList list({{{0, 0, 1024, 768}, false}, {{1024, 0, 2944, 1200}, true}});
  EXPECT_EQ(list.GETSCREENSIZE(), (TSize{1920, 1200}));
  EXPECT_EQ(list.GETPPI(), (TSize{96, 96}));
  EXPECT_EQ(list.GETMONITORSCOUNT(), 2);
  EXPECT_EQ(list.GETMONITORBOUNDS(1), (TRect{1024, 0, 2944, 1200}));
  EXPECT_TRUE(list.GETMONITORPRIMARY(1));
  EXPECT_FALSE(list.GETMONITORPRIMARY(0));
  // Outside the list.
  EXPECT_EQ(list.GETMONITORBOUNDS(2), TRect{});
  EXPECT_EQ(list.GETMONITORBOUNDS(-1), TRect{});
  EXPECT_FALSE(list.GETMONITORPRIMARY(7));

  // Without a primary the first monitor gives the size.
  TScreenList noPrimary({{{0, 0, 640, 480}, false}, {{640, 0, 1280, 1024}, false}});
  EXPECT_EQ(noPrimary.GETSCREENSIZE(), (TSize{640, 480}));
  EXPECT_EQ(TScreenList().GETSCREENSIZE(), TSize{});
  EXPECT_EQ(TScreenList().GETPPI(), (TSize{96, 96}));
  EXPECT_EQ(TScreenList().GETPIXELSCALE(), 1);
  // A screen of two pixels to a unit has twice the pixels to an inch.
  TScreenList scaled({{{0, 0, 1280, 720}, true}});
  // The scale changes only the density, 2 * 96 = 192; the screen size stays in units.
  scaled.PixelScale = 2;
  EXPECT_EQ(scaled.GETPPI(), (TSize{192, 192}));
  EXPECT_EQ(scaled.GETSCREENSIZE(), (TSize{1280, 720}));
}

TEST(ScreenList, HookAnswersNilWhenEmpty) {
  ASSERT_FALSE(SCREENINFO) << "the base units install no screens";
  EXPECT_EQ(CURRENTSCREENINFO(), nullptr);
  // Static, so the lambda can use it without a capture.
  static TScreenList fake({{{0, 0, 800, 600}, true}});
  SCREENINFO = [] { return static_cast<TScreenInfo*>(&fake); };
  EXPECT_EQ(CURRENTSCREENINFO(), &fake);
  // Puts the empty hook back, which the first check of this test needs when it is run again.
  SCREENINFO = nullptr;
}

}  // namespace
}  // namespace sp::test
