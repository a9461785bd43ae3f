// The navigation panel with the real video-style bar, its skin and pictures among the show's
// files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageCacheFixtures.h"
#include "NavFixtures.h"
#include "VideoSkinFixtures.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "ui/navigation/TesNavigationPanel3.h"
#include "ui/navigation/VideoNavBar.h"
#include "ui/overlay/TESTEXTTYPES.h"

namespace sp {
namespace {

constexpr TRect kScreen{0, 0, 1000, 600};

class VideoPanelTest : public ::testing::Test {
 protected:
  VideoPanelTest() {
    for (const auto& [name, bytes] : test::VideoSkinFiles("nav\\"))
      Source->Files[std::u16string(name.begin(), name.end())] = bytes;
  }

  // The panel at the bottom of a 1000 × 600 screen with the bar's own back and forward buttons.
  TRef<TNavPanel> Make(bool videoScale, bool videoExit = true) {
    TRef<TNavPanel> panel(new TNavPanel);
    panel->Buttons = {u"Forward", u"backward"};
    panel->Accessor = Accessor.get();
    panel->IsPlaying = [this] { return Playing; };
    panel->OnPositionChange = [this](double ms) { Positions.push_back(ms); };
    panel->OnVolumeChange = [this](double v) { Volumes.push_back(v); };
    panel->DrawBar = [this](TImage*, const TBitmapExtParams&, int32_t& index, const TRect& r) {
      if (index == -1) index = 3;
      BarDrawn.push_back(r);
    };
    panel->DrawExit = [this](TImage*, const TBitmapExtParams&, int32_t& index, const TRect& r) {
      if (index == -1) index = 4;
      ExitDrawn.push_back(r);
    };
    TFloatPoint position, anchor;
    ALIGNOFFSETTOPOSITION(tcaBottom, 0, position, anchor);
    panel->SETSCREENRECT(10, position, anchor, kScreen);
    panel->INITNAVBAR(u"nav\\skin.ini", 60000, 0.5, videoScale, videoExit);
    return panel;
  }

  // The video bar reports its buttons as they are pressed: the press carries the action.
  int32_t Click(TNavPanel* panel, int32_t x, int32_t y) {
    TTesActionInfo down, up;
    panel->MOUSEDOWN1(nullptr, 1, 0, x, y, down);
    panel->MOUSEUP1(nullptr, 1, 0, x, y, up);
    return down.Action;
  }

  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  bool Playing = true;
  std::vector<double> Positions, Volumes;
  std::vector<TRect> BarDrawn, ExitDrawn;
};

TEST_F(VideoPanelTest, TheBarsHeightFollowsTheScreenUnderTheVideoScale) {
  // 10 % of 600 is 60 pixels: three times the skin's 20.
  TRef<TNavPanel> panel = Make(true);
  auto* bar = dynamic_cast<TVideoNavBar*>(panel->Bar());
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->Scale(), 3);
  ASSERT_TRUE(bar->Bitmap);
  EXPECT_EQ(bar->Bitmap->Width, 1000);
  EXPECT_EQ(bar->Bitmap->Height, 60);
  // At its own size at the bottom centre.
  EXPECT_EQ(panel->BarRect(), (TRect{0, 540, 1000, 600}));
  ASSERT_FALSE(BarDrawn.empty());
  EXPECT_EQ(BarDrawn.back(), panel->BarRect());
  // The project's names pick the bar's own two buttons in the project's order.
  EXPECT_EQ(bar->Order, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(test::PixelAt(bar->Bitmap.get(), 40, 30),
            FCOLORA(40, 20 + 30 * VideoNavBar::spForward, 90, 255));

  // Without the video scale the bar keeps the screen's pixels per inch: scale 1 here.
  TRef<TNavPanel> plain = Make(false);
  auto* plainBar = dynamic_cast<TVideoNavBar*>(plain->Bar());
  ASSERT_TRUE(plainBar);
  EXPECT_EQ(plainBar->Scale(), 1);
  EXPECT_EQ(plain->BarRect(), (TRect{0, 580, 1000, 600}));
}

TEST_F(VideoPanelTest, PlayPauseAndExitBecomeShowActions) {
  TRef<TNavPanel> panel = Make(true);
  // The play button: x 5..35, its band y 15..45 of the bar, which lies at y 540..600.
  EXPECT_EQ(Click(panel.get(), 20, 570), 5);
  // A show button: forward first, at 35..65.
  EXPECT_EQ(Click(panel.get(), 50, 570), 3);
  EXPECT_EQ(Click(panel.get(), 80, 570), 2);

  // The exit button's own 60 × 60 picture at the top right; its 30 × 30 button in the middle.
  ASSERT_FALSE(ExitDrawn.empty());
  EXPECT_EQ(ExitDrawn.back(), (TRect{940, 0, 1000, 60}));
  EXPECT_EQ(Click(panel.get(), 970, 30), 1);
  // Only the upper half is the exit area: below it nothing there is a button.
  EXPECT_FALSE(panel->GETMOUSEINPANEL(970, 330));
  EXPECT_NE(Click(panel.get(), 945, 5), 1);
}

TEST_F(VideoPanelTest, WithoutTheExitButtonTheUpperHalfIsNoExitArea) {
  TRef<TNavPanel> panel = Make(true, false);
  EXPECT_TRUE(ExitDrawn.empty());
  EXPECT_FALSE(panel->VIDEOEXITAREA(970, 30));
  EXPECT_FALSE(panel->GETMOUSEINPANEL(970, 30));
}

TEST_F(VideoPanelTest, TheTracksSeekAndSetTheVolume) {
  TRef<TNavPanel> panel = Make(true);
  auto* bar = dynamic_cast<TVideoNavBar*>(panel->Bar());
  ASSERT_TRUE(bar);
  const TVideoNavBar::TLayout l = bar->LAYOUT();
  // The tracks' band is 12 high in the middle of the bar: y 564..576 on the screen.
  const int32_t middle = (l.TrackStart + l.TrackEnd) / 2;
  TTesActionInfo a;
  panel->MOUSEDOWN1(nullptr, 1, 0, middle, 570, a);
  panel->MOUSEMOVE1(nullptr, 0, middle + 10, 570, a);
  panel->MOUSEUP1(nullptr, 1, 0, middle + 10, 570, a);
  ASSERT_EQ(Positions.size(), 2u);
  EXPECT_GT(Positions[0], 0);
  EXPECT_EQ(Positions[0], Positions[1]);
  const int32_t end = l.VolumeEnd - 1;
  panel->MOUSEDOWN1(nullptr, 1, 0, end, 570, a);
  panel->MOUSEUP1(nullptr, 1, 0, end, 570, a);
  ASSERT_FALSE(Volumes.empty());
  EXPECT_EQ(Volumes.back(), 1);
}

}  // namespace
}  // namespace sp
