// A show on a screen that GDK scales by two (GDK_SCALE=2, a HiDPI laptop's usual setting), on an X
// server of the test's own of 2560 x 1440, full screen and in a window, bare and under a window
// manager: the window takes the show's size in the desktop's units, twice as many of the screen's
// pixels, and the slide fills it at those pixels; its corners and middle show the boxes that lie
// there from the window's first look on (or, where the first frame is late, the slide's colour
// until it comes), and a click on the box in the middle, where it is drawn, runs the box's action.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ColourSlideShow.h"
#include "PlayerHarness.h"
#include "TempFolder.h"
#include "VirtualDesktop.h"

namespace sp::test {
namespace {

constexpr int kScale = 2;
constexpr int kScreenWidth = 2560, kScreenHeight = 1440;
// The window's client area in the desktop's units.
constexpr int kWindowWidth = 960, kWindowHeight = 540;


// Where the window is probed, as fractions of its size, and what the first slide shows there.
struct TProbe {
  double X, Y;
  TRgb Colour;
};
// Each corner box reaches over its corners; the middle box takes a fifth of each side.
const TProbe kProbes[] = {{0, 0, kRed},       {1, 0, kGreen},       {0, 1, kBlue},
                          {1, 1, kYellow},    {0.5, 0.5, kMagenta}, {0.5, 0.15, kTeal},
                          {0.5, 0.85, kTeal}, {0.15, 0.5, kTeal},   {0.85, 0.5, kTeal}};

// A teal slide with a box over each corner and one in the middle that goes to the next slide, an
// orange one.
std::string CornersShow(bool fullScreen) {
  const std::vector<TColourBox> boxes = {{kRed, 30, -85, -85},
                                         {kGreen, 30, 85, -85},
                                         {kBlue, 30, -85, 85},
                                         {kYellow, 30, 85, 85},
                                         {kMagenta, 20, 0, 0, "NextSlide"}};
  return ColourSlideShow({{"opt_scr_full", fullScreen ? "1" : "0"},
                          {"opt_withoutborder", "0"},
                          {"opt_scr_caption", "Scaled screen test"},
                          {"opt_scr_width", std::to_string(kWindowWidth)},
                          {"opt_scr_height", std::to_string(kWindowHeight)},
                          {"opt_pausewheninactive", "0"}},
                         {kTeal, kOrange}, 60000, {boxes});
}

struct TScaledCase {
  const char* Name;
  bool FullScreen;
  bool UnderWindowManager;
};

void PrintTo(const TScaledCase& c, std::ostream* os) { *os << c.Name; }

class ScaledScreen : public ::testing::TestWithParam<TScaledCase> {
 protected:
  ScaledScreen()
      : Desktop(
            GetParam().UnderWindowManager ? TDesktopKind::WithWindowManager : TDesktopKind::Bare,
            Folder.Path(), kScreenWidth, kScreenHeight),
        Screen{Desktop.DISPLAYNAME()} {}

  void SetUp() override {
    ASSERT_TRUE(Desktop.OK()) << Folder.Get("xvfb.log") << Folder.Get("wm.log");
    ASSERT_TRUE(Screen.OK());
  }

  void Start() {
    Folder.Put("Scaled.tesshow", CornersShow(GetParam().FullScreen));
    Process.emplace(SP_PLAYER_PATH,
                    std::vector<std::string>{Folder.Path() + "/Scaled.tesshow", "-log"},
                    std::map<std::string, std::string>{{"DISPLAY", Desktop.DISPLAYNAME()},
                                                       {"GDK_SCALE", std::to_string(kScale)},
                                                       {"SP_STARTUP_TRACE", "1"}},
                    Folder.Path() + "/output.log");
    ASSERT_GT(Process->GETPID(), 0) << Process->SPAWNERROR();
  }

  // The probes whose colour is not the one that lies there; with slideColour, a probe that shows
  // the slide's colour counts as right too. exact: whether every probe showed what lies there.
  std::string Misses(Window window, bool slideColour = false, bool* exact = nullptr) {
    std::string misses;
    if (exact) *exact = true;
    for (const TProbe& p : kProbes) {
      const TRgb seen = Screen.PIXEL(window, p.X, p.Y);
      if (!seen.Near(p.Colour) && exact) *exact = false;
      if (!seen.Near(p.Colour) && !(slideColour && seen.Near(kTeal)))
        misses += " at (" + std::to_string(p.X) + "," + std::to_string(p.Y) + "): " + seen.Text() +
                  " for " + p.Colour.Text();
    }
    return misses;
  }

  TempFolder Folder;
  TVirtualDesktop Desktop;
  TXScreen Screen;
  std::optional<TPlayerProcess> Process;
};

TEST_P(ScaledScreen, TheSlideFillsTheWindowAtTheScreensPixelsAndTakesClicksWhereItIsDrawn) {
  // The bare server's map events reach the test: there the window is watched from its map on.
  std::optional<TMapWatch> watch;
  if (!GetParam().UnderWindowManager) {
    watch.emplace(Desktop.DISPLAYNAME());
    ASSERT_TRUE(watch->OK());
  }
  Start();
  Window window = 0;
  std::optional<Clock::time_point> seen;
  std::string wrongFromMap;
  std::optional<Clock::time_point> firstFrame;
  // A first frame that is late (a busy machine) does not hold the window back, which shows the
  // slide's colour until the frame is in it; from then on, the boxes.
  bool boxesShown = false;
  WaitUntil(
      [&] {
        if (!window && watch) window = watch->MAPPEDOF(Process->GETPID());
        if (!window) {
          const std::vector<Window> windows = Screen.WINDOWSOF(Process->GETPID());
          if (!windows.empty() && !watch) window = windows.front();
        }
        if (window && !seen) seen = Clock::now();
        if (window && watch && wrongFromMap.empty()) {
          bool exact = false;
          const std::string misses = Misses(window, !boxesShown, &exact);
          if (!misses.empty()) wrongFromMap = "the window shows" + misses;
          boxesShown = boxesShown || exact;
        }
        if (!firstFrame) firstFrame = StartupMark(Process->OUTPUT(), "frame");
        return (window && firstFrame &&
                Clock::now() > *firstFrame + std::chrono::milliseconds(250)) ||
               Process->POLL();
      },
      15000);
  ASSERT_NE(window, 0u) << "no window\n" << Process->OUTPUT();
  ASSERT_TRUE(firstFrame.has_value()) << "no first frame\n" << Process->OUTPUT();
  EXPECT_TRUE(wrongFromMap.empty()) << "between the map and the first frame " << wrongFromMap;

  // The window has the show's size in the desktop's units: twice as many of the screen's pixels.
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(Screen.GEOMETRY(window, x, y, width, height));
  if (GetParam().FullScreen) {
    EXPECT_EQ(width, kScreenWidth);
    EXPECT_EQ(height, kScreenHeight);
    EXPECT_NE(Process->OUTPUT().find("StartFullScreen [Width, Height, Rate, Display]: " +
                                     std::to_string(kScreenWidth) + ", " +
                                     std::to_string(kScreenHeight) + ","),
              std::string::npos)
        << Process->OUTPUT();
  } else {
    EXPECT_EQ(width, kScale * kWindowWidth);
    EXPECT_EQ(height, kScale * kWindowHeight);
  }
  std::string misses;
  EXPECT_TRUE(WaitUntil([&] { return (misses = Misses(window)).empty(); }, 10000))
      << "the window of " << width << " x " << height << " shows" << misses;

  // The player lets the mouse in a second after the show's open, which came before its window
  // was shown: a click a second after the window was seen is let in.
  std::this_thread::sleep_until(*seen + std::chrono::milliseconds(1100));
  ASSERT_TRUE(Screen.CLICK(window, 0.5, 0.5));
  const bool next = WaitUntil(
      [&] {
        return Screen.PIXEL(window, 0.5, 0.5).Near(kOrange) &&
               Screen.PIXEL(window, 0, 0).Near(kOrange) && Screen.PIXEL(window, 1, 1).Near(kOrange);
      },
      10000);
  EXPECT_TRUE(next) << "a click on the middle box did not go to the next slide; the middle shows "
                    << Screen.PIXEL(window, 0.5, 0.5).Text();

  Screen.KEY(window, XK_Escape);
  const std::optional<int> code = Process->WAIT(10000);
  ASSERT_TRUE(code.has_value()) << "the player did not end\n" << Process->OUTPUT();
  EXPECT_EQ(*code, 0) << Process->OUTPUT();
}

INSTANTIATE_TEST_SUITE_P(
    , ScaledScreen,
    ::testing::Values(TScaledCase{"Windowed", false, false}, TScaledCase{"FullScreen", true, false},
                      TScaledCase{"WindowedUnderAWindowManager", false, true},
                      TScaledCase{"FullScreenUnderAWindowManager", true, true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace sp::test
