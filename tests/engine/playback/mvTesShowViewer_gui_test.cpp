// The viewer in a GTK window on the X server, with the real engine: the project sizes the
// window, the first painted frame shows it, and a paused seek puts the slide of that time on
// screen, read back from the X server as a user would see it.
#include "engine/playback/mvTesShowViewer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BmpWriter.h"
#include "ContainerWriter.h"
#include "EngineWithoutThread.h"
#include "MainLoopPump.h"
#include "ShowFixtures.h"
#include "SpyRenderer.h"
#include "SlideFixtures.h"
#include "TempFolder.h"
#include "XWindowPixels.h"
#include "base/forms/ScreenInfo.h"
#include "engine/frame/mvTesEngineUtils2.h"
#include "platform/gtk/macApplication.h"
#include "platform/gtk/macOpenGLForm.h"
#include "presentation/show/mvTesLoader2.h"

namespace sp {
namespace {

using test::RunMainLoopFor;
using test::RunMainLoopUntil;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr TFColorA kRed{0, 0, 255, 255};
constexpr TFColorA kGreen{0, 255, 0, 255};

// A 24-bit picture of one colour, the size of the window.
std::string SolidBmp(uint32_t rgb) {
  std::vector<std::vector<uint32_t>> rows(kHeight, std::vector<uint32_t>(kWidth, rgb));
  test::TBmpFixture f(kWidth, kHeight, 24);
  f.Pixels = test::PackBmpRows(24, rows);
  return test::WriteBmp(f);
}

// Two slides of 3 s whose backgrounds are red and green pictures, with quick transitions, in
// a 320 × 240 window without a border.
std::string Project() {
  auto slide = [](int n, const std::string& file) {
    return "[Slide" + std::to_string(n) + "]\r\nbstyle=2\r\nbfn=" + file +
           "\r\nobject TheEffect:AnEffect\r\n  ref=quick\r\nend\r\n";
  };
  std::string text = test::Lines({"[Main]", "TesVersion=7.2", "opt_scr_full=0",
                                  "opt_scr_width=320", "opt_scr_height=240",
                                  "opt_withoutborder=1", "[Times]", "opt_slidescount=2",
                                  "opt_synchpos1=3000", "opt_synchpos2=6000"});
  return text + slide(1, "red.bmp") + slide(2, "green.bmp");
}

bool Near(const TFColorA& a, const TFColorA& b) {
  return std::abs(a.R - b.R) <= 8 && std::abs(a.G - b.G) <= 8 && std::abs(a.B - b.B) <= 8;
}

class ViewerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(INITIALIZEGTK());
    CREATEMVAPPLICATION();
    MACAPP->INITIALIZE();
    test::ContainerWriter writer;
    writer.Add("Project.tes", Project())
        .Add("red.bmp", SolidBmp(0xFF0000))
        .Add("green.bmp", SolidBmp(0x00FF00));
    writer.WriteFile(Path);
    std::u16string error;
    Show = TRef<TTesShowLocator>(GETEXESHOW(test::U16(Path), error));
    ASSERT_TRUE(Show);
    // The renderer asks for the monitors through the render layer's hook.
    std::vector<TMonitorInfo> monitors;
    const TScreenInfo* screens = CURRENTSCREENINFO();
    for (int32_t i = 0; screens && i < screens->GETMONITORSCOUNT(); ++i)
      monitors.push_back({screens->GETMONITORBOUNDS(i), i, 60});
    Monitors = std::make_unique<test::TDisplayHooksScope>(std::move(monitors));
    Form.Reset(new TMvForm(ALLOCMACOPENGLCONTROLLER));
    Viewer.Reset(new TTesShowViewer(Form.get()));
  }
  void TearDown() override {
    Viewer.Reset();
    Form.Reset();
    Show.Reset();
    Monitors.reset();
    RunMainLoopFor(30);
    if (MACAPP) Free(MACAPP);
  }

  // The centre of the drawing area, as the X server shows it.
  TFColorA Centre() {
    const std::vector<TFColorA> shown =
        test::ReadXWindowPixels(Form->GETHANDLE(), kWidth, kHeight);
    if (shown.size() != size_t{kWidth} * kHeight) return {};
    return shown[size_t{kHeight / 2} * kWidth + kWidth / 2];
  }
  ::testing::AssertionResult Shows(const TFColorA& colour) {
    TFColorA seen;
    if (RunMainLoopUntil([&] { return Near(seen = Centre(), colour); }, 10000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window shows B, G, R " << int(seen.B) << ", "
                                         << int(seen.G) << ", " << int(seen.R);
  }

  test::TempFolder Folder;
  std::string Path = Folder.Path() + "/Show.app";
  TRef<TTesShowLocator> Show;
  std::unique_ptr<test::TDisplayHooksScope> Monitors;
  TRef<TMvForm> Form;
  TRef<TTesShowViewer> Viewer;
};

TEST_F(ViewerWindow, OpensSizedShowsOnFirstFrameAndSeeksWhilePaused) {
  Viewer->OPEN(Show->Accessor, Show->Ini, 0);
  ASSERT_NE(Viewer->GETENGINE(), nullptr);
  EXPECT_TRUE(Viewer->GETENGINE()->GETSTARTED());
  // Sized at once, centred on the chosen monitor, without a border; not shown yet.
  const TRect display = CURRENTSCREENINFO()->GETMONITORBOUNDS(ENGINE_GETDISPLAYNUMBER());
  const int32_t left = (display.Left + display.Right - kWidth) / 2;
  const int32_t top = (display.Top + display.Bottom - kHeight) / 2;
  EXPECT_EQ(Form->GETBOUNDSRECT(), (TRect{left, top, left + kWidth, top + kHeight}));
  EXPECT_EQ(Form->GETFORMSTYLE(), 0);
  EXPECT_FALSE(Form->GETVISIBLE());
  EXPECT_EQ(Viewer->GETDEVICE()->GETRECT(), (TRect{0, 0, kWidth, kHeight}));

  // The main form's start: the position, then play.
  Viewer->SETPOSITION(0, false);
  ASSERT_TRUE(RunMainLoopUntil([&] { return Form->GETVISIBLE(); }, 20000))
      << "message 1 never made the window visible";
  EXPECT_EQ(Form->GETBOUNDSRECT(), (TRect{left, top, left + kWidth, top + kHeight}))
      << "the engine's own window setup agrees";

  Viewer->SETPOSITION(4500, true);
  EXPECT_TRUE(Shows(kGreen)) << "slide 2 at 4.5 s";
  Viewer->SETPOSITION(1000, true);
  EXPECT_TRUE(Shows(kRed)) << "slide 1 at 1 s";
  // A later open goes to the running engine as a request of its own.
  Viewer->OPEN(Show->Accessor, Show->Ini, 4500);
  EXPECT_EQ(Viewer->GETENGINE()->GETOPENIDCOUNTER(), 4);
  EXPECT_TRUE(Shows(kGreen)) << "the reopened show at 4.5 s";
}

// The open says the show cannot play, so that the form can tell the user instead of waiting
// for a first frame that never comes.
TEST_F(ViewerWindow, AnOpenWhoseEngineThreadDoesNotStartAnswersFalse) {
  EXPECT_TRUE(Viewer->OPEN(Show->Accessor, Show->Ini, 0));
  Viewer.Reset(new test::TViewerWithoutEngineThread<false>(Form.get()));
  EXPECT_FALSE(Viewer->OPEN(Show->Accessor, Show->Ini, 0));
  EXPECT_FALSE(Viewer->GETENGINE()->GETSTARTED());
}

}  // namespace
}  // namespace sp
