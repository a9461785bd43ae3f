// The first frame of a show fills its whole window, and keeps filling it: a still first slide of
// one colour is probed at the window's four corners and its middle at set times after the player
// reported its first frame (its start-up trace), in a window without a border, with one and full
// screen, on a quiet machine and with every core kept busy; and a window resized while the slide
// stands is painted again at its new size. Each on the suite's bare X server and on one of the
// test's own with a window manager, which frames, places and fills the screen its own way. The
// first thing the window shows, from the moment it is mapped, is that first slide: the window is
// watched from its map (the X server's map event) and its pixels read until the first frame was
// reported. Where no frame has been drawn yet the window shows the slide's colour, not the
// toolkit's: a first slide that takes seconds to draw has its window before it all the same, in
// the show's background colour, with Esc ending the player; a window that grows shows the slide
// or its colours in every look from the resize on.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

enum class TMode { NoBorder, Border, FullScreen };

constexpr int kWidth = 1280, kHeight = 720;

// Two still slides of one colour each, the second after a cut, at the given size.
std::string StillShow(TMode mode, int width, int height) {
  return ColourSlideShow({{"opt_scr_full", mode == TMode::FullScreen ? "1" : "0"},
                          {"opt_withoutborder", mode == TMode::NoBorder ? "1" : "0"},
                          {"opt_scr_caption", "Fill test"},
                          {"opt_scr_width", std::to_string(width)},
                          {"opt_scr_height", std::to_string(height)}},
                         {kTeal, kOrange}, 60000);
}

unsigned CoresOfThisProcess() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// Processes that spin on every core while they live, and end with the test even when it is
// killed (a time limit): left spinning they would slow every test after it. Every core is each
// core the test may run on: a run pinned to two of eight cores gets two, not eight on those two.
class TBusyCores {
 public:
  TBusyCores() {
    const pid_t test = getpid();
    const unsigned cores = CoresOfThisProcess();
    for (unsigned i = 0; i < cores; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != test) _exit(0);
        volatile unsigned long n = 0;
        for (;;) n = n + 1;
      }
      if (pid > 0) Children.push_back(pid);
    }
  }
  ~TBusyCores() {
    for (pid_t pid : Children) kill(pid, SIGKILL);
    for (pid_t pid : Children) waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> Children;
};

// The player in a window on the suite's bare X server, or on one of the test's own with a window
// manager.
class PlayerWindowTest : public ::testing::Test {
 protected:
  explicit PlayerWindowTest(bool underWindowManager)
      : Desktop(underWindowManager
                    ? std::make_unique<TVirtualDesktop>(TDesktopKind::WithWindowManager,
                                                        Folder.Path())
                    : nullptr),
        Screen{DisplayName()} {}

  void SetUp() override {
    if (Desktop) {
      ASSERT_TRUE(Desktop->OK()) << Folder.Get("xvfb.log") << Folder.Get("wm.log");
    }
    ASSERT_TRUE(Screen.OK()) << "no X display";
  }

  void Start(TMode mode, int width, int height, std::vector<std::string> switches = {}) {
    StartShow(StillShow(mode, width, height), std::move(switches));
  }

  // env: besides the start-up and frame traces.
  void StartShow(const std::string& show, std::vector<std::string> switches = {},
                 std::map<std::string, std::string> env = {}) {
    Folder.Put("Fill.tesshow", show);
    std::vector<std::string> args{Folder.Path() + "/Fill.tesshow", "-log"};
    args.insert(args.end(), switches.begin(), switches.end());
    env["SP_STARTUP_TRACE"] = "1";
    env["SP_FRAME_TRACE"] = "1";
    if (Desktop) env["DISPLAY"] = DisplayName();
    Process.emplace(SP_PLAYER_PATH, args, env, Folder.Path() + "/output.log");
    ASSERT_GT(Process->GETPID(), 0) << Process->SPAWNERROR();
  }

  // The player's window once it is shown, and when it reported its first frame.
  Window WaitFirstFrame(Clock::time_point& firstFrame) {
    Window found = 0;
    std::optional<Clock::time_point> mark;
    WaitUntil(
        [&] {
          if (!mark) mark = StartupMark(Process->OUTPUT(), "frame");
          if (!found) {
            const std::vector<Window> windows = Screen.WINDOWSOF(Process->GETPID());
            if (!windows.empty()) found = windows.front();
          }
          return (found && mark) || Process->POLL();
        },
        15000);
    if (mark) firstFrame = *mark;
    return mark ? found : 0;
  }

  // The colours at the corners and the middle of the window that are not the wanted one.
  std::string Misses(Window window, const TRgb& colour) {
    static constexpr double kProbes[5][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 0.5}};
    std::string misses;
    for (const auto& p : kProbes) {
      const TRgb seen = Screen.PIXEL(window, p[0], p[1]);
      if (!seen.Near(colour))
        misses += " at (" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "): " + seen.Text();
    }
    return misses;
  }

  // At 0.3, 1 and 2 s after the first frame the whole window shows the first slide.
  void ExpectFilledAfterFirstFrame(int width, int height) {
    Clock::time_point firstFrame;
    const Window window = WaitFirstFrame(firstFrame);
    ASSERT_NE(window, 0u) << Process->OUTPUT();
    for (const int ms : {300, 1000, 2000}) {
      std::this_thread::sleep_until(firstFrame + std::chrono::milliseconds(ms));
      int x = 0, y = 0, w = 0, h = 0;
      ASSERT_TRUE(Screen.GEOMETRY(window, x, y, w, h));
      EXPECT_EQ(w, width) << ms << " ms after the first frame";
      EXPECT_EQ(h, height) << ms << " ms after the first frame";
      const std::string misses = Misses(window, kTeal);
      EXPECT_TRUE(misses.empty()) << ms << " ms after the first frame the window of " << w << " x "
                                  << h << " shows" << misses;
    }
    EndWithEsc(window);
  }

  void EndWithEsc(Window window) {
    Screen.KEY(window, XK_Escape);
    const std::optional<int> code = Process->WAIT(10000);
    ASSERT_TRUE(code.has_value()) << "the player did not end\n" << Process->OUTPUT();
    EXPECT_EQ(*code, 0) << Process->OUTPUT();
  }

  // The test's own server's name; empty for the suite's (DISPLAY).
  std::string DisplayName() const { return Desktop ? Desktop->DISPLAYNAME() : std::string(); }

  void ScreenSize(int& width, int& height) {
    ::Display* display = XOpenDisplay(Desktop ? DisplayName().c_str() : nullptr);
    ASSERT_NE(display, nullptr);
    width = DisplayWidth(display, DefaultScreen(display));
    height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
  }

  TempFolder Folder;
  std::unique_ptr<TVirtualDesktop> Desktop;
  TXScreen Screen;
  std::optional<TPlayerProcess> Process;
};

// The parameter: under a window manager.
class WindowFill : public ::testing::WithParamInterface<bool>, public PlayerWindowTest {
 protected:
  WindowFill() : PlayerWindowTest(GetParam()) {}
};

constexpr std::chrono::milliseconds kWatchAfterMap{250};

struct TFirstPictureCase {
  const char* Name;
  TMode Mode;
  bool Busy;
};

void PrintTo(const TFirstPictureCase& c, std::ostream* os) { *os << c.Name; }

// On the suite's bare X server, whose map events the test watches.
class FirstPicture : public ::testing::WithParamInterface<TFirstPictureCase>,
                     public PlayerWindowTest {
 protected:
  FirstPicture() : PlayerWindowTest(false) {}
};

// From the map on, until a look after the player reported its first frame, every look at the
// window finds the first slide's colour.
TEST_P(FirstPicture, TheWindowShowsTheFirstSlideFromItsMapOn) {
  const std::optional<TBusyCores> busy =
      GetParam().Busy ? std::make_optional<TBusyCores>() : std::nullopt;
  TMapWatch watch;
  ASSERT_TRUE(watch.OK());
  int width = kWidth, height = kHeight;
  if (GetParam().Mode == TMode::FullScreen) ScreenSize(width, height);
  Start(GetParam().Mode, width, height);
  Window window = 0;
  WaitUntil([&] { return (window = watch.MAPPEDOF(Process->GETPID())) != 0 || Process->POLL(); },
            15000);
  ASSERT_NE(window, 0u) << "the window was not mapped\n" << Process->OUTPUT();
  const Clock::time_point mapped = watch.MAPPEDAT();
  int looks = 0;
  std::string wrong;
  bool frameReported = false;
  // Looks until one begun after the first frame's report and a while after the map: the frame
  // drawn into the shown window replaces what the window mapped with.
  WaitUntil(
      [&] {
        frameReported = StartupMark(Process->OUTPUT(), "frame").has_value();
        const std::string misses = Misses(window, kTeal);
        ++looks;
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - mapped);
        if (!misses.empty() && wrong.empty())
          wrong = std::to_string(since.count()) + " ms after the map the window shows" + misses;
        return (frameReported && since > kWatchAfterMap) || Process->POLL();
      },
      15000);
  ASSERT_TRUE(frameReported) << "no first frame\n" << Process->OUTPUT();
  EXPECT_TRUE(wrong.empty()) << wrong << " (" << looks << " looks)";
  EndWithEsc(window);
}

INSTANTIATE_TEST_SUITE_P(
    , FirstPicture,
    ::testing::Values(TFirstPictureCase{"Windowed", TMode::NoBorder, false},
                      TFirstPictureCase{"FullScreen", TMode::FullScreen, false},
                      TFirstPictureCase{"WindowedBusy", TMode::NoBorder, true},
                      TFirstPictureCase{"FullScreenBusy", TMode::FullScreen, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_P(WindowFill, AWindowWithoutABorderShowsTheFirstSlideWhole) {
  Start(TMode::NoBorder, kWidth, kHeight);
  ExpectFilledAfterFirstFrame(kWidth, kHeight);
}

TEST_P(WindowFill, AWindowWithABorderShowsTheFirstSlideWhole) {
  Start(TMode::Border, kWidth, kHeight);
  ExpectFilledAfterFirstFrame(kWidth, kHeight);
}

TEST_P(WindowFill, FullScreenShowsTheFirstSlideWhole) {
  int width = 0, height = 0;
  ScreenSize(width, height);
  // The slide has the screen's shape: no bars beside it.
  Start(TMode::FullScreen, width, height);
  ExpectFilledAfterFirstFrame(width, height);
}

TEST_P(WindowFill, WithEveryCoreBusyTheFirstSlideIsShownWhole) {
  const TBusyCores busy;
  Start(TMode::NoBorder, kWidth, kHeight);
  ExpectFilledAfterFirstFrame(kWidth, kHeight);
}

// The engine's log line as it lays the slides out for a window resized from 480 x 270 to 800 x
// 450.
constexpr char kRelaidOut[] = "OpenInt on diff size: 800, 450, 480, 270";

// A frame was presented (a line of the frame trace) after the log line.
bool FramePresentedAfter(const std::string& output, const std::string& logLine) {
  const size_t at = output.find(logLine);
  return at != std::string::npos && output.find("\nframe ", at) != std::string::npos;
}

TEST_P(WindowFill, AWindowResizedUnderAStillSlideIsPaintedAtItsNewSize) {
  Start(TMode::Border, 480, 270, {"-resize"});
  Clock::time_point firstFrame;
  const Window window = WaitFirstFrame(firstFrame);
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ASSERT_TRUE(WaitUntil([&] { return Misses(window, kTeal).empty(); }, 3000))
      << "before the resize the window shows" << Misses(window, kTeal);
  ::Display* display = XOpenDisplay(Desktop ? DisplayName().c_str() : nullptr);
  ASSERT_NE(display, nullptr);
  XResizeWindow(display, window, 800, 450);
  XSync(display, False);
  XCloseDisplay(display);
  // The engine lays the slides out again for the new size, which its log says, and presents
  // them: on a busy machine that took longer than the half second this test once allowed. The
  // frame presented after that fills the window, once the X server, as busy, has taken its
  // pixels.
  const bool relaidOut =
      WaitUntil([&] { return FramePresentedAfter(Process->OUTPUT(), kRelaidOut); }, 10000);
  int x = 0, y = 0, w = 0, h = 0;
  Screen.GEOMETRY(window, x, y, w, h);
  ASSERT_TRUE(relaidOut) << "no frame after the slides were laid out for 800 x 450; the window is "
                         << w << " x " << h << "\n"
                         << Process->OUTPUT();
  std::string misses;
  const bool filled = WaitUntil(
      [&] {
        int x = 0, y = 0, w = 0, h = 0;
        if (!Screen.GEOMETRY(window, x, y, w, h) || w != 800 || h != 450) return false;
        misses = Misses(window, kTeal);
        return misses.empty();
      },
      5000);
  EXPECT_TRUE(filled) << "after the resize the window shows" << misses;
  EndWithEsc(window);
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowFill, ::testing::Values(false, true),
                         [](const auto& info) {
                           return info.param ? "UnderAWindowManager" : "Bare";
                         });

// ---- Where no frame has been drawn: before a slow first one, and in the area a resize adds

// A show's background (of every slide without one of its own), and the colour of its bars beside
// slides of another shape than the window.
const TRgb kNavy{30, 60, 200};
const TRgb kMaroon{120, 20, 40};

// The window's pixels ($RRGGBB) as the screen shows them, read from the window itself, so that a
// window that moves meanwhile is still read whole; none when it could not be read.
struct TWindowImage {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
};

TWindowImage GrabWindow(::Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return {};
  XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                            unsigned(attributes.height), AllPlanes, ZPixmap);
  if (!image) return {};
  TWindowImage grabbed{attributes.width, attributes.height, {}};
  grabbed.Pixels.reserve(size_t(grabbed.Width) * size_t(grabbed.Height));
  for (int y = 0; y < grabbed.Height; ++y)
    for (int x = 0; x < grabbed.Width; ++x)
      grabbed.Pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
  XDestroyImage(image);
  return grabbed;
}

// What a look at the window found that is none of the expected colours: how many pixels, how
// many of them white, and one of them.
struct TOffColours {
  size_t Count = 0, White = 0;
  TRgb Example;
  std::string Text() const {
    return std::to_string(Count) + " pixels of other colours (" + std::to_string(White) +
           " white), such as " + Example.Text();
  }
};

TOffColours OffColours(const TWindowImage& image, const std::vector<TRgb>& colours) {
  TOffColours off;
  for (const uint32_t p : image.Pixels) {
    const TRgb seen{int(p >> 16), int(p >> 8 & 255), int(p & 255)};
    bool expected = false;
    for (const TRgb& c : colours) expected = expected || seen.Near(c);
    if (expected) continue;
    if (off.Count++ == 0) off.Example = seen;
    if (seen.R > 230 && seen.G > 230 && seen.B > 230) ++off.White;
  }
  return off;
}

int MsSince(Clock::time_point from) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

// A still first slide of boxes the size of the window, each on a key frame, on the show's
// background kNavy: the software renderer takes seconds over its first frame (11 s on an 8-core
// machine, 32 s with its cores busy building, where the window came 2 s after launch), many times
// that on one thread, as the test runs it so that no number of cores makes it quick; the test
// ends the player long before.
std::string SlowFirstSlideShow(TMode mode) {
  constexpr int kBoxes = 20000;
  ProjectTextBuilder b;
  b.Section("Main")
      .Key("TesVersion", "7.1.0.42")
      .Key("opt_scr_full", mode == TMode::FullScreen ? "1" : "0")
      .Key("opt_withoutborder", "1")
      .Key("opt_scr_caption", "Fill test")
      .Key("opt_scr_width", std::to_string(kWidth))
      .Key("opt_scr_height", std::to_string(kHeight))
      .Key("opt_bstyle", "1")
      .Key("opt_bcolor", ColourNumber(kNavy));
  b.Object("TheEffect", "AnEffect").Key("time", "300").End();
  b.Section("Times").Key("opt_slidescount", "1").Key("opt_synchpos1", "60000");
  b.Section("Slide1").Key("slideid", "S1");
  b.Object("TheEffect", "AnEffect").Key("ref", "quick").End();
  b.Object("Root", "Container");
  for (int i = 0; i < kBoxes; ++i)
    b.Object("Box", "Box")
        .Key("Size", std::to_string(kWidth) + "," + std::to_string(kHeight))
        .Key("Color1", RgbText(i % 2 ? kOrange : kTeal))
        .Object("kf", "KeyPoint")
        .Key("Time", "0")
        .End()
        .End();
  b.End();
  ContainerWriter writer;
  writer.Add("Project.tes", b.Text(), 1);
  return writer.Build();
}

// The player's window on a desktop, with a connection of the test's own that reads it.
class GrabbingWindowTest : public PlayerWindowTest {
 protected:
  explicit GrabbingWindowTest(bool underWindowManager)
      : PlayerWindowTest(underWindowManager),
        Grabber(XOpenDisplay(Desktop ? DisplayName().c_str() : nullptr)) {}
  ~GrabbingWindowTest() override {
    if (Grabber) XCloseDisplay(Grabber);
  }

  ::Display* Grabber;
};

struct TSlowCase {
  const char* Name;
  bool UnderWindowManager;
  TMode Mode;
};

void PrintTo(const TSlowCase& c, std::ostream* os) { *os << c.Name; }

class SlowFirstSlide : public ::testing::WithParamInterface<TSlowCase>, public GrabbingWindowTest {
 protected:
  SlowFirstSlide() : GrabbingWindowTest(GetParam().UnderWindowManager) {}
};

// However long the first slide takes to draw, the window is shown before it, by the viewer's own
// wait for it (the start-up trace's "late"), in the show's background colour, and Esc ends the
// player. What comes first is read from the trace, not from a clock: every look at the window that
// was begun before the trace reported the first frame saw the window before the first slide was
// drawn. However long the start takes on a busy machine, the looks are a few and then Esc.
TEST_P(SlowFirstSlide, TheWindowComesBeforeTheFirstFrameInTheShowsColourAndEscEndsThePlayer) {
  constexpr int kLooks = 10;
  ASSERT_NE(Grabber, nullptr);
  StartShow(SlowFirstSlideShow(GetParam().Mode), {}, {{"LP_NUM_THREADS", "1"}});
  const Window window = Screen.WAITWINDOW(*Process, 30000);
  ASSERT_NE(window, 0u) << "no window\n" << Process->OUTPUT();
  std::string wrong;
  int before = 0;
  for (int look = 0; look < kLooks; ++look) {
    const TWindowImage image = GrabWindow(Grabber, window);
    if (StartupMark(Process->OUTPUT(), "frame")) break;
    if (image.Pixels.empty()) continue;
    ++before;
    const TOffColours off = OffColours(image, {kNavy});
    if (off.Count > 0 && wrong.empty())
      wrong = "look " + std::to_string(before) + " at the window of " +
              std::to_string(image.Width) + " x " + std::to_string(image.Height) + " found " +
              off.Text();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string output = Process->OUTPUT();
  ASSERT_GT(before, 0) << "the first slide was drawn before the window could be looked at\n"
                       << output;
  EXPECT_TRUE(StartupMark(output, "late").has_value())
      << "the window was not shown by the wait for the first frame\n"
      << output;
  EXPECT_TRUE(wrong.empty()) << wrong << " (" << before << " looks before the first frame)";
  Screen.KEY(window, XK_Escape);
  const std::optional<int> code = Process->WAIT(15000);
  EXPECT_TRUE(code.has_value()) << "still running 15 s after Esc\n" << Process->OUTPUT();
  EXPECT_EQ(code.value_or(-1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    , SlowFirstSlide,
    ::testing::Values(TSlowCase{"WindowedBare", false, TMode::NoBorder},
                      TSlowCase{"FullScreenBare", false, TMode::FullScreen},
                      TSlowCase{"WindowedUnderAWindowManager", true, TMode::NoBorder},
                      TSlowCase{"FullScreenUnderAWindowManager", true, TMode::FullScreen}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TGrowCase {
  const char* Name;
  bool UnderWindowManager;
  bool Maximised;  // else grown from 480 x 270 to 800 x 450
};

void PrintTo(const TGrowCase& c, std::ostream* os) { *os << c.Name; }

class GrowingWindow : public ::testing::WithParamInterface<TGrowCase>, public GrabbingWindowTest {
 protected:
  GrowingWindow() : GrabbingWindowTest(GetParam().UnderWindowManager) {}

  // Maximised through the window manager, as its button does; without one, the window is made
  // the screen's size.
  void Maximise(Window window) {
    if (!Desktop) {
      int width = 0, height = 0;
      ScreenSize(width, height);
      XMoveResizeWindow(Grabber, window, 0, 0, unsigned(width), unsigned(height));
      XSync(Grabber, False);
      return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(Grabber, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = long(XInternAtom(Grabber, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = long(XInternAtom(Grabber, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1;  // from an application
    XSendEvent(Grabber, DefaultRootWindow(Grabber), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(Grabber, False);
  }
};

// From the first look after a window grew, it shows the slide (its picture, or its colour where
// it has none yet) or the bars beside it, never the toolkit's white or anything else in the area
// it gained: before the slides are laid out for the new size and after.
TEST_P(GrowingWindow, ShowsTheSlideAndItsBarsFromTheFirstLookOn) {
  ASSERT_NE(Grabber, nullptr);
  StartShow(ColourSlideShow({{"opt_scr_full", "0"},
                             {"opt_withoutborder", "0"},
                             {"opt_scr_caption", "Fill test"},
                             {"opt_scr_width", "480"},
                             {"opt_scr_height", "270"},
                             {"opt_scr_hidercolor", ColourNumber(kMaroon)}},
                            {kTeal, kOrange}, 60000),
            {"-resize"});
  Clock::time_point firstFrame;
  const Window window = WaitFirstFrame(firstFrame);
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ASSERT_TRUE(WaitUntil([&] { return Misses(window, kTeal).empty(); }, 3000))
      << "before the resize the window shows" << Misses(window, kTeal);

  const Clock::time_point resized = Clock::now();
  if (GetParam().Maximised) {
    Maximise(window);
  } else {
    XResizeWindow(Grabber, window, 800, 450);
    XSync(Grabber, False);
  }
  // Looks as fast as the window can be read, until a while after the frame presented once the
  // slides were laid out for the window's final size. Edges that blend two of the colours are
  // no fault: a look fails on more pixels than a few lines' worth.
  std::string wrong;
  int looks = 0, width = 0, height = 0;
  std::optional<Clock::time_point> relaidOut;
  while (MsSince(resized) < 10000 && !(relaidOut && Clock::now() > *relaidOut + kWatchAfterMap)) {
    const TWindowImage image = GrabWindow(Grabber, window);
    if (image.Pixels.empty()) continue;
    ++looks;
    width = image.Width;
    height = image.Height;
    const TOffColours off = OffColours(image, {kTeal, kMaroon});
    if (off.Count > size_t(4 * (width + height)) && wrong.empty())
      wrong = std::to_string(MsSince(resized)) + " ms after the resize the window of " +
              std::to_string(width) + " x " + std::to_string(height) + " shows " + off.Text();
    const std::string line =
        "OpenInt on diff size: " + std::to_string(width) + ", " + std::to_string(height) + ",";
    if (!relaidOut && FramePresentedAfter(Process->OUTPUT(), line)) relaidOut = Clock::now();
  }
  ASSERT_TRUE(relaidOut) << "no frame after the slides were laid out for " << width << " x "
                         << height << "\n"
                         << Process->OUTPUT();
  EXPECT_GT(width, 480);
  EXPECT_TRUE(wrong.empty()) << wrong << " (" << looks << " looks)";
  EndWithEsc(window);
}

INSTANTIATE_TEST_SUITE_P(, GrowingWindow,
                         ::testing::Values(TGrowCase{"LargerBare", false, false},
                                           TGrowCase{"MaximisedBare", false, true},
                                           TGrowCase{"LargerUnderAWindowManager", true, false},
                                           TGrowCase{"MaximisedUnderAWindowManager", true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace sp::test
