// The navigation panel's bar drawn by the draw manager on Mesa's software renderer, headless, over
// a slide of the show: the frame read back holds the bar's bitmap scaled where the panel places it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "DrawerFixtures.h"
#include "GlFixtures.h"
#include "ImageCacheFixtures.h"
#include "SlideFixtures.h"
#include "SpyRenderer.h"
#include "ui/navigation/NavBar2.h"
#include "ui/overlay/TesThirdSlide3.h"

namespace sp {
namespace {

using test::THeadlessDrawer;
using TOverlay = TesThirdSlide3::TThirdSlide;

constexpr int32_t kWidth = 200, kHeight = 160;

class NavPanelGl : public ::testing::Test {
 protected:
  NavPanelGl() {
    // The ui units are not up in this runner: the common bar is asked for directly.
    Saved = ALLOCNAVBAR;
    ALLOCNAVBAR = ALLOCREDUNDANTNAVBAR;
    // Two 20 × 10 places, blue with a white 4 × 4 button and green with a red one: a 40 × 10
    // bar, drawn 40 high (25 % of 160) and 160 wide at the bottom: (20, 120)-(180, 160).
    Source->Files = {
        {u"skin.ini",
         test::Lines({"[Common]", "ColsCount=1", "RowsCount=1", "[CellWithObjects]", "Cell=1,1",
                      "[Objects]", "Count=2", "[Action-home]", "BgTextureNormalBounds=0,0,20,10",
                      "flnm_BgTextureNormal=blue.bmp", "BtnTextureNormalBounds=0,0,4,4",
                      "flnm_BtnTextureNormal=white.bmp", "[Action-forward]",
                      "BgTextureNormalBounds=0,0,20,10", "flnm_BgTextureNormal=green.bmp",
                      "BtnTextureNormalBounds=0,0,4,4", "flnm_BtnTextureNormal=red.bmp"})},
        {u"blue.bmp", test::SolidBmp(20, 10, FCOLOR(0, 0, 255))},
        {u"green.bmp", test::SolidBmp(20, 10, FCOLOR(0, 255, 0))},
        {u"white.bmp", test::SolidBmp(4, 4, FCOLOR(255, 255, 255))},
        {u"red.bmp", test::SolidBmp(4, 4, FCOLOR(255, 0, 0))}};
  }
  ~NavPanelGl() override { ALLOCNAVBAR = Saved; }

  TAllocNavBarProc Saved = nullptr;
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
};

TEST_F(NavPanelGl, TheBarIsDrawnScaledWhereThePanelPlacesItOverAnUnchangedSlide) {
  THeadlessDrawer d(kWidth, kHeight);
  test::TSlideStage stage(Accessor.get(), {kWidth, kHeight});
  TRef<TIniFile> slideDoc = test::ProjectOf(
      "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=100000\r\n" +
      test::SlideSection(1, "",
                         test::ObjectBlock("Box", "back", {"Size=200,160", "Color1=200,40,0"})));
  TRef<TTesSlide> slide = stage.Produce(slideDoc.get(), 0, 0, 0, {kWidth, kHeight});
  slide->SETTIME(0, true);

  TRef<TIniFile> project = test::ProjectOf(test::Lines(
      {"[Main]", "opt_fcp=1", "opt_nav_inifile=skin.ini", "opt_cp=Bottom",
       "opt_nav_viewscale=25", "opt_newnavbuttons_count=2", "opt_newnavbutton1=home",
       "opt_newnavbutton2=forward"}));
  TThirdSlideArgs args;
  args.Accessor = Accessor.get();
  args.Ini = project.get();
  args.Viewport = {0, 0, kWidth, kHeight};
  args.ViewportSize = {kWidth, kHeight};
  args.WindowSize = {kWidth, kHeight};
  TRef<TOverlay> overlay(TesThirdSlide3::LOADTHIRDSLIDE(args, [] { return 0u; }));
  ASSERT_TRUE(overlay->Panel() && overlay->Panel()->Bar());
  const TRect rect = overlay->PanelRect();
  ASSERT_EQ(rect, (TRect{20, 120, 180, 160}));
  TSysBitmap* bar = overlay->Panel()->Bar()->Bitmap.get();
  ASSERT_TRUE(bar);
  ASSERT_EQ(bar->Width, 40);
  ASSERT_EQ(bar->Height, 10);

  ASSERT_TRUE(d.Frame([&](T3DDrawer* dr) {
    dr->DRAWITEM(slide.get());
    dr->DRAWITEM(overlay.get());
  }));
  const std::vector<TFColorA> frame = d.Pixels();
  auto rgb = [&](int32_t x, int32_t y) {
    TFColorA c = d.At(frame, x, y);
    c.A = 255;
    return c;
  };
  auto source = [&](int32_t x, int32_t y) {
    TFColorA c = reinterpret_cast<const TFColorA*>(bar->SCANLINE(y))[x];
    c.A = 255;
    return c;
  };
  // Four frame pixels to a bar pixel. Where the bar pixel's neighbours share its colour the frame
  // holds that colour; the pixels along colour edges are left to the texture filter.
  int32_t compared = 0, bad = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const bool inside = x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
      TFColorA expected = FCOLORA(200, 40, 0, 255);
      if (inside) {
        const int32_t bx = (x - rect.Left) / 4, by = (y - rect.Top) / 4;
        expected = source(bx, by);
        bool uniform = true;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = bx + dx, ny = by + dy;
            if (nx >= 0 && nx < 40 && ny >= 0 && ny < 10 && !(source(nx, ny) == expected))
              uniform = false;
          }
        if (!uniform) continue;
      }
      ++compared;
      auto near = test::ColourNear(rgb(x, y), expected, 3);
      if (!near && ++bad <= 5) ADD_FAILURE() << x << ", " << y << near.message();
    }
  EXPECT_EQ(bad, 0);
  EXPECT_GT(compared, kWidth * kHeight / 2);
  // The buttons made it: white in the first place, red in the second.
  EXPECT_TRUE(test::ColourNear(rgb(20 + 40, 120 + 20), FCOLORA(255, 255, 255, 255), 3));
  EXPECT_TRUE(test::ColourNear(rgb(20 + 120, 120 + 20), FCOLORA(255, 0, 0, 255), 3));
}

}  // namespace
}  // namespace sp
