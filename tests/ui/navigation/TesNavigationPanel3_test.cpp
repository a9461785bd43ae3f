/*
 * Checks how TNavPanel builds, places and feeds its bar, without a window or an engine. The
 * fixture swaps the global ALLOCNAVBAR for one that makes a recording TFakeBar, and serves skins
 * from memory. Make places a panel and builds its bar; the tests then send mouse events to the
 * panel and look at the calls the bar recorded, the rectangles handed to the draw callbacks and
 * the action that comes back. The last test puts the common bar in place of the fake one, so real
 * skin places and pictures decide what a click does.
 */
#include "ui/navigation/TesNavigationPanel3.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "ImageCacheFixtures.h"
#include "NavFixtures.h"
#include "SlideFixtures.h"
#include "base/forms/ScreenInfo.h"
#include "base/ini/mvIni.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "ui/navigation/NavBar2.h"
#include "ui/overlay/TESTEXTTYPES.h"

namespace sp {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The fields stand in the order of DOMOUSE's parameters, so {1, 0, 3, 2, 1} reads as button 1, no
// shift, point (3, 2), mouse 1. The tests see 1 for a press, 2 for a release and 0 for a move.
struct TMouseCall {
  int32_t Button;
  uint32_t Shift;
  int32_t X, Y, Mouse;
  bool operator==(const TMouseCall&) const = default;
};

// A bar that records what the panel asks of it. Its picture is 40 × 10; a release clicks the
// place ClickOn when that is set.
class TFakeBar : public TCustomNavBar {
 public:
  // The local reference takes over skin and releases it on return. Names are added in the order
  // READACTIONNAMES gives them, and their positions are the indices used in Order.
  void INIT(TIniFile* skin, const std::u16string& prefix) override {
    TRef<TIniFile> held(skin);
    Prefix = prefix;
    for (const std::u16string& name : READACTIONNAMES(skin)) ActionNames->ADD(name);
  }
  // The draw event fires from here, while the panel is still building the bar, so a panel's draw
  // callbacks have to be set before INITNAVBAR.
  void SETORDER(const std::vector<int32_t>& order, int32_t count) override {
    TCustomNavBar::SETORDER(order, count);
    Bitmap.Reset(ALLOCSYSBITMAP(40, 10, PF_BGRA8));
    if (OnDraw) OnDraw(this, {0, 0, 40, 10});
  }
  // The click ignores the point: a release reports ClickOn wherever it happens, which lets a test
  // choose an index without laying out places.
  void DOMOUSE(int32_t button, uint32_t shift, int32_t x, int32_t y, int32_t mouse) override {
    Mice.push_back({button, shift, x, y, mouse});
    if (mouse == 2 && ClickOn != kNone && OnObjectClick) OnObjectClick(this, ClickOn);
  }
  void SETTIME(double time) override { Times.push_back(time); }
  void SETVOLUME(double volume) override { Volume = volume; }
  void SETBUFFERWIDTH(int32_t width) override { BufferWidth = width; }
  void SETBUFFERHEIGHT(int32_t height) override { BufferHeight = height; }
  void SETVERTSCALE(double scale) override { VertScale = scale; }

  // Lies apart from -1 and -2, which the tests send as real click indices.
  static constexpr int32_t kNone = -100;
  std::u16string Prefix;
  std::vector<TMouseCall> Mice;
  std::vector<double> Times;
  // The -1 here and in the fields below means that the setter was not called; BothScaleRules
  // relies on it to see which of the two scale rules ran.
  double Volume = -1;
  int32_t BufferWidth = -1, BufferHeight = -1;
  double VertScale = -1;
  int32_t ClickOn = kNone;

  // Points to the newest bar without owning it. Each allocation replaces it, so a test has to
  // fetch it again after another Make.
  static inline TFakeBar* Last = nullptr;
  static inline std::u16string Kind;
};

TCustomNavBar* AllocFakeBar(const std::u16string& kind) {
  TFakeBar::Kind = kind;
  return TFakeBar::Last = new TFakeBar;
}

// The order of the sections gives the indices: forward 0, home 1, exit 2, help 3.
const std::string kSkin =
    "[Common]\r\nColsCount=1\r\n"
    "[Action-forward]\r\n[Action-home]\r\n[Action-exit]\r\n[Action-help]\r\n";

class NavPanelTest : public ::testing::Test {
 protected:
  // ALLOCNAVBAR is global, so the old value is kept and the destructor puts it back for later
  // tests. Last is cleared so that a null afterwards proves that no bar was allocated.
  NavPanelTest() {
    Source->Files = {{u"skins/nav.ini", kSkin}, {u"video.ini", "[Common]\r\nVideoStyle=1\r\n"}};
    Saved = ALLOCNAVBAR;
    ALLOCNAVBAR = AllocFakeBar;
    TFakeBar::Last = nullptr;
  }
  ~NavPanelTest() override { ALLOCNAVBAR = Saved; }

  // A panel placed in a 1000 × 600 screen at the anchor, its bar 10 % of the height.
  TRef<TNavPanel> Make(std::vector<std::u16string> buttons,
                       const std::u16string& skin = u"skins/nav.ini",
                       TTEXTCOMMENTALIGN align = tcaBottom, float margin = 0,
                       bool videoScale = false, float scale = 10,
                       TRect screen = {0, 0, 1000, 600}) {
    // The order of the steps matters: INITNAVBAR already draws the bar, so the callbacks, the
    // accessor and the screen rectangle must be in place before it. The accessor and the callbacks
    // refer to the fixture, which outlives the panels its tests make.
    TRef<TNavPanel> panel(new TNavPanel);
    panel->Buttons = std::move(buttons);
    panel->Accessor = Accessor.get();
    panel->DrawBar = [this](TImage* image, const TBitmapExtParams&, int32_t& index,
                            const TRect& rect) {
      // An index of -1 means nothing has been assigned yet. The panel keeps what is written here,
      // 7 for the bar and 8 for the exit button, so the tests can tell the two apart.
      if (index == -1) index = 7;
      Drawn.push_back(rect);
      LastImage = image;
    };
    panel->DrawExit = [this](TImage*, const TBitmapExtParams&, int32_t& index, const TRect& rect) {
      if (index == -1) index = 8;
      ExitDrawn.push_back(rect);
    };
    TFloatPoint position, anchor;
    ALIGNOFFSETTOPOSITION(align, margin, position, anchor);
    panel->SETSCREENRECT(scale, position, anchor, screen);
    // The arguments after the skin are the total time, the volume, the scale rule and whether an
    // exit button is wanted.
    panel->INITNAVBAR(skin, 90000, 0.25, videoScale, true);
    return panel;
  }

  // The action starts out fresh for each event, so a result equal to DEFACTION shows that the
  // panel did not claim it. Up and Move work the same way.
  TTesActionInfo Down(TNavPanel* p, int32_t x, int32_t y, int32_t button = 1) {
    TTesActionInfo a;
    p->MOUSEDOWN1(nullptr, button, 0, x, y, a);
    return a;
  }
  TTesActionInfo Up(TNavPanel* p, int32_t x, int32_t y) {
    TTesActionInfo a;
    p->MOUSEUP1(nullptr, 1, 0, x, y, a);
    return a;
  }
  TTesActionInfo Move(TNavPanel* p, int32_t x, int32_t y) {
    TTesActionInfo a;
    p->MOUSEMOVE1(nullptr, 0, x, y, a);
    return a;
  }

  TAllocNavBarProc Saved = nullptr;
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  std::vector<TRect> Drawn, ExitDrawn;
  TImage* LastImage = nullptr;
};

// The skin is not among the served files, so no bar is allocated; mouse events and the timer still
// have to work with a null bar.
TEST_F(NavPanelTest, AMissingSkinLeavesThePanelWithoutABarThatTakesNothing) {
  TRef<TNavPanel> panel = Make({u"home"}, u"missing.ini");
  EXPECT_EQ(panel->Bar(), nullptr);
  EXPECT_EQ(TFakeBar::Last, nullptr);
  EXPECT_TRUE(Drawn.empty());
  EXPECT_EQ(Down(panel.get(), 500, 590), DEFACTION);
  EXPECT_EQ(Up(panel.get(), 500, 590), DEFACTION);
  EXPECT_FALSE(panel->MouseOver());
  EXPECT_FALSE(panel->GETMOUSEINPANEL(0, 0));
  panel->ONTIMER(10);
}

TEST_F(NavPanelTest, BuildingHandsTheBarItsSkinSizesOrderTimeAndVolume) {
  // By kSkin's indices Help is 3, HOME 1 and forward 0, while "jump" and the empty name have no
  // section.
  TRef<TNavPanel> panel = Make({u"Help", u"jump", u"HOME", u"forward", u""});
  TFakeBar* bar = TFakeBar::Last;
  ASSERT_TRUE(bar);
  EXPECT_EQ(TFakeBar::Kind, u"");
  EXPECT_EQ(bar->Prefix, u"skins/");
  // Unknown names are dropped; the others keep the project's order, whatever their case.
  EXPECT_EQ(bar->Order, (std::vector<int32_t>{3, 1, 0}));
  EXPECT_EQ(bar->Times, (std::vector<double>{0}));
  EXPECT_EQ(bar->Volume, 0.25);
  EXPECT_EQ(bar->BufferWidth, 1000);
  EXPECT_EQ(bar->TotalTime(bar), 90000);
  // Make asks for an exit button, yet the exit events stay unset: only a skin with VideoStyle=1
  // connects them.
  EXPECT_FALSE(bar->OnExitDraw);
  EXPECT_FALSE(bar->IsExitArea);
  panel->ONTIMER(40);
  EXPECT_EQ(bar->Times.back(), 40);
  // An empty list gives an empty order.
  EXPECT_TRUE(Make({})->Bar()->Order.empty());
}

// With videoScale the height goes to the bar in pixels, 10 % of 1080 being 108, and the vertical
// scale is left alone. Without it only the vertical scale is set.
TEST_F(NavPanelTest, BothScaleRules) {
  TRef<TNavPanel> video = Make({}, u"skins/nav.ini", tcaBottom, 0, true, 10, {0, 0, 1920, 1080});
  EXPECT_EQ(TFakeBar::Last->BufferHeight, 108);
  EXPECT_EQ(TFakeBar::Last->VertScale, -1);

  // SCREENINFO is global too and is restored by hand below. The list is static so that a lambda
  // without captures can reach it, and its PixelScale is set back because it outlives the test.
  TScreenInfoProc saved = SCREENINFO;
  static TScreenList screens({{{0, 0, 800, 600}, true}});
  SCREENINFO = [] { return static_cast<TScreenInfo*>(&screens); };
  TRef<TNavPanel> plain = Make({});
  EXPECT_EQ(TFakeBar::Last->BufferHeight, -1);
  EXPECT_EQ(TFakeBar::Last->VertScale, 1.0);
  // A screen of two pixels to a unit draws the bar twice as high, as large to the eye.
  screens.PixelScale = 2;
  TRef<TNavPanel> scaled = Make({});
  screens.PixelScale = 1;
  SCREENINFO = saved;
  EXPECT_EQ(TFakeBar::Last->VertScale, 2.0);
  // Huge scales saturate instead of overflowing.
  TRef<TNavPanel> huge = Make({}, u"skins/nav.ini", tcaBottom, 0, true, 3.0e38f);
  // The scale times 600 / 100 is far beyond 32 bits, so the height stops at the largest int32_t.
  EXPECT_EQ(TFakeBar::Last->BufferHeight, kMax);
}

// The margin is a percentage of the screen shared between both sides: 10 moves a left-top bar by 5
// % of 1000 and of 600, to (50, 30). A centred axis ignores it, so 25 leaves the bar at (1000 -
// 240) / 2 = 380 and (600 - 60) / 2 = 270.
TEST_F(NavPanelTest, TheBarIsPlacedByItsAnchorKeepingTheBitmapsAspect) {
  // A 40 × 10 bitmap drawn 60 pixels high (10 % of 600) is 240 wide.
  struct Case {
    TTEXTCOMMENTALIGN align;
    float margin;
    TRect rect;
  } cases[] = {
      {tcaBottom, 0, {380, 540, 620, 600}},   {tcaCenter, 25, {380, 270, 620, 330}},
      {tcaLeftTop, 10, {50, 30, 290, 90}},    {tcaRightBottom, 10, {710, 510, 950, 570}},
      {tcaTop, 0, {380, 0, 620, 60}},         {tcaRight, 20, {660, 270, 900, 330}},
  };
  for (const Case& c : cases) {
    Drawn.clear();
    TRef<TNavPanel> panel = Make({u"home"}, u"skins/nav.ini", c.align, c.margin);
    ASSERT_EQ(Drawn.size(), 1u) << int(c.align);
    EXPECT_EQ(Drawn[0], c.rect) << int(c.align);
    EXPECT_EQ(panel->BarRect(), c.rect);
    EXPECT_EQ(panel->BarIndex(), 7);
    ASSERT_TRUE(LastImage);
    // The image keeps the bitmap's own 40 pixels; the enlargement to 240 lies only in the
    // rectangle.
    EXPECT_EQ(LastImage->Params.Width, 40);
  }
  // An unplaced panel draws nothing.
  TRef<TNavPanel> unplaced(new TNavPanel);
  unplaced->Accessor = Accessor.get();
  unplaced->DrawBar = [this](TImage*, const TBitmapExtParams&, int32_t&, const TRect& r) {
    Drawn.push_back(r);
  };
  Drawn.clear();
  unplaced->INITNAVBAR(u"skins/nav.ini", 0, 0, false, true);
  EXPECT_TRUE(Drawn.empty());
}

// The sections stand in the same order as names, so index i belongs to names[i] and to action i +
// 1: exit is 0 and gives 1, home is 6 and gives 7.
TEST_F(NavPanelTest, ButtonActionsByName) {
  const std::string all =
      "[Action-exit]\r\n[Action-backward]\r\n[Action-forward]\r\n[Action-help]\r\n"
      "[Action-pause]\r\n[Action-print]\r\n[Action-home]\r\n";
  Source->Files[u"all.ini"] = all;
  const std::vector<std::u16string> names = {u"exit",  u"backward", u"forward", u"help",
                                             u"pause", u"print",    u"home"};
  TRef<TNavPanel> panel = Make(names, u"all.ini");
  TFakeBar* bar = TFakeBar::Last;
  for (int32_t i = 0; i < 7; ++i) {
    bar->ClickOn = i;
    Down(panel.get(), 400, 550);
    EXPECT_EQ(Up(panel.get(), 400, 550).Action, i + 1) << i;
  }
  // Outside the order, or a name without an action: the event is only taken.
  for (int32_t index : {7, -1, -2}) {
    // For the video bar -1 and -2 stand for actions of their own; with an ordinary skin they must
    // not.
    bar->ClickOn = index;
    Down(panel.get(), 400, 550);
    EXPECT_EQ(Up(panel.get(), 400, 550).Action, NAVPANELTAKENACTION) << index;
  }
  // The name is looked up at the click and not when the bar is built, so renaming entry 0 now
  // takes its action away.
  bar->ActionNames->SETSTRING(0, u"jump");
  bar->ClickOn = 0;
  Down(panel.get(), 400, 550);
  EXPECT_EQ(Up(panel.get(), 400, 550).Action, NAVPANELTAKENACTION);
}

// This skin has no action sections, so clicks arrive as the fixed indices -1 and -2, giving
// actions 5 and 1. The 40 × 10 bitmap is not scaled: its left edge is (1000 - 40) / 2 = 480 and
// its top 600 - 10 = 590.
TEST_F(NavPanelTest, TheVideoStylesOwnButtonsAndItsExitArea) {
  TRef<TNavPanel> panel = Make({u"forward"}, u"video.ini");
  TFakeBar* bar = TFakeBar::Last;
  EXPECT_EQ(TFakeBar::Kind, u"video");
  EXPECT_TRUE(panel->VideoStyle());
  ASSERT_TRUE(bar->IsExitArea);
  // Drawn at its own size at the bottom centre.
  EXPECT_EQ(panel->BarRect(), (TRect{480, 590, 520, 600}));
  for (auto [index, code] : {std::pair{-1, 5}, std::pair{-2, 1}}) {
    bar->ClickOn = index;
    Down(panel.get(), 500, 595);
    EXPECT_EQ(Up(panel.get(), 500, 595).Action, code);
  }
  // Only the upper half of the screen rectangle is the exit area.
  EXPECT_TRUE(panel->VIDEOEXITAREA(0, 299));
  // The callback takes no point; it repeats the answer for the point last given to VIDEOEXITAREA,
  // so it turns false after the query at y 300.
  EXPECT_TRUE(bar->IsExitArea());
  EXPECT_FALSE(panel->VIDEOEXITAREA(0, 300));
  EXPECT_FALSE(panel->ISEXITAREA());
  // The exit button lies in the top-right corner, at the size the bar reports, and is a
  // target only once drawn.
  EXPECT_FALSE(panel->GETMOUSEINPANEL(995, 2));
  // The fake bar never draws an exit button itself, so the test supplies the bitmap and fires the
  // event by hand.
  bar->ExitBitmap.Reset(ALLOCSYSBITMAP(20, 20, PF_BGRA8));
  bar->OnExitDraw(bar, {0, 0, 20, 20});
  ASSERT_EQ(ExitDrawn.size(), 1u);
  EXPECT_EQ(ExitDrawn[0], (TRect{980, 0, 1000, 20}));
  EXPECT_EQ(panel->ExitIndex(), 8);
  EXPECT_TRUE(panel->GETMOUSEINPANEL(995, 2));
  bar->Mice.clear();
  Move(panel.get(), 990, 10);
  ASSERT_EQ(bar->Mice.size(), 1u);
  // Relative to the exit button's corner at (980, 0) and unscaled: 990 - 980 = 10.
  EXPECT_EQ(bar->Mice[0], (TMouseCall{1, 0, 10, 10, 0}));

  // Without the exit button the bar gets neither event.
  TRef<TNavPanel> noExit(new TNavPanel);
  noExit->Accessor = Accessor.get();
  noExit->INITNAVBAR(u"video.ini", 0, 0, false, false);
  EXPECT_FALSE(TFakeBar::Last->IsExitArea);
  EXPECT_FALSE(TFakeBar::Last->OnExitDraw);
}

// Halves round to the even number: 383 gives 3 / 6 = 0.5 and becomes 0, 549 gives 9 / 6 = 1.5 and
// becomes 2. Points near the far edge can therefore map to 40 or 10, one past the last bitmap
// pixel.
TEST_F(NavPanelTest, PointsAreMappedIntoTheBarsPixels) {
  TRef<TNavPanel> panel = Make({u"home"});
  TFakeBar* bar = TFakeBar::Last;
  // The bar lies at (380, 540)-(620, 600), six screen pixels to a bar pixel.
  struct Case {
    int32_t x, y, bx, by;
  } cases[] = {{380, 540, 0, 0}, {500, 570, 20, 5}, {619, 599, 40, 10}, {383, 543, 0, 0},
               {386, 549, 1, 2}, {617, 541, 40, 0}};
  for (const Case& c : cases) {
    bar->Mice.clear();
    Move(panel.get(), c.x, c.y);
    ASSERT_EQ(bar->Mice.size(), 1u) << c.x;
    EXPECT_EQ(bar->Mice[0], (TMouseCall{1, 0, c.bx, c.by, 0})) << c.x << "," << c.y;
  }
  int32_t bx = 0, by = 0;
  // A rectangle without width, or a bitmap without width, has no scale to map by, so the call
  // reports failure.
  EXPECT_FALSE(TNavPanel::MAPPOINT(5, 5, {10, 10, 10, 20}, 40, 10, bx, by));
  EXPECT_FALSE(TNavPanel::MAPPOINT(5, 5, {10, 10, 20, 20}, 0, 10, bx, by));
}

TEST_F(NavPanelTest, APressOnTheBackgroundIsTakenAndTheHeldButtonFollowsTheMouseOut) {
  TRef<TNavPanel> panel = Make({u"home"});
  TFakeBar* bar = TFakeBar::Last;
  EXPECT_EQ(Move(panel.get(), 10, 10), DEFACTION);
  EXPECT_TRUE(bar->Mice.empty());

  // The whole structure is compared, so a taken press may differ from a default action in Action
  // alone.
  TTesActionInfo taken;
  taken.Action = NAVPANELTAKENACTION;
  EXPECT_EQ(Down(panel.get(), 400, 550), taken);
  EXPECT_TRUE(panel->ButtonHeld());
  EXPECT_TRUE(panel->MouseOver());
  // Dragged off the bar: the bar still hears of it, the event is no longer the panel's.
  EXPECT_EQ(Move(panel.get(), 100, 100), DEFACTION);
  EXPECT_FALSE(panel->MouseOver());
  // The mouse was already off the bar, so this move reaches it only because the button is still
  // held.
  EXPECT_EQ(Move(panel.get(), 90, 90), DEFACTION);
  EXPECT_EQ(Up(panel.get(), 80, 80), DEFACTION);
  EXPECT_FALSE(panel->ButtonHeld());
  ASSERT_EQ(bar->Mice.size(), 4u);
  EXPECT_EQ(bar->Mice[0], (TMouseCall{1, 0, 3, 2, 1}));
  EXPECT_EQ(bar->Mice[2].Mouse, 0);
  // The release is mapped as it is, outside the bar: (80 - 380) / 6 = -50 and (80 - 540) / 6 =
  // -76.7, rounded to -77.
  EXPECT_EQ(bar->Mice[3], (TMouseCall{1, 0, -50, -77, 2}));
  // Released: the next move away is not passed on.
  EXPECT_EQ(Move(panel.get(), 70, 70), DEFACTION);
  EXPECT_EQ(bar->Mice.size(), 4u);

  // Another button neither presses nor releases on the panel.
  bar->Mice.clear();
  Down(panel.get(), 400, 550, 2);
  EXPECT_FALSE(panel->ButtonHeld());
  EXPECT_TRUE(bar->Mice.empty());
}

TEST_F(NavPanelTest, TheLeavePointAfterTheMouseWasOverTheBarLiesFarOffIt) {
  TRef<TNavPanel> panel = Make({u"home"});
  TFakeBar* bar = TFakeBar::Last;
  Move(panel.get(), 500, 570);
  EXPECT_EQ(Move(panel.get(), kMax, kMax), DEFACTION);
  ASSERT_EQ(bar->Mice.size(), 2u);
  // No button is held, yet the first move off the bar is passed on. (2147483647 - 380) / 6 rounds
  // to 357913878, and with 540 for the top it is 357913851.
  EXPECT_EQ(bar->Mice[1], (TMouseCall{1, 0, 357913878, 357913851, 0}));
  EXPECT_FALSE(panel->MouseOver());
  EXPECT_FALSE(Move(panel.get(), kMax, kMax).Action);

  // A bar drawn smaller than its bitmap magnifies the point beyond 32 bits: it saturates.
  TRef<TNavPanel> tiny = Make({u"home"}, u"skins/nav.ini", tcaLeftTop, 0, false, 0.5f);
  bar = TFakeBar::Last;
  // 0.5 % of 600 is 3 high, and the 4:1 bitmap makes it 12 wide. Mapping then multiplies by 40 /
  // 12, which takes kMax out of range.
  EXPECT_EQ(tiny->BarRect(), (TRect{0, 0, 12, 3}));
  Move(tiny.get(), 1, 1);
  Move(tiny.get(), kMax, kMax);
  EXPECT_EQ(bar->Mice.back(), (TMouseCall{1, 0, kMax, kMax, 0}));
  // The mouse has to come back over the bar first, otherwise the next move outside would not be
  // passed on.
  Move(tiny.get(), 1, 1);
  Move(tiny.get(), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(bar->Mice.back().X, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(bar->Mice.back().Y, std::numeric_limits<int32_t>::min());
}

// ---- With the common bar and the accessor's pictures

TEST_F(NavPanelTest, TheCommonBarFromTheShowsFiles) {
  // The fixture's destructor restores the allocator after this change as well.
  ALLOCNAVBAR = ALLOCREDUNDANTNAVBAR;
  // The skin lists Forward before help while the project asks for help first, and both the section
  // name and the picture name vary in case.
  Source->Files[u"skin/bar.ini"] =
      "[Common]\r\nColsCount=1\r\nRowsCount=1\r\n[CellWithObjects]\r\nCell=1,1\r\n"
      "[Cell(1:1)]\r\nBounds=0,0,1,1\r\n[Objects]\r\nCount=2\r\n"
      "[Action-Forward]\r\nBgTextureNormalBounds=0,0,10,10\r\nflnm_BgTextureNormal=BG.bmp\r\n"
      "[Action-help]\r\nBgTextureNormalBounds=0,0,10,10\r\nflnm_BgTextureNormal=bg.bmp\r\n";
  Source->Files[u"skin/bg.bmp"] = test::SolidBmp(10, 10, FCOLOR(0, 0, 200));
  TRef<TNavPanel> panel = Make({u"help", u"forward"}, u"skin/bar.ini");
  auto* bar = dynamic_cast<TNavBar*>(panel->Bar());
  ASSERT_TRUE(bar);
  // One 32-bit copy serves both spellings of the name.
  ASSERT_TRUE(bar->Bitmap);
  // Two places of 10 pixels make 20, and the cache holds one entry although the skin names BG.bmp
  // and bg.bmp.
  EXPECT_EQ(bar->Bitmap->Width, 20);
  EXPECT_EQ(bar->Cache()->Count(), 1);
  EXPECT_EQ(test::PixelAt(bar->Bitmap.get(), 5, 5), FCOLORA(0, 0, 200, 255));
  EXPECT_EQ(test::PixelAt(bar->Bitmap.get(), 15, 5), FCOLORA(0, 0, 200, 255));
  // 60 pixels high, 120 wide, at the bottom: help at x 440..500, forward at 500..560.
  EXPECT_EQ(panel->BarRect(), (TRect{440, 540, 560, 600}));
  // The 20 × 10 bitmap drawn 60 high is 120 wide, so each place covers 60 screen pixels and x 450
  // falls on help, 530 on forward.
  Down(panel.get(), 450, 560);
  EXPECT_EQ(Up(panel.get(), 450, 560).Action, 4);
  Down(panel.get(), 530, 560);
  EXPECT_EQ(Up(panel.get(), 530, 560).Action, 3);
  // Pressed on one, released on the other: no action, but taken.
  Down(panel.get(), 450, 560);
  EXPECT_EQ(Up(panel.get(), 530, 560).Action, NAVPANELTAKENACTION);
  // The total matches one draw while building and one for each of the six presses and releases
  // above.
  EXPECT_EQ(Drawn.size(), 7u);
}

}  // namespace
}  // namespace sp
