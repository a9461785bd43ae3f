// The push button and tab control themes of the desktop's look without a display: the state tags,
// what each tag is drawn as, and the geometry from given metrics.
#include "platform/gtk/macAquaControlsTheme.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text/mvUTF8.h"

namespace sp::test {
namespace {

using mvThemedButtonTheme::TButtonState;

// The flags are held as int so that combinations such as kActive | kPrelight fit the tables' Flags
// field without a cast and compare directly with int(info.State).
constexpr int kNormal = GTK_STATE_FLAG_NORMAL;
constexpr int kInsensitive = GTK_STATE_FLAG_INSENSITIVE;
constexpr int kActive = GTK_STATE_FLAG_ACTIVE;
constexpr int kPrelight = GTK_STATE_FLAG_PRELIGHT;
constexpr int kFocused = GTK_STATE_FLAG_FOCUSED;
constexpr int kChecked = GTK_STATE_FLAG_CHECKED;

// SCOPED_TRACE needs a printable message, so the UTF-16 tag is turned into UTF-8. The empty tag
// gives an empty trace line.
std::string Narrow(const std::u16string& s) { return WIDESTRINGTOUTF8(s); }

// A button state is six bits, and a tag spells the set bits from the lowest up: d=1, e=2, f=4,
// h=8, p=16, a=32. So 16 + 4 becomes "fp", not "pf", and 63 gives "defhpa". State 0 is the empty
// tag.
TEST(AquaButtonTags, EveryStateToItsLettersAndBack) {
  const struct {
    TButtonState State;
    const char16_t* Tag;
  } cases[] = {{0, u""},        {1, u"d"},      {2, u"e"},      {4, u"f"},
               {8, u"h"},       {16, u"p"},     {32, u"a"},     {16 + 4, u"fp"},
               {8 + 16, u"hp"}, {1 + 8, u"dh"}, {63, u"defhpa"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.State);
    EXPECT_EQ(AQUABUTTONTAG(c.State), c.Tag);
    EXPECT_EQ(AQUABUTTONSTATE(c.Tag), c.State);
  }
  // Going there and back over the whole six-bit range also shows that no two states share a tag.
  for (TButtonState state = 0; state < 64; ++state)
    EXPECT_EQ(AQUABUTTONSTATE(AQUABUTTONTAG(state)), state) << state;
  // Other characters are passed over.
  EXPECT_EQ(AQUABUTTONSTATE(u"x?p-F f"), 16u + 4u);
}

// The letters do not map one to one onto GTK flags. Pressed beats disabled ("dp" is kActive
// alone), disabled beats hovering ("dh" is kInsensitive alone), while hovering and focus combine
// with pressed. The letter e sets no flag and comes out in info.Default instead.
TEST(AquaButtonTags, EachTagIsDrawnWithItsStateFlags) {
  const struct {
    const char16_t* Tag;
    int Flags;
    bool Default;
  } cases[] = {
      {u"", kNormal, false},
      {u"d", kInsensitive, false},
      {u"e", kNormal, true},
      {u"f", kFocused, false},
      {u"h", kPrelight, false},
      {u"p", kActive, false},
      {u"hp", kActive | kPrelight, false},
      // Pressed with the focus ring.
      {u"fp", kActive | kFocused, false},
      {u"ef", kFocused, true},
      // A disabled button shows no hovering; pressed is drawn over disabled.
      {u"dh", kInsensitive, false},
      {u"dp", kActive, false},
      // The default button's pulse has no GTK picture of its own.
      {u"a", kNormal, false},
      {u"ea", kNormal, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Tag));
    const TThemeDrawInfo info = AQUABUTTONDRAWINFO(c.Tag);
    EXPECT_EQ(info.Part, TThemePart::Button);
    EXPECT_EQ(int(info.State), c.Flags);
    EXPECT_EQ(info.Default, c.Default);
    EXPECT_EQ(info.Value, 0);
  }
}

// A part state has four bits, spelled in the order f=1, h=2, s=4, a=8. The location follows as a
// final b when it is not 0, so state 2 + 4 at location 1 is "hsb".
TEST(AquaTabTags, EveryPartStateAtBothLocationsToItsLettersAndBack) {
  const struct {
    TTABPARTSTATE State;
    TTABSLOCATION Location;
    const char16_t* Tag;
  } cases[] = {{0, 0, u""},        {0, 1, u"b"},     {1, 0, u"f"}, {2, 0, u"h"},
               {4, 0, u"s"},       {4, 1, u"sb"},    {8, 0, u"a"}, {2 + 4, 0, u"hs"},
               {2 + 4, 1, u"hsb"}, {15, 1, u"fhsab"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Tag));
    EXPECT_EQ(AQUATABTAG(c.State, c.Location), c.Tag);
    // 99 is no valid state or location, so the checks fail if AQUATABSTATE leaves either output
    // unwritten, which matters most for the empty tag, where both must become 0.
    TTABPARTSTATE state = 99;
    TTABSLOCATION location = 99;
    AQUATABSTATE(c.Tag, state, location);
    EXPECT_EQ(state, c.State);
    EXPECT_EQ(location, c.Location);
  }
  for (TTABSLOCATION location : {0, 1})
    for (TTABPARTSTATE state = 0; state < 16; ++state) {
      TTABPARTSTATE back = 99;
      TTABSLOCATION backLocation = 99;
      AQUATABSTATE(AQUATABTAG(state, location), back, backLocation);
      EXPECT_EQ(back, state);
      EXPECT_EQ(backLocation, location);
    }
  // Any strip along the bottom reads back as location 1.
  EXPECT_EQ(AQUATABTAG(0, 2), u"b");
}

TEST(AquaTabTags, TabsAndArrowsAreDrawnWithTheirStateFlags) {
  const struct {
    const char16_t* Tag;
    int Flags;
  } tabs[] = {{u"", kNormal},    {u"b", kNormal},   {u"s", kChecked},
              {u"sb", kChecked}, {u"h", kPrelight}, {u"hs", kPrelight | kChecked},
              {u"f", kFocused},  {u"a", kNormal}};
  for (const auto& c : tabs) {
    SCOPED_TRACE(Narrow(c.Tag));
    // Position 1 without a cut is a middle tab, so the sibling place stays the same through the
    // loop and the flags depend on the tag alone. The letters b and a add no flag.
    const TThemeDrawInfo info = AQUATABDRAWINFO(c.Tag, 1, 0);
    EXPECT_EQ(info.Part, TThemePart::Tab);
    EXPECT_EQ(int(info.State), c.Flags);
    EXPECT_EQ(info.Sibling, TTabSibling::Middle);
  }
  // The arrow's pressed bit is the selected bit of a tab.
  const struct {
    const char16_t* Tag;
    int32_t Arrow;
    int Flags;
  } arrows[] = {{u"", 0, kNormal},
                {u"s", 0, kActive},
                {u"hs", 1, kPrelight | kActive},
                {u"hb", 1, kPrelight}};
  for (const auto& c : arrows) {
    SCOPED_TRACE(Narrow(c.Tag));
    // The same s that gives kChecked for a tab must give kActive here. The arrow's index is handed
    // through to the draw info unchanged.
    const TThemeDrawInfo info = AQUAARROWDRAWINFO(c.Tag, c.Arrow);
    EXPECT_EQ(info.Part, TThemePart::TabArrow);
    EXPECT_EQ(int(info.State), c.Flags);
    EXPECT_EQ(info.Arrow, c.Arrow);
  }
}

// Uncut, positions 0 and 4 are First, 1 is Middle, 2 and 5 are Last, and 3 is Only. A cut takes
// away the end on its side: 3 cut at the end becomes First, cut at the start Last, cut at both
// Middle. A cut on a side where the tab has no end changes nothing, so 2 cut at the start stays
// Last.
TEST(AquaTabTags, TabPositionsBecomeSiblingPlaces) {
  using S = TTabSibling;
  constexpr TTABCUTOFF kNone = 0, kStart = TCO_START, kEnd = TCO_END, kBoth = TCO_START | TCO_END;
  const struct {
    TTABPOSITION Position;
    TTABCUTOFF Cut;
    S Sibling;
  } cases[] = {
      {0, kNone, S::First}, {4, kNone, S::First},  {0, kStart, S::Middle}, {4, kStart, S::Middle},
      {0, kEnd, S::First},  {1, kNone, S::Middle}, {1, kBoth, S::Middle},  {2, kNone, S::Last},
      {5, kNone, S::Last},  {2, kEnd, S::Middle},  {5, kEnd, S::Middle},   {2, kStart, S::Last},
      {3, kNone, S::Only},  {3, kEnd, S::First},   {3, kStart, S::Last},   {3, kBoth, S::Middle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Position) + " cut " + std::to_string(c.Cut));
    EXPECT_EQ(AQUATABSIBLING(c.Position, c.Cut), c.Sibling);
    // The complete draw info must agree with the direct answer, so the position and cut have to
    // reach it in the same order.
    EXPECT_EQ(AQUATABDRAWINFO(u"s", c.Position, c.Cut).Sibling, c.Sibling);
  }
}

// Themes over plain styles with the metrics the test gives; the unit's own are put back after.
class AquaThemeGeometry : public testing::Test {
 protected:
  void SetUp() override {
    // The runner's styles left their measuring for the themes' first question: done now, so that
    // the figures the test gives stand.
    INITTHEME();
    // Copied after INITTHEME, so that TearDown puts back measured figures and not those from
    // before the measuring.
    Saved = AQUATHEMEMETRICS;
    Styles.Reset(new TControlStyles);
    // Both themes are built on the same styles object, so Styles has to be filled before them.
    Button = new TAquaButtonTheme(Styles.get());
    Tabs = new TAquaTabControlTheme(Styles.get());
  }
  void TearDown() override { AQUATHEMEMETRICS = Saved; }
  // May be called again after the themes exist: they read the shared metrics when asked, and the
  // tab rectangles test relies on that by changing the height between passes. The default width
  // stays at 70.
  void Measured(int32_t buttonHeight, int32_t tabHeight) {
    AQUATHEMEMETRICS.DefaultButtonSize = {70, buttonHeight};
    AQUATHEMEMETRICS.TabHeight = tabHeight;
  }

  TRef<TControlStyles> Styles;
  TAquaButtonTheme* Button = nullptr;
  TAquaTabControlTheme* Tabs = nullptr;
  TAquaThemeMetrics Saved;
};

TEST_F(AquaThemeGeometry, TheButtonsSizes) {
  Measured(34, 30);
  EXPECT_EQ(Button->GETDEFAULTSIZE(nullptr), (TSize{70, 34}));
  // The width is the text's plus 24, so 50 gives 74. The height is 20 whatever the text's height,
  // even for 40, and does not follow the measured 34.
  EXPECT_EQ(Button->GETBUTTONWIDTH(50), 74);
  EXPECT_EQ(Button->GETBUTTONHEIGHT(13), 20);
  EXPECT_EQ(Button->GETBUTTONHEIGHT(40), 20);
  uint32_t time = 99;
  // No animation is reported as false together with a time of 0, so the 99 must be overwritten.
  EXPECT_FALSE(Button->GETANIMATIONTIME(0, 2, time));
  EXPECT_EQ(time, 0u);
  // The theme knows the state of its own tags.
  EXPECT_EQ(Button->GETBUTTONSTATE(Button->GETDRAWIMAGETAG(16 + 4)), 16u + 4u);
  // Even with no hit test image the offset is reset to zero.
  TPoint offset{5, 5};
  EXPECT_EQ(Button->GETHITTESTIMAGE({80, 30}, offset), nullptr);
  EXPECT_EQ(offset, (TPoint{0, 0}));
}

// With a 200 by 150 control, the pages lose max(27, tab height) at the tabs' side and 2 pixels at
// the right. The bar is inset by 5 at both ends and gives up 35 more at the right for the arrows.
// An arrow is 10 by 12 and centred in the tab height, rounding down: (34 - 12) / 2 = 11, and (27 -
// 12) / 2 = 7. Arrow 1 stands to the left of arrow 0.
TEST_F(AquaThemeGeometry, TheTabControlsRectanglesForShortAndTallTabs) {
  const TSize size{200, 150};
  const struct {
    int32_t TabHeight;
    TRect PagesBelow, PagesAbove, Bar, BarWithArrows, Arrow0, Arrow1;
  } cases[] = {
      // Pages begin 27 pixels in when the tabs are shorter.
      {22,
       {0, 27, 198, 150},
       {0, 0, 198, 123},
       {5, 0, 195, 22},
       {5, 0, 160, 22},
       {178, 5, 188, 17},
       {168, 5, 178, 17}},
      // A taller tab moves them.
      {34,
       {0, 34, 198, 150},
       {0, 0, 198, 116},
       {5, 0, 195, 34},
       {5, 0, 160, 34},
       {178, 11, 188, 23},
       {168, 11, 178, 23}},
      {27,
       {0, 27, 198, 150},
       {0, 0, 198, 123},
       {5, 0, 195, 27},
       {5, 0, 160, 27},
       {178, 7, 188, 19},
       {168, 7, 178, 19}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.TabHeight);
    Measured(34, c.TabHeight);
    EXPECT_EQ(Tabs->GETTABHEIGHT(nullptr), c.TabHeight);
    EXPECT_EQ(Tabs->GETCLIENTRECT(size, 0), c.PagesBelow);
    EXPECT_EQ(Tabs->GETCLIENTRECT(size, 1), c.PagesAbove);
    // The bar and arrow rectangles are the same for both locations; of the rectangles checked
    // here, the location moves the pages alone.
    for (TTABSLOCATION location : {0, 1}) {
      EXPECT_EQ(Tabs->GETTABBARRECT(location, false, size), c.Bar);
      EXPECT_EQ(Tabs->GETTABBARRECT(location, true, size), c.BarWithArrows);
      EXPECT_EQ(Tabs->GETARROWBOUNDS(location, 0, size), c.Arrow0);
      EXPECT_EQ(Tabs->GETARROWBOUNDS(location, 1, size), c.Arrow1);
    }
  }
}

TEST_F(AquaThemeGeometry, TheTabsOwnNumbers) {
  // The insets are 12 at the left and right, 2 at the top and 1 at the bottom. The two side insets
  // are the 24 that GETTABWIDTH adds to a text width of 40.
  EXPECT_EQ(Tabs->GETTABCLIENTRECT({80, 30}), (TRect{12, 2, 68, 29}));
  EXPECT_EQ(Tabs->GETTABWIDTH(40), 64);
  int32_t dx = 7, dy = 7;
  Tabs->GETTABCLIENTRECTOFFSET(4, dx, dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  int32_t start = 7, end = 7;
  Tabs->GETTABHORZOFFSET(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(Tabs->GETDEFAULTTABALIGN(), 1);
  EXPECT_EQ(Tabs->GETDEFAULTTABTEXTALIGN(), 1);
  EXPECT_EQ(Tabs->MOUSEREPEATTIME(), 120u);
  // A single tab gets position 3, which the sibling test above maps to Only when nothing is cut.
  EXPECT_EQ(Tabs->GETSINGLETABPOSITION(1), 3);
  TFontParams font;
  font.Name = u"Cantarell";
  font.Size = 11;
  // The theme must leave the caller's font as it was, for the selected tab too.
  Tabs->GETTABFONT(font, true);
  EXPECT_EQ(font.Name, u"Cantarell");
  EXPECT_EQ(font.Size, 11);
  EXPECT_EQ(macAquaControlsTheme::ARROWIMAGEOFFSET(0), (TPoint{0, -1}));
  EXPECT_EQ(macAquaControlsTheme::ARROWIMAGEOFFSET(1), (TPoint{-1, -1}));
}

TEST_F(AquaThemeGeometry, WithoutADisplayThereAreNoPicturesAndTheButtonIsAllClient) {
  // With a display the theme could draw real pictures and the null checks below would not apply,
  // so the test is skipped, not failed.
  if (THEMEAVAILABLE()) GTEST_SKIP() << "a display is open";
  TPoint offset{5, 5};
  EXPECT_EQ(Button->GETDRAWIMAGE(u"p", {80, 30}, offset), nullptr);
  EXPECT_EQ(Tabs->GETDRAWIMAGE(u"", {200, 150}, offset), nullptr);
  EXPECT_EQ(Tabs->GETDRAWTABIMAGE(u"s", 0, {60, 30}, 0, offset), nullptr);
  EXPECT_EQ(Tabs->GETARROWIMAGE(u"s", 1, offset), nullptr);
  EXPECT_EQ(Tabs->GETHITTESTTABIMAGE(u"s", 0, {60, 30}, 0, offset), nullptr);
  // With no theme to ask for borders, the client area falls back to the full button size.
  EXPECT_EQ(Button->GETCLIENTRECT(0, {80, 30}), (TRect{0, 0, 80, 30}));
}

}  // namespace
}  // namespace sp::test
