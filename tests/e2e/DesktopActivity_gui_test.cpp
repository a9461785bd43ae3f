// A show with its default options holds while its window is not the active one. On an X server of
// the test's own with a window manager (openbox), windowed and full screen, such a show starts as
// soon as its window is shown and active, holds while another window is active, goes on from where
// it held once its window is active again, and ends with Esc. On a bare X server (a kiosk), the
// player's window takes the keyboard focus itself, and the show starts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ColourSlideShow.h"
#include "PlayerHarness.h"
#include "TempFolder.h"
#include "VirtualDesktop.h"

namespace sp::test {
namespace {

// Cut after cut, a second a colour, round and round: the colour shown tells the show's time.
const std::vector<TRgb> kColours = {{220, 30, 30},  {30, 200, 60},  {30, 60, 220},
                                    {230, 210, 40}, {230, 40, 230}, {40, 220, 220}};
const int kColourCount = static_cast<int>(kColours.size());
constexpr int kSlideMs = 1000;
constexpr char kHeld[] = "SetActive(False) - Stop by not NewActive";
constexpr char kStarted[] = "SetActive(True) - Start by NewActive";

// A show of the colours without an "opt_pausewheninactive" line: it takes the default.
std::string ColourCycleShow(bool fullScreen, int width, int height) {
  return ColourSlideShow({{"opt_scr_full", fullScreen ? "1" : "0"},
                          {"opt_withoutborder", "1"},
                          {"opt_scr_caption", "Activity test"},
                          {"opt_scr_width", std::to_string(width)},
                          {"opt_scr_height", std::to_string(height)}},
                         kColours, kSlideMs);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A small window of the test's own in the screen's top-left corner, away from the middle of the
// player's window, where the colours are read.
class TOtherWindow {
 public:
  explicit TOtherWindow(const std::string& displayName)
      : Display(XOpenDisplay(displayName.c_str())) {
    if (!Display) return;
    Id = XCreateSimpleWindow(Display, DefaultRootWindow(Display), 0, 0, 160, 120, 0, 0, 0);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.width = 160;
    hints.height = 120;
    XSetWMNormalHints(Display, Id, &hints);
    XStoreName(Display, Id, "Another window");
    XMapWindow(Display, Id);
    XSync(Display, False);
  }
  ~TOtherWindow() {
    if (Display) XCloseDisplay(Display);
  }
  Window ID() const { return Id; }

 private:
  ::Display* Display;
  Window Id = 0;
};

class DesktopActivity : public ::testing::Test {
 protected:
  void StartDesktop(TDesktopKind kind) {
    Desktop.emplace(kind, Folder.Path());
    ASSERT_TRUE(Desktop->OK()) << Folder.Get("xvfb.log") << Folder.Get("wm.log");
    Screen.emplace(Desktop->DISPLAYNAME());
    ASSERT_TRUE(Screen->OK());
  }

  // environment: besides the display and the start-up trace.
  void StartPlayer(bool fullScreen, int width, int height,
                   std::map<std::string, std::string> environment = {}) {
    Folder.Put("Colours.tesshow", ColourCycleShow(fullScreen, width, height));
    environment["DISPLAY"] = Desktop->DISPLAYNAME();
    environment["SP_STARTUP_TRACE"] = "1";
    Process.emplace(SP_PLAYER_PATH,
                    std::vector<std::string>{Folder.Path() + "/Colours.tesshow", "-log"},
                    environment, Folder.Path() + "/output.log");
    ASSERT_GT(Process->GETPID(), 0) << Process->SPAWNERROR();
  }

  // The player's window, once the window manager has made it the active one and its clock has
  // started; the clock must start within a second of that. Between the map and the activation
  // lies the window manager's own time: with the test's cores shared by spinning processes
  // openbox took 360-650 ms to give a full-screen window the focus (60-150 ms a framed one),
  // while the player's clock followed the activation within 2-320 ms.
  Window ExpectClockWithinASecondOfActivation() {
    Window window = 0;
    std::optional<Clock::time_point> active, clock;
    WaitUntil(
        [&] {
          const std::string output = Process->OUTPUT();
          if (!window) {
            const std::vector<Window> windows = Screen->WINDOWSOF(Process->GETPID());
            if (!windows.empty()) window = windows.front();
          }
          if (!active) active = StartupMark(output, "active");
          if (!clock) clock = StartupMark(output, "clock");
          const bool late = active && Clock::now() > *active + std::chrono::seconds(3);
          return (window && active && clock) || late || Process->POLL();
        },
        15000);
    EXPECT_NE(window, 0u) << Process->OUTPUT();
    EXPECT_TRUE(active.has_value()) << "the window never became active\n" << Process->OUTPUT();
    EXPECT_TRUE(clock.has_value()) << "the clock never started\n" << Process->OUTPUT();
    if (active && clock) {
      EXPECT_LE(*clock - *active, std::chrono::milliseconds(1000))
          << "the clock started "
          << std::chrono::duration_cast<std::chrono::milliseconds>(*clock - *active).count()
          << " ms after the window became active\n"
          << Process->OUTPUT();
    }
    return window;
  }

  // The colour in the middle of the window, as an index of kColours; -1 for another.
  int ColourShown(Window window) {
    const TRgb seen = Screen->PIXEL(window, 0.5, 0.5);
    for (int i = 0; i < kColourCount; ++i)
      if (seen.Near(kColours[i])) return i;
    return -1;
  }

  // The show's colour in the middle of the window once one shows there (-1 when none comes
  // within the limit): the window manager may frame or full-screen the window a moment before.
  int SettledColour(Window window, int milliseconds) {
    int seen = -1;
    WaitUntil([&] { return (seen = ColourShown(window)) >= 0; }, milliseconds);
    return seen;
  }

  // The first colour other than the one shown now (-1 when none comes within the limit).
  int NextColour(Window window, int from, int milliseconds) {
    int seen = from;
    WaitUntil(
        [&] {
          seen = ColourShown(window);
          return seen != from && seen >= 0;
        },
        milliseconds);
    return seen == from ? -1 : seen;
  }

  void ExpectEscEndsWithStatus0() {
    Screen->TYPE(XK_Escape);
    const std::optional<int> code = Process->WAIT(10000);
    ASSERT_TRUE(code.has_value()) << "the player did not end\n" << Process->OUTPUT();
    EXPECT_EQ(*code, 0) << Process->OUTPUT();
  }

  TempFolder Folder;
  std::optional<TVirtualDesktop> Desktop;
  std::optional<TXScreen> Screen;
  std::optional<TPlayerProcess> Process;
};

class UnderAWindowManager : public DesktopActivity, public ::testing::WithParamInterface<bool> {};

TEST_P(UnderAWindowManager, TheShowPlaysWhileItsWindowIsActiveAndHoldsWhileAnotherIs) {
  const bool fullScreen = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartDesktop(TDesktopKind::WithWindowManager));
  if (fullScreen) {
    ASSERT_NO_FATAL_FAILURE(StartPlayer(true, kDesktopWidth, kDesktopHeight));
  } else {
    ASSERT_NO_FATAL_FAILURE(StartPlayer(false, 640, 360));
  }
  const Window player = ExpectClockWithinASecondOfActivation();
  ASSERT_NE(player, 0u);
  ASSERT_TRUE(WaitUntil([&] { return Screen->ACTIVEWINDOW() == player; }, 2000))
      << "the window manager did not activate the player's window";
  const int first = SettledColour(player, 1000);
  ASSERT_GE(first, 0) << Screen->PIXEL(player, 0.5, 0.5).Text();
  ASSERT_GE(NextColour(player, first, 2 * kSlideMs), 0) << "the show does not move\n"
                                                        << Process->OUTPUT();

  // Another window becomes the active one: the show holds within half a second.
  const size_t holdsBefore = Count(Process->OUTPUT(), kHeld);
  const TOtherWindow other(Desktop->DISPLAYNAME());
  Screen->ACTIVATE(other.ID());
  ASSERT_TRUE(WaitUntil([&] { return Screen->ACTIVEWINDOW() == other.ID(); }, 2000));
  const Clock::time_point deactivated = Clock::now();
  ASSERT_TRUE(WaitUntil([&] { return Count(Process->OUTPUT(), kHeld) > holdsBefore; }, 2000))
      << "the show did not hold\n"
      << Process->OUTPUT();
  EXPECT_LE(Clock::now() - deactivated, std::chrono::milliseconds(500));
  const int held = SettledColour(player, 1000);
  ASSERT_GE(held, 0);
  EXPECT_EQ(NextColour(player, held, 2 * kSlideMs), -1) << "the show went on while held";

  // The player's window is active again: the show goes on from the slide it held at.
  const size_t startsBefore = Count(Process->OUTPUT(), kStarted);
  Screen->ACTIVATE(player);
  ASSERT_TRUE(WaitUntil([&] { return Screen->ACTIVEWINDOW() == player; }, 2000));
  ASSERT_TRUE(WaitUntil([&] { return Count(Process->OUTPUT(), kStarted) > startsBefore; }, 1000))
      << "the show did not go on\n"
      << Process->OUTPUT();
  EXPECT_EQ(NextColour(player, held, 2 * kSlideMs), (held + 1) % kColourCount)
      << "after the colour it held at";
  ExpectEscEndsWithStatus0();
}

INSTANTIATE_TEST_SUITE_P(Windows, UnderAWindowManager, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FullScreen" : "Windowed"; });

// The player is launched as a launcher with startup notification does, with the time of the
// user's click; the focus moves after that time, before the window shows. A window asking for the
// focus with the launch's time would be ignored by the server.
TEST_F(DesktopActivity, WithoutAWindowManagerTheFullScreenShowTakesTheFocusAndStarts) {
  ASSERT_NO_FATAL_FAILURE(StartDesktop(TDesktopKind::Bare));
  const Time clicked = Screen->SERVERTIME();
  ASSERT_NO_FATAL_FAILURE(
      StartPlayer(true, kDesktopWidth, kDesktopHeight,
                  {{"DESKTOP_STARTUP_ID", "launcher-1_TIME" + std::to_string(clicked)}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Nothing has the focus, so the pointer gives none either: only the player can take it.
  Screen->FOCUSNOWHERE();
  const Window player = ExpectClockWithinASecondOfActivation();
  ASSERT_NE(player, 0u);
  ExpectEscEndsWithStatus0();
}

}  // namespace
}  // namespace sp::test
