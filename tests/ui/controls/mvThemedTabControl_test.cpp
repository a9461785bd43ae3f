#include "ui/controls/mvThemedTabControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlImageFixtures.h"
#include "FakeTimer.h"
#include "FrameTreeFixtures.h"
#include "RecordingSurface.h"
#include "base/threads/mvTimer2.h"

namespace sp {
namespace {

using test::SolidImage;
using test::TFrameTree;
using test::TMemoryFrame;
using test::TRecordingSurface;
using test::TSurfaceCall;
using test::TTestKeyboardData;

uint32_t gNow = 0;
uint32_t FakeClock() { return gNow; }

// Round metrics: tabs 20 high along a strip as wide as the control (40 less with the arrows,
// which stand at its right end, 20 × 20 each); a tab is its caption's width plus 20, and every
// caption character is 10 wide, so a caption of n characters gives a tab of 10 n + 20. The pages
// fill the control below (or above) the strip. Every picture is a plain picture of the size
// asked for; the theme logs the tab pictures it makes.
class TTestTabTheme : public TFrameTabControlTheme {
 public:
  using TFrameTabControlTheme::TFrameTabControlTheme;

  TTABALIGN GETDEFAULTTABALIGN() override { return DefaultAlign; }
  TCaptionTextAlign GETDEFAULTTABTEXTALIGN() override { return 1; }
  void GETTABFONT(TFontParams& font, bool selected) override { (void)font, (void)selected; }
  int32_t GETTABHEIGHT(TDrawFrame*) override { return 20; }
  TRect GETTABCLIENTRECT(TSize size) override { return {10, 2, size.cx - 10, size.cy - 2}; }
  void GETTABCLIENTRECTOFFSET(TTABPARTSTATE state, int32_t& dx, int32_t& dy) override {
    dx = 0;
    dy = (state & 4) ? -2 : 0;
  }
  TRect GETCLIENTRECT(TSize size, TTABSLOCATION location) override {
    return location == 0 ? TRect{0, 20, size.cx, size.cy} : TRect{0, 0, size.cx, size.cy - 20};
  }
  TRect GETARROWBOUNDS(TTABSLOCATION location, int32_t arrow, TSize size) override {
    const TRect strip = GETTABBARRECT(location, false, size);
    const int32_t right = size.cx - 20 * arrow;
    return {right - 20, strip.Top, right, strip.Bottom};
  }
  TRect GETTABBARRECT(TTABSLOCATION location, bool withArrows, TSize size) override {
    const int32_t top = location == 0 ? 0 : size.cy - 20;
    return {StripInset, top, size.cx - StripInset - (withArrows ? 40 : 0), top + 20};
  }
  int32_t GETTABWIDTH(int32_t contentWidth) override { return contentWidth + 20; }
  void GETTABHORZOFFSET(int32_t& startInset, int32_t& endInset) override {
    startInset = StartInset;
    endInset = EndInset;
  }
  std::u16string GETDRAWIMAGETAG(TTABPARTSTATE state, TTABSLOCATION location) override {
    std::u16string tag = u"t";
    tag += char16_t(u'0' + state);
    if (location) tag += u'b';
    return tag;
  }
  TImage* GETDRAWIMAGE(const std::u16string&, TSize size, TPoint& offset) override {
    offset = {0, 0};
    return SolidImage(size.cx, size.cy, CLA_WHITE);
  }
  TImage* GETARROWIMAGE(const std::u16string&, int32_t, TPoint& offset) override {
    offset = {0, 0};
    return SolidImage(20, 20, CLA_WHITE);
  }
  TImage* GETDRAWTABIMAGE(const std::u16string& tag, TTABPOSITION position, TSize size,
                          TTABCUTOFF cut, TPoint& offset) override {
    TabPictures.push_back(std::string(tag.begin(), tag.end()) + " p" + std::to_string(position) +
                          " c" + std::to_string(cut) + " " + std::to_string(size.cx));
    offset = {0, 0};
    return SolidImage(size.cx, size.cy, CLA_WHITE);
  }
  TImage* GETHITTESTTABIMAGE(const std::u16string&, TTABPOSITION, TSize, TTABCUTOFF,
                             TPoint&) override {
    return nullptr;
  }

  TTABALIGN DefaultAlign = 0;
  // Room the theme's strip leaves at both ends of the control.
  int32_t StripInset = 0;
  int32_t StartInset = 0;
  int32_t EndInset = 0;
  std::vector<std::string> TabPictures;
};

// A tab as the layout left it: its rectangle's left edge and width, cut flags, position and
// whether it is scrolled out.
struct TTab {
  int32_t X = 0;
  int32_t W = 0;
  int32_t Cut = 0;
  int32_t Pos = 0;
  bool Hidden = false;
  bool operator==(const TTab&) const = default;
};

void PrintTo(const TTab& t, std::ostream* os) {
  *os << "{x " << t.X << ", w " << t.W << ", cut " << t.Cut << ", pos " << t.Pos
      << (t.Hidden ? ", hidden}" : "}");
}

using TTabs = std::vector<TTab>;

class ThemedTabControl : public testing::Test {
 protected:
  void SetUp() override {
    gNow = 1000;
    mvTimer2::SetClock(FakeClock);
    mvThemedTabControl::SetClock(FakeClock);
    ALLOCTIMER = test::AllocFakeTimer;
    Styles.Reset(new TControlStyles);
    Styles->ControlFont.Name = u"Fixed";
    Styles->ControlFont.Size = 10;
    SavedStyles = DEFCONTROLSTYLES;
    DEFCONTROLSTYLES = Styles.get();
    Theme = new TTestTabTheme(Styles.get());
    Root.Reset(new TRootControl(new TMemoryFrame(&Tree)));
    Root->SETSIZE(400, 300);
  }
  void TearDown() override {
    Root.Reset();
    TFrameControl::COLLECTGARBAGECONTROLS();
    Styles.Reset();
    DEFCONTROLSTYLES = SavedStyles;
    mvTimer2::DoneUnit();
    ALLOCTIMER = nullptr;
    mvTimer2::SetClock(nullptr);
    mvThemedTabControl::SetClock(nullptr);
  }

  // A 300 × 200 tab control at (10, 10) of the root, made through the framework's allocator.
  TThemedTabControl* MakeTabs(int32_t w = 300, int32_t h = 200) {
    TFrameTabControl* made = ALLOCTABCONTROL(Root->ADDFRAME(), Styles.get());
    auto* tabs = dynamic_cast<TThemedTabControl*>(made);
    EXPECT_NE(tabs, nullptr);
    tabs->SETORIGIN(10, 10);
    tabs->SETSIZE(w, h);
    return tabs;
  }
  // Pages with captions of the given lengths (a tab of 10 n + 20 each).
  static std::vector<TThemedPage*> AddPages(TThemedTabControl* tabs, std::vector<int32_t> lengths) {
    std::vector<TThemedPage*> pages;
    for (int32_t n : lengths) {
      auto* page = static_cast<TThemedPage*>(tabs->ADDPAGE());
      page->GETCAPTION()->SETTEXT(std::u16string(size_t(n), u'x'));
      pages.push_back(page);
    }
    return pages;
  }
  static TTabs Tabs(TThemedTabControl* tabs) {
    TTabs out;
    for (int32_t i = 0; i < tabs->GETPAGESCOUNT(); ++i) {
      TThemedPage* page = tabs->PAGEAT(i);
      TThemedTabButton* b = page->TabButton;
      out.push_back({b->GETORIGIN().X, b->Width, b->Cut, b->Position, page->Hidden});
    }
    return out;
  }
  static bool ArrowsShown(TThemedTabControl* tabs) {
    EXPECT_EQ(tabs->Arrows[0]->Visible, tabs->Arrows[1]->Visible);
    return tabs->Arrows[0]->Visible;
  }
  // The mouse at a point of the tab control.
  void Mouse(TMouseAction action, TPoint at) {
    static_cast<TMemoryFrame*>(Root->Frame)->MOUSE(action, 1, {at.X + 10, at.Y + 10});
  }
  // Advances the clock by ms and ticks the platform timer once when it runs.
  void Tick(uint32_t ms) {
    gNow += ms;
    if (TMultiTimer* timer = mvTimer2::TIMER(); timer && timer->EventCount() > 0)
      static_cast<test::TFakeTimer*>(timer->GETTIMER())->Tick();
  }
  bool Ticked() { return Root->RefreshNotifier->ISEVENTASSIGNED(CE_ANIMATE); }

  TFrameTree Tree;
  TRef<TControlStyles> Styles;
  TControlStyles* SavedStyles = nullptr;
  TTestTabTheme* Theme = nullptr;
  TRef<TRootControl> Root;
};

// ----- Standard layout ------------------------------------------------------------------------------

struct TStandardCase {
  const char* Name;
  std::vector<int32_t> Captions;
  TTABALIGN Align;
  int32_t FixedWidth;
  int32_t StartInset;
  TTabs Expected;
  bool Arrows;
};

TEST_F(ThemedTabControl, StandardLayoutPlacesTabsAtTheirNaturalWidths) {
  // The strip is 300 wide, 260 while the arrows show.
  const std::vector<TStandardCase> cases = {
      {"fitting", {3, 5, 1}, 0, 0, 0, {{0, 50, 0, 4}, {50, 70, 0, 1}, {120, 30, 0, 2}}, false},
      {"centred", {3, 5, 1}, 1, 0, 0, {{75, 50, 0, 0}, {125, 70, 0, 1}, {195, 30, 0, 2}}, false},
      {"fixed width", {3, 5, 1}, 0, 60, 0, {{0, 60, 0, 4}, {60, 60, 0, 1}, {120, 60, 0, 2}}, false},
      {"start inset", {3, 5, 1}, 0, 0, 5, {{5, 50, 0, 0}, {55, 70, 0, 1}, {125, 30, 0, 2}}, false},
      {"exactly full", {13, 13}, 0, 0, 0, {{0, 150, 0, 4}, {150, 150, 0, 5}}, false},
      {"single", {3}, 0, 0, 0, {{0, 50, 0, 3}}, false},
      {"single and too wide", {30}, 0, 0, 0, {{0, 320, 2, 3}}, true},
      {"overflowing",
       {8, 8, 8, 8},
       0,
       0,
       0,
       {{0, 100, 0, 4}, {100, 100, 0, 1}, {200, 100, 2, 1}, {0, 0, 0, 2, true}},
       true},
      {"centred and overflowing: laid out from the start",
       {8, 8, 8, 8},
       1,
       0,
       0,
       {{0, 100, 0, 4}, {100, 100, 0, 1}, {200, 100, 2, 1}, {0, 0, 0, 2, true}},
       true},
  };
  for (const TStandardCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Theme->StartInset = c.StartInset;
    TThemedTabControl* tabs = MakeTabs();
    tabs->SETALIGMENT(c.Align);
    tabs->SETFIXEDWIDTH(c.FixedWidth);
    AddPages(tabs, c.Captions);
    TTabs got = Tabs(tabs);
    // A tab scrolled out keeps whatever rectangle it had; only its flags count.
    for (size_t i = 0; i < got.size() && i < c.Expected.size(); ++i)
      if (got[i].Hidden) got[i] = {0, 0, 0, c.Expected[i].Pos, true};
    EXPECT_EQ(got, c.Expected);
    EXPECT_EQ(ArrowsShown(tabs), c.Arrows);
    if (c.Arrows) {
      EXPECT_EQ(tabs->Arrows[0]->GETORIGIN(), (TPoint{280, 0}));
      EXPECT_EQ(tabs->Arrows[1]->GETORIGIN(), (TPoint{260, 0}));
    }
    EXPECT_EQ(tabs->PAGEAT(0)->TabButton->GETORIGIN().Y, 0) << "tabs end at the strip's bottom";
    Free(tabs);
  }
}

TEST_F(ThemedTabControl, StripAlongTheBottomPutsTabsAtItsTopAndPagesAbove) {
  TThemedTabControl* tabs = MakeTabs();
  auto pages = AddPages(tabs, {3, 3});
  tabs->SETLOCATION(1);
  EXPECT_EQ(pages[0]->TabButton->GETORIGIN(), (TPoint{0, 180}));
  EXPECT_EQ(pages[1]->GETORIGIN(), (TPoint{0, 0}));
  EXPECT_EQ(pages[1]->Height, 180);
  TPoint offset;
  pages[0]->TabButton->GETCONTROLIMAGE(offset);
  EXPECT_EQ(Theme->TabPictures.back(), "t0b p4 c0 50");
}

// ----- All-tabs layout ------------------------------------------------------------------------------

struct TAllTabsCase {
  const char* Name;
  int32_t ControlWidth;
  int32_t StartInset;
  int32_t EndInset;
  std::vector<int32_t> Captions;
  TTabs Expected;
};

TEST_F(ThemedTabControl, AllTabsLayoutSqueezesTabsIntoTheStrip) {
  const std::vector<TAllTabsCase> cases = {
      // Fitting: the standard layout.
      {"fitting", 300, 0, 0, {3, 5}, {{0, 50, 0, 4}, {50, 70, 0, 2}}},
      // 100 / 3: the third tab starts where the second ends and takes what is left.
      {"thirds", 100, 0, 0, {8, 8, 8}, {{0, 33, 0, 4}, {33, 33, 0, 1}, {66, 34, 0, 5}}},
      {"insets", 110, 5, 5, {8, 8, 8}, {{5, 33, 0, 0}, {38, 33, 0, 1}, {71, 34, 0, 2}}},
      {"halves", 101, 0, 0, {8, 8}, {{0, 51, 0, 4}, {51, 50, 0, 5}}},
  };
  for (const TAllTabsCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Theme->StartInset = c.StartInset;
    Theme->EndInset = c.EndInset;
    TThemedTabControl* tabs = MakeTabs(c.ControlWidth);
    tabs->SETMODE(1);
    AddPages(tabs, c.Captions);
    EXPECT_EQ(Tabs(tabs), c.Expected);
    EXPECT_FALSE(ArrowsShown(tabs));
    Free(tabs);
  }
}

TEST_F(ThemedTabControl, AllTabsLayoutAbutsManyTabsAndEndsAtTheStripsEnd) {
  TThemedTabControl* tabs = MakeTabs();
  AddPages(tabs, {8, 3, 8, 8, 12, 8, 8});
  // A squeezed row, then back: standard widths come back and overflow again.
  tabs->SETMODE(1);
  const TTabs got = Tabs(tabs);
  EXPECT_EQ(got.front().X, 0);
  EXPECT_EQ(got.back().X + got.back().W, 300);
  for (size_t i = 1; i < got.size(); ++i) {
    EXPECT_EQ(got[i].X, got[i - 1].X + got[i - 1].W) << "tab " << i;
    EXPECT_NEAR(got[i].W, 300.0 / 7, 1.0) << "tab " << i;
    EXPECT_FALSE(got[i].Hidden);
  }
  tabs->SETMODE(0);
  EXPECT_TRUE(ArrowsShown(tabs)) << "the natural widths overflow again";
  EXPECT_EQ(Tabs(tabs)[1], (TTab{100, 50, 0, 1}));
}

TEST_F(ThemedTabControl, AllTabsLayoutWithoutShownTabsLaysOutAsStandard) {
  // A new control is 0 × 0: a strip inset from both ends has a negative width, which the total
  // width 0 of no tabs exceeds.
  Theme->StripInset = 5;
  TFrameTabControl* made = ALLOCTABCONTROL(Root->ADDFRAME(), Styles.get());
  auto* tabs = static_cast<TThemedTabControl*>(made);
  tabs->SETMODE(1);
  EXPECT_FALSE(ArrowsShown(tabs));
  // All pages hidden from the strip: still nothing to share out.
  tabs->SETSIZE(300, 200);
  auto pages = AddPages(tabs, {8, 8});
  pages[0]->SETVISIBLE(false);
  pages[1]->SETVISIBLE(false);
  tabs->SETSIZE(4, 200);
  EXPECT_FALSE(ArrowsShown(tabs));
  pages[1]->SETVISIBLE(true);
  EXPECT_EQ(pages[1]->TabButton->Width, 0) << "one tab squeezed into an empty strip";
}

// ----- Scrolling ------------------------------------------------------------------------------------

TEST_F(ThemedTabControl, ArrowsScrollTabByTabAndStopAtTheEnds) {
  TThemedTabControl* tabs = MakeTabs();
  AddPages(tabs, {8, 8, 8, 8, 8});  // five tabs of 100 in a strip of 260
  struct TStep {
    const char* Name;
    int32_t Arrow;
    int32_t Scroll;
    TTabs Shown;  // cut flags and hidden flags of the five tabs
  };
  auto flags = [&] {
    TTabs out;
    for (const TTab& t : Tabs(tabs)) out.push_back({0, 0, t.Hidden ? 0 : t.Cut, 0, t.Hidden});
    return out;
  };
  auto tab = [](int32_t cut, bool hidden = false) { return TTab{0, 0, cut, 0, hidden}; };
  const std::vector<TStep> steps = {
      {"to the end: the cut tab and a margin", 0, 52,
       {tab(1), tab(0), tab(0), tab(2), tab(0, true)}},
      {"again", 0, 152, {tab(0, true), tab(1), tab(0), tab(0), tab(2)}},
      {"the last tab: no margin", 0, 240, {tab(0, true), tab(0, true), tab(1), tab(0), tab(0)}},
      {"nothing further", 0, 240, {tab(0, true), tab(0, true), tab(1), tab(0), tab(0)}},
      {"back: the cut tab", 1, 188, {tab(0, true), tab(1), tab(0), tab(0), tab(2)}},
      {"back", 1, 88, {tab(1), tab(0), tab(0), tab(2), tab(0, true)}},
      {"the first tab: to the start", 1, 0, {tab(0), tab(0), tab(2), tab(0, true), tab(0, true)}},
      {"nothing before", 1, 0, {tab(0), tab(0), tab(2), tab(0, true), tab(0, true)}},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    const TPoint at = tabs->Arrows[s.Arrow]->GETORIGIN();
    Mouse(1, {at.X + 5, at.Y + 5});
    Mouse(2, {at.X + 5, at.Y + 5});
    EXPECT_EQ(tabs->ScrollOffset, s.Scroll);
    EXPECT_EQ(flags(), s.Shown);
  }
  // A shown tab sits at its row position less the scroll.
  EXPECT_EQ(Tabs(tabs)[1].X, 100);
}

TEST_F(ThemedTabControl, SelectingAScrolledOutPageScrollsItIntoView) {
  TThemedTabControl* tabs = MakeTabs();
  auto pages = AddPages(tabs, {8, 8, 8, 8, 8});
  tabs->SETSELECTED(pages[4]);
  EXPECT_EQ(tabs->GETSELECTED(), pages[4]);
  EXPECT_EQ(tabs->ScrollOffset, 240);
  EXPECT_FALSE(pages[4]->Hidden);
  EXPECT_EQ(Tabs(tabs)[4], (TTab{160, 100, 0, 5})) << "at the strip's end";
  // Back to the first: the row scrolls to its start.
  tabs->SETSELECTED(pages[0]);
  EXPECT_EQ(tabs->ScrollOffset, 0);
  EXPECT_EQ(Tabs(tabs)[0], (TTab{0, 100, 0, 4}));
  // A page in the middle, cut at its start: a margin is left before it.
  tabs->SCROLLRIGHT();
  tabs->SCROLLRIGHT();
  ASSERT_EQ(tabs->ScrollOffset, 152);
  ASSERT_EQ(pages[1]->TabButton->Cut, TCO_START);
  tabs->SETSELECTED(pages[1]);
  EXPECT_EQ(tabs->ScrollOffset, 88);
}

TEST_F(ThemedTabControl, HeldArrowRepeatsOnTheClock) {
  TThemedTabControl* tabs = MakeTabs();
  AddPages(tabs, {8, 8, 8, 8, 8, 8, 8, 8});
  TThemedTabArrow* arrow = tabs->Arrows[0];
  const TPoint at{arrow->GETORIGIN().X + 5, 5};
  Mouse(1, at);
  EXPECT_TRUE(Ticked()) << "the press registers the arrow for ticks";
  EXPECT_EQ(tabs->ScrollOffset, 0) << "a press alone does not scroll";
  // The notifier ticks every 16 ms at most.
  Tick(103);
  Tick(16);
  EXPECT_EQ(tabs->ScrollOffset, 0) << "119 ms";
  Tick(17);
  EXPECT_EQ(tabs->ScrollOffset, 52);
  Tick(100);
  EXPECT_EQ(tabs->ScrollOffset, 52);
  Tick(20);
  EXPECT_EQ(tabs->ScrollOffset, 152) << "120 ms after the last repeat";
  Mouse(2, at);
  EXPECT_EQ(tabs->ScrollOffset, 152) << "the release of a repeating press adds no step";
  EXPECT_FALSE(Ticked());
  // A quick click scrolls once, on release.
  Mouse(1, at);
  Tick(50);
  Mouse(2, at);
  EXPECT_EQ(tabs->ScrollOffset, 252);
  // A press dragged off the arrow and released there does not click.
  Mouse(1, at);
  Mouse(0, {at.X - 100, at.Y});
  Mouse(2, {at.X - 100, at.Y});
  EXPECT_EQ(tabs->ScrollOffset, 252);
}

TEST_F(ThemedTabControl, ArrowRepeatHoldsAcrossTheClocksWrap) {
  TThemedTabControl* tabs = MakeTabs();
  AddPages(tabs, {8, 8, 8, 8, 8});
  gNow = 0xFFFFFFF0u;
  const TPoint at{tabs->Arrows[0]->GETORIGIN().X + 5, 5};
  Mouse(1, at);
  gNow += 100;  // the clock has wrapped to 84
  tabs->Arrows[0]->DOANIMATE();
  EXPECT_EQ(tabs->ScrollOffset, 0);
  gNow += 20;
  tabs->Arrows[0]->DOANIMATE();
  EXPECT_EQ(tabs->ScrollOffset, 52);
  Mouse(2, at);
}

TEST_F(ThemedTabControl, FreeingAHeldArrowsControlStopsItsTicks) {
  TThemedTabControl* tabs = MakeTabs();
  AddPages(tabs, {8, 8, 8, 8, 8});
  Mouse(1, {tabs->Arrows[0]->GETORIGIN().X + 5, 5});
  ASSERT_TRUE(Ticked());
  Free(tabs);
  EXPECT_FALSE(Ticked());
  Tick(200);
}

// ----- Selection and keys ---------------------------------------------------------------------------

TEST_F(ThemedTabControl, PressOnATabSelectsItsPage) {
  TThemedTabControl* tabs = MakeTabs();
  auto pages = AddPages(tabs, {3, 3, 3});
  TFrameControl* child = test::AddControl(pages[1], 10, 10, 40, 20);
  child->SETTABSTOP(true);
  EXPECT_FALSE(pages[1]->GETENABLED()) << "a page is disabled until it is selected";
  Mouse(1, {60, 10});
  EXPECT_EQ(tabs->GETSELECTED(), pages[1]) << "on the press, before the release";
  EXPECT_TRUE(pages[1]->GETENABLED());
  EXPECT_TRUE(child->GETENABLED());
  EXPECT_EQ(pages[1]->Frame->ClipRect, (TRect{0, 0, 300, 180}));
  EXPECT_TRUE(pages[0]->Frame->ClipRect.IsEmpty());
  Mouse(2, {60, 10});
  // Another tab: the old page is disabled and clipped away.
  Mouse(1, {110, 10});
  Mouse(2, {110, 10});
  EXPECT_EQ(tabs->GETSELECTED(), pages[2]);
  EXPECT_FALSE(pages[1]->GETENABLED());
  EXPECT_TRUE(pages[1]->Frame->ClipRect.IsEmpty());
  // The selected tab's caption moves by the theme's offset.
  EXPECT_EQ(pages[2]->GETCAPTION()->GETORIGIN(), (TPoint{10, 0}));
  EXPECT_EQ(pages[1]->GETCAPTION()->GETORIGIN(), (TPoint{10, 2}));
}

TEST_F(ThemedTabControl, FocusFollowsTheSelectionIntoTheNewPage) {
  TThemedTabControl* tabs = MakeTabs();
  auto pages = AddPages(tabs, {3, 3});
  tabs->SETSELECTED(pages[0]);
  tabs->SETFOCUS();
  ASSERT_TRUE(tabs->Focused);
  tabs->SETSELECTED(pages[1]);
  EXPECT_EQ(tabs->ActiveChild, pages[1]);
  EXPECT_TRUE(pages[1]->Focused);
}

TEST_F(ThemedTabControl, CtrlTabSwitchesToTheNextShownPage) {
  TThemedTabControl* tabs = MakeTabs();
  auto pages = AddPages(tabs, {3, 3, 3, 3});
  pages[2]->SETVISIBLE(false);
  tabs->SETSELECTED(pages[0]);
  struct TKey {
    TKeyAction Action;
    uint32_t Shift;
    int32_t Selected;
    bool Handled;
  };
  const std::vector<TKey> keys = {
      {2, 8, 1, true},    // Ctrl+Tab
      {2, 8, 3, true},    // skips the page whose tab is not shown
      {2, 8, 0, true},    // wraps to the first
      {2, 10, 3, true},   // Ctrl+Shift+Tab wraps to the last
      {2, 10, 1, true},   // skips backwards too
      {1, 8, 1, false},   // the key-down itself is not the switch
      {2, 0, 1, false},   // plain Tab belongs to the focus navigation
      {2, 12, 1, false},  // Ctrl with another modifier
  };
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    TRef<TTestKeyboardData> key(new TTestKeyboardData(keys[i].Action, 9, keys[i].Shift));
    tabs->DOKEYBOARDAFTER(key.get());
    EXPECT_EQ(tabs->GETSELECTED(), pages[size_t(keys[i].Selected)]);
    EXPECT_EQ(key->Handled != 0, keys[i].Handled);
  }
}

TEST_F(ThemedTabControl, CtrlTabWithNoOtherShownPageChangesNothing) {
  TThemedTabControl* tabs = MakeTabs();
  auto pages = AddPages(tabs, {3, 3});
  tabs->SETSELECTED(pages[0]);
  pages[0]->SETVISIBLE(false);
  pages[1]->SETVISIBLE(false);
  TRef<TTestKeyboardData> key(new TTestKeyboardData(2, 9, 8));
  tabs->DOKEYBOARDAFTER(key.get());
  EXPECT_EQ(tabs->GETSELECTED(), pages[0]);
  EXPECT_TRUE(pages[0]->Selected);
  EXPECT_TRUE(pages[0]->GETENABLED());
  EXPECT_EQ(key->Handled, 0);
  EXPECT_EQ(tabs->GETNEXTPAGE(true, nullptr), nullptr);
  // Without pages, or from a page of another control.
  TThemedTabControl* other = MakeTabs();
  EXPECT_EQ(other->GETNEXTPAGE(true, nullptr), nullptr);
  auto others = AddPages(other, {3, 3});
  EXPECT_EQ(other->GETNEXTPAGE(true, pages[1]), others[0]) << "a foreign start counts as none";
  EXPECT_EQ(other->GETNEXTPAGE(false, others[1]), others[0]);
  other->SETSELECTED(pages[1]);
  EXPECT_EQ(other->GETSELECTED(), nullptr);
}

// ----- Content sizing -------------------------------------------------------------------------------

TEST_F(ThemedTabControl, ControlFollowsItsPagesContent) {
  struct TCase {
    TTABCONTENTALIGN Align;
    TRect Child;
    TSize Expected;
  };
  // The client rectangle is the control less the strip's 20 at the top.
  const std::vector<TCase> cases = {
      {TCA_WIDTH | TCA_HEIGHT, {10, 10, 110, 60}, {110, 80}},
      {TCA_WIDTH, {10, 10, 110, 60}, {110, 200}},
      {TCA_HEIGHT, {10, 10, 110, 60}, {300, 80}},
      {TCA_WIDTH | TCA_HEIGHT, {0, 0, 5, 5}, {TABMINXSIZE, TABMINYSIZE}},
      {0, {10, 10, 110, 60}, {300, 200}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Align);
    TThemedTabControl* tabs = MakeTabs();
    auto pages = AddPages(tabs, {3});
    tabs->SETCONTENTALIGN(c.Align);
    test::AddControl(pages[0], c.Child.Left, c.Child.Top, c.Child.Width(), c.Child.Height());
    EXPECT_EQ(tabs->GETSIZE(), c.Expected);
    Free(tabs);
  }
  // The common page's content and a moving child count too.
  TThemedTabControl* tabs = MakeTabs();
  tabs->SETCONTENTALIGN(TCA_WIDTH | TCA_HEIGHT);
  TFrameControl* common = test::AddControl(tabs->CommonPage, 0, 0, 80, 80);
  EXPECT_EQ(tabs->GETSIZE(), (TSize{80, 100}));
  common->SETORIGIN(40, 0);
  EXPECT_EQ(tabs->GETSIZE(), (TSize{120, 100}));
  Free(common);
  EXPECT_EQ(tabs->GETSIZE(), (TSize{TABMINXSIZE, TABMINYSIZE})) << "a removed child counts no more";
}

// ----- Painting -------------------------------------------------------------------------------------

TEST_F(ThemedTabControl, PaintsTheStripThenTheTabsWithTheSelectedLast) {
  TThemedTabControl* tabs = MakeTabs();
  auto pages = AddPages(tabs, {8, 8, 8, 8});
  tabs->SETSELECTED(pages[1]);
  tabs->SCROLLRIGHT();  // the row scrolled by 52: tab 0 cut at the start, tab 3 at the end
  TRef<TRecordingSurface> surface(new TRecordingSurface);
  tabs->DOPAINT(surface.get());
  struct TDrawn {
    const void* Image;
    TRect Rect;
    TPoint At;
    bool operator==(const TDrawn&) const = default;
  };
  std::vector<TDrawn> drawn;
  for (const TSurfaceCall& c : surface->Calls) {
    ASSERT_EQ(c.Kind, TSurfaceCall::Image);
    drawn.push_back({c.Object, c.Rect, c.Pos});
  }
  auto image = [](TThemedPage* p) { return static_cast<const void*>(p->TabButton->Image); };
  const std::vector<TDrawn> expected = {
      {tabs->StripImage, {0, 0, 300, 200}, {0, 0}},
      {image(pages[0]), {0, 0, 48, 20}, {-52, 0}},
      {image(pages[2]), {148, 0, 248, 20}, {148, 0}},
      {image(pages[3]), {248, 0, 260, 20}, {248, 0}},
      {image(pages[1]), {48, 0, 148, 20}, {48, 0}},
  };
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(Theme->TabPictures,
            (std::vector<std::string>{"t0 p0 c1 100", "t0 p1 c0 100", "t0 p2 c2 100",
                                      "t4 p1 c0 100"}));
  // Pictures are kept until something they show changes: a hot tab is drawn anew.
  Theme->TabPictures.clear();
  tabs->DOPAINT(surface.get());
  EXPECT_TRUE(Theme->TabPictures.empty());
  Mouse(0, {160, 10});
  tabs->DOPAINT(surface.get());
  EXPECT_EQ(Theme->TabPictures, (std::vector<std::string>{"t2 p1 c0 100"}));
}

TEST_F(ThemedTabControl, CaptionsAreClippedToTheStripAndHiddenWithTheirTabs) {
  TThemedTabControl* tabs = MakeTabs();
  auto pages = AddPages(tabs, {8, 8, 8, 8});
  tabs->SCROLLRIGHT();  // scroll 52; tab 3 starts at 248, its caption at 258
  TFrameCaption* caption = pages[3]->GETCAPTION();
  EXPECT_TRUE(caption->Frame->ClipEnabled);
  EXPECT_EQ(caption->Frame->ClipRect, (TRect{-258, -2, 2, 18}));
  tabs->SCROLLRIGHT();
  tabs->SCROLLRIGHT();
  ASSERT_TRUE(pages[0]->Hidden);
  EXPECT_TRUE(pages[0]->GETCAPTION()->Frame->ClipRect.IsEmpty());
  pages[2]->SETVISIBLE(false);
  EXPECT_TRUE(pages[2]->GETCAPTION()->Frame->ClipRect.IsEmpty());
  EXPECT_EQ(pages[2]->TabButton->HITTEST(5, 5), 0);
}

// ----- Structure ------------------------------------------------------------------------------------

TEST_F(ThemedTabControl, FramesStackCommonPagePagesTabsThenArrows) {
  TThemedTabControl* tabs = MakeTabs();
  auto pages = AddPages(tabs, {3, 3, 3});
  std::vector<TFrameHandler*> order;
  for (TDrawFrame* f = tabs->Frame->FirstChild; f; f = f->Next) order.push_back(f->Handler);
  const std::vector<TFrameHandler*> expected = {
      tabs->CommonPage,     pages[0],         pages[1],        pages[2],
      pages[0]->TabButton,  pages[1]->TabButton, pages[2]->TabButton, tabs->Arrows[0],
      tabs->Arrows[1]};
  EXPECT_EQ(order, expected);
  std::vector<TFrameHandler*> backwards;
  for (TDrawFrame* f = tabs->Frame->LastChild; f; f = f->Prev) backwards.insert(backwards.begin(), f->Handler);
  EXPECT_EQ(backwards, expected) << "the links back agree";
}

TEST_F(ThemedTabControl, CaptionChangeAndRemovedPagesLayTheTabsOutAgain) {
  TThemedTabControl* tabs = MakeTabs();
  auto pages = AddPages(tabs, {3, 3, 3});
  tabs->SETSELECTED(pages[1]);
  pages[0]->GETCAPTION()->SETTEXT(u"longer");
  EXPECT_EQ(Tabs(tabs)[1].X, 80);
  Free(pages[1]);
  EXPECT_EQ(tabs->GETPAGESCOUNT(), 2);
  EXPECT_EQ(tabs->GETSELECTED(), nullptr);
  EXPECT_EQ(Tabs(tabs), (TTabs{{0, 80, 0, 4}, {80, 50, 0, 2}}));
}

// ----- Allocator ------------------------------------------------------------------------------------

int32_t gPreviousCalls = 0;
TFrameTabControl* PreviousAlloc(TDrawFrame* frame, TControlStyles* styles) {
  (void)frame, (void)styles;
  ++gPreviousCalls;
  return nullptr;
}

TEST_F(ThemedTabControl, AllocatorHandsStylesWithoutATabThemeToThePreviousOne) {
  EXPECT_EQ(TAllocTabControlFunc(ALLOCTABCONTROL), &ALLOCTHEMEDTABCONTROL)
      << "installed by the unit initialisations";
  TRef<TControlStyles> bare(new TControlStyles);
  EXPECT_EQ(ALLOCTABCONTROL(Root->ADDFRAME(), bare.get()), nullptr) << "no allocator before it";

  mvThemedTabControl::DoneUnit();
  EXPECT_EQ(TAllocTabControlFunc(ALLOCTABCONTROL), nullptr) << "put back at finalisation";
  ALLOCTABCONTROL = PreviousAlloc;
  mvThemedTabControl::InitUnit();
  gPreviousCalls = 0;
  TDrawFrame* frame = Root->ADDFRAME();
  EXPECT_EQ(ALLOCTABCONTROL(frame, bare.get()), nullptr);
  EXPECT_EQ(gPreviousCalls, 1);
  Free(frame);
  // Nil styles are the default styles, which carry the test theme.
  TFrameTabControl* made = ALLOCTABCONTROL(Root->ADDFRAME(), nullptr);
  EXPECT_NE(dynamic_cast<TThemedTabControl*>(made), nullptr);
  EXPECT_EQ(gPreviousCalls, 1);
  mvThemedTabControl::InitUnit();  // a second initialisation does not chain to itself
  mvThemedTabControl::DoneUnit();
  EXPECT_EQ(TAllocTabControlFunc(ALLOCTABCONTROL), &PreviousAlloc);
  ALLOCTABCONTROL = nullptr;
  mvThemedTabControl::InitUnit();
}

}  // namespace
}  // namespace sp
