#include "ui/navigation/VideoNavBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IniFixture.h"
#include "NavFixtures.h"
#include "TextFixtures.h"
#include "ui/navigation/NavBar2.h"

namespace sp {
namespace {

using namespace sp::test;

// A 400 × 20 bar: buttons 10 × 10, digits 6 × 8, a 4 × 8 knob, tracks 4 high and a volume track
// 40 long. Unscaled with two show buttons the places are: play 5..15, show buttons 15..35, time
// track 40..263, digits 267..339, sound 342..352, volume 355..395.
struct TSkinValues {
  std::string BarSize = "400,20";
  std::string VolumeLength = "40";
  std::string RightSpace = "5";
  std::string BgMargins = "2";
};

std::string SkinText(const TSkinValues& v = {}) {
  return "[Common]\nVideoStyle=1\nBgLeft=" + v.BgMargins + "\nBgRight=" + v.BgMargins +
         "\nTrackLineLeft=1\nTrackLineRight=1\nflnm_back=back.bmp\n"
         "[Pixel positions]\nBarSize=" +
         v.BarSize + "\nTrackHeight=4\nBtnSize=10,10\nDigitSize=6,8\nVolumeControlLength=" +
         v.VolumeLength +
         "\nLeftSpace=5\nButtonsTrackSpace=5\nTrackDigitsSpace=4\nDigitsSoundBtnSpace=3\n"
         "SoundBtnTrackSpace=3\nRightSpace=" +
         v.RightSpace +
         "\n[Trackbar]\nflnm_Line=line.bmp\nflnm_Polzun=knob.bmp\n"
         "[Buttons]\nflnm_Normal=normal.bmp\nflnm_Hover=hover.bmp\nflnm_Click=click.bmp\n";
}

constexpr TFColorA kBack = FCOLORA(60, 60, 60, 255);
constexpr TFColorA kLine = FCOLORA(0, 0, 200, 255);
constexpr TFColorA kKnob = FCOLORA(250, 250, 0, 255);

// Picture k of the sheet of a state: one colour each, so a pixel tells which was drawn.
TFColorA SheetColour(int32_t state, int32_t k) {
  return FCOLORA(uint8_t(40 + 70 * state), uint8_t(20 + 30 * k), 90, 255);
}

TPixels Sheet(int32_t state, int32_t width = 70) {
  TPixels rows(10, std::vector<TFColorA>(size_t(width)));
  for (auto& row : rows)
    for (int32_t x = 0; x < width; ++x) row[size_t(x)] = SheetColour(state, x / 10);
  return rows;
}

struct VideoBarTest : ::testing::Test {
  TRef<TVideoNavBar> Bar{new TVideoNavBar};
  TPictureServer Server;
  std::vector<int32_t> Clicks;
  std::vector<double> Positions, Volumes;
  std::vector<TRect> Draws;
  bool Playing = true;
  double TotalMs = 60000;

  VideoBarTest() {
    Server.Solid(u"skin/back.bmp", 8, 20, kBack);
    Server.Solid(u"skin/line.bmp", 6, 4, kLine);
    Server.Solid(u"skin/knob.bmp", 4, 8, kKnob);
    Server.Pictures[u"skin/normal.bmp"] = Sheet(0);
    Server.Pictures[u"skin/hover.bmp"] = Sheet(1);
    Server.Pictures[u"skin/click.bmp"] = Sheet(2);
    Wire();
  }

  // A fresh bar, wired to record what it reports.
  void Renew() {
    Bar.Reset(new TVideoNavBar);
    Clicks.clear();
    Positions.clear();
    Volumes.clear();
    Draws.clear();
    Wire();
  }
  void Wire() {
    Server.Attach(Bar.get());
    Bar->OnObjectClick = [this](TCustomNavBar*, int32_t i) { Clicks.push_back(i); };
    Bar->OnPositionChange = [this](TCustomNavBar*, double v) { Positions.push_back(v); };
    Bar->OnVolumeChange = [this](TCustomNavBar*, double v) { Volumes.push_back(v); };
    Bar->OnDraw = [this](TCustomNavBar*, const TRect& r) { Draws.push_back(r); };
    Bar->IsPlaying = [this](TCustomNavBar*) { return Playing; };
    Bar->TotalTime = [this](TCustomNavBar*) { return TotalMs; };
    Bar->DigitFont.Name = kTestFont;
  }

  // As the panel brings a bar up.
  void Open(int32_t width = 400, std::vector<int32_t> order = {0, 1},
            const std::string& skin = SkinText()) {
    Bar->INIT(LoadIni(skin).Detach(), u"skin/");
    Bar->SETBUFFERWIDTH(width);
    Bar->SETBUFFERHEIGHT(20);
    Bar->SETORDER(order, int32_t(order.size()));
    Bar->SETTIME(0);
    Bar->SETVOLUME(0.8);
  }
  void Down(int32_t x, int32_t y) { Bar->DOMOUSE(0, 0, x, y, 1); }
  void Move(int32_t x, int32_t y) { Bar->DOMOUSE(0, 0, x, y, 0); }
  void Up(int32_t x, int32_t y) { Bar->DOMOUSE(0, 0, x, y, 2); }
};

TEST_F(VideoBarTest, LaysItsPlacesOutAcrossBarWidthsAndTotals) {
  struct TCase {
    const char* Name;
    int32_t Width;
    size_t Buttons;
    double Total;
    double Scale;
    TVideoNavBar::TLayout Expected;
  };
  const TCase cases[] = {
      {"two buttons, minutes", 400, 2, 60000, 1, {5, 40, 263, 267, 339, 342, 355, 395}},
      {"no buttons", 400, 0, 60000, 1, {5, 20, 263, 267, 339, 342, 355, 395}},
      {"just below an hour", 400, 2, 3599999, 1, {5, 40, 263, 267, 339, 342, 355, 395}},
      {"an hour: 18 digit cells", 400, 2, 3600000, 1, {5, 40, 227, 231, 339, 342, 355, 395}},
      // Unscaled the track would be 73 long: the scale halves once.
      {"narrow bar halves", 250, 2, 60000, 0.5, {5, 25, 174, 178, 214, 217, 225, 245}},
  };
  for (const TCase& c : cases) {
    TotalMs = c.Total;
    Renew();
    std::vector<int32_t> order(c.Buttons, 1);
    Open(c.Width, order);
    ASSERT_FALSE(Bar->TooSmall()) << c.Name;
    EXPECT_EQ(Bar->Scale(), c.Scale) << c.Name;
    const TVideoNavBar::TLayout l = Bar->LAYOUT();
    const TVideoNavBar::TLayout e = c.Expected;
    EXPECT_EQ(std::vector<int32_t>({l.PlayLeft, l.TrackStart, l.TrackEnd, l.DigitsStart,
                                    l.DigitsEnd, l.SoundLeft, l.VolumeStart, l.VolumeEnd}),
              std::vector<int32_t>({e.PlayLeft, e.TrackStart, e.TrackEnd, e.DigitsStart,
                                    e.DigitsEnd, e.SoundLeft, e.VolumeStart, e.VolumeEnd}))
        << c.Name;
  }
}

TEST_F(VideoBarTest, BarsThatCannotFitStopReacting) {
  struct TCase {
    const char* Name;
    int32_t Width;
    std::string Skin;
  };
  // The tiny skin's sizes all reach 0 at half scale while its gaps still leave the track short:
  // the halving must end.
  const std::string tiny =
      "[Common]\nVideoStyle=1\n[Pixel positions]\nBarSize=120,20\nBtnSize=1,1\nDigitSize=1,1\n"
      "VolumeControlLength=1\nLeftSpace=5\nButtonsTrackSpace=5\nTrackDigitsSpace=4\n"
      "DigitsSoundBtnSpace=3\nSoundBtnTrackSpace=3\nRightSpace=5\n"
      "[Trackbar]\nflnm_Polzun=dot.bmp\n";
  Server.Solid(u"skin/dot.bmp", 1, 1, kKnob);
  const TCase cases[] = {
      {"too small even unscaled", 130, SkinText()},
      {"never meets the fit", 120, tiny},
      {"no bar height", 400, SkinText({.BarSize = "400,0"})},
      {"bitmap beyond the limit", 400, SkinText({.BarSize = "400,20000"})},
      {"bar wider than the limit", 20000, SkinText()},
  };
  for (const TCase& c : cases) {
    Renew();
    Bar->INIT(LoadIni(c.Skin).Detach(), u"skin/");
    Bar->SETBUFFERWIDTH(c.Width);
    Bar->SETVERTSCALE(1);
    Bar->SETORDER({0}, 1);
    Bar->SETTIME(5000);
    Bar->SETVOLUME(0.5);
    Down(7, 10);
    EXPECT_TRUE(Bar->TooSmall()) << c.Name;
    EXPECT_FALSE(Bar->Bitmap) << c.Name;
    EXPECT_TRUE(Draws.empty()) << c.Name;
    EXPECT_TRUE(Clicks.empty()) << c.Name;
    EXPECT_EQ(Bar->Volume(), 0) << c.Name;
    EXPECT_TRUE(Bar->Order.empty()) << c.Name;
  }
}

TEST_F(VideoBarTest, KnobAndTimeDisplayFollowTheShowTime) {
  struct TCase {
    const char* Name;
    double Total, Time;
    int32_t Knob;
    std::u16string Text;
  };
  // Track 40..263 with a knob 4 wide: centres from 42 to 261.
  const TCase cases[] = {
      {"start", 60000, 0, 42, u"00:00 / 01:00"},
      {"inside, half rounds to even", 60000, 30000, 152, u"00:30 / 01:00"},
      {"at the total", 60000, 60000, 261, u"01:00 / 01:00"},
      {"beyond: the next run", 60000, 95000, 42 + 128, u"00:35 / 01:00"},
      {"negative", 60000, -500, 42, u"00:00 / 01:00"},
      {"zero total", 0, 5000, 42, u"00:05 / 00:00"},
      {"59 minutes", 3540000, 61000, 42 + 4, u"01:01 / 59:00"},
      {"an hour", 3600000, 3599000, 40 + 183 + 2, u"00:59:59 / 01:00:00"},
  };
  for (const TCase& c : cases) {
    TotalMs = c.Total;
    Renew();
    Open();
    Bar->SETTIME(c.Time);
    EXPECT_EQ(Bar->TIMEKNOBCENTRE(), c.Knob) << c.Name;
    EXPECT_EQ(Bar->TIMETEXT(), c.Text) << c.Name;
  }
}

TEST_F(VideoBarTest, DigitPicturesAreDrawnLeftToRight) {
  ScriptedVectorizerScope vectorizer;
  LoadTestFont();
  TotalMs = 3600000;
  Open();
  Bar->SETTIME(3723000);  // folds to 00:02:03
  const auto& digits = Bar->DrawnDigits();
  std::vector<int32_t> indices;
  for (const auto& d : digits) indices.push_back(d.Index);
  EXPECT_EQ(indices, (std::vector<int32_t>{0, 0, 10, 0, 2, 10, 0, 3, 11, 0, 1, 10, 0, 0, 10, 0, 0}));
  ASSERT_FALSE(digits.empty());
  EXPECT_EQ(digits.front().X, Bar->LAYOUT().DigitsStart);
  // Each picture advances by its own width: the test font's characters are 8 pixels wide at the
  // digit height, the separator's three wider than one.
  for (size_t i = 1; i < digits.size(); ++i) {
    if (digits[i - 1].Index == 11) {
      EXPECT_GT(digits[i].X - digits[i - 1].X, 8) << i;
    } else {
      EXPECT_EQ(digits[i].X - digits[i - 1].X, 8) << i;
    }
  }
}

TEST_F(VideoBarTest, DrawsItsPicturesInTheirPlaces) {
  Open();
  TBitmap* bar = Bar->Bitmap.get();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->Width, 400);
  EXPECT_EQ(bar->Height, 20);
  // Playing: the play button shows the pause picture (1) of the normal sheet.
  EXPECT_EQ(PixelAt(bar, 5, 5), SheetColour(0, VideoNavBar::spPause));
  EXPECT_EQ(PixelAt(bar, 14, 14), SheetColour(0, VideoNavBar::spPause));
  EXPECT_EQ(PixelAt(bar, 7, 2), kBack);
  // The show's buttons: backward, then forward.
  EXPECT_EQ(PixelAt(bar, 16, 10), SheetColour(0, VideoNavBar::spBackward));
  EXPECT_EQ(PixelAt(bar, 26, 10), SheetColour(0, VideoNavBar::spForward));
  // The knob at the track's start over the line, the line beyond it.
  EXPECT_EQ(PixelAt(bar, 40, 6), kKnob);
  EXPECT_EQ(PixelAt(bar, 43, 13), kKnob);
  EXPECT_EQ(PixelAt(bar, 100, 9), kLine);
  EXPECT_EQ(PixelAt(bar, 100, 7), kBack);
  EXPECT_EQ(PixelAt(bar, 345, 10), SheetColour(0, VideoNavBar::spSound));
  // The volume knob at 0.8: 355 + nearest(0.8 × 36) = 384.
  EXPECT_EQ(PixelAt(bar, 384, 10), kKnob);
  EXPECT_EQ(PixelAt(bar, 380, 10), kLine);
}

TEST_F(VideoBarTest, ATimeUpdateRedrawsOnlyTheTrackAndTime) {
  Open();
  TRef<TBitmap> before(Bar->Bitmap->DUPLICATE());
  Draws.clear();
  Bar->SETTIME(30000);
  ASSERT_EQ(Draws.size(), 1u);
  EXPECT_EQ(Draws[0], (TRect{40, 0, 339, 20}));
  int32_t changedInside = 0;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 400; ++x) {
      const bool same = PixelAt(before.get(), x, y) == PixelAt(Bar->Bitmap.get(), x, y);
      if (x < 40 || x >= 339) {
        ASSERT_TRUE(same) << x << "," << y;
      } else if (!same) {
        ++changedInside;
      }
    }
  EXPECT_GT(changedInside, 0);
  // The same knob place and text draw nothing.
  Draws.clear();
  Bar->SETTIME(30001);
  EXPECT_TRUE(Draws.empty());
}

TEST_F(VideoBarTest, MouseSequences) {
  struct TStep {
    int32_t Action;  // 0 move, 1 down, 2 up
    int32_t X, Y;
  };
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
    std::vector<int32_t> Clicks;
    size_t Positions;
    bool ShownPaused;
  };
  const TCase cases[] = {
      {"play and pause", {{1, 7, 10}, {2, 7, 10}}, {-1}, 0, true},
      {"a show button", {{1, 27, 10}, {2, 27, 10}}, {1}, 0, false},
      {"a click on the track seeks", {{1, 100, 10}, {2, 100, 10}}, {-1, -1}, 1, false},
      {"a drag seeks while it moves", {{1, 100, 10}, {0, 120, 10}, {0, 150, 30}, {2, 200, 10}},
       {-1, -1}, 3, false},
      {"outside the button band", {{1, 7, 1}, {2, 7, 1}}, {}, 0, false},
      {"between the places", {{1, 37, 10}, {2, 37, 10}}, {}, 0, false},
  };
  for (const TCase& c : cases) {
    Renew();
    Open();
    for (const TStep& s : c.Steps) Bar->DOMOUSE(0, 0, s.X, s.Y, s.Action);
    EXPECT_EQ(Clicks, c.Clicks) << c.Name;
    EXPECT_EQ(Positions.size(), c.Positions) << c.Name;
    EXPECT_EQ(Bar->ShownPaused(), c.ShownPaused) << c.Name;
    EXPECT_FALSE(Bar->TimeDragging()) << c.Name;
  }
}

TEST_F(VideoBarTest, TimeDragTakesItsValuesFromTheMouseAndHoldsAgainstUpdates) {
  Open();
  Down(100, 10);
  EXPECT_TRUE(Bar->ShownPaused());
  EXPECT_EQ(Clicks, std::vector<int32_t>{-1});
  // Pressed off the knob: the knob's centre follows the mouse. Centres 42..261 span the total.
  Move(150, 10);
  ASSERT_EQ(Positions.size(), 1u);
  EXPECT_DOUBLE_EQ(Positions[0], (150.0 - 42) / 219 * 60000);
  Bar->SETTIME(1000);
  EXPECT_DOUBLE_EQ(Bar->Time(), Positions[0]);
  EXPECT_EQ(Bar->TIMEKNOBCENTRE(), 150);
  Move(10000, 10);  // off the track: no value
  EXPECT_EQ(Positions.size(), 1u);
  Up(262, 10);  // the knob stops at the track's end
  ASSERT_EQ(Positions.size(), 2u);
  EXPECT_DOUBLE_EQ(Positions[1], 60000);
  EXPECT_EQ(Clicks, (std::vector<int32_t>{-1, -1}));
  EXPECT_FALSE(Bar->ShownPaused());

  // A paused show is not resumed by a drag.
  Clicks.clear();
  Playing = false;
  Bar->SETTIME(2000);
  Down(100, 10);
  Up(100, 10);
  EXPECT_TRUE(Clicks.empty());
  EXPECT_TRUE(Bar->ShownPaused());
}

TEST_F(VideoBarTest, VolumeTrackAndSoundButton) {
  Open();
  // Knob centres 357..393 span 0..1.
  Down(360, 10);
  Move(375, 10);
  ASSERT_EQ(Volumes.size(), 1u);
  EXPECT_DOUBLE_EQ(Volumes[0], 0.5);
  Bar->SETVOLUME(0.9);  // held while the drag runs
  EXPECT_DOUBLE_EQ(Bar->Volume(), 0.5);
  Up(400, 10);
  EXPECT_EQ(Volumes.size(), 1u);

  Volumes.clear();
  Down(345, 10);
  Up(345, 10);
  Down(345, 10);
  Up(345, 10);
  EXPECT_EQ(Volumes, (std::vector<double>{0, 0.5}));
  EXPECT_EQ(PixelAt(Bar->Bitmap.get(), 345, 10), SheetColour(0, VideoNavBar::spSound));
  Down(345, 10);
  EXPECT_EQ(PixelAt(Bar->Bitmap.get(), 345, 10), SheetColour(2, VideoNavBar::spMuted));
}

TEST_F(VideoBarTest, HoverStatesAndTheExitArea) {
  bool exitArea = false;
  TRect exitDrawn{};
  Bar->IsExitArea = [&] { return exitArea; };
  Bar->OnExitDraw = [&](TCustomNavBar*, const TRect& r) { exitDrawn = r; };
  Open();
  // Outside the exit area the exit bitmap lies empty.
  ASSERT_TRUE(Bar->ExitBitmap);
  EXPECT_EQ(exitDrawn, (TRect{0, 0, 20, 20}));
  EXPECT_EQ(PixelAt(Bar->ExitBitmap.get(), 10, 10).A, 0);

  Move(27, 10);
  EXPECT_EQ(Bar->ButtonState(VideoNavBar::FIRSTSHOWBUTTON + 1), VideoNavBar::vbsHover);
  EXPECT_EQ(PixelAt(Bar->Bitmap.get(), 27, 10), SheetColour(1, VideoNavBar::spForward));
  Move(100, 1);
  EXPECT_EQ(Bar->ButtonState(VideoNavBar::FIRSTSHOWBUTTON + 1), VideoNavBar::vbsNormal);

  // In the exit area only the exit button (10 × 10 centred in its 20 × 20 bitmap) counts.
  exitArea = true;
  exitDrawn = {};
  Move(7, 10);
  EXPECT_EQ(Bar->ButtonState(VideoNavBar::PLAYBUTTON), VideoNavBar::vbsNormal);
  EXPECT_EQ(Bar->ButtonState(VideoNavBar::EXITBUTTON), VideoNavBar::vbsHover);
  EXPECT_EQ(exitDrawn, (TRect{0, 0, 20, 20}));
  EXPECT_EQ(PixelAt(Bar->ExitBitmap.get(), 10, 10), SheetColour(1, VideoNavBar::spExit));
  EXPECT_EQ(PixelAt(Bar->ExitBitmap.get(), 2, 2), kBack);
  Down(1, 1);
  EXPECT_TRUE(Clicks.empty());
  Down(6, 6);
  EXPECT_EQ(Clicks, std::vector<int32_t>{-2});
  EXPECT_EQ(PixelAt(Bar->ExitBitmap.get(), 10, 10), SheetColour(2, VideoNavBar::spExit));
  // Back out of the area the button goes.
  exitArea = false;
  Up(6, 6);
  Move(100, 1);
  EXPECT_EQ(PixelAt(Bar->ExitBitmap.get(), 10, 10).A, 0);
}

TEST_F(VideoBarTest, SkinValuesOutsideTheirRangeStayHarmless) {
  // A volume track no longer than its knob takes no value; a sheet narrower than its buttons
  // gives empty pictures; negative margins and gaps count as 0.
  Server.Pictures[u"skin/normal.bmp"] = Sheet(0, 25);
  Open(400, {0, 1}, SkinText({.VolumeLength = "3", .RightSpace = "-50", .BgMargins = "-30"}));
  ASSERT_FALSE(Bar->TooSmall());
  EXPECT_EQ(Bar->LAYOUT().VolumeEnd, 400);
  Down(398, 10);
  Move(399, 10);
  Up(399, 10);
  EXPECT_TRUE(Volumes.empty());
  // Picture 2 of the narrow sheet is cut to 5 pixels; picture 3 is empty.
  EXPECT_EQ(PixelAt(Bar->Bitmap.get(), 16, 10), SheetColour(0, 2));
  EXPECT_EQ(PixelAt(Bar->Bitmap.get(), 26, 10), kBack);
}

TEST(VideoNavBarAllocator, AnswersForVideoAndChainsTheRest) {
  TRef<TCustomNavBar> video(ALLOCNAVBAR(u"video"));
  EXPECT_NE(dynamic_cast<TVideoNavBar*>(video.get()), nullptr);
  TRef<TCustomNavBar> common(ALLOCNAVBAR(u""));
  ASSERT_TRUE(common);
  EXPECT_EQ(dynamic_cast<TVideoNavBar*>(common.get()), nullptr);
  // It lies in front of the common bar's allocator and puts it back when it goes.
  const TAllocNavBarProc installed = ALLOCNAVBAR;
  VideoNavBar::DoneUnit();
  EXPECT_EQ(static_cast<TAllocNavBarProc>(ALLOCNAVBAR), ALLOCREDUNDANTNAVBAR);
  VideoNavBar::InitUnit();
  EXPECT_EQ(static_cast<TAllocNavBarProc>(ALLOCNAVBAR), installed);
}

}  // namespace
}  // namespace sp
