// The video-style bar drawn by the draw manager on Mesa's software renderer, headless, over a
// slide: the frame read back holds the bar at the bottom centre at its own size with its knob
// where the show time puts it, and after a move into the upper half the exit button at the top
// right.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DrawerFixtures.h"
#include "GlFixtures.h"
#include "ImageCacheFixtures.h"
#include "SlideFixtures.h"
#include "SpyRenderer.h"
#include "VideoSkinFixtures.h"
#include "ui/navigation/TesNavigationPanel3.h"
#include "ui/navigation/VideoNavBar.h"
#include "ui/overlay/TesThirdSlide3.h"

namespace sp {
namespace {

using test::THeadlessDrawer;
using TOverlay = TesThirdSlide3::TThirdSlide;

constexpr int32_t kWidth = 480, kHeight = 160;
constexpr TFColorA kSlide = FCOLORA(200, 40, 0, 255);

class VideoBarGl : public ::testing::Test {
 protected:
  VideoBarGl() {
    // The ui units are not up in this runner: the video bar is asked for directly.
    Saved = ALLOCNAVBAR;
    ALLOCNAVBAR = ALLOCVIDEONAVBAR;
    for (const auto& [name, bytes] : test::VideoSkinFiles(""))
      Source->Files[std::u16string(name.begin(), name.end())] = bytes;
  }
  ~VideoBarGl() override { ALLOCNAVBAR = Saved; }

  // Every pixel of rect in the frame equal to the picture drawn there at its own size (its
  // transparent pixels leave the slide).
  void ExpectPicture(const std::vector<TFColorA>& frame, const TRect& rect, TBitmap* picture) {
    int32_t bad = 0;
    for (int32_t y = rect.Top; y < rect.Bottom; ++y)
      for (int32_t x = rect.Left; x < rect.Right; ++x) {
        TFColorA expected = reinterpret_cast<const TFColorA*>(
            picture->SCANLINE(y - rect.Top))[x - rect.Left];
        if (expected.A == 0) expected = kSlide;
        TFColorA actual = D.At(frame, x, y);
        actual.A = expected.A = 255;
        auto near = test::ColourNear(actual, expected, 3);
        if (!near && ++bad <= 5) ADD_FAILURE() << x << ", " << y << near.message();
      }
    EXPECT_EQ(bad, 0);
  }

  TAllocNavBarProc Saved = nullptr;
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  THeadlessDrawer D{kWidth, kHeight};
};

TEST_F(VideoBarGl, TheBarItsKnobAndTheExitButtonAppearWhereTheyBelong) {
  test::TSlideStage stage(Accessor.get(), {kWidth, kHeight});
  TRef<TIniFile> slideDoc = test::ProjectOf(
      "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=100000\r\n" +
      test::SlideSection(1, "",
                         test::ObjectBlock("Box", "back", {"Size=480,160", "Color1=200,40,0"})));
  TRef<TTesSlide> slide = stage.Produce(slideDoc.get(), 0, 0, 0, {kWidth, kHeight});
  slide->SETTIME(0, true);

  // A quarter of the 160-pixel height: the 20-pixel bar at scale 2.
  TRef<TIniFile> project = test::ProjectOf(test::Lines(
      {"[Main]", "opt_fcp=1", "opt_nav_inifile=skin.ini", "opt_cp=Bottom", "opt_nav_viewscale=25",
       "opt_nav_usevideoscale=1", "opt_newnavbuttons_count=2", "opt_newnavbutton1=backward",
       "opt_newnavbutton2=forward"}));
  TThirdSlideArgs args;
  args.Accessor = Accessor.get();
  args.Ini = project.get();
  args.Viewport = {0, 0, kWidth, kHeight};
  args.ViewportSize = {kWidth, kHeight};
  args.WindowSize = {kWidth, kHeight};
  args.TotalTime = 60000;
  args.Volume = 0.5;
  args.IsPlaying = [] { return true; };
  TRef<TOverlay> overlay(TesThirdSlide3::LOADTHIRDSLIDE(args, [] { return 0u; }));
  ASSERT_TRUE(overlay->Panel());
  auto* bar = dynamic_cast<TVideoNavBar*>(overlay->Panel()->Bar());
  ASSERT_TRUE(bar && bar->Bitmap);
  EXPECT_EQ(bar->Scale(), 2);
  const TRect rect = overlay->PanelRect();
  ASSERT_EQ(rect, (TRect{0, 120, 480, 160}));

  overlay->Panel()->ONTIMER(30000);
  const int32_t knob = bar->TIMEKNOBCENTRE();
  ASSERT_GT(knob, bar->LAYOUT().TrackStart + 8);
  ASSERT_TRUE(D.Frame([&](T3DDrawer* dr) {
    dr->DRAWITEM(slide.get());
    dr->DRAWITEM(overlay.get());
  }));
  std::vector<TFColorA> frame = D.Pixels();
  ExpectPicture(frame, rect, bar->Bitmap.get());
  // The knob (8 × 16 at scale 2) in the middle of the bar's height, at the half of the track.
  auto rgb = [&](int32_t x, int32_t y) {
    TFColorA c = D.At(frame, x, y);
    c.A = 255;
    return c;
  };
  const TFColorA knobColour = FCOLORA(test::kVideoKnob.R, test::kVideoKnob.G, test::kVideoKnob.B, 255);
  EXPECT_TRUE(test::ColourNear(rgb(knob, 140), knobColour, 3));
  const TFColorA line = FCOLORA(test::kVideoLine.R, test::kVideoLine.G, test::kVideoLine.B, 255);
  EXPECT_TRUE(test::ColourNear(rgb(knob - 6, 140), line, 3)) << "track line";
  // No exit button yet: the slide at the top right.
  EXPECT_TRUE(test::ColourNear(rgb(460, 20), kSlide, 3));

  TTesActionInfo action;
  overlay->Panel()->MOUSEMOVE1(nullptr, 0, 460, 20, action);
  ASSERT_TRUE(bar->ExitBitmap);
  const TRect exitRect = overlay->Panel()->ExitRect();
  ASSERT_EQ(exitRect, (TRect{440, 0, 480, 40}));
  ASSERT_TRUE(D.Frame([&](T3DDrawer* dr) {
    dr->DRAWITEM(slide.get());
    dr->DRAWITEM(overlay.get());
  }));
  frame = D.Pixels();
  ExpectPicture(frame, exitRect, bar->ExitBitmap.get());
  // The 20 × 20 exit button, hovered, in the middle of its 40 × 40 picture.
  const TFColor hovered = test::VideoSheetColour(1, VideoNavBar::spExit);
  EXPECT_TRUE(test::ColourNear(rgb(460, 20), FCOLORA(hovered.R, hovered.G, hovered.B, 255), 3));
}

}  // namespace
}  // namespace sp
