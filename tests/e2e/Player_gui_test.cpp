// The whole player as a child process on the test's X server: shows made here (plain-coloured
// slides, a dissolve, music, a help dialog) are opened the ways a user opens them, driven by keys
// typed through XTEST and checked by the colours the screen shows, by the log the player writes
// with -log, and by its exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "AlsoftConf.h"
#include "BmpWriter.h"
#include "ColourSlideShow.h"
#include "ContainerWriter.h"
#include "PdfPages.h"
#include "PlayerHarness.h"
#include "ProjectTextBuilder.h"
#include "SoundFiles.h"
#include "TempFolder.h"

namespace sp::test {
namespace {

constexpr char kEpilog[] = "Program stoped : ";
constexpr char kLeakReport[] = "Objects Leaks";

// Colours as the project text stores integers: red in the low byte.
std::string IntColour(const TRgb& c) { return std::to_string(c.R | c.G << 8 | c.B << 16); }

using TBox = TColourBox;

struct TSlide {
  TRgb Colour;
  int32_t Ms;
  // Into this slide: "quick" cuts, "dissolve" fades.
  std::string Transition = "quick";
  std::vector<TBox> Boxes = {};
  int32_t TransitionMs = 300;
  // "pause": the show halts at the slide's end until the viewer goes on.
  std::string EndAction = {};
  // A stored picture of the slide's colour as its background, instead of a plain colour.
  bool Picture = false;
};

struct TShowSpec {
  std::vector<TSlide> Slides;
  std::vector<std::pair<std::string, std::string>> Main = {};
  // A help dialog: a magenta square over the middle of the slide.
  bool Help = false;
  bool Music = false;
  // The music member's bytes and length, when not the 4 s tone.
  std::string MusicBytes = {};
  int32_t MusicMs = 0;
};

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// How long after a show's open the player drops mouse input, and a little more.
constexpr std::chrono::milliseconds kMouseGate{1100};
// Boxes of the slide that keeps the engine in one frame for many seconds.
constexpr int kSlowSlideBoxes = 20000;

std::string PictureName(size_t slide) {
  return "pictures\\slide" + std::to_string(slide + 1) + ".bmp";
}

std::string ProjectText(const TShowSpec& spec, int32_t musicMs) {
  ProjectTextBuilder b;
  b.Section("Main")
      .Key("TesVersion", "7.1.0.42")
      .Key("opt_scr_full", "0")
      .Key("opt_scr_caption", "Player test")
      .Key("opt_scr_width", std::to_string(kWidth))
      .Key("opt_scr_height", std::to_string(kHeight))
      .Key("opt_pausewheninactive", "0")
      .Key("opt_bstyle", "1")
      .Key("opt_bcolor", "0");
  for (const auto& [key, value] : spec.Main) b.Key(key, value);
  b.Object("TheEffect", "AnEffect").Key("time", "300").End();
  if (spec.Music) {
    b.Object("Music", "Music")
        .Object("Track1", "TMusicTrack")
        .Object("Item1", "TMusicItem")
        .Key("FileName", "Music\\tone.ogg")
        .Key("Duration", std::to_string(musicMs))
        .End()
        .End()
        .End();
  }
  b.Section("Times").Key("opt_slidescount", std::to_string(spec.Slides.size()));
  int32_t end = 0;
  for (size_t i = 0; i < spec.Slides.size(); ++i) {
    end += spec.Slides[i].Ms;
    b.Key("opt_synchpos" + std::to_string(i + 1), std::to_string(end));
  }
  for (size_t i = 0; i < spec.Slides.size(); ++i) {
    const TSlide& slide = spec.Slides[i];
    b.Section("Slide" + std::to_string(i + 1)).Key("slideid", "S" + std::to_string(i + 1));
    if (slide.Picture)
      b.Key("bstyle", "2").Key("bfn", PictureName(i));
    else
      b.Key("bstyle", "1").Key("bcolor", IntColour(slide.Colour));
    if (!slide.EndAction.empty()) b.Key("Pers_EndAction", slide.EndAction);
    b.Object("TheEffect", "AnEffect").Key("ref", slide.Transition);
    if (slide.Transition != "quick") b.Key("time", std::to_string(slide.TransitionMs));
    b.End();
    b.Object("Root", "Container");
    for (size_t j = 0; j < slide.Boxes.size(); ++j)
      WriteColourBox(b, "Box" + std::to_string(j + 1),
                     "{0A1B2C3D-0000-4000-8000-0000000002" + std::to_string(10 + j) + "}",
                     std::to_string(kWidth) + "," + std::to_string(kHeight), slide.Boxes[j]);
    b.End();
  }
  if (spec.Help) {
    b.Section("dialog_1_").Key("help", "1");
    b.Object("Root", "Container")
        .Object("Square", "Box")
        .Key("GUID", "{0A1B2C3D-0000-4000-8000-000000000001}")
        .Key("Size", "120,120")
        .Key("Color1", RgbText(kMagenta))
        .Object("kf", "KeyPoint")
        .Key("Time", "0")
        .End()
        .End()
        .End();
  }
  return b.Text();
}

// musicMethod: how the music member is stored (0 as it is, 1 deflated).
std::string PackedShow(const TShowSpec& spec, const std::string& scratch, int musicMethod = 0) {
  ContainerWriter writer;
  int32_t musicMs = 0;
  if (spec.Music && !spec.MusicBytes.empty()) {
    writer.Add("Music\\tone.ogg", spec.MusicBytes, musicMethod);
    musicMs = spec.MusicMs;
  } else if (spec.Music) {
    constexpr int kRate = 22050;
    const std::string ogg = scratch + "/tone.ogg";
    WriteSoundFile(ogg, SoundKind::Ogg, Sine(kRate * 4, 2, kRate, 440, 0.2), 2, kRate);
    const FileBytes bytes = ReadBytes(ogg);
    writer.Add("Music\\tone.ogg", std::string(bytes.begin(), bytes.end()));
    musicMs = 4000;
  }
  writer.Add("Project.tes", ProjectText(spec, musicMs), 1);
  for (size_t i = 0; i < spec.Slides.size(); ++i) {
    const TRgb& c = spec.Slides[i].Colour;
    if (spec.Slides[i].Picture)
      writer.Add(PictureName(i),
                 UniformBmp24(kWidth, kHeight, {uint8_t(c.B), uint8_t(c.G), uint8_t(c.R)}));
  }
  return writer.Build();
}

// Long slides that never move on by themselves while a test runs.
TShowSpec FourColours() {
  return {{{kRed, 60000}, {kGreen, 60000, "dissolve"}, {kBlue, 60000, "dissolve"},
           {kYellow, 60000, "dissolve"}},
          {},
          true,
          true};
}

double SteadyNowMs() {
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// When the process stood and when it went on, ms on the monotonic clock.
struct TStop {
  double Stopped = 0;
  double Resumed = 0;
};

class Player : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Screen.OK()) << "no X display"; }

  // Starts the player (or another program, such as a show folder's copy) with the arguments.
  TPlayerProcess& Start(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env = {},
                        const std::string& program = SP_PLAYER_PATH,
                        const std::string& startFolder = {}) {
    // The log switch after the show: the first plain word names the show only before any switch.
    std::vector<std::string> all = args;
    all.push_back("-log");
    Process.emplace(program, all, env, Folder.Path() + "/output.log", startFolder);
    EXPECT_GT(Process->GETPID(), 0) << Process->SPAWNERROR();
    return *Process;
  }
  std::string Put(const std::string& relative, const std::string& content) {
    Folder.Put(relative, content);
    return Folder.Path() + "/" + relative;
  }
  std::string Script(const std::string& answers) { return Put("dialogs.txt", answers); }

  // The player's first window once it is shown.
  Window WaitWindow(int milliseconds = 10000) { return Screen.WAITWINDOW(*Process, milliseconds); }
  // True once the middle of the window shows the colour.
  bool WaitColour(Window window, const TRgb& colour, int milliseconds = 5000, double fx = 0.5,
                  double fy = 0.5) {
    TRgb last;
    const bool seen = WaitUntil(
        [&] {
          last = Screen.PIXEL(window, fx, fy);
          return last.Near(colour);
        },
        milliseconds);
    if (!seen) ADD_FAILURE() << "wanted " << colour.Text() << ", the screen shows " << last.Text();
    return seen;
  }
  // True when the middle of the window shows the colour all the time, probed every 20 ms.
  bool HoldsColour(Window window, const TRgb& colour, int milliseconds) {
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < until) {
      const TRgb seen = Screen.PIXEL(window, 0.5, 0.5);
      if (!seen.Near(colour)) {
        ADD_FAILURE() << "wanted " << colour.Text() << " all along, the screen shows "
                      << seen.Text();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The show's window appears showing the colour, and Esc ends the player cleanly.
  void ExpectShownThenEsc(const TRgb& colour) {
    const Window window = WaitWindow();
    ASSERT_NE(window, 0u) << Process->OUTPUT();
    EXPECT_TRUE(WaitColour(window, colour));
    EscapeAndExpectCleanEnd(window);
  }
  // Ends the player with Esc and expects a clean end: status 0, the epilog, no leak report.
  void EscapeAndExpectCleanEnd(Window window) {
    Screen.KEY(window, XK_Escape);
    ExpectCleanEnd(0);
  }
  void ExpectCleanEnd(int status, int milliseconds = 10000) {
    const std::optional<int> code = Process->WAIT(milliseconds);
    ASSERT_TRUE(code.has_value()) << "the player did not end\n" << Process->OUTPUT();
    EXPECT_EQ(*code, status);
    const std::string output = Process->OUTPUT();
    EXPECT_NE(output.find(kEpilog), std::string::npos) << output;
    EXPECT_EQ(output.find(kLeakReport), std::string::npos) << output;
  }

  // Once the start-up trace (SP_STARTUP_TRACE) has marked the stage, a SIGTERM cancels the load
  // in progress, as the log says, and the player is gone.
  void ExpectSigtermAtStageCancelsTheLoad(const std::string& stage) {
    const std::string mark = "startup " + stage + " ";
    ASSERT_TRUE(WaitUntil([&] { return Process->OUTPUT().find(mark) != std::string::npos; }, 30000))
        << Process->OUTPUT();
    ASSERT_FALSE(Process->POLL()) << Process->OUTPUT();
    const auto asked = Clock::now();
    Process->SIGNAL(SIGTERM);
    const std::string output = ExpectEndOnceAsked(asked);
    EXPECT_NE(output.find("Quit requested while loading"), std::string::npos) << output;
  }

  // Expects the player, asked to end at the given moment, to be gone with status 0 and its
  // epilog; gives its output. What it must not wait for, each test tells by the log; the limit is
  // one that a busy machine of two cores meets many times over (it ended within 1 s).
  std::string ExpectEndOnceAsked(Clock::time_point asked) {
    const std::optional<int> code = Process->WAIT(15000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    EXPECT_TRUE(code.has_value()) << "still running after " << took.count() << " ms\n"
                                  << Process->OUTPUT();
    EXPECT_EQ(code.value_or(-1), 0);
    std::string output = Process->OUTPUT();
    EXPECT_NE(output.find(kEpilog), std::string::npos) << output;
    return output;
  }

  // Once the first slide (blue) shows, the player plays 3.3 s, stands 4.5 s (SIGSTOP), plays
  // 4.5 s more and is ended with Esc. Of slides of a second, the stop comes early in one and
  // lasts four and a half: a show that leapt by it would dissolve half a slide early.
  TStop StandAWhileIntoTheShow() {
    TStop stop;
    const Window window = WaitWindow();
    EXPECT_NE(window, 0u) << Process->OUTPUT();
    if (!window || !WaitColour(window, kBlue)) return stop;
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));
    stop.Stopped = SteadyNowMs();
    Process->SIGNAL(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    Process->SIGNAL(SIGCONT);
    stop.Resumed = SteadyNowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EscapeAndExpectCleanEnd(window);
    return stop;
  }

  TempFolder Folder;
  TXScreen Screen;
  std::optional<TPlayerProcess> Process;
};

TEST_F(Player, FirstFrameThenKeysMoveBetweenSlidesAndEscEnds) {
  const std::string show = Put("Colours.tesshow", PackedShow(FourColours(), Folder.Path()));
  Start({show});
  const Window window = WaitWindow();
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  // The window is shown only once its first frame is painted: the slide is there at once.
  EXPECT_TRUE(WaitColour(window, kRed));
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(Screen.GEOMETRY(window, x, y, width, height));
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);

  struct Step {
    KeySym key;
    TRgb colour;
  };
  const Step steps[] = {{XK_Right, kGreen}, {XK_Right, kBlue}, {XK_Left, kGreen},
                        {XK_Next, kBlue},   {XK_Next, kYellow}, {XK_Home, kRed}};
  for (const Step& step : steps) {
    SCOPED_TRACE(XKeysymToString(step.key));
    Screen.KEY(window, step.key);
    ASSERT_TRUE(WaitColour(window, step.colour));
  }
  EscapeAndExpectCleanEnd(window);
}

TEST_F(Player, SpaceHoldsTheShowAndReleasesIt) {
  // The key, typed as the window shows, reaches the player within the first slide's 10 s however
  // busy the machine.
  constexpr int kFirstSlideMs = 10000;
  TShowSpec spec{{{kRed, kFirstSlideMs}, {kGreen, 60000}}};
  Start({Put("Short.tesshow", PackedShow(spec, Folder.Path()))}, {{"SP_STARTUP_TRACE", "1"}});
  const Window window = WaitWindow();
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  Screen.KEY(window, XK_space);
  ASSERT_TRUE(WaitColour(window, kRed));
  // Paused, the first slide outstays the whole of its time, counted from the start of the show's
  // clock (from now, if it has not started yet).
  const auto pausedAt = Clock::now();
  const auto slideEnd = StartupMark(Process->OUTPUT(), "clock").value_or(pausedAt) +
                        std::chrono::milliseconds(kFirstSlideMs + 500);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(slideEnd - pausedAt);
  EXPECT_FALSE(WaitUntil([&] { return !Screen.PIXEL(window, 0.5, 0.5).Near(kRed); },
                         static_cast<int>(left.count())));
  EXPECT_GE(Clock::now(), slideEnd);
  Screen.KEY(window, XK_space);
  EXPECT_TRUE(WaitColour(window, kGreen, kFirstSlideMs + 10000));
  EscapeAndExpectCleanEnd(window);
}

TEST_F(Player, F1OpensTheHelpDialogOverThePlayingShowAndEscClosesIt) {
  // Long enough for the dialog to open within the first slide however busy the machine.
  constexpr int kFirstSlideMs = 8000;
  TShowSpec spec{{{kRed, kFirstSlideMs}, {kGreen, 60000}}, {}, true};
  Start({Put("Help.tesshow", PackedShow(spec, Folder.Path()))});
  const Window window = WaitWindow();
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ASSERT_TRUE(WaitColour(window, kRed));
  Screen.KEY(window, XK_F1);
  ASSERT_TRUE(WaitColour(window, kMagenta));
  // The dialog came over the first slide, and the show plays on under it: the corner turns to the
  // second slide.
  ASSERT_TRUE(Screen.PIXEL(window, 0.05, 0.05).Near(kRed));
  EXPECT_TRUE(WaitColour(window, kGreen, kFirstSlideMs + 10000, 0.05, 0.05));
  EXPECT_TRUE(Screen.PIXEL(window, 0.5, 0.5).Near(kMagenta));
  // The first Esc closes the dialog only.
  Screen.KEY(window, XK_Escape);
  EXPECT_TRUE(WaitColour(window, kGreen));
  EXPECT_FALSE(Process->POLL());
  // An Esc during the dialog's last fading frames still goes to the dialog: once it is gone,
  // Esc ends the player. However long the fade takes on a busy machine, a later Esc comes after.
  for (int i = 0; i < 10 && !Process->WAIT(i == 0 ? 0 : 1000); ++i) Screen.KEY(window, XK_Escape);
  ExpectCleanEnd(0);
}

TEST_F(Player, EnterInStartUpModeEndsThePlayerWithStatus1) {
  Start({Put("Colours.tesshow", PackedShow(FourColours(), Folder.Path())), "-startup"});
  const Window window = WaitWindow();
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ASSERT_TRUE(WaitColour(window, kRed));
  Screen.KEY(window, XK_Return);
  ExpectCleanEnd(1);
}

// Esc is the user's way out, also of a show that starts itself, or a program, at its exit: the
// player ends at once and starts nothing.
TEST_F(Player, EscEndsAShowThatStartsSomethingAtItsExitStartingNothing) {
  const std::string marker = Folder.Path() + "/program-ran";
  const std::string program = Put("atexit.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
  chmod(program.c_str(), 0755);
  const std::string show = Folder.Path() + "/AtExit.tesshow";
  for (const auto& [mode, what] : {std::pair{"2", show}, std::pair{"1", program}}) {
    SCOPED_TRACE(mode);
    TShowSpec spec{{{kRed, 60000}},
                   {{"opt_runapponexit", mode},
                    {"opt_runapponexitfn", what},
                    {"opt_runapponexitiflastslide", "0"}}};
    Put("AtExit.tesshow", PackedShow(spec, Folder.Path()));
    Start({show});
    const Window window = WaitWindow();
    ASSERT_NE(window, 0u) << Process->OUTPUT();
    ASSERT_TRUE(WaitColour(window, kRed));
    const auto asked = Clock::now();
    Screen.KEY(window, XK_Escape);
    const std::string output = ExpectEndOnceAsked(asked);
    EXPECT_EQ(output.find("Open show: "), std::string::npos) << output;
    EXPECT_EQ(output.find("RunApp: "), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(marker));
  }
}

// Whenever it comes, SIGTERM ends the player as Esc does: status 0, the epilog, no leak. The
// moments: as soon as the program catches it (its units are still coming up), while the first
// slide plays, in the middle of a dissolve, just after Esc (the engine and the sound are being
// stopped), and once the window has gone (the units are being finalised).
TEST_F(Player, SigtermEndsThePlayerInOrder) {
  const std::string show = Put("Colours.tesshow", PackedShow(FourColours(), Folder.Path()));
  struct Moment {
    const char* name;
    std::function<void(Window)> reach;  // gets 0 for the moment before the window
    bool needsWindow = true;
  };
  const Moment moments[] = {
      {"start-up",
       [&](Window) {
         ASSERT_TRUE(WaitUntil([&] { return Process->CATCHES(SIGTERM) || Process->POLL(); },
                               10000));
       },
       false},
      {"playing", [&](Window window) { ASSERT_TRUE(WaitColour(window, kRed)); }},
      {"dissolve",
       [&](Window window) {
         ASSERT_TRUE(WaitColour(window, kRed));
         Screen.KEY(window, XK_Right);
         // Mid-way the middle shows neither colour; a slow machine may be past it already.
         WaitUntil([&] { return !Screen.PIXEL(window, 0.5, 0.5).Near(kRed); }, 1000);
       }},
      {"closing",
       [&](Window window) {
         ASSERT_TRUE(WaitColour(window, kRed));
         Screen.KEY(window, XK_Escape);
       }},
      {"finalising",
       [&](Window window) {
         ASSERT_TRUE(WaitColour(window, kRed));
         Screen.KEY(window, XK_Escape);
         WaitUntil([&] { return Screen.WINDOWSOF(Process->GETPID()).empty(); }, 10000);
       }},
  };
  // A quit during start-up is carried out once the start-up is through, which on a busy machine
  // takes a good while: the limits are generous.
  constexpr int kBusyMachineMs = 30000;
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    Start({show});
    Window window = 0;
    if (moment.needsWindow) {
      window = WaitWindow(kBusyMachineMs);
      ASSERT_NE(window, 0u) << Process->OUTPUT();
    }
    moment.reach(window);
    Process->SIGNAL(SIGTERM);
    ExpectCleanEnd(0, kBusyMachineMs);
  }
}

// A quit signal is answered at any moment, also while a show of many slides is still being read
// and its slide times prepared.
TEST_F(Player, SigtermDuringTheLoadOfAShowOfManySlidesEndsThePlayerAtOnce) {
  TShowSpec spec;
  spec.Slides.assign(100000, TSlide{kRed, 1000});
  Start({Put("Many.tesshow", PackedShow(spec, Folder.Path()))}, {{"SP_STARTUP_TRACE", "1"}});
  // Once its project text is read the player prepares the slide times; a signal sent at a fixed
  // time after the start could come before the player listens for it (on a busy machine).
  ExpectSigtermAtStageCancelsTheLoad("project");
}

// ---- The end of the show

// Short plain slides, the last one blue; each end mode, the last slide with and without a
// transition into it.
struct EndCase {
  const char* Name;
  const char* EndMode;
  const char* IntoLast;
  const char* IntoFirst = "quick";
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.Name; }

TShowSpec EndingShow(const EndCase& c) {
  // A repeating show comes back to its first slide through the first slide's own transition.
  const TSlide first{kRed, 600, c.IntoFirst, {}, 900};
  return {{first, {kGreen, 600, "dissolve"}, {kBlue, 600, c.IntoLast}},
          {{"opt_repeat", c.EndMode}},
          false,
          true};
}

class ShowEnd : public Player, public testing::WithParamInterface<EndCase> {};

TEST_P(ShowEnd, StopHoldsTheLastSlideCloseEndsThePlayerRepeatFadesBackToTheFirst) {
  const EndCase& c = GetParam();
  Start({Put("Ending.tesshow", PackedShow(EndingShow(c), Folder.Path()))});
  const Window window = WaitWindow();
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ASSERT_TRUE(WaitColour(window, kBlue, 8000));
  const std::string mode = c.EndMode;
  if (mode == "close") {
    // Once, in order: the end of the show closes the window and ends the player cleanly.
    ExpectCleanEnd(0);
    const std::string output = Process->OUTPUT();
    EXPECT_EQ(output.find(kEpilog), output.rfind(kEpilog)) << output;
    return;
  }
  if (mode == "stop") {
    // The blue slide lasts 600 ms: for seconds after the end it is still on the screen.
    ASSERT_TRUE(HoldsColour(window, kBlue, 3600));
    EXPECT_FALSE(Process->POLL()) << "a show that stops keeps the player open";
    EscapeAndExpectCleanEnd(window);
    return;
  }
  // Repeat: from blue through a mix of blue and red back to red.
  bool mixed = false;
  const bool red = WaitUntil(
      [&] {
        const TRgb seen = Screen.PIXEL(window, 0.5, 0.5);
        mixed = mixed || (seen.R > 60 && seen.B > 60);
        return seen.Near(kRed);
      },
      5000);
  EXPECT_TRUE(red) << "the first slide did not come back";
  EXPECT_TRUE(mixed) << "the first slide came back without its dissolve";
  EscapeAndExpectCleanEnd(window);
}

INSTANTIATE_TEST_SUITE_P(
    , ShowEnd,
    testing::Values(EndCase{"StopAfterADissolve", "stop", "dissolve"},
                    EndCase{"StopAfterACut", "stop", "quick"},
                    // No next pass: the first slide's dissolve never runs.
                    EndCase{"StopBeforeTheFirstSlidesDissolve", "stop", "quick", "dissolve"},
                    EndCase{"Close", "close", "dissolve"},
                    EndCase{"Repeat", "repeat", "quick", "dissolve"}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.Name); });

// ---- Stop points

// A show that halts at the end of one slide (its end action "pause") until Space: the halted
// slide's last frame stays, whatever comes in next, and Space goes on to the next slide.
struct HaltCase {
  const char* Name;
  std::vector<TSlide> Slides;
  TRgb Halted, Next;
};

void PrintTo(const HaltCase& c, std::ostream* os) { *os << c.Name; }

class Halt : public Player, public testing::WithParamInterface<HaltCase> {};

TEST_P(Halt, TheHaltedSlideStaysUntilSpace) {
  const HaltCase& c = GetParam();
  Start(
      {Put("Halting.tesshow", PackedShow({c.Slides, {{"opt_repeat", "repeat"}}}, Folder.Path()))});
  const Window window = WaitWindow();
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ASSERT_TRUE(WaitColour(window, c.Halted, 4000));
  // The halted slide lasts 600 ms: the halt comes within the probe and holds it.
  ASSERT_TRUE(HoldsColour(window, c.Halted, 1800));
  EXPECT_NE(Process->OUTPUT().find("Stop by Barrier"), std::string::npos) << Process->OUTPUT();
  Screen.KEY(window, XK_space);
  EXPECT_TRUE(WaitColour(window, c.Next, 3000));
  EscapeAndExpectCleanEnd(window);
}

INSTANTIATE_TEST_SUITE_P(
    , Halt,
    testing::Values(HaltCase{"BeforeACut",
                             {{kGreen, 600, "quick", {}, 300, "pause"}, {kBlue, 60000}},
                             kGreen,
                             kBlue},
                    HaltCase{"BeforeADissolve",
                             {{kGreen, 600, "quick", {}, 300, "pause"}, {kBlue, 60000, "dissolve"}},
                             kGreen,
                             kBlue},
                    // The last slide of a repeating show, then the first one again.
                    HaltCase{"AtTheEndOfARepeatingShow",
                             {{kRed, 600}, {kBlue, 600, "quick", {}, 300, "pause"}},
                             kBlue,
                             kRed}),
    [](const testing::TestParamInfo<HaltCase>& info) { return std::string(info.param.Name); });

// Onsets of the clicks in a stereo recording at 44100 Hz, ms from its start.
std::vector<double> ClickOnsets(const Samples& stereo) {
  std::vector<double> out;
  size_t quiet = 0;
  for (size_t i = 0; i < stereo.size(); i += 2) {
    const bool loud = std::abs(stereo[i]) > 3000;
    if (loud && quiet >= 4410) out.push_back(static_cast<double>(i / 2) / 44.1);
    quiet = loud ? 0 : quiet + 1;
  }
  return out;
}

// Starts of the dissolves in the frame trace ("frame MS GAP DRAW transition"), ms on the
// monotonic clock: the first transition frame after one that was not.
std::vector<double> DissolveStarts(const std::string& output) {
  std::vector<double> out;
  std::istringstream lines(output);
  std::string line;
  bool inDissolve = false;
  while (std::getline(lines, line)) {
    if (!line.starts_with("frame ")) continue;
    const bool dissolve = line.find("transition") != std::string::npos;
    if (dissolve && !inDissolve) out.push_back(std::stod(line.substr(6)));
    inDissolve = dissolve;
  }
  return out;
}

// Slides that dissolve into each other every second, blue first.
TShowSpec DissolvingEverySecond() {
  TShowSpec spec;
  for (int i = 0; i < 30; ++i)
    spec.Slides.push_back({i % 2 ? kGreen : kBlue, 1000, i ? "dissolve" : "quick", {}, 300});
  return spec;
}

// The show goes on from where it stood: the next dissolve comes no sooner than the rest of the
// slide that was showing, and no burst follows.
void ExpectTheShowWentOnFromWhereItStood(const std::vector<double>& dissolves, const TStop& stop) {
  double previous = 0;
  for (double d : dissolves) {
    if (d < stop.Resumed) {
      previous = d;
      continue;
    }
    const bool first = previous < stop.Stopped;
    const double gap = first ? d - stop.Resumed : d - previous;
    EXPECT_GT(gap, first ? 1000 - (stop.Stopped - previous) - 50 : 700)
        << "a dissolve " << d - stop.Resumed << " ms after the stop ended";
    previous = d;
  }
}

// The process stops (stopped, or a swapping machine) for seconds and goes on: the show takes up
// where it stood, the music with it. Slides dissolve into each other every second, and the music
// clicks every second; what OpenAL Soft's wave writer recorded is set against the frames' times.
TEST_F(Player, AfterTheProcessStoodTheMusicAndThePicturesAreBackInStepWithinASecond) {
  TShowSpec spec = DissolvingEverySecond();
  spec.Music = true;
  spec.MusicMs = 30000;
  {
    Samples clicks(44100 * 30 * 2, 0);
    for (int k = 1; k < 30; ++k)
      for (int j = 0; j < 400; ++j)
        clicks[static_cast<size_t>((k * 44100 + j) * 2)] =
            clicks[static_cast<size_t>((k * 44100 + j) * 2 + 1)] = j % 40 < 20 ? 20000 : -20000;
    const std::string ogg = Folder.Path() + "/clicks.ogg";
    WriteSoundFile(ogg, SoundKind::Ogg, clicks, 2, 44100);
    const FileBytes bytes = ReadBytes(ogg);
    spec.MusicBytes.assign(bytes.begin(), bytes.end());
  }
  const std::string recording = Folder.Path() + "/heard.wav";
  const std::string conf = Put("alsoft.conf", WaveRecorderConf(recording));
  Start({Put("Stall.tesshow", PackedShow(spec, Folder.Path()))},
        {{"ALSOFT_CONF", conf}, {"ALSOFT_DRIVERS", ""}, {"SP_FRAME_TRACE", "1"}});
  const TStop stop = StandAWhileIntoTheShow();
  const std::string output = Process->OUTPUT();
  EXPECT_NE(output.find("clock stall"), std::string::npos) << output;

  const std::vector<double> dissolves = DissolveStarts(output);
  const std::vector<double> onsets = ClickOnsets(SndfileDecode(recording));
  ASSERT_GE(dissolves.size(), 6u) << output;
  ASSERT_GE(onsets.size(), 6u);
  ExpectTheShowWentOnFromWhereItStood(dissolves, stop);
  // How the recording lies on the monotonic clock: the dissolves and the clicks both begin with
  // the second slide's start, so each dissolve belongs to the click of the same index. A frame
  // held up by a busy machine comes late, never early: of the pairs before the stop, the one
  // whose dissolve came soonest after its click gives the step between them (one late frame
  // taken for it had every later dissolve seem early). The recording goes on over the stop: the
  // writer catches up with the time it missed.
  double offset = 1e9;
  for (size_t i = 0; i < dissolves.size() && i < onsets.size() && dissolves[i] < stop.Stopped; ++i)
    offset = std::min(offset, dissolves[i] - onsets[i]);
  ASSERT_LT(offset, 1e9) << output;
  // From a second after the stop on, the dissolves meet their clicks again (a frame held up by a
  // busy machine aside).
  std::vector<double> misses;
  for (double d : dissolves) {
    if (d < stop.Resumed + 1000) continue;
    double closest = 1e9;
    for (double o : onsets) closest = std::min(closest, std::abs(d - (o + offset)));
    misses.push_back(closest);
  }
  ASSERT_GE(misses.size(), 2u) << output;
  std::sort(misses.begin(), misses.end());
  EXPECT_LT(misses[misses.size() / 2], 50)
      << "dissolves from their clicks, ms: " << ::testing::PrintToString(misses) << output;
}

// The monotonic time at which the second slide of DissolvingEverySecond began, from its first
// dissolves: a frame held up by a busy machine comes late, never early, so the dissolve that came
// soonest after its slide's start tells it.
double SecondSlideBegan(const std::vector<double>& dissolves) {
  double began = 1e300;
  for (size_t i = 0; i < dissolves.size(); ++i)
    began = std::min(began, dissolves[i] - 1000.0 * static_cast<double>(i));
  return began;
}

// Without a sound device the show's clock is the system's, which runs on while the process
// stands: the show goes on from where it stood all the same, instead of leaping by the stop. The
// process stops early in a slide for four and a half slides: a show that leapt would dissolve
// half a slide early.
TEST_F(Player, AfterTheProcessStoodAShowWithoutASoundDeviceGoesOnFromWhereItStood) {
  TShowSpec spec = DissolvingEverySecond();
  spec.Music = true;
  // No back end of OpenAL Soft's has that name: no device opens.
  Start({Put("Stall.tesshow", PackedShow(spec, Folder.Path()))},
        {{"ALSOFT_DRIVERS", "none"}, {"SP_FRAME_TRACE", "1"}});
  const Window window = WaitWindow();
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  const auto dissolvesAfter = [this](double from, size_t count) {
    std::vector<double> found;
    WaitUntil(
        [&] {
          found.clear();
          for (double d : DissolveStarts(Process->OUTPUT()))
            if (d > from) found.push_back(d);
          return found.size() >= count;
        },
        10000);
    return found;
  };
  const std::vector<double> before = dissolvesAfter(0, 3);
  ASSERT_GE(before.size(), 3u) << Process->OUTPUT();
  const double began = SecondSlideBegan(before);
  // 350 ms into a slide, once its dissolve is over.
  double stopAt = began + 1000.0 * static_cast<double>(before.size()) + 350;
  while (stopAt < SteadyNowMs() + 50) stopAt += 1000;
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(stopAt - SteadyNowMs()));
  Process->SIGNAL(SIGSTOP);
  // Read after the stop and before the go-on: a test held up by a busy machine only makes the
  // stop seem later and the go-on sooner than they were, and the rest of the slide shorter.
  const double stopped = SteadyNowMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  const double resumed = SteadyNowMs();
  Process->SIGNAL(SIGCONT);
  const std::vector<double> after = dissolvesAfter(resumed, 2);
  const std::string output = Process->OUTPUT();
  ASSERT_GE(after.size(), 2u) << output;
  EXPECT_NE(output.find("the process stood"), std::string::npos) << output;
  const double slideBegan = began + 1000 * std::floor((stopped - began) / 1000);
  const double rest = 1000 - (stopped - slideBegan);
  EXPECT_GT(after[0] - resumed, rest - 50)
      << "a dissolve " << after[0] - resumed << " ms after the stop ended, where the slide had "
      << rest << " ms to go\n"
      << output;
  EXPECT_GT(after[1] - after[0], 700) << output;
  EscapeAndExpectCleanEnd(window);
}

// A music member that takes long to open (a short Ogg file and then a long run of zeros) does
// not hold the pictures: the show's clock starts within its bound, with the music or without it.
TEST_F(Player, AMusicFileThatOpensSlowlyDoesNotHoldTheShow) {
  TShowSpec spec{{{kRed, 1000}, {kGreen, 60000}}};
  spec.Music = true;
  spec.MusicMs = 4000;
  const std::string ogg = Folder.Path() + "/short.ogg";
  WriteSoundFile(ogg, SoundKind::Ogg, Sine(22050, 2, 22050, 440, 0.2), 2, 22050);
  const FileBytes bytes = ReadBytes(ogg);
  spec.MusicBytes.assign(bytes.begin(), bytes.end());
  spec.MusicBytes.append(std::size_t{64} << 20, '\0');
  Start({Put("Zeros.tesshow", PackedShow(spec, Folder.Path(), 1))},
        {{"ALSOFT_CONF", Put("alsoft.conf", NullOutputConf())}, {"ALSOFT_DRIVERS", ""}});
  const Window window = WaitWindow();
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ASSERT_TRUE(WaitColour(window, kRed)) << Process->OUTPUT();
  // The first slide's second, the clock's wait for the music (2 s) and some leeway.
  EXPECT_TRUE(WaitColour(window, kGreen, 4500)) << Process->OUTPUT();
  EscapeAndExpectCleanEnd(window);
}

TEST_F(Player, TheDemoShowPlaysToItsEndAndThePlayerCloses) {
  // From its last seconds: the show folder's launcher passes the start time on.
  Start({"-time", "12500"}, {}, std::string(SP_DEMO_FOLDER) + "/Demo");
  const Window window = WaitWindow();
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ExpectCleanEnd(0);
}

// Under 1 GB of address space every thread starts and the GL driver is kept within the limit:
// each thread's own heap would reserve 64 MB that the player never uses.
TEST_F(Player, TheDemoShowPlaysToItsEndUnderAnAddressSpaceLimit) {
  if (test::kUnderThreadSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs the space";
  const std::string demo = std::string(SP_DEMO_FOLDER) + "/Demo";
  Start({"-c", "ulimit -v 1048576 && exec \"$0\" \"$@\"", demo, "-time", "12500"}, {},
        "/bin/sh");
  const Window window = WaitWindow(30000);
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ExpectCleanEnd(0);
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A player that cannot make its drawing context (too little address space, or no driver at all)
// has failed: instead of playing on in a black window it gives the message of a show that cannot
// start, logs why once, and ends with status 1.
TEST_F(Player, AShowThatCannotDrawSaysSoAndEndsWithStatus1) {
  const std::string demo = std::string(SP_DEMO_FOLDER) + "/Demo";
  struct Case {
    const char* Name;
    std::string Program;
    std::vector<std::string> Args;
    std::map<std::string, std::string> Env;
  };
  const Case cases[] = {
      {"512 MB of address space",
       "/bin/sh",
       {"-c", "ulimit -v 524288 && exec \"$0\" \"$@\"", demo, "-time", "12500"},
       {}},
      {"no driver",
       demo,
       {"-time", "12500"},
       {{"__EGL_VENDOR_LIBRARY_FILENAMES", Folder.Path() + "/none.json"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (test::kUnderThreadSanitizer && c.Program == "/bin/sh") continue;  // needs its shadow
    auto env = c.Env;
    env["SP_DIALOG_SCRIPT"] = Script("ok\n");
    Start(c.Args, env, c.Program);
    ExpectCleanEnd(1, 30000);
    const std::string output = Process->OUTPUT();
    EXPECT_NE(output.find("Scripted dialog: message \"\": Can`t Start Show\r"), std::string::npos)
        << output;
    EXPECT_EQ(CountOf(output, "TTesEngine: nothing can be drawn"), 1u) << output;
    EXPECT_LE(CountOf(output, "OpenGL context cannot be made"), 1u);
  }
}

// ---- A player that always answers

// Two long slides in a window of 1280 x 720, the second of full-slide boxes drawn over each
// other, none with a GUID (each missing one is reported): enough of them keep the engine in one
// frame for many seconds.
std::string SlowSecondSlideShow(int boxes) {
  std::string text = ProjectText({{{kRed, 60000}, {kGreen, 60000}}}, 0);
  // The software renderer's time goes with the pixels it fills.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"opt_scr_width=320",
                                                                     "opt_scr_width=1280"},
                                 {"opt_scr_height=240", "opt_scr_height=720"}})
    text.replace(text.find(from), from.size(), to);
  ProjectTextBuilder b;
  for (int i = 0; i < boxes; ++i)
    b.Object("Box", "Box")
        .Key("Size", "1280,720")
        .Key("Color1", RgbText(i % 2 ? kBlue : kYellow))
        .Object("kf", "KeyPoint")
        .Key("Time", "0")
        .End()
        .End();
  // Into the second slide's root, the project's last object (a second section of the same name
  // would not be read).
  const std::string root = "object Root:Container\r\nend\r\n";
  const size_t at = text.rfind(root);
  EXPECT_NE(at, std::string::npos) << text;
  if (at != std::string::npos)
    text.replace(at, root.size(), "object Root:Container\r\n" + b.Text().substr(3) + "end\r\n");
  ContainerWriter writer;
  writer.Add("Project.tes", text, 1);
  return writer.Build();
}

// Esc ends the player while the engine is inside a frame that takes long: the player leaves the
// frame and ends, and the frame is never presented. The software renderer on one thread, as a
// machine of any number of cores runs it, took 52 s over the frame where Esc ended the player in
// 0.8 s.
TEST_F(Player, EscEndsThePlayerWhileAFrameTakesLong) {
  Start({Put("Slow.tesshow", SlowSecondSlideShow(kSlowSlideBoxes))},
        {{"LP_NUM_THREADS", "1"}, {"SP_FRAME_TRACE", "1"}});
  const Window window = WaitWindow(30000);
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ASSERT_TRUE(WaitColour(window, kRed));
  // Both slides prepared and handed to the engine (the trace's phases): after the key, drawing
  // the slow slide's first frame is all the engine has to do.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string output = Process->OUTPUT();
        const size_t second = output.find("phase prepare ", output.find("phase prepare ") + 1);
        return second != std::string::npos &&
               output.find("phase deliver ", second) != std::string::npos;
      },
      30000))
      << Process->OUTPUT();
  Screen.KEY(window, XK_Right);
  // The engine gets well into the slide's first frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_FALSE(Process->POLL()) << Process->OUTPUT();
  // Esc comes while that frame is drawn: it has not been shown. A driver that draws it quickly
  // (one that ignores LP_NUM_THREADS) leaves nothing to test here.
  ASSERT_TRUE(Screen.PIXEL(window, 0.5, 0.5).Near(kRed))
      << "the slow slide was shown before Esc\n" << Process->OUTPUT();
  const size_t presented = CountOf(Process->OUTPUT(), "\nframe ");
  const auto asked = Clock::now();
  Screen.KEY(window, XK_Escape);
  const std::string output = ExpectEndOnceAsked(asked);
  // The engine was still inside the frame when the player asked it to stop.
  EXPECT_NE(output.find("the engine did not stop in time"), std::string::npos) << output;
  EXPECT_EQ(CountOf(output, "\nframe "), presented) << "a frame was presented after Esc\n"
                                                     << output;
  // A few lines for the missing GUIDs, not one a box.
  EXPECT_LT(CountOf(output, "TesObject GUID not Assigned"), 10u);
}

// ---- Finding the show

// A show folder NAME.app around a copy of the player, as the build assembles the demo's.
std::string MakeShowFolder(TempFolder& folder, const std::string& name) {
  const std::string binFolder =
      folder.Path() + "/" + name + ".app/Contents/Resources/viewer.app/Contents/Linux";
  std::filesystem::create_directories(binFolder);
  const std::string player = binFolder + "/slideplayer";
  std::filesystem::copy_file(SP_PLAYER_PATH, player);
  chmod(player.c_str(), 0755);
  return player;
}

TEST_F(Player, WithoutArgumentsTheShowFolderOpensItsOwnShowThenTheOneBesideIt) {
  const std::string player = MakeShowFolder(Folder, "Mine");
  Put("Mine.app/Contents/Resources/slideshow.dat",
      PackedShow({{{kBlue, 60000}}}, Folder.Path()));
  Put("Mine.tesshow", PackedShow({{{kYellow, 60000}}}, Folder.Path()));
  {
    SCOPED_TRACE("slideshow.dat before the .tesshow");
    Start({}, {}, player);
    ExpectShownThenEsc(kBlue);
  }
  std::filesystem::remove(Folder.Path() + "/Mine.app/Contents/Resources/slideshow.dat");
  {
    SCOPED_TRACE("the .tesshow beside the folder");
    Start({}, {}, player);
    ExpectShownThenEsc(kYellow);
  }
}

TEST_F(Player, APlainNameIsTakenFromTheFolderThePlayerWasStartedIn) {
  const std::string show = PackedShow({{{kBlue, 60000}}}, Folder.Path());
  Put("shows/Named.tesshow", show);
  Put("shows/Loose.tes", ProjectText({{{kGreen, 60000}}}, 0));
  struct Case {
    const char* word;
    TRgb colour;
  };
  // A packed show by its name with or without ".tesshow", and a loose project.
  const Case cases[] = {{"Named", kBlue}, {"Named.tesshow", kBlue}, {"Loose.TES", kGreen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Start({std::string("shows/") + c.word}, {}, SP_PLAYER_PATH, Folder.Path());
    ExpectShownThenEsc(c.colour);
  }
}

TEST_F(Player, TheFileLogLiesBesideTheProgramAndNoSwitchLogsNothing) {
  std::filesystem::create_directories(Folder.Path() + "/bin");
  std::filesystem::copy_file(SP_PLAYER_PATH, Folder.Path() + "/bin/slideplayer");
  const std::string show = Put("Named.tesshow", PackedShow({{{kBlue, 60000}}}, Folder.Path()));
  const std::string logFile = Folder.Path() + "/bin/slideplayer.log";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool fileLog;
  };
  const Case cases[] = {{"filelog", {show, "-filelog"}, true}, {"neither", {show}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Named by a path relative to the start folder, as a shell user would.
    Process.emplace("bin/slideplayer", c.args, std::map<std::string, std::string>{},
                    Folder.Path() + "/output.log", Folder.Path());
    const Window window = WaitWindow();
    // Its output goes to the files: they tell why no window came.
    ASSERT_NE(window, 0u) << "player ended: " << Process->POLL() << "\n"
                          << Process->OUTPUT() << Folder.Get("bin/slideplayer.log");
    Screen.KEY(window, XK_Escape);
    ASSERT_EQ(Process->WAIT(10000), 0);
    EXPECT_EQ(Process->OUTPUT(), "");
    std::ifstream log(logFile, std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(log.is_open(), c.fileLog);
    if (c.fileLog) {
      EXPECT_EQ(text.str().rfind("\xEF\xBB\xBF\r\n", 0), 0u) << "byte-order mark, CR LF";
      EXPECT_NE(text.str().find(kEpilog), std::string::npos) << text.str();
    }
    std::filesystem::remove(logFile);
  }
}

TEST_F(Player, ADamagedOrMissingShowGivesItsMessageAndEndsWithTheEpilog) {
  struct Case {
    const char* name;
    std::string file;
    std::string message;
  };
  const std::string damaged = Put("Damaged.tesshow", "not a container at all, only some words");
  const std::string missing = Folder.Path() + "/Missing.tesshow";
  const Case cases[] = {
      {"damaged", damaged, "Scripted dialog: message \"\": "},
      {"missing", missing,
       "Scripted dialog: message \"\": Slideshow File not Found\r\"" + missing + "\" or \"" +
           missing + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({c.file}, {{"SP_DIALOG_SCRIPT", Script("ok\n")}});
    ExpectCleanEnd(1);
    const std::string output = Process->OUTPUT();
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_NE(output.find(c.file), std::string::npos) << output;
  }
}

// A show replaced by a rename, the way copy tools update a file, and then deleted while it
// plays: the player reads the show it opened, and the pictures of later passes are its own.
TEST_F(Player, AShowReplacedOrDeletedWhileItPlaysKeepsShowingItsPictures) {
  auto pictures = [](std::vector<TRgb> colours) {
    TShowSpec spec;
    for (const TRgb& c : colours) spec.Slides.push_back({c, 300, "quick", {}, 300, {}, true});
    return spec;
  };
  const std::string show =
      Put("Show.tesshow", PackedShow(pictures({kRed, kGreen, kBlue, kYellow}), Folder.Path()));
  Start({show});
  const Window window = WaitWindow();
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ASSERT_TRUE(WaitColour(window, kRed, 3000));
  // Another show, its pictures stored in another order and of other sizes.
  TShowSpec other = pictures({kMagenta, kMagenta, kMagenta});
  other.Slides[0].Ms = 900;
  Put("New.tesshow", PackedShow(other, Folder.Path()));
  ASSERT_EQ(std::rename((Folder.Path() + "/New.tesshow").c_str(), show.c_str()), 0);
  for (const char* step : {"replaced", "deleted"}) {
    SCOPED_TRACE(step);
    // A whole pass later every slide shows its own picture again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    for (const TRgb& colour : {kGreen, kBlue, kYellow, kRed})
      EXPECT_TRUE(WaitColour(window, colour, 2000));
    std::filesystem::remove(show);
  }
  EscapeAndExpectCleanEnd(window);
}

// What is there but is no show file ends the player at once with a message: a pipe that nobody
// writes does not hold it, a folder or a device is not called missing.
TEST_F(Player, APipeAFolderOrADeviceAsTheShowEndsThePlayerWithAMessageAtOnce) {
  const std::string pipe = Folder.Path() + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_directories(Folder.Path() + "/folder");
  for (const std::string& file : {pipe, Folder.Path() + "/folder", std::string("/dev/zero")}) {
    SCOPED_TRACE(file);
    Start({"-exename", file}, {{"SP_DIALOG_SCRIPT", Script("ok\n")}});
    // An open that waited for a writer would hold the player for ever: its message comes as
    // soon as it is up, as a show's window would.
    const std::string message = "Scripted dialog: message \"\": Can`t Load Show\r\"" + file + "\"";
    WaitUntil(
        [&] { return Process->OUTPUT().find(message) != std::string::npos || Process->POLL(); },
        10000);
    EXPECT_NE(Process->OUTPUT().find(message), std::string::npos) << Process->OUTPUT();
    // Then it ends as every player does, once the graphics driver it began to load at launch is
    // in: 0.5 to 3.5 s after its last log line with its core shared with a busy process.
    ExpectCleanEnd(1);
  }
}

// A player whose show did not open ends without waiting for the graphics driver it began to load
// at launch: here that load never ends, the driver's description being a pipe that nobody writes.
TEST_F(Player, AShowThatDidNotOpenEndsThePlayerWhileTheGraphicsDriverStillLoads) {
  const std::string vendor = Folder.Path() + "/vendor.json";
  ASSERT_EQ(mkfifo(vendor.c_str(), 0600), 0);
  std::filesystem::create_directories(Folder.Path() + "/folder");
  Start({"-exename", Folder.Path() + "/folder"},
        {{"SP_DIALOG_SCRIPT", Script("ok\n")}, {"__EGL_VENDOR_LIBRARY_FILENAMES", vendor}});
  ExpectCleanEnd(1);
}

// A quit asked for while the show's load waits for the graphics driver ends the player at once:
// here the driver's load never ends, its description being a pipe that nobody writes.
TEST_F(Player, SigtermWhileTheShowWaitsForTheGraphicsDriverEndsThePlayerAtOnce) {
  const std::string vendor = Folder.Path() + "/vendor.json";
  ASSERT_EQ(mkfifo(vendor.c_str(), 0600), 0);
  Start({Put("Show.tesshow", PackedShow({{{kBlue, 60000}}}, Folder.Path()))},
        {{"SP_STARTUP_TRACE", "1"}, {"__EGL_VENDOR_LIBRARY_FILENAMES", vendor}});
  // Its engine made, the load asks for the window's drawing device, which waits for the driver.
  ExpectSigtermAtStageCancelsTheLoad("engine");
}

// The X server goes away under a playing show: the log says so and ends with its epilog.
TEST_F(Player, ALostDisplayIsLoggedAndTheLogEndsWithItsEpilog) {
  // A server of the test's own, so that the others' display stays.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t server = fork();
  ASSERT_GE(server, 0);
  if (server == 0) {
    close(ready[0]);
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string number;
  char c = 0;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  const std::string display = ":" + number;
  const std::string show = Put("Show.tesshow", PackedShow({{{kBlue, 60000}}}, Folder.Path()));
  Start({show}, {{"DISPLAY", display}});
  const bool shown = WaitUntil(
      [&] {
        return Process->OUTPUT().find("Start by NewActive") != std::string::npos ||
               Process->POLL();
      },
      10000);
  // The show plays: its frames go to the server.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  ASSERT_TRUE(shown) << Process->OUTPUT();
  const std::optional<int> code = Process->WAIT(5000);
  ASSERT_TRUE(code.has_value()) << Process->OUTPUT();
  EXPECT_EQ(*code, 1);
  const std::string output = Process->OUTPUT();
  const size_t lost = output.find("Lost the connection to the X display " + display);
  EXPECT_NE(lost, std::string::npos) << output;
  EXPECT_NE(output.find(kEpilog, lost == std::string::npos ? 0 : lost), std::string::npos)
      << output;
}

TEST_F(Player, TheRealMessageBoxEndsWithReturnOrWithSigterm) {
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "Return");
    Start({Folder.Path() + "/Missing.tesshow"});
    const Window box = WaitWindow();
    ASSERT_NE(box, 0u) << Process->OUTPUT();
    EXPECT_FALSE(Process->POLL());
    if (bySignal)
      Process->SIGNAL(SIGTERM);
    else
      Screen.KEY(box, XK_Return);
    ExpectCleanEnd(1);
  }
}

TEST_F(Player, APasswordShowOpensWithTheRightPasswordAndEndsWithAWrongOne) {
  TShowSpec spec{{{kGreen, 60000}}, {{"opt_usepass", "1"}, {"opt_pass", "sesame"}}};
  const std::string show = Put("Locked.tesshow", PackedShow(spec, Folder.Path()));
  {
    SCOPED_TRACE("right");
    Start({show}, {{"SP_DIALOG_SCRIPT", Script("text sesame\n")}});
    ExpectShownThenEsc(kGreen);
    EXPECT_NE(Process->OUTPUT().find("Scripted dialog: password"), std::string::npos);
  }
  {
    SCOPED_TRACE("wrong");
    Start({show}, {{"SP_DIALOG_SCRIPT", Script("text guess\nok\nok\n")}});
    ExpectCleanEnd(1);
    EXPECT_TRUE(Screen.WINDOWSOF(Process->GETPID()).empty());
  }
}

// ---- Printing

// The slide's quadrants, left to right and top to bottom, as the screen and the printed page
// show them, and where each lies as fractions of the picture.
const TRgb kQuadrants[4] = {kRed, kGreen, kBlue, kYellow};
constexpr double kQuadrantCentres[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};

// A first slide of four coloured quadrants, the top-left one printing the slide when clicked,
// then a magenta slide.
TShowSpec QuadrantShow(int32_t firstMs) {
  TSlide quadrants{{0, 0, 0}, firstMs};
  quadrants.Boxes = {{kRed, 50, -50, -50, "Print"},
                     {kGreen, 50, 50, -50},
                     {kBlue, 50, -50, 50},
                     {kYellow, 50, 50, 50}};
  return {{quadrants, {kMagenta, 60000}}};
}

TRgb Rgb(uint32_t c) { return {int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)}; }

TEST_F(Player, AClickOnAPrintObjectPrintsTheSlideToAPdfAndTheShowGoesOnAsBefore) {
  const std::string show = Put("Print.tesshow", PackedShow(QuadrantShow(6000), Folder.Path()));
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    const std::string pdf = Folder.Path() + (paused ? "/paused.pdf" : "/playing.pdf");
    // A paused show starts half-way through the first slide, which it holds from the start.
    std::vector<std::string> args{show};
    if (paused) args.insert(args.end(), {"-time", "3000"});
    // The print-and-save window's print button, then the print dialog printing to a PDF file;
    // GTK records the printed file among the recent files of the test's folder.
    Start(args, {{"SP_DIALOG_SCRIPT", Script("click 0\nfile " + pdf + "\n")},
                 {"XDG_DATA_HOME", Folder.Path()}});
    const Window window = WaitWindow();
    ASSERT_NE(window, 0u) << Process->OUTPUT();
    const Clock::time_point seen = Clock::now();
    if (paused) Screen.KEY(window, XK_space);
    // The quadrants come with the first frame, which a busy machine may show after the window.
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(
          WaitColour(window, kQuadrants[i], 10000, kQuadrantCentres[i][0], kQuadrantCentres[i][1]));

    // The player lets the mouse in a second after the show's open, which came before its window
    // was shown: a click a second after the window was seen is let in, and answered by the print
    // window's closing line.
    constexpr char kClosing[] = "sending screen restore!\n";
    std::this_thread::sleep_until(seen + kMouseGate);
    ASSERT_TRUE(Screen.CLICK(window, 0.25, 0.25));
    const bool printed =
        WaitUntil([&] { return Process->OUTPUT().find(kClosing) != std::string::npos; }, 15000);
    ASSERT_TRUE(printed) << Process->OUTPUT();
    const std::string output = Process->OUTPUT();
    const size_t status = output.find("print session = ");
    EXPECT_NE(status, std::string::npos) << output;
    EXPECT_LT(status, output.find(kClosing)) << output;
    EXPECT_EQ(output.find(kClosing), output.rfind(kClosing)) << "printed once\n" << output;

    // One page; the slide at the printable area's top-left corner, a quarter inch from the
    // paper's top and left edges with GTK's default margins, as wide as the area.
    const TPdfInfo info = ReadPdfInfo(pdf);
    EXPECT_EQ(info.Pages, 1) << info.Text;
    const std::vector<TPdfImageSize> images = ReadPdfImageSizes(pdf);
    ASSERT_EQ(images.size(), 1u);
    ASSERT_GT(images[0].Width, 0);
    const TPdfPageImage page(pdf, Folder.Path() + "/page");
    ASSERT_TRUE(page.Ok());
    constexpr double kMargin = 18;
    const double w = info.Width - 2 * kMargin;
    const double h = w * images[0].Height / images[0].Width;
    for (int i = 0; i < 4; ++i) {
      const TRgb printed =
          Rgb(page.At(kMargin + w * kQuadrantCentres[i][0], kMargin + h * kQuadrantCentres[i][1]));
      EXPECT_TRUE(printed.Near(kQuadrants[i])) << i << ": " << printed.Text();
    }
    EXPECT_TRUE(Rgb(page.At(kMargin + 2, kMargin + 2)).Near(kRed));
    EXPECT_TRUE(Rgb(page.At(kMargin + w - 3, kMargin + h - 3)).Near(kYellow));
    const TRgb white{255, 255, 255};
    EXPECT_TRUE(Rgb(page.At(kMargin - 3, kMargin + 3)).Near(white, 0));
    EXPECT_TRUE(Rgb(page.At(kMargin + 3, kMargin - 3)).Near(white, 0));
    EXPECT_TRUE(Rgb(page.At(kMargin + 3, kMargin + h + 3)).Near(white, 0));

    // Back as it was: a playing show moves on by itself; a paused one is still held, so Space
    // lets it go (were it playing, Space would hold it on the first slide).
    if (paused) Screen.KEY(window, XK_space);
    EXPECT_TRUE(WaitColour(window, kMagenta, 8000));
    EscapeAndExpectCleanEnd(window);
  }
}

}  // namespace
}  // namespace sp::test
