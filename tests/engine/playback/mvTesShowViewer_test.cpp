// The viewer without an engine thread: window setup against the switches and the monitors, the
// requests it queues for the engine, the engine's reports as they come back, and before the first
// frame, on a clock of the test's, the wait for it and the colour the window shows meanwhile.
#include "engine/playback/mvTesShowViewer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "EngineWithoutThread.h"
#include "FakeTimer.h"
#include "IniFixture.h"
#include "ShowSourceFixtures.h"
#include "ShowViewerFixtures.h"
#include "base/threads/mvTimer2.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/colour/mvColorProfile.h"
#include "imaging/images/SysImage.h"
#include "presentation/show/mvTesLoader2.h"

namespace sp::test {
namespace {

TEST(WindowSetupBounds, ScalesFitsAndCentres) {
  const TRect vga{0, 0, 800, 600};
  struct Case {
    const char* Name;
    TWindowSetupInput Input;
    TRect Bounds;
    TRect DeviceRect;
  } const cases[] = {
      {"full screen fills the display", {0, 0, TWM_FULLSCREEN, {1280, 0, 2080, 600}, {8, 20}},
       {1280, 0, 2080, 600}, {0, 0, 800, 600}},
      {"a bordered window adds its frame", {640, 480, TWM_BORDER, vga, {10, 30}},
       {75, 45, 725, 555}, {0, 0, 640, 480}},
      {"no border, no frame", {640, 480, TWM_NOBORDER, vga, {10, 30}}, {80, 60, 720, 540},
       {0, 0, 640, 480}},
      // k = min(570 / 768, 790 / 1024) = 0.7421875: 760 × 570 inside a frame of 10 × 30.
      {"too large: scaled, frame kept", {1024, 768, TWM_BORDER, vga, {10, 30}},
       {15, 0, 785, 600}, {0, 0, 760, 570}},
      // 1001 × 0.5 = 500.5 goes to the even neighbour, 1003 × 0.5 = 501.5 as well.
      {"halves round to even", {1600, 1001, TWM_NOBORDER, vga, {}}, {0, 50, 800, 550},
       {0, 0, 800, 500}},
      {"halves round to even, upward", {1600, 1003, TWM_NOBORDER, vga, {}}, {0, 49, 800, 551},
       {0, 0, 800, 502}},
      // (-801 + 0 - 100) / 2 is -450 toward zero, not -451.
      {"centring divides toward zero", {100, 100, TWM_NOBORDER, {-801, -601, 0, 0}, {}},
       {-450, -350, -350, -250}, {0, 0, 100, 100}},
      {"only one side too large", {900, 300, TWM_NOBORDER, vga, {}}, {0, 166, 800, 433},
       {0, 0, 800, 267}},
      {"no size", {0, 0, TWM_NOBORDER, vga, {}}, {400, 300, 400, 300}, {0, 0, 0, 0}},
      {"a negative size is no size", {-640, 480, TWM_NOBORDER, vga, {}}, {400, 60, 400, 540},
       {0, 0, 0, 480}},
      {"the largest size fits", {INT32_MAX, INT32_MAX, TWM_BORDER, vga, {10, 30}},
       {110, 0, 690, 600}, {0, 0, 570, 570}},
      {"a frame taller than the display leaves no client area",
       {640, 480, TWM_BORDER, vga, {10, 700}}, {395, -50, 405, 650}, {0, 0, 0, 0}},
      {"an unknown display fits nothing", {640, 480, TWM_NOBORDER, {}, {}}, {-320, -240, 320, 240},
       {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TWindowSetupResult r = WINDOWSETUPBOUNDS(c.Input);
    EXPECT_EQ(r.Bounds, c.Bounds);
    EXPECT_EQ(r.DeviceRect, c.DeviceRect);
    EXPECT_EQ(r.FullScreen, c.Input.Mode == TWM_FULLSCREEN);
  }
}

TEST(WindowSetupStyle, OnlyABorderedWindowHasAFrame) {
  EXPECT_EQ(WINDOWSETUPSTYLE(TWM_FULLSCREEN, true), 0);
  EXPECT_EQ(WINDOWSETUPSTYLE(TWM_NOBORDER, true), 0);
  EXPECT_EQ(WINDOWSETUPSTYLE(TWM_BORDER, false), 5);
  EXPECT_EQ(WINDOWSETUPSTYLE(TWM_BORDER, true), 1);
  EXPECT_EQ(WINDOWSETUPSTYLE(7, true), 0);
}

// What the window shows where no frame was drawn: the background colour of the slide the show
// opens at, its own or, without a style of its own, the show's; a picture or none gives black.
// The slides here end at 3 and 6 s.
TEST(OpeningBackground, IsTheOpeningSlidesOrTheShowsSolidColourOrTheFirstOfTheirGradient) {
  const std::string times =
      "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=3000\r\nopt_synchpos2=6000\r\n";
  const std::string secondOwnGreen = "[Slide2]\r\nbstyle=1\r\nbcolor=65280\r\n";
  struct Case {
    const char* Name;
    std::string Project;
    int32_t Position;
    uint32_t Rgb;
  } const cases[] = {
      {"the show's, red in the low byte",
       "[Main]\r\nopt_bstyle=1\r\nopt_bcolor=13122590\r\n"
       "[Slide1]\r\nbcolor=255",
       0, 0x1E3CC8},
      {"the slide's own",
       "[Main]\r\nopt_bstyle=1\r\nopt_bcolor=255\r\n"
       "[Slide1]\r\nbstyle=1\r\nbcolor=65280",
       0, 0x00FF00},
      {"the show's gradient",
       "[Main]\r\nopt_bstyle=3\r\nopt_bcolorstyle=2\r\n"
       "opt_bcolor1=255\r\nopt_bcolor2=65280",
       0, 0xFF0000},
      {"a gradient of no kind", "[Main]\r\nopt_bstyle=3\r\nopt_bcolor1=255", 0, 0},
      {"the slide's own picture",
       "[Main]\r\nopt_bstyle=1\r\nopt_bcolor=255\r\n"
       "[Slide1]\r\nbstyle=2\r\nbfn=a.jpg\r\nbcolor=255",
       0, 0},
      {"no style", "[Main]\r\nopt_bcolor=255", 0, 0},
      {"the second slide's own", "[Main]\r\nopt_bstyle=1\r\nopt_bcolor=255\r\n" + times +
       secondOwnGreen, 4500, 0x00FF00},
      {"the first slide up to its end",
       "[Main]\r\nopt_bstyle=1\r\nopt_bcolor=255\r\n" + times + secondOwnGreen, 3000, 0xFF0000},
      {"the second slide takes the show's",
       "[Main]\r\nopt_bstyle=1\r\nopt_bcolor=255\r\n" + times +
           "[Slide1]\r\nbstyle=1\r\nbcolor=65280\r\n",
       4500, 0xFF0000},
      {"a repeating show's second pass",
       "[Main]\r\nopt_bstyle=1\r\nopt_bcolor=255\r\n" + times + secondOwnGreen, 7500, 0xFF0000},
      {"after the end of a show that stops",
       "[Main]\r\nopt_repeat=stop\r\nopt_bstyle=1\r\nopt_bcolor=255\r\n" + times + secondOwnGreen,
       7500, 0x00FF00},
  };
  // The colours as written: no colour profile between them and the screen.
  const bool managed = !DISABLECOLORMANAGEMENT.exchange(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRef<TTesSource> source = MakeSource(c.Project + "\r\n");
    EXPECT_EQ(OPENINGBACKGROUNDRGB(*source->Ini, source.get(), c.Position), c.Rgb);
    if (c.Position == 0) {
      EXPECT_EQ(OPENINGBACKGROUNDRGB(*source->Ini, nullptr, 0), c.Rgb) << "without a time line";
    }
  }
  DISABLECOLORMANAGEMENT = !managed;
}

// A primary 1280 × 1024 monitor, an 800 × 600 one to its right and an 801 × 601 one up left.
const std::vector<TScreenMonitor> kMonitors = {{{0, 0, 1280, 1024}, true},
                                               {{1280, 0, 2080, 600}, false},
                                               {{-801, -601, 0, 0}, false}};

using ShowViewer = ViewerScope;

TRect WrappedRect(TSysDevice* device) {
  TSysLockHold hold(device->ListsLock);
  int32_t found = 0;
  TRect rect;
  for (int32_t i = 0; i < device->Stores()->GetCount(); ++i)
    if (auto* w = dynamic_cast<TRectangleWrapper*>(device->Stores()->GETITEMS(i))) {
      ++found;
      rect = w->Rect;
    }
  EXPECT_EQ(found, 1) << "one rectangle wrapper in the device's list";
  return rect;
}

TEST_F(ShowViewer, WindowSetupFollowsTheSwitchesAndTheMonitors) {
  struct Case {
    std::vector<std::string> Args;
    int32_t Width, Height, Mode;
    TMvFormStyle Style;
    TRect Bounds;
    TRect DeviceRect;
  } const cases[] = {
      {{}, 0, 0, TWM_FULLSCREEN, 0, {0, 0, 1280, 1024}, {0, 0, 1280, 1024}},
      {{"-display", "2"}, 0, 0, TWM_FULLSCREEN, 0, {1280, 0, 2080, 600}, {0, 0, 800, 600}},
      {{"-desktopalign"}, 0, 0, TWM_FULLSCREEN, 0, {-801, -601, 2080, 1024}, {0, 0, 2881, 1625}},
      {{"-display", "2", "-desktopalign"}, 0, 0, TWM_FULLSCREEN, 0, {-801, -601, 2080, 1024},
       {0, 0, 2881, 1625}},
      // Frame 10 × 30: 650 × 510 outside.
      {{}, 640, 480, TWM_BORDER, 5, {315, 257, 965, 767}, {0, 0, 640, 480}},
      {{"-resize"}, 640, 480, TWM_BORDER, 1, {315, 257, 965, 767}, {0, 0, 640, 480}},
      {{"-resize"}, 640, 480, TWM_NOBORDER, 0, {320, 272, 960, 752}, {0, 0, 640, 480}},
      // (-601 + 1024 - 480) / 2 = -28, toward zero.
      {{"-desktopalign"}, 640, 480, TWM_NOBORDER, 0, {319, -28, 959, 452}, {0, 0, 640, 480}},
      // 1034 × 798 outside on 800 × 600: the client area shrinks to 760 × 570, the frame stays.
      {{"-display", "2"}, 1024, 768, TWM_BORDER, 5, {1295, 0, 2065, 600}, {0, 0, 760, 570}},
      {{"-display", "3"}, 100, 100, TWM_NOBORDER, 0, {-450, -350, -350, -250}, {0, 0, 100, 100}},
      // Out of range: the primary monitor.
      {{"-display", "4"}, 640, 480, TWM_NOBORDER, 0, {320, 272, 960, 752}, {0, 0, 640, 480}},
      {{"-display", "0"}, 640, 480, TWM_NOBORDER, 0, {320, 272, 960, 752}, {0, 0, 640, 480}},
  };
  Init();
  Controller()->Frame = {10, 30};
  TSysDevice* device = Viewer->GETDEVICE();
  ASSERT_NE(device, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args) + " mode " + std::to_string(c.Mode));
    Use(c.Args, kMonitors);
    TRef<TTesEventData> setup(
        new TTesEventData(TEE_WINDOWSETUP, {c.Width, c.Height, c.Mode}, nullptr, false));
    Viewer->DOCALLBACK(Viewer->GETENGINE(), setup.get());
    EXPECT_EQ(Form->GETFORMSTYLE(), c.Style);
    EXPECT_EQ(Form->GETBOUNDSRECT(), c.Bounds);
    TRect rect;
    TPoint origin;
    bool fullScreen = false;
    device->GETPARAMS(rect, origin, fullScreen);
    EXPECT_EQ(rect, c.DeviceRect);
    const TPoint frame = c.Style != 0 ? TPoint{10, 30} : TPoint{};
    EXPECT_EQ(origin, (TPoint{c.Bounds.Left + frame.X, c.Bounds.Top + frame.Y}));
    EXPECT_EQ(fullScreen, c.Mode == TWM_FULLSCREEN);
    EXPECT_EQ(WrappedRect(device), c.Bounds);
  }
}

TEST_F(ShowViewer, WindowSetupWithoutEngineMovesOnlyTheForm) {
  Use({}, kMonitors);
  TRef<TTesEventData> setup(new TTesEventData(TEE_WINDOWSETUP, {640, 480, TWM_NOBORDER}, nullptr,
                                              false));
  Viewer->DOCALLBACK(nullptr, setup.get());
  EXPECT_EQ(Form->GETBOUNDSRECT(), (TRect{320, 272, 960, 752}));
  EXPECT_EQ(Viewer->GETENGINE(), nullptr);
  // Too few values: nothing happens.
  TRef<TTesEventData> partial(new TTesEventData(TEE_WINDOWSETUP, {10, 10}, nullptr, false));
  Viewer->DOCALLBACK(nullptr, partial.get());
  EXPECT_EQ(Form->GETBOUNDSRECT(), (TRect{320, 272, 960, 752}));
}

TEST_F(ShowViewer, InitSetsUpTheWindowFromTheProjectAtOnce) {
  struct Case {
    const char* Project;
    TMvFormStyle Style;
    TRect Bounds;
    bool FullScreen;
  } const cases[] = {
      {"[Main]\r\n", 0, {0, 0, 1280, 1024}, true},
      {"[Main]\r\nopt_scr_full=1\r\nopt_scr_width=320\r\n", 0, {0, 0, 1280, 1024}, true},
      {"[Main]\r\nopt_scr_full=0\r\n", 0, {320, 272, 960, 752}, false},
      {"[Main]\r\nopt_scr_full=2\r\nopt_scr_width=320\r\nopt_scr_height=200\r\n", 0,
       {480, 412, 800, 612}, false},
      {"[Main]\r\nopt_scr_full=0\r\nopt_withoutborder=0\r\n", 5, {315, 257, 965, 767}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Project);
    ReleaseViewer();
    Form.Reset(new TMvForm(AllocFakeFormController));
    Controller()->Frame = {10, 30};
    Viewer.Reset(new TTesShowViewer(Form.get(), Client.get()));
    Use({}, kMonitors);
    TRef<TIniFile> ini = LoadIni(c.Project);
    Init(ini.get());
    ASSERT_NE(Viewer->GETENGINE(), nullptr);
    EXPECT_EQ(Form->GETFORMSTYLE(), c.Style);
    EXPECT_EQ(Form->GETBOUNDSRECT(), c.Bounds);
    EXPECT_EQ(Viewer->GETDEVICE()->GETFULLSCREEN(), c.FullScreen);
    EXPECT_FALSE(Form->GETVISIBLE());
  }
}

TEST_F(ShowViewer, InitMakesOneEngineOnly) {
  Use({}, kMonitors);
  Init();
  TTesEngine* engine = Viewer->GETENGINE();
  ASSERT_NE(engine, nullptr);
  EXPECT_FALSE(engine->GETSTARTED());
  // The device starts on the form's client area.
  EXPECT_EQ(Viewer->GETDEVICE()->GETRECT(), (TRect{0, 0, 100, 80}));
  TRef<TIniFile> ini = LoadIni("[Main]\r\nopt_scr_full=0\r\n");
  Viewer->INIT(ini.get());
  EXPECT_EQ(Viewer->GETENGINE(), engine);
  EXPECT_EQ(Form->GETBOUNDSRECT(), (TRect{0, 0, 100, 80})) << "a second INIT sets nothing up";
}

TEST_F(ShowViewer, RepStopFlagReachesTheEngine) {
  Viewer->SETENABLEDREPSTOP(true);
  Init();
  EXPECT_TRUE(Viewer->GETENGINE()->GETREPSTOPENABLED());
  Viewer->SETENABLEDREPSTOP(false);
  EXPECT_FALSE(Viewer->GETENGINE()->GETREPSTOPENABLED());
}

TEST_F(ShowViewer, RequestsBeforeTheEngineThreadRuns) {
  // Without an engine nothing is asked of anyone.
  Viewer->POSTHELP();
  Viewer->POSTCLOSEDIALOG();
  Viewer->PROCESSMOUSE(0, 1, 2, 1, 1);
  Viewer->ASYNCGETSNAPSHOT();

  Init();
  TThreadEventList* queue = Viewer->GETENGINE()->GETEVENTLIST();
  Viewer->PROCESSMOUSE(0, 1, 2, 1, 1);
  Viewer->PROCESSMOUSEEX(0, 1, 2, 1, 1, ActionInfo(5, 0, u""));
  Viewer->ASYNCGETSNAPSHOT();
  Viewer->POSTHELP();
  Viewer->POSTCLOSEDIALOG();
  EXPECT_EQ(Codes(TakeMessages(queue)), (std::vector<uint32_t>{TEE_HELP, TEE_CLOSEDIALOG}));
}

TEST_F(ShowViewer, PositionAndPauseRequests) {
  Init();
  TTesEngine* engine = Viewer->GETENGINE();
  Viewer->SETPOSITION(500);
  Viewer->SETPOSITION(-1);
  Viewer->SETPOSITION(INT32_MIN, true);  // ignored, and already paused
  EXPECT_EQ(Viewer->GETPOSITION(), 500);
  Viewer->SETPOSITION(0, false);
  Viewer->SETPAUSE(false);
  Viewer->SETPAUSE(true);
  const std::vector<TPostedMessage> sent = TakeMessages(engine->GETEVENTLIST());
  ASSERT_EQ(Codes(sent), (std::vector<uint32_t>{TEE_OPEN, TEE_OPEN, TEE_PAUSE, TEE_PAUSE}));
  const int32_t positions[] = {500, 0};
  for (int32_t i = 0; i < 2; ++i) {
    auto* request = dynamic_cast<TOpenParams*>(sent[i].Data.get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->OpenId, i + 1);
    EXPECT_EQ(request->Position, positions[i]);
    EXPECT_EQ(request->Ini, nullptr);
    EXPECT_EQ(request->Accessor, nullptr);
  }
  auto* resume = dynamic_cast<TModeData*>(sent[2].Data.get());
  auto* pause = dynamic_cast<TModeData*>(sent[3].Data.get());
  ASSERT_TRUE(resume && pause);
  EXPECT_FALSE(resume->Paused);
  EXPECT_TRUE(pause->Paused);
  EXPECT_EQ(engine->GETOPENIDCOUNTER(), 2);
  EXPECT_EQ(Viewer->GETPOSITION(), 0);
  EXPECT_TRUE(Viewer->GETPAUSED());
}

TEST_F(ShowViewer, PauseAndPositionWithoutEngineChangeNothing) {
  Viewer->SETPAUSE(false);
  Viewer->SETPOSITION(300);
  EXPECT_TRUE(Viewer->GETPAUSED());
  EXPECT_EQ(Viewer->GETPOSITION(), 0);
}

// A 2 × 2 picture that says when it goes.
class TProbeImage : public TImage {
 public:
  TProbeImage(TBitmapStore* store, bool* gone) : TImage(store), Gone(gone) {}

 protected:
  void DISPOSE() override {
    *Gone = true;
    TImage::DISPOSE();
  }

 private:
  bool* Gone;
};

TImage* ProbeImage(bool* gone) {
  TRef<TSysBitmap> b(ALLOCSYSBITMAP(2, 2, PF_BGRA8));
  TRef<TBitmapStore> store(new TWrapperBitmapStore(u"shot", b.Detach(), true, DEFLOADFILTER));
  return new TProbeImage(store.get(), gone);
}

// The engine's reports travel through the client list, as from the engine thread.
class ShowViewerReports : public ViewerScope {
 protected:
  ShowViewerReports() {
    Use({}, kMonitors);
    Init();
  }
  void Report(int32_t code, std::vector<int32_t> values, TObject* data = nullptr) {
    TTesEngine* engine = Viewer->GETENGINE();
    Client->POST(engine->GETCLIENTEVENTID(),
                 new TTesEventData(code, std::move(values), data, data != nullptr));
    Client->PROCESSEVENTS();
  }
};

TEST_F(ShowViewerReports, ActionsReachOnAction) {
  std::vector<TTesActionInfo> seen;
  Report(TEE_ACTION, {3, 7});  // nobody listens yet
  Viewer->OnAction = [&](TTesShowViewer* sender, const TTesActionInfo& info) {
    EXPECT_EQ(sender, Viewer.get());
    seen.push_back(info);
  };
  Report(TEE_ACTION, {3, 7});
  Report(TEE_ACTION, {13, -1}, new TStrValue(u"https://example.org/a"));
  // The code is a byte: the engine's integer is cut to it.
  Report(TEE_ACTION, {0x105, 2});
  Report(TEE_ACTION, {});
  Report(TEE_ACTION + 1000, {3, 7});
  EXPECT_EQ(seen, (std::vector<TTesActionInfo>{ActionInfo(3, 7, u""),
                                               ActionInfo(13, -1, u"https://example.org/a"),
                                               ActionInfo(5, 2, u""), ActionInfo(0, 0, u"")}));
}

TEST_F(ShowViewerReports, SnapshotBelongsToTheMessage) {
  bool firstGone = false, secondGone = false;
  TRef<TImage> kept;
  Report(TEE_SNAPSHOTIMAGE, {}, ProbeImage(&firstGone));  // nobody listens: freed all the same
  EXPECT_TRUE(firstGone);

  int calls = 0;
  Viewer->OnSnapshot = [&](TTesShowViewer*, TImage* image) {
    ++calls;
    kept = TRef<TImage>::Share(image);
  };
  Report(TEE_SNAPSHOTIMAGE, {}, ProbeImage(&secondGone));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(secondGone) << "the handler's own reference keeps it";
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->GETORIGINALBITMAP()->Width, 2);
  kept.Reset();
  EXPECT_TRUE(secondGone);
  // A message that carries no picture reaches no handler.
  Report(TEE_SNAPSHOTIMAGE, {}, new TStrValue(u"not a picture"));
  EXPECT_EQ(calls, 1);
}

TEST_F(ShowViewerReports, FirstDrawShowsTheFormAndPositionsAreStored) {
  std::vector<bool> ends;
  Viewer->OnChangePos = [&](TTesShowViewer*, bool ended) { ends.push_back(ended); };
  EXPECT_FALSE(Form->GETVISIBLE());
  Report(TEE_FIRSTDRAW, {});
  EXPECT_TRUE(Form->GETVISIBLE());
  Report(TEE_FIRSTDRAW, {});
  EXPECT_TRUE(Form->GETVISIBLE());

  Report(TEE_POSITION, {0, 1200, 9000, 0});
  EXPECT_EQ(Viewer->GETPOSITION(), 1200);
  EXPECT_EQ(Viewer->GETDURATION(), 9000);
  Report(TEE_POSITION, {0, 9000, 9000, 1});
  EXPECT_EQ(ends, (std::vector<bool>{false, true}));
}

TEST_F(ShowViewerReports, WindowSetupMessageSizesTheWindow) {
  Report(TEE_WINDOWSETUP, {1024, 768, TWM_NOBORDER});
  EXPECT_EQ(Form->GETBOUNDSRECT(), (TRect{128, 128, 1152, 896}));
  EXPECT_EQ(Viewer->GETDEVICE()->GETRECT(), (TRect{0, 0, 1024, 768}));
}

// ---- Before the first frame: the wait for it, and the colour the window shows meanwhile

// A windowed show of two 3 s slides on the show's background (30, 60, 200), the second with a
// green one of its own; it repeats.
constexpr char kTwoBackgrounds[] =
    "[Main]\r\nopt_scr_full=0\r\nopt_bstyle=1\r\nopt_bcolor=13122590\r\n"
    "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=3000\r\nopt_synchpos2=6000\r\n"
    "[Slide1]\r\nslideid=S1\r\n"
    "[Slide2]\r\nbstyle=1\r\nbcolor=65280\r\n";
constexpr uint32_t kShowsColour = 0x1E3CC8;
constexpr uint32_t kSecondSlidesColour = 0x00FF00;

// The viewer on a multi-timer whose platform timer and clock are the test's: its wait for the
// first frame lasts as long as the test moves the clock, and the colours stay as written.
class FirstFrameWait : public ViewerScope {
 protected:
  FirstFrameWait() {
    mvTimer2::DoneUnit();
    Now = 1000;
    mvTimer2::SetClock([] { return Now; });
    ALLOCTIMER = AllocFakeTimer;
    Use({}, kMonitors);
    NewViewer();
  }
  ~FirstFrameWait() override {
    ReleaseViewer();
    mvTimer2::DoneUnit();
    ALLOCTIMER = nullptr;
    mvTimer2::SetClock(nullptr);
    DISABLECOLORMANAGEMENT = !Managed;
  }

  // A viewer on a form of its own, not shown yet.
  void NewViewer() {
    ReleaseViewer();
    Form.Reset(new TMvForm(AllocFakeFormController));
    Viewer.Reset(new TViewerWithoutEngineThread<true>(Form.get(), Client.get()));
  }
  void Open(int32_t positionMs) {
    ASSERT_TRUE(Viewer->OPEN(Accessor.get(), Ini.get(), positionMs));
    WatchDevice();
  }
  // The engine's report of its first frame.
  void FirstFrame() { Viewer->DOFIRSTDRAW(Viewer->GETENGINE()); }

  // Moves the clock on and lets the platform timer tick, as the main loop would.
  static void Tick(uint32_t ms) {
    Now += ms;
    if (TMultiTimer* timer = mvTimer2::TIMER()) static_cast<TFakeTimer*>(timer->GETTIMER())->Tick();
  }
  static int32_t Waits() { return mvTimer2::TIMER() ? mvTimer2::TIMER()->EventCount() : 0; }

  static inline uint32_t Now = 0;
  const bool Managed = !DISABLECOLORMANAGEMENT.exchange(true);
  TRef<TFileAccessor> Accessor{ALLOCMAPPEDFILEACCESSOR()};
  TRef<TIniFile> Ini = LoadIni(kTwoBackgrounds);
};

TEST_F(FirstFrameWait, WithoutAFirstFrameTheWindowComesAfterTheWaitInTheShowsColour) {
  Open(0);
  EXPECT_FALSE(Form->GETVISIBLE());
  ASSERT_EQ(Waits(), 1);
  EXPECT_EQ(static_cast<TFakeTimer*>(mvTimer2::TIMER()->GETTIMER())->Interval,
            uint32_t{TTesShowViewer::kFirstFrameWaitMs});
  Tick(TTesShowViewer::kFirstFrameWaitMs - 1);
  EXPECT_FALSE(Form->GETVISIBLE()) << "shown before the wait was over";
  Tick(1);
  EXPECT_TRUE(Form->GETVISIBLE());
  EXPECT_EQ(Controller()->ColourWhenShown, kShowsColour);
  EXPECT_EQ(Waits(), 0) << "the wait ends with the window's showing";
  // The late frame is drawn into the shown window: it changes neither the window nor its colour.
  FirstFrame();
  EXPECT_TRUE(Form->GETVISIBLE());
  EXPECT_EQ(Controller()->Colour, kShowsColour);
  EXPECT_EQ(Waits(), 0);
}

TEST_F(FirstFrameWait, AFirstFrameWithinTheWaitShowsTheWindowAtOnceAndEndsTheWait) {
  Open(0);
  Tick(TTesShowViewer::kFirstFrameWaitMs - 1);
  EXPECT_FALSE(Form->GETVISIBLE());
  FirstFrame();
  EXPECT_TRUE(Form->GETVISIBLE());
  EXPECT_EQ(Waits(), 0) << "the wait outlived the first frame";
  // Hidden again, the window stays hidden: the wait that is over shows nothing.
  Form->SETVISIBLE(false);
  Tick(TTesShowViewer::kFirstFrameWaitMs);
  Tick(TTesShowViewer::kFirstFrameWaitMs);
  EXPECT_FALSE(Form->GETVISIBLE());
}

// Until the first frame the window shows the colour of the slide the show opens at: the position
// of the open, or of a request that follows it (as the main form starts a show at a later slide).
TEST_F(FirstFrameWait, TheWindowWaitsInTheColourOfTheSlideTheShowOpensAt) {
  struct Case {
    const char* Name;
    int32_t OpenAt;
    std::optional<int32_t> ThenAt;
    uint32_t Rgb;
  } const cases[] = {
      {"the first slide", 0, {}, kShowsColour},
      {"opened at the second slide", 4500, {}, kSecondSlidesColour},
      {"moved to the second slide", 0, 4500, kSecondSlidesColour},
      {"moved back to the first slide", 4500, 1000, kShowsColour},
      {"the first slide of the second pass", 7500, {}, kShowsColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    NewViewer();
    Open(c.OpenAt);
    if (c.ThenAt) Viewer->SETPOSITION(*c.ThenAt);
    EXPECT_FALSE(Form->GETVISIBLE());
    Tick(TTesShowViewer::kFirstFrameWaitMs);
    ASSERT_TRUE(Form->GETVISIBLE());
    EXPECT_EQ(Controller()->ColourWhenShown, c.Rgb);
  }
  // Once the frames show the slides, a move leaves the colour alone.
  FirstFrame();
  Viewer->SETPOSITION(4500);
  EXPECT_EQ(Controller()->Colour, kShowsColour);
}

}  // namespace
}  // namespace sp::test
