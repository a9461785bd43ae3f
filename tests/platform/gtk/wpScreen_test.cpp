// The monitor list built from GDK's answers, without a display.
#include "platform/gtk/wpScreen.h"

#include <gtest/gtest.h>

namespace sp::test {
namespace {

TEST(MonitorList, PrimaryIsGdksOrTheFirst) {
  const std::vector<TRect> bounds = {{0, 0, 800, 600}, {800, 0, 1600, 600}, {0, 600, 800, 1200}};
  struct Case {
    int32_t PrimaryIndex;
    int32_t Expected;
  };
  for (Case c : {Case{1, 1}, Case{2, 2}, Case{0, 0}, Case{-1, 0}, Case{3, 0}}) {
    std::vector<TScreenMonitor> list = MAKEMONITORLIST(bounds, c.PrimaryIndex);
    ASSERT_EQ(list.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(list[i].Bounds, bounds[i]);
      EXPECT_EQ(list[i].Primary, i == c.Expected) << c.PrimaryIndex << " " << i;
    }
  }
  EXPECT_TRUE(MAKEMONITORLIST({}, -1).empty());
}

TEST(MonitorList, RefreshRateInWholeHertz) {
  struct Case {
    int32_t MilliHertz, Hertz;
  };
  for (Case c : {Case{60000, 60}, {59940, 60}, {74973, 75}, {144000, 144}, {499, 0}, {0, 0},
                 {-1, 0}}) {
    EXPECT_EQ(REFRESHRATEHERTZ(c.MilliHertz), c.Hertz) << c.MilliHertz;
  }
}

TEST(MonitorList, PlatformUnitFillsTheHook) {
  // The platform units are up in this runner: the hook answers the screen object once it is made.
  ASSERT_TRUE(SCREENINFO);
  TScreen* screen = SCREEN();
  EXPECT_EQ(CURRENTSCREENINFO(), static_cast<TScreenInfo*>(screen));
  EXPECT_EQ(SCREEN(), screen) << "one object for the process";
  EXPECT_EQ(screen->GETPPI(), (TSize{96, 96}));
}

}  // namespace
}  // namespace sp::test
