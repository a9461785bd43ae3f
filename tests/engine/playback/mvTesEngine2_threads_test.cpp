// The engine on its own thread over the spy renderer, with the music player's system clock in
// the test's hand and the main thread's messages drained by the test thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "IniFixture.h"
#include "ProjectTextBuilder.h"
#include "ShowSourceFixtures.h"
#include "SpyRenderer.h"
#include "base/time/ProcessorClock.h"
#include "engine/dialogs/mvTesDialogs.h"
#include "engine/frame/mvTesEngineUtils2.h"
#include "engine/overlay/ThirdSlideFace.h"
#include "engine/playback/mvTesEngine2.h"
#include "engine/slides/mvTesSlideLoader2.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "media/MusicShows.h"
#include "media/music/mvTesMusicPlayer2.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {
namespace {

using test::AddSlides;
using test::ProjectTextBuilder;
using test::SlideEffect;
using Keys = std::vector<std::pair<std::string, std::string>>;

std::atomic<double> gClock{0};
// >= 0: what the clock reads on the threads other than the test's (the music player's), which
// then see no time pass, as when they are held up.
std::atomic<double> gOthersRead{-1};
// > 0: the process stops for 4 s just before that many more readings of the clock on the test's
// thread.
std::atomic<int> gReadsBeforeStop{0};
thread_local bool tTestThread = false;
double TestClock() {
  if (!tTestThread) {
    const double frozen = gOthersRead.load();
    return frozen >= 0 ? frozen : gClock.load();
  }
  if (gReadsBeforeStop.load() > 0 && --gReadsBeforeStop == 0) gClock = gClock.load() + 4000;
  return gClock.load();
}
// The processor time the process has used: it stands unless a test moves it.
std::atomic<double> gRan{0};
double TestProcessorClock() { return gRan.load(); }

// An overlay that only keeps its dialogs; counters the test thread may read.
class TFakeOverlay : public TThirdSlide {
 public:
  void TIMER(double) override { ++Timers; }
  void MOUSEPROC(uint32_t, int32_t, int32_t, int32_t, TMouseAction, TTesActionInfo&, TTesObject*& hit,
                 bool& handled) override {
    hit = nullptr;
    handled = false;
    ++Mice;
  }
  void ADDDIALOG(TTesDialog* dialog) override { Dialogs.push_back(TRef<TTesDialog>(dialog)); }
  void DELETEDIALOG(int32_t) override {
    if (!Dialogs.empty()) Dialogs.pop_back();
  }
  void CLOSEALLMODALDIALOGS() override { Dialogs.clear(); }
  TTesDialog* GETLASTDIALOG() override { return Dialogs.empty() ? nullptr : Dialogs.back().get(); }
  bool GETPAUSED() override { return false; }
  TNAVPANELSTATUS GETNAVPANELSTATUS() override { return 0; }
  bool GETPANELSUPPRESSED() const override { return false; }
  void SETPANELSUPPRESSED(bool) override {}
  void DRAWTO(TDeviceDrawer*) override { ++Draws; }

  std::vector<TRef<TTesDialog>> Dialogs;
  static inline std::atomic<int32_t> Timers{0}, Mice{0}, Draws{0};
};

// An engine whose pass of the given number, or the first once FailNow is set, raises bad_alloc.
class TFailingEngine : public TTesEngine {
 public:
  TFailingEngine(TDrawDevice* device, TThreadEventList* client, int failingPass)
      : TTesEngine(device, true, true, false, client), FailingPass(failingPass) {}
  std::atomic<bool> FailNow{false};

 protected:
  void MAINLOOP() override {
    if (++Passes == FailingPass || FailNow) throw std::bad_alloc();
    TTesEngine::MAINLOOP();
  }

 private:
  int FailingPass;
  int Passes = 0;
};

// An engine whose passes the test runs on its own thread.
class TPassEngine : public TTesEngine {
 public:
  using TTesEngine::TTesEngine;
  // What the thread runs first.
  void BEGIN() { INITIALIZER(); }
  void PASS() { MAINLOOP(); }
};

struct TMessage {
  int32_t Code = 0;
  std::vector<int32_t> Values;
  std::u16string Text;
};

// A show of plain slides ending at the given times; each slide's keys as given.
std::string ShowText(const std::vector<int>& ends, const std::vector<Keys>& slideKeys,
                     const std::string& endAction) {
  ProjectTextBuilder b;
  b.Section("Main")
      .Key("opt_repeat", endAction)
      .Key("opt_scr_full", "0")
      .Key("opt_scr_width", "320")
      .Key("opt_scr_height", "240");
  std::vector<SlideEffect> slides;
  for (size_t i = 0; i < ends.size(); ++i)
    slides.push_back(SlideEffect{"", "", {}, i < slideKeys.size() ? slideKeys[i] : Keys{}});
  AddSlides(b, ends, slides);
  return b.Text();
}

class EnginePasses : public ::testing::Test {
 protected:
  void SetUp() override {
    gClock = 100000;
    gOthersRead = -1;
    gReadsBeforeStop = 0;
    tTestThread = true;
    mvTesMusicPlayer2::SYSTEMCLOCK = &TestClock;
    PROCESSORCLOCK = &TestProcessorClock;
    Client->OnPerform = [this](TThreadEventList*, uint32_t, TRefObject* data, bool& handled) {
      handled = true;
      auto* event = dynamic_cast<TTesEventData*>(data);
      if (!event) return;
      TMessage m{event->Code, event->Values, {}};
      if (auto* text = dynamic_cast<TStrValue*>(event->Data)) m.Text = text->Value;
      Messages.push_back(m);
    };
    MakeEngine();
  }

  // failingPass > 0: the engine's pass of that number raises, as when memory runs out.
  void MakeEngine(int failingPass = 0) {
    Engine.Reset();
    Messages.clear();
    auto* device = new TDrawDevice(0);
    device->SETPARAMS({0, 0, 320, 240}, {}, false);
    if (failingPass > 0)
      Engine.Reset(new TFailingEngine(device, Client.get(), failingPass));
    else
      Engine.Reset(new TTesEngine(device, true, true, false, Client.get()));
    Engine->SETREPSTOPENABLED(true);
  }

  void TearDown() override {
    Engine.Reset();
    // Hooks change only while no thread runs.
    LOADTHIRDSLIDE = nullptr;
    mvTesMusicPlayer2::SYSTEMCLOCK = nullptr;
    PROCESSORCLOCK = nullptr;
  }

  // Opens on the test thread, as the viewer's first open does, then starts the thread.
  void Start(const std::string& text, double position = 0, bool play = true) {
    Open(text, position);
    ASSERT_TRUE(Engine->START());
    if (play) SetPaused(false);
  }

  void Open(const std::string& text, double position = 0) {
    TRef<TIniFile> ini = test::LoadIni(text);
    Engine->OPEN(ALLOCMAPPEDFILEACCESSOR(), ini.Detach(), true, true, position);
  }

  void SetPaused(bool paused) { Engine->GETEVENTLIST()->POST(TEE_PAUSE, new TModeData(paused)); }

  // An engine whose passes the test runs, opened on a repeating show of two slides unless given
  // another; its renderer is the spy.
  // window: the device's native window (0: none). The engine has run its thread's start.
  TRef<TPassEngine> OpenPassEngine(test::TSpyRenderer*& spy, TNativeWindow window = 0,
                                   const std::string& text = ShowText({1000, 2000}, {}, "repeat")) {
    auto* device = new TDrawDevice(window);
    device->SETPARAMS({0, 0, 320, 240}, {}, false);
    TRef<TPassEngine> engine(new TPassEngine(device, true, true, false, Client.get()));
    TRef<TIniFile> ini = test::LoadIni(text);
    engine->OPEN(ALLOCMAPPEDFILEACCESSOR(), ini.Detach(), true, true, 0);
    spy = dynamic_cast<test::TSpyRenderer*>(
        engine->GETDRAWCONTROLLER()->DRAWER()->SCREEN()->RENDERER());
    engine->BEGIN();
    return engine;
  }

  void Drain() { Client->PROCESSEVENTS(); }

  // One pass of a pass engine after the clocks moved by ms: the system's and, when given, the
  // sound output's with it, as while the show plays.
  void PlayPass(TPassEngine& engine, double ms, test::FakeOutputPlayer* output = nullptr) {
    gClock = gClock.load() + ms;
    if (output) output->Time = output->Time + ms;
    engine.PASS();
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Un-pauses the pass engine and plays it, the clocks moving 5 ms a pass, until its show has
  // run half a second; false when it does not.
  bool PlayHalfASecond(TPassEngine& engine, test::FakeOutputPlayer* output = nullptr) {
    engine.GETEVENTLIST()->POST(TEE_PAUSE, new TModeData(false));
    for (int i = 0; i < 5000 && !(engine.GETACTIVE() && engine.GETLOADERTIME() >= 500); ++i)
      PlayPass(engine, 5, output);
    return engine.GETACTIVE();
  }
  // The furthest the show's time gets in 200 passes while the clocks stand.
  double FurthestWhileTheClocksStand(TPassEngine& engine,
                                     test::FakeOutputPlayer* output = nullptr) {
    double furthest = engine.GETLOADERTIME();
    for (int i = 0; i < 200; ++i) {
      PlayPass(engine, 0, output);
      furthest = std::max(furthest, engine.GETLOADERTIME());
    }
    return furthest;
  }
  // After a stall the show got no further than where it stood, and once its music is back it
  // runs on from there.
  void ExpectHeldThenRunningOnFrom(TPassEngine& engine, double stood, double furthest,
                                   test::FakeOutputPlayer* output = nullptr) {
    EXPECT_LT(furthest, stood + 50) << "the show ran on from a time read after the stop";
    for (int i = 0; i < 2000 && !engine.GETACTIVE(); ++i) PlayPass(engine, 0, output);
    ASSERT_TRUE(engine.GETACTIVE());
    for (int i = 0; i < 20; ++i) PlayPass(engine, 5, output);
    EXPECT_NEAR(engine.GETLOADERTIME(), stood + 100, 50);
  }

  // Drains the messages until the condition holds; the clock stands.
  bool Until(const std::function<bool()>& done, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      Drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Drain();
    return done();
  }

  // Moves the clock in steps of step ms, giving the engine a few passes for each.
  void Advance(double ms, double step = 10) {
    for (double done = 0; done < ms; done += step) {
      gClock = gClock.load() + step;
      std::this_thread::sleep_for(std::chrono::milliseconds(6));
      Drain();
    }
  }

  // Runs the clock until the engine is active (it first waits for its slides and music).
  bool WaitActive() { return Until([this] { return Engine->GETACTIVE(); }); }

  // Runs the clock until the last position report reaches ms.
  bool RunTo(double ms, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (LastPosition() >= ms) return true;
      Advance(10);
    }
    return LastPosition() >= ms;
  }

  std::vector<TMessage> Of(int32_t code) const {
    std::vector<TMessage> out;
    for (const TMessage& m : Messages)
      if (m.Code == code) out.push_back(m);
    return out;
  }
  int32_t LastPosition() const {
    const std::vector<TMessage> reports = Of(TEE_POSITION);
    return reports.empty() ? -1 : reports.back().Values[1];
  }
  int32_t EndReports() const {
    int32_t n = 0;
    for (const TMessage& m : Of(TEE_POSITION)) n += m.Values[3];
    return n;
  }

  test::TSpyEngineScope Spy;
  TRef<TThreadEventList> Client{new TThreadEventList};
  TRef<TTesEngine> Engine;
  std::vector<TMessage> Messages;
};

TEST_F(EnginePasses, TheFirstOpenSetsUpTheWindowAndTheFirstPaintIsReported) {
  Start(ShowText({1000, 2000, 3000}, {}, "repeat"), 0, false);
  ASSERT_TRUE(Until([this] { return !Of(TEE_FIRSTDRAW).empty(); }));
  const std::vector<TMessage> setup = Of(TEE_WINDOWSETUP);
  ASSERT_EQ(setup.size(), 1u);
  EXPECT_EQ(setup[0].Values, (std::vector<int32_t>{320, 240, TWM_BORDER}));
  // The window setup comes first; the paused show reports its position once.
  EXPECT_EQ(Messages.front().Code, TEE_WINDOWSETUP);
  ASSERT_TRUE(Until([this] { return !Of(TEE_POSITION).empty(); }));
  EXPECT_EQ(Of(TEE_POSITION)[0].Values, (std::vector<int32_t>{0, 0, 3000, 0}));

  // A renderer lost and back: the first frame is reported again.
  Engine->GETDRAWCONTROLLER()->RNDLOST();
  ASSERT_TRUE(Until([this] { return Of(TEE_FIRSTDRAW).size() == 2; }));
  EXPECT_EQ(Of(TEE_WINDOWSETUP).size(), 1u);
}

TEST_F(EnginePasses, WhileTheFirstSlideIsPreparedAFrameIsDrawnButNotPresented) {
  test::TSpyRenderer* spy = nullptr;
  TRef<TPassEngine> engine = OpenPassEngine(spy);
  ASSERT_NE(spy, nullptr);
  // The thread's start drew the frame and started the loader; no pass has run, so no slide has
  // come through the engine's queue (a pass could already find them: the loader runs beside it).
  Drain();
  EXPECT_EQ(spy->Scenes, 1);
  EXPECT_EQ(spy->Presents, 0);
  EXPECT_TRUE(Of(TEE_FIRSTDRAW).empty());
  // It draws what a slide's first frame draws, a box and a picture, so that a driver that
  // compiles its code for each kind of draw on first use has done so before that frame.
  const auto textured = std::count_if(spy->Draws.begin(), spy->Draws.end(), [](const auto& draw) {
    return std::any_of(draw.Textures.begin(), draw.Textures.end(), [](auto* t) { return t; });
  });
  EXPECT_GE(textured, 1);
  EXPECT_GE(std::ssize(spy->Draws) - textured, 1);
  engine->STOP();
}

// The window is shown by the first frame's report: that frame is presented, and reported, by the
// pass that finds the first slides in, without waiting for the window. The window's map (a
// refresh) paints it once more; a still frame is not painted again otherwise.
TEST_F(EnginePasses, TheFirstFrameIsPresentedAsSoonAsTheFirstSlidesAreIn) {
  test::TSpyRenderer* spy = nullptr;
  // A device with a window.
  TRef<TPassEngine> engine = OpenPassEngine(spy, 42);
  ASSERT_NE(spy, nullptr);
  const auto pass = [&] {
    engine->PASS();
    Drain();
  };
  for (int i = 0; i < 5000 && Of(TEE_FIRSTDRAW).empty(); ++i) pass();
  ASSERT_EQ(Of(TEE_FIRSTDRAW).size(), 1u);
  // The unseen frame of the thread's start, then the first frame.
  EXPECT_EQ(spy->Scenes, 2);
  EXPECT_EQ(spy->Presents, 1);
  EXPECT_GE(engine->GETSTARTUPSTAGE(), TStartupStage::WindowFilling);
  pass();
  EXPECT_EQ(spy->Presents, 1);
  engine->GETDRAWCONTROLLER()->DEVICEREFRESH();
  pass();
  EXPECT_EQ(spy->Presents, 2);
  pass();
  EXPECT_EQ(spy->Presents, 2) << "a still frame is not painted again";
  EXPECT_EQ(Of(TEE_FIRSTDRAW).size(), 1u);
  engine->STOP();
}

// A window of a new size gets slides laid out for it, painted at that size; a refresh alone keeps
// them.
TEST_F(EnginePasses, ANewDeviceSizeLaysTheSlidesOutAgain) {
  test::TSpyRenderer* spy = nullptr;
  TRef<TPassEngine> engine = OpenPassEngine(spy, 42);
  ASSERT_NE(spy, nullptr);
  const auto pass = [&] {
    engine->PASS();
    Drain();
  };
  for (int i = 0; i < 5000 && Of(TEE_FIRSTDRAW).empty(); ++i) pass();
  ASSERT_EQ(Of(TEE_FIRSTDRAW).size(), 1u);
  TTesSlideLoader* loader = engine->GETLOADER();
  engine->GETDRAWCONTROLLER()->DEVICEREFRESH();
  pass();
  EXPECT_EQ(engine->GETLOADER(), loader);
  engine->GETDRAWCONTROLLER()->DEVICE()->SETPARAMS({0, 0, 400, 300}, {}, false);
  pass();
  ASSERT_NE(engine->GETLOADER(), nullptr);
  EXPECT_EQ(engine->GETLOADER()->GETSIZE(), (TSize{400, 300}));
  // The screen takes the new size, with a renderer of its own, when it draws a frame.
  const T3DScreen* screen = engine->GETDRAWCONTROLLER()->DRAWER()->SCREEN();
  for (int i = 0; i < 5000 && screen->DEVICERECT() != TRect{0, 0, 400, 300}; ++i) pass();
  EXPECT_EQ(screen->DEVICERECT(), (TRect{0, 0, 400, 300}));
  engine->STOP();
}

TEST(LoaderMode2AllocMode, FullScreenOtherwiseTheBorderDecides) {
  EXPECT_EQ(LOADERMODE2ALLOCMODE(1, true), TWM_FULLSCREEN);
  EXPECT_EQ(LOADERMODE2ALLOCMODE(1, false), TWM_FULLSCREEN);
  EXPECT_EQ(LOADERMODE2ALLOCMODE(0, true), TWM_BORDER);
  EXPECT_EQ(LOADERMODE2ALLOCMODE(0, false), TWM_NOBORDER);
}

TEST_F(EnginePasses, AShowWithoutSlidesStillPaintsItsFirstFrame) {
  Start(ShowText({}, {}, "stop"));
  ASSERT_TRUE(Until([this] { return !Of(TEE_FIRSTDRAW).empty(); }));
  EXPECT_FALSE(Engine->GETACTIVE());
}

TEST_F(EnginePasses, AStopPointHaltsAtItsTimeAndClearingItResumesFromThere) {
  Start(ShowText({1000, 2000, 3000, 4000}, {{}, {{"Pers_EndAction", "pause"}}}, "repeat"));
  ASSERT_TRUE(WaitActive());
  ASSERT_TRUE(Until(
      [this] {
        Advance(10);
        return Engine->GETHALTED();
      },
      30));
  // Reports go out for changes of more than 20 ms: the last one lies within that of the stop.
  Advance(20);
  const int32_t halted = LastPosition();
  EXPECT_GT(halted, 1979);
  EXPECT_LE(halted, 2000);
  // The clock runs on; the show stands at the stop time.
  Advance(300);
  EXPECT_TRUE(Engine->GETHALTED());
  EXPECT_EQ(LastPosition(), halted);

  const size_t before = Of(TEE_POSITION).size();
  Engine->SETHALTED(false);
  ASSERT_TRUE(WaitActive());
  ASSERT_TRUE(RunTo(2100));
  // It goes on from the stop time, not from where the clock ran meanwhile.
  const std::vector<TMessage> reports = Of(TEE_POSITION);
  ASSERT_GT(reports.size(), before);
  EXPECT_LT(reports[before].Values[1], 2060);
  for (const TMessage& m : reports) EXPECT_LE(m.Values[1], 2300);
  EXPECT_FALSE(Engine->GETHALTED());
  // Read once the thread has ended: the next stop point is the same slide one pass later.
  Engine->STOP();
  EXPECT_TRUE(Engine->GETREPSTOP().Valid);
  EXPECT_EQ(Engine->GETREPSTOP().Time, 6000);
}

TEST_F(EnginePasses, ALoopSlideJumpsBackByWholeLoopLengthsWithoutHalting) {
  Start(ShowText({1000, 2000, 3000}, {{}, {{"Pers_EndAction", "loop"}}}, "repeat"));
  ASSERT_TRUE(WaitActive());
  ASSERT_TRUE(RunTo(1900, 30));
  // Past the loop's end the show is back in the slide, and plays on.
  const size_t before = Of(TEE_POSITION).size();
  Advance(300);
  ASSERT_TRUE(WaitActive());
  Advance(100);
  std::vector<TMessage> reports = Of(TEE_POSITION);
  bool wentBack = false;
  for (size_t i = before; i < reports.size(); ++i) {
    EXPECT_LT(reports[i].Values[1], 2000);
    EXPECT_GE(reports[i].Values[1], 1000);
    wentBack = wentBack || reports[i].Values[1] < reports[i - 1].Values[1];
  }
  EXPECT_TRUE(wentBack);
  EXPECT_FALSE(Engine->GETHALTED());
  Engine->STOP();
  EXPECT_TRUE(Engine->GETREPSTOP().Valid);
  EXPECT_EQ(Engine->GETREPSTOP().Time, 2000);
  EXPECT_EQ(Engine->GETREPSTOP().LoopLength, 1000);
}

TEST_F(EnginePasses, LaunchPointsFireOnceEachIncludingTwoAtTheSameTime) {
  const Keys a{{"Pers_RunApp", "1"}, {"RunAppFN", "first"}};
  const Keys b{{"Pers_RunApp", "1"}, {"RunAppFN", "second"}};
  const Keys c{{"Pers_RunApp", "1"}, {"RunAppFN", "third"}};
  // The second slide lasts no time: its launch point and the third's share one time.
  Start(ShowText({1000, 1000, 2000, 3000}, {{}, a, b, c}, "stop"));
  ASSERT_TRUE(WaitActive());
  ASSERT_TRUE(RunTo(2200, 30));
  std::vector<std::u16string> launched;
  for (const TMessage& m : Of(TEE_ACTION)) {
    EXPECT_EQ(m.Values[0], 10);
    launched.push_back(m.Text);
  }
  EXPECT_EQ(launched, (std::vector<std::u16string>{u"first", u"second", u"third"}));
}

TEST_F(EnginePasses, StopAndCloseShowsReportTheirEndOnce) {
  for (const char* action : {"stop", "close"}) {
    SCOPED_TRACE(action);
    MakeEngine();
    Start(ShowText({1000, 2000}, {}, action));
    ASSERT_TRUE(WaitActive());
    ASSERT_TRUE(Until(
        [this] {
          Advance(20);
          return EndReports() > 0;
        },
        30));
    Advance(400);
    EXPECT_EQ(EndReports(), 1);
    for (const TMessage& m : Of(TEE_POSITION)) {
      EXPECT_LE(m.Values[1], 2000);
      if (m.Values[3]) {
        EXPECT_EQ(m.Values, (std::vector<int32_t>{0, 2000, 2000, 1}));
      }
    }
  }
}

// Not even for a moment within a pass do the slides see a time past the end of a show that stops
// there, though its frames are drawn ahead of the clock: the loader would move its window on to a
// next pass that never comes.
TEST_F(EnginePasses, TheSlidesNeverRunPastTheEndOfAShowThatStops) {
  Open(ShowText({1000, 2000}, {}, "stop"));
  TRef<TTiming> timing = TRef<TTiming>::Share(Engine->GETLOADER()->GETTIMING());
  ASSERT_TRUE(Engine->START());
  SetPaused(false);
  ASSERT_TRUE(WaitActive());
  std::atomic<bool> done{false};
  double latest = 0;
  std::jthread sampler([&] {
    while (!done.load()) latest = std::max(latest, timing->Time.load());
  });
  EXPECT_TRUE(Until(
      [this] {
        Advance(20);
        return EndReports() > 0;
      },
      30));
  Advance(1000);
  done = true;
  sampler.join();
  EXPECT_EQ(latest, 2000);
}

// Cuts are transitions without effect: a show of cuts only never makes the transitions' effecter
// nor its cell buffers.
TEST_F(EnginePasses, AShowOfCutsPreparesNoTransition) {
  Start(ShowText({1000, 2000}, {}, "repeat"));
  ASSERT_TRUE(WaitActive());
  ASSERT_TRUE(RunTo(2200, 30));
  Engine->STOP();
  EXPECT_EQ(Engine->GETDRAWCONTROLLER()->DRAWER()->EFFECTER(), nullptr);
}

TEST_F(EnginePasses, ARepeatingShowNeverEnds) {
  Start(ShowText({1000, 2000}, {}, "repeat"));
  ASSERT_TRUE(WaitActive());
  ASSERT_TRUE(RunTo(2600, 30));
  EXPECT_EQ(EndReports(), 0);
  Engine->STOP();
  EXPECT_EQ(Engine->GETREPSTOP().Time, NOPOINTTIME);
}

TEST_F(EnginePasses, AWaitingOpenKeepsItsShowAndTakesTheNewerIdAndPosition) {
  Open(ShowText({1000, 2000, 3000}, {}, "repeat"));
  // Both wait in the queue for the engine's first pass: the position request moves the open.
  auto* open = new TOpenParams;
  open->OpenId = 1;
  open->Ini = test::LoadIni(ShowText({500, 4000}, {}, "repeat")).Detach();
  open->Accessor = ALLOCMAPPEDFILEACCESSOR();
  Engine->GETEVENTLIST()->POST(TEE_OPEN, open);
  auto* seek = new TOpenParams;
  seek->OpenId = 2;
  seek->Position = 1500;
  Engine->GETEVENTLIST()->POST(TEE_OPEN, seek);
  ASSERT_TRUE(Engine->START());
  ASSERT_TRUE(Until([this] {
    const std::vector<TMessage> reports = Of(TEE_POSITION);
    return !reports.empty() && reports.back().Values[0] == 2;
  }));
  EXPECT_EQ(Of(TEE_POSITION).back().Values, (std::vector<int32_t>{2, 1500, 4000, 0}));
  for (const TMessage& m : Of(TEE_POSITION)) EXPECT_NE(m.Values[0], 1);
}

TEST_F(EnginePasses, DialogsOpenAndCloseOnTheOverlayAndTheDialogFlagFollows) {
  LOADTHIRDSLIDE = [](const TThirdSlideArgs& args) -> TThirdSlide* {
    EXPECT_NE(args.Root, nullptr);
    EXPECT_EQ(args.TotalTime, 3000);
    return new TFakeOverlay;
  };
  std::string text = ShowText({1000, 2000, 3000}, {}, "repeat");
  text += "[dialog_1_]\r\nhelp=1\r\n";
  Start(text, 0, false);
  ASSERT_TRUE(Until([this] { return !Of(TEE_FIRSTDRAW).empty(); }));
  EXPECT_FALSE(Engine->ISDIALOGMODE());
  EXPECT_GT(TFakeOverlay::Timers.load(), 0);
  EXPECT_GT(TFakeOverlay::Draws.load(), 0);

  Engine->GETEVENTLIST()->POST(TEE_HELP, nullptr);
  EXPECT_TRUE(Until([this] { return Engine->ISDIALOGMODE(); }));
  Engine->GETEVENTLIST()->POST(TEE_CLOSEDIALOG, nullptr);
  EXPECT_TRUE(Until([this] { return !Engine->ISDIALOGMODE(); }));

  // A mouse event goes to the overlay first; its mapped action reaches the main thread.
  auto* mouse = new mvTesEngineTypes::TMouseData;
  mouse->X = 10;
  mouse->Y = 10;
  mouse->Button = 1;
  mouse->Action = 1;
  mouse->MappedAction.Action = 3;
  Engine->GETEVENTLIST()->POST(TEE_MOUSE, mouse);
  ASSERT_TRUE(Until([this] { return !Of(TEE_ACTION).empty(); }));
  EXPECT_EQ(Of(TEE_ACTION)[0].Values, (std::vector<int32_t>{3, 0}));
  EXPECT_GT(TFakeOverlay::Mice.load(), 0);

  Engine->GETEVENTLIST()->POST(TEE_HELP, nullptr);
  EXPECT_TRUE(Until([this] { return Engine->ISDIALOGMODE(); }));
  // Stopping frees the overlay: no dialog is open any more.
  Engine->STOP();
  EXPECT_FALSE(Engine->ISDIALOGMODE());
}

// A kiosk that repeats for weeks passes 2^31 ms: reports stay pinned to the 32-bit range and
// still come every 20 ms of show time.
TEST_F(EnginePasses, PositionsBeyondThe32BitRangeAreReportedPinned) {
  Start(ShowText({1000, 2000, 3000}, {}, "repeat"), 3.0e9);
  ASSERT_TRUE(WaitActive());
  const size_t before = Of(TEE_POSITION).size();
  Advance(200);
  const std::vector<TMessage> reports = Of(TEE_POSITION);
  EXPECT_GE(reports.size(), before + 3);
  for (const TMessage& m : reports) EXPECT_EQ(m.Values[1], 2147483647);
}

TEST_F(EnginePasses, StoppingTwiceIsHarmless) {
  Start(ShowText({1000, 2000, 3000}, {}, "repeat"));
  ASSERT_TRUE(WaitActive());
  Engine->STOP();
  EXPECT_EQ(Engine->GETLOADER(), nullptr);
  EXPECT_EQ(Engine->GETMUSIC(), nullptr);
  Engine->STOP();
  EXPECT_FALSE(Engine->GETBUSY());
}

// A container of the given times, without a slide, as the loader delivers it.
TRef<TDrawContainer> Container(double start, double end, double effectIn, double nextEffect) {
  TRef<TDrawContainer> c(new TDrawContainer);
  c->Times = {start, end, effectIn, nextEffect, end + nextEffect};
  return c;
}

TEST_F(EnginePasses, TheClockWaitsOnlyForTheSlidesTheShowTimeShows) {
  // Slide 1 from 0 to 1000, slide 2 dissolving in over 300 ms from 1000 on, slide 3 after it;
  // and the slide before a show that opens on a 300 ms transition into its first slide.
  TRef<TDrawContainer> one = Container(0, 1000, 0, 300), two = Container(1000, 2000, 300, 0),
                       three = Container(2000, 3000, 0, 0);
  TRef<TDrawContainer> before = Container(-1073741823, 0, 0, 300),
                       opening = Container(0, 1000, 300, 0);
  struct TCase {
    double Time;
    std::vector<TDrawContainer*> Window;
    bool Ready;
  } cases[] = {
      {0, {one.get()}, true},
      {999, {one.get()}, true},
      {999, {one.get(), two.get(), three.get()}, true},
      // In the transition into slide 2 both slides are needed.
      {1100, {one.get()}, false},
      {1100, {one.get(), two.get()}, true},
      // A slide that has left the screen is no window to start from.
      {1500, {one.get()}, false},
      // Held a fraction of a ms past the cut into slide 3, the show has the window the loader
      // picks on the whole ms: the slide that leaves there, and slide 3.
      {2000.2, {two.get(), three.get()}, true},
      {1999.6, {two.get(), three.get()}, true},
      {0, {before.get()}, false},
      {0, {before.get(), opening.get()}, true},
      {0, {}, false},
  };
  for (const TCase& c : cases) {
    MakeEngine();
    Open(ShowText({1000, 2000, 3000}, {}, "repeat"), c.Time);
    Engine->GETEVENTLIST()->POST(TEE_SLIDELIST,
                                 new TSlideData(c.Window.data(), int32_t(c.Window.size())));
    Engine->GETEVENTLIST()->PROCESSEVENTS();
    ASSERT_EQ(Engine->GETCONTAINERCOUNT(), int32_t(c.Window.size()));
    EXPECT_EQ(Engine->READY(), c.Ready) << "at " << c.Time << " with " << c.Window.size();
    EXPECT_EQ(Engine->READYDRAW(), c.Ready) << "at " << c.Time << " with " << c.Window.size();
  }
  // The engine lets go of the containers before they go.
  Engine.Reset();
}

TEST_F(EnginePasses, ThePlayingShowFillsItsWindowOfThree) {
  Start(ShowText({1000, 2000, 3000, 4000}, {}, "repeat"));
  ASSERT_TRUE(WaitActive());
  ASSERT_TRUE(Until([this] { return Engine->GETCONTAINERCOUNT() == 3; }));
  ASSERT_TRUE(RunTo(1500));
  // Past slide 1 the window moves on and is full again.
  EXPECT_TRUE(Until([this] { return Engine->GETCONTAINERCOUNT() == 3; }));
}

// A pass that runs out of memory ends the engine's loop: the player is told once, instead of
// waiting for frames that never come, that the show could not start or, once it played, that it
// cannot go on.
TEST_F(EnginePasses, AFailingPassEndsTheShowWithItsMessageOnce) {
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "while it plays" : "at the first pass");
    MakeEngine(playing ? std::numeric_limits<int>::max() : 1);
    Start(ShowText({1000, 2000}, {}, "repeat"));
    if (playing) {
      ASSERT_TRUE(WaitActive());
      static_cast<TFailingEngine*>(Engine.get())->FailNow = true;
    }
    ASSERT_TRUE(Until([this] { return !Of(TEE_FAILURE).empty(); }));
    EXPECT_TRUE(Engine->WAITTHREADEXIT(10000));
    Drain();
    const std::vector<TMessage> failures = Of(TEE_FAILURE);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Text, playing ? PLAYBACKSTOPPEDERROR : PLAYBACKSTARTERROR);
    EXPECT_TRUE(Of(TEE_ACTION).empty());
  }
}

// Without a drawing context nothing can be shown: the show has failed, once, and the engine does
// not try again pass after pass.
TEST_F(EnginePasses, ARendererThatCannotBeMadeEndsTheShowOnce) {
  test::TSpyEngine::RenderersFail = true;
  const int32_t made = test::TSpyEngine::RenderersMade;
  Start(ShowText({1000, 2000}, {}, "repeat"));
  ASSERT_TRUE(Until([this] { return !Of(TEE_FAILURE).empty(); }));
  Advance(200);
  Engine.Reset();
  test::TSpyEngine::RenderersFail = false;
  const std::vector<TMessage> failures = Of(TEE_FAILURE);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Text, PLAYBACKSTARTERROR);
  EXPECT_TRUE(Of(TEE_FIRSTDRAW).empty());
  EXPECT_EQ(test::TSpyEngine::RenderersMade, made + 1);
}

TEST_F(EnginePasses, AShowWithMusicPlaysWithoutAnAudioDevice) {
  ASSERT_FALSE(wpMusic3::MUSICALLOC);
  test::MusicShow show;
  show.Ends = {1000, 2000, 3000};
  show.ShowObjects = {test::Music({test::Track({test::Item("song.ogg", 3000)})})};
  Start(test::MusicShowText(show));
  ASSERT_TRUE(WaitActive());
  ASSERT_TRUE(RunTo(500, 30));
}

// The sound output opened for the test's shows below: held until the test lets it go, then none
// (the clock runs on the system's), or a failure while the player is made.
std::atomic<bool> gOutputLetGo{false};
TMusicPlayer* HeldOutput() {
  while (!gOutputLetGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return nullptr;
}
TMusicPlayer* FailingOutput() { throw std::bad_alloc(); }

// Sets the output hook before the engine's threads run, and frees the engine before the hook
// changes back; the held output is let go on every path.
class TOutputScope {
 public:
  TOutputScope(TRef<TTesEngine>& engine, wpMusic3::TMusicAlloc output) : Engine(engine) {
    gOutputLetGo = false;
    wpMusic3::MUSICALLOC = output;
  }
  ~TOutputScope() {
    gOutputLetGo = true;
    Engine.Reset();
    wpMusic3::MUSICALLOC = nullptr;
  }

 private:
  TRef<TTesEngine>& Engine;
};

std::string MusicShowOfThree() {
  test::MusicShow show;
  show.Ends = {1000, 2000, 3000};
  show.ShowObjects = {test::Music({test::Track({test::Item("song.ogg", 3000)})})};
  return test::MusicShowText(show);
}

TEST_F(EnginePasses, TheFirstFrameDoesNotWaitForTheSoundOutputButTheClockDoes) {
  TOutputScope scope(Engine, &HeldOutput);
  Start(MusicShowOfThree());
  ASSERT_TRUE(Until([this] { return !Of(TEE_FIRSTDRAW).empty(); }, 10));
  Advance(200);
  EXPECT_FALSE(Engine->GETACTIVE());
  EXPECT_LE(LastPosition(), 0);
  gOutputLetGo = true;
  ASSERT_TRUE(WaitActive());
  ASSERT_TRUE(RunTo(500, 30));
  EXPECT_TRUE(Until([this] { return Engine->GETCONTAINERCOUNT() == 3; }));
}

// A program closing while the sound output still opens waits no longer than its limit.
TEST_F(EnginePasses, AClosingProgramWaitsForASoundOutputStillOpeningOnlyWithinItsLimit) {
  TOutputScope scope(Engine, &HeldOutput);
  Start(MusicShowOfThree());
  ASSERT_TRUE(Until([this] { return !Of(TEE_FIRSTDRAW).empty(); }, 10));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(Engine->STOPWITHIN(200));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  gOutputLetGo = true;
  EXPECT_TRUE(Engine->STOPWITHIN(10000));
}

// A player whose making fails ends the show with its reason, as when it was made on the engine's
// own thread.
TEST_F(EnginePasses, AMusicPlayerThatCannotBeMadeEndsTheShowWithItsReasonOnce) {
  TOutputScope scope(Engine, &FailingOutput);
  Start(MusicShowOfThree());
  ASSERT_TRUE(Until([this] { return !Of(TEE_FAILURE).empty(); }));
  EXPECT_TRUE(Engine->WAITTHREADEXIT(10000));
  Drain();
  const std::vector<TMessage> failures = Of(TEE_FAILURE);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Text, PLAYBACKSTARTERROR);
  EXPECT_FALSE(Engine->GETACTIVE());
}

// The sound output of the first show opened, none; the next one fails as it is made.
std::atomic<int> gOutputsMade{0};
TMusicPlayer* OnlyTheFirstOutput() {
  if (gOutputsMade++ == 0) return nullptr;
  throw std::bad_alloc();
}

// A show opened from a show that played starts anew: failing before it plays, it did not start,
// whatever the show before it had drawn and played.
TEST_F(EnginePasses, AShowOpenedFromAPlayedShowThatFailsBeforeItPlaysCouldNotStart) {
  gOutputsMade = 0;
  TOutputScope scope(Engine, &OnlyTheFirstOutput);
  Start(ShowText({1000, 2000}, {}, "repeat"));
  ASSERT_TRUE(WaitActive());
  ASSERT_TRUE(RunTo(300));
  ASSERT_FALSE(Of(TEE_FIRSTDRAW).empty());
  // Paused, the show gives its sound output up: the next one opens its own.
  SetPaused(true);
  ASSERT_TRUE(Until([this] { return !Engine->GETACTIVE(); }));
  auto* open = new TOpenParams;
  open->OpenId = 1;
  open->Ini = test::LoadIni(MusicShowOfThree()).Detach();
  open->Accessor = ALLOCMAPPEDFILEACCESSOR();
  open->Paused = true;
  Engine->GETEVENTLIST()->POST(TEE_OPEN, open);
  ASSERT_TRUE(Until([this] { return !Of(TEE_FAILURE).empty(); }));
  EXPECT_EQ(gOutputsMade.load(), 2);
  EXPECT_EQ(Of(TEE_FAILURE)[0].Text, PLAYBACKSTARTERROR);
}

// ---- After the process stood

std::string RepeatingMusicShow() {
  test::MusicShow show;
  show.Ends = {1000, 2000, 3000};
  show.Main = {{"opt_repeat", "repeat"}};
  show.ShowObjects = {test::Music({test::Track({test::Item("song.ogg", 3000)})})};
  return test::MusicShowText(show);
}

// The process stands 4 s (stopped, or a swapping machine): the engine's first pass after it may
// come before the music player's, while the sound output catches up in a burst. The pictures
// wait where they stood for the player's verdict on the gap: a stall holds them there and the
// show goes on from there; a clock that went on with the sound (only the engine was late) takes
// them along.
TEST_F(EnginePasses, AfterItStoodTheEngineWaitsForTheMusicPlayersVerdictOnTheGap) {
  struct Case {
    const char* Name;
    double SoundMoves;
    bool Held;
  };
  const Case cases[] = {{"the output caught up 400 ms of the 4 s", 400, true},
                        {"only the engine was late", 4000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<test::FakeOutputPlayer> output(new test::FakeOutputPlayer);
    output->RealTime = true;
    test::OutputBehindHook hook(output.get());
    test::TSpyRenderer* spy = nullptr;
    TRef<TPassEngine> engine = OpenPassEngine(spy, 0, RepeatingMusicShow());
    ASSERT_TRUE(PlayHalfASecond(*engine, output.get()));
    const double stood = engine->GETLOADERTIME();
    const size_t asked = output->Channels().size();
    output->Time = output->Time + c.SoundMoves;
    gClock = gClock.load() + 4000;
    engine->PASS();
    // The reading after the gap moves no picture before the player has judged it.
    EXPECT_EQ(engine->GETLOADERTIME(), stood);
    const double furthest = FurthestWhileTheClocksStand(*engine, output.get());
    if (!c.Held) {
      EXPECT_NEAR(engine->GETLOADERTIME(), stood + 4000, 50);
    } else {
      // The engine keeps its pictures on the player's held clock: the show never stops, and the
      // music is asked for once, not again when the show starts anew.
      EXPECT_TRUE(engine->GETACTIVE());
      ExpectHeldThenRunningOnFrom(*engine, stood, furthest, output.get());
      EXPECT_EQ(output->Channels().size(), asked + 1);
    }
    engine->STOP();
  }
}

// Without a sound output the show clock is the system's, which runs on while the process stands,
// and no music player's verdict tells of the stop: the engine sees it between two of its passes,
// as more real time than a stall in which the process did not run. The show goes on from where
// it stood. A pass just within the bound, or one that the process spent drawing, goes on with
// the clock.
TEST_F(EnginePasses, WithoutASoundOutputTheShowGoesOnFromWhereTheProcessStood) {
  ASSERT_FALSE(wpMusic3::MUSICALLOC);
  struct Case {
    const char* Name;
    double RealTime;
    double Ran;
    bool Held;
  };
  const Case cases[] = {
      {"the process stood 4 s", 4000, 0, true},
      {"it stood just longer than a stall", TTesMusicPlayer::kStallMs + 10, 0, true},
      {"a pass just within a stall", TTesMusicPlayer::kStallMs - 10, 0, false},
      {"a frame that took 4 s to draw", 4000, 4000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TSpyRenderer* spy = nullptr;
    TRef<TPassEngine> engine = OpenPassEngine(spy, 0, RepeatingMusicShow());
    ASSERT_TRUE(PlayHalfASecond(*engine));
    const double stood = engine->GETLOADERTIME();
    gRan = gRan.load() + c.Ran;
    PlayPass(*engine, c.RealTime);
    if (c.Held)
      ExpectHeldThenRunningOnFrom(*engine, stood, FurthestWhileTheClocksStand(*engine));
    else
      EXPECT_NEAR(engine->GETLOADERTIME(), stood + c.RealTime, 50);
    engine->STOP();
  }
}

// Wherever in the engine's pass the process stops, between any two of its readings of the clock,
// no picture is drawn at a time read after the stop.
TEST_F(EnginePasses, WithoutASoundOutputAStopAnywhereInAPassResumesWhereTheShowStood) {
  for (int reading = 1; reading <= 4; ++reading) {
    SCOPED_TRACE("the stop before the pass's reading " + std::to_string(reading));
    test::TSpyRenderer* spy = nullptr;
    TRef<TPassEngine> engine = OpenPassEngine(spy, 0, RepeatingMusicShow());
    ASSERT_TRUE(PlayHalfASecond(*engine));
    const double stood = engine->GETLOADERTIME();
    gReadsBeforeStop = reading;
    // A pass that reads the clock fewer times meets the stop in the next one.
    const double furthest = FurthestWhileTheClocksStand(*engine);
    ASSERT_EQ(gReadsBeforeStop.load(), 0);
    ExpectHeldThenRunningOnFrom(*engine, stood, furthest);
    engine->STOP();
  }
}

// Without a sound output, a music player whose thread was held up while the engine's passes kept
// coming holds nothing and sets nothing back: the system's clock was right all along.
TEST_F(EnginePasses, WithoutASoundOutputAMusicPlayerHeldUpAloneSetsNothingBack) {
  test::TSpyRenderer* spy = nullptr;
  TRef<TPassEngine> engine = OpenPassEngine(spy, 0, RepeatingMusicShow());
  ASSERT_TRUE(PlayHalfASecond(*engine));
  const double from = engine->GETLOADERTIME();
  const double heldUpAt = gClock.load();
  double previous = from;
  for (int i = 0; i < 100; ++i) {
    // The player's thread sees no time pass for the first 400 ms, then all of it at once.
    gOthersRead = i < 80 ? heldUpAt : -1;
    PlayPass(*engine, 5);
    ASSERT_TRUE(engine->GETACTIVE()) << "the show was held";
    ASSERT_GE(engine->GETLOADERTIME(), previous) << "the pictures stepped back";
    previous = engine->GETLOADERTIME();
  }
  EXPECT_NEAR(engine->GETLOADERTIME(), from + 500, 50);
  engine->STOP();
}

// ---- Whatever the process and the sound output do, in any order

// The music player's outputs for the stories below: the first when it is made; at each later look
// for one, once the story offers them (none before), a new output, as a real look opens one.
std::atomic<int> gLooks{0};
std::atomic<bool> gNextOffered{false};
test::FakeOutputPlayer* gFirstOutput = nullptr;
std::mutex gOfferedLock;
std::vector<TRef<test::FakeOutputPlayer>> gOffered;
TMusicPlayer* FirstThenOffered() {
  if (gLooks++ == 0) {
    gFirstOutput->_ADDREF();
    return gFirstOutput;
  }
  if (!gNextOffered) return nullptr;
  TRef<test::FakeOutputPlayer> output(new test::FakeOutputPlayer);
  output->RealTime = true;
  std::lock_guard<std::mutex> hold(gOfferedLock);
  gOffered.push_back(output);
  output->_ADDREF();
  return output.get();
}
std::vector<TRef<test::FakeOutputPlayer>> OfferedSoFar() {
  std::lock_guard<std::mutex> hold(gOfferedLock);
  return gOffered;
}

// Puts the outputs behind the hook for a story; made before its engine, gone after it.
class TOfferedOutputs {
 public:
  explicit TOfferedOutputs(test::FakeOutputPlayer* first) {
    gLooks = 0;
    gNextOffered = false;
    gFirstOutput = first;
    wpMusic3::MUSICALLOC = &FirstThenOffered;
  }
  ~TOfferedOutputs() {
    wpMusic3::MUSICALLOC = nullptr;
    gFirstOutput = nullptr;
    std::lock_guard<std::mutex> hold(gOfferedLock);
    gOffered.clear();
  }
};

enum class TSoundStep {
  // The process stands 4 s, its last frame drawn a fraction of a ms past a cut between slides.
  Stood,
  // The sound output goes away (its server ended).
  Lost,
  // The player's look for a new output opens one, whose clock has not started.
  Tried,
  // The new output's clock runs: the player takes it between two passes of the engine.
  Taken,
  // The sound output's clock stands 400 ms while the process runs.
  Stall,
};

std::string Told(const std::vector<TSoundStep>& story) {
  static const char* const kNames[] = {"stood", "lost", "tried", "taken", "stall"};
  std::string told;
  for (TSoundStep step : story) told += (told.empty() ? "" : ", ") + std::string(kNames[int(step)]);
  return told;
}

// A show with music plays on a sound output while the process stands (stopped, or a loaded
// machine), the output goes away, a new one is opened and later taken, and the output's clock
// stalls, in every order that matters; the stand comes just past a cut, where the slide loader's
// window, picked on the whole ms, no longer starts with the slide the show stood on. Whatever
// the order and wherever the engine's passes fall, the show plays again, its time moving with
// the clock.
TEST_F(EnginePasses, WhateverTheProcessAndTheSoundOutputDoTheShowGoesOn) {
  using enum TSoundStep;
  const std::vector<TSoundStep> stories[] = {
      {Stood},
      {Lost, Stood},
      {Lost, Stood, Tried, Taken},
      {Lost, Tried, Stood, Taken},
      {Lost, Tried, Taken, Stood},
      {Stood, Lost, Tried, Taken},
      {Stall, Lost, Tried, Taken},
      {Lost, Tried, Stall, Taken},
      {Lost, Tried, Taken, Stall},
      {Lost, Tried, Stood, Stall, Taken},
      {Lost, Stood, Tried, Stood, Taken, Stood},
  };
  for (const std::vector<TSoundStep>& story : stories) {
    SCOPED_TRACE(Told(story));
    TRef<test::FakeOutputPlayer> first(new test::FakeOutputPlayer);
    first->RealTime = true;
    TOfferedOutputs offered(first.get());
    test::TSpyRenderer* spy = nullptr;
    TRef<TPassEngine> engine = OpenPassEngine(spy, 0, RepeatingMusicShow());
    ASSERT_TRUE(PlayHalfASecond(*engine, first.get()));
    TTesMusicPlayer* music = engine->GETMUSIC();
    // The outputs whose clocks run with real time while the process runs; once a new one is
    // taken, so do those offered, then and later.
    std::vector<test::FakeOutputPlayer*> running = {first.get()};
    bool offeredRun = false;
    const auto moveClocks = [&](double ms) {
      gClock = gClock.load() + ms;
      for (test::FakeOutputPlayer* output : running) output->Time = output->Time + ms;
      if (offeredRun)
        for (const TRef<test::FakeOutputPlayer>& output : OfferedSoFar())
          output->Time = output->Time + ms;
    };
    const auto play = [&](double ms) {
      moveClocks(ms);
      engine->PASS();
      Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // The player's thread alone: the clocks move, the process runs, the engine makes no pass.
    const auto playerPass = [&](double ms) {
      moveClocks(ms);
      gRan = gRan.load() + ms;
      const double at = gClock.load();
      for (int i = 0; i < 2000 && music->JudgedAt.load() < at; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (TSoundStep step : story) {
      switch (step) {
        case Stood: {
          // Up to a cut between slides, in passes shorter than the stretch before it.
          double cut = 0;
          for (int i = 0; i < 2000; ++i) {
            play(10);
            cut = std::ceil(engine->GETLOADERTIME() / 1000) * 1000;
            if (engine->GETACTIVE() && cut - engine->GETLOADERTIME() <= 20) break;
          }
          ASSERT_LE(cut - engine->GETLOADERTIME(), 20) << "the show does not run";
          play(cut + 0.2 - engine->GETLOADERTIME());
          EXPECT_GT(engine->GETLOADERTIME(), cut);
          EXPECT_LT(engine->GETLOADERTIME(), cut + 0.5);
          // Stopped, the process mixes nothing: the outputs' clocks stand too.
          gClock = gClock.load() + 4000;
          engine->PASS();
          Drain();
          break;
        }
        case Lost:
          running.front()->Lost = true;
          running.clear();
          for (int i = 0; i < 2000 && music->OnRealTimeClock(); ++i) play(5);
          ASSERT_FALSE(music->OnRealTimeClock());
          break;
        case Tried: {
          gNextOffered = true;
          const int looks = gLooks.load();
          for (int i = 0; i < 2000 && gLooks.load() == looks; ++i) play(20);
          ASSERT_GT(gLooks.load(), looks);
          break;
        }
        case Taken:
          // Short of the time its clock must keep pace, the engine passes as usual; then only
          // the player does until it takes the output.
          offeredRun = true;
          for (int i = 0; i < 20 && !music->OnRealTimeClock(); ++i) play(20);
          for (int i = 0; i < 1000 && !music->OnRealTimeClock(); ++i) playerPass(20);
          ASSERT_TRUE(music->OnRealTimeClock());
          break;
        case Stall: {
          const std::vector<test::FakeOutputPlayer*> stalled = std::exchange(running, {});
          const bool offeredStalled = std::exchange(offeredRun, false);
          for (int i = 0; i < 80; ++i) {
            gRan = gRan.load() + 5;
            play(5);
          }
          running = stalled;
          offeredRun = offeredStalled;
          break;
        }
      }
    }
    for (int i = 0; i < 4000 && !engine->GETACTIVE(); ++i) play(5);
    ASSERT_TRUE(engine->GETACTIVE()) << "the show stands for good at " << engine->GETLOADERTIME();
    // The first passes may still hold the pictures for the player's verdict on a gap.
    for (int i = 0; i < 20; ++i) play(5);
    const double from = engine->GETLOADERTIME();
    for (int i = 0; i < 100; ++i) play(5);
    EXPECT_TRUE(engine->GETACTIVE());
    EXPECT_NEAR(engine->GETLOADERTIME(), from + 500, 50);
    engine->STOP();
  }
}

// An output whose sounds open only once the test lets them go: until then the music is not
// ready.
class TGatedOutput : public test::FakeOutputPlayer {
 public:
  TChannel* CREATECHANNEL(const std::u16string& name, int32_t position) override {
    Asked = true;
    while (!gOutputLetGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return FakeOutputPlayer::CREATECHANNEL(name, position);
  }
  static inline std::atomic<bool> Asked{false};
};
TMusicPlayer* GatedOutput() { return new TGatedOutput; }

// Music that is not ready holds the clock for 2 s of the clock, and no longer.
TEST_F(EnginePasses, MusicThatIsNotReadyHoldsTheClockTwoSecondsAndNoLonger) {
  TGatedOutput::Asked = false;
  TOutputScope scope(Engine, &GatedOutput);
  Start(MusicShowOfThree());
  ASSERT_TRUE(Until([this] { return !Of(TEE_FIRSTDRAW).empty() && TGatedOutput::Asked; }));
  // The engine takes the player and begins its wait while the clock stands.
  Until([] { return false; }, 1);
  Advance(1980);
  Until([] { return false; }, 1);
  EXPECT_FALSE(Engine->GETACTIVE());
  Advance(40);
  EXPECT_TRUE(WaitActive());
}

}  // namespace
}  // namespace sp
