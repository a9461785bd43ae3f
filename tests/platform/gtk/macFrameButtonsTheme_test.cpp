// The check box and radio button themes of the desktop's look without a display: the state tags,
// what each tag is drawn as, and the layout.
#include "platform/gtk/macFrameButtonsTheme.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text/mvUTF8.h"

namespace sp::test {
namespace {

constexpr int kNormal = GTK_STATE_FLAG_NORMAL;
constexpr int kInsensitive = GTK_STATE_FLAG_INSENSITIVE;
constexpr int kActive = GTK_STATE_FLAG_ACTIVE;
constexpr int kPrelight = GTK_STATE_FLAG_PRELIGHT;
constexpr int kChecked = GTK_STATE_FLAG_CHECKED;
constexpr int kMixed = GTK_STATE_FLAG_INCONSISTENT;

constexpr TCHECKBOXCONTROLSTATE kDisabled = CBCS_DISABLED, kHot = CBCS_HOT, kPressed = CBCS_PRESSED;

std::string Narrow(const std::u16string& s) { return WIDESTRINGTOUTF8(s); }

// The table fixes the exact letters: the state's capital first, then d, h and p in that order for
// disabled, hot and pressed, so a mixed box with all three bits is Ndhp.
TEST(AquaCheckBoxTags, EveryStateToItsLettersAndBack) {
  const struct {
    TCheckBoxState State;
    TCHECKBOXCONTROLSTATE Look;
    const char16_t* Tag;
  } cases[] = {{CBS_UNCHECKED, 0, u"U"},
               {CBS_MIXED, 0, u"N"},
               {CBS_CHECKED, 0, u"C"},
               {CBS_CHECKED, kDisabled, u"Cd"},
               {CBS_UNCHECKED, kHot | kPressed, u"Uhp"},
               {CBS_MIXED, kDisabled | kHot | kPressed, u"Ndhp"},
               {CBS_CHECKED, kPressed, u"Cp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Tag));
    EXPECT_EQ(AQUACHECKBOXTAG(c.State, c.Look), c.Tag);
    // Both results start at 99 so that a decode which leaves one unwritten fails the comparison
    // below.
    TCheckBoxState state = 99;
    TCHECKBOXCONTROLSTATE look = 99;
    AQUACHECKBOXSTATE(c.Tag, state, look);
    EXPECT_EQ(state, c.State);
    EXPECT_EQ(look, c.Look);
  }
  // Three states with eight looks give 24 round trips. They only prove that encoding and decoding
  // undo each other, so a letter changed in both functions would pass here and fail in the table
  // above.
  for (TCheckBoxState state : {CBS_UNCHECKED, CBS_MIXED, CBS_CHECKED})
    for (TCHECKBOXCONTROLSTATE look = 0; look < 8; ++look) {
      TCheckBoxState backState = 99;
      TCHECKBOXCONTROLSTATE backLook = 99;
      AQUACHECKBOXSTATE(AQUACHECKBOXTAG(state, look), backState, backLook);
      EXPECT_EQ(backState, state);
      EXPECT_EQ(backLook, look);
    }
  // A state letter the theme does not write reads as unchecked; the look letters still count.
  for (const char16_t* tag : {u"Xhp", u"chp", u"hp", u""}) {
    // The tag hp has no state letter in front, so decoding may not skip its first character: the h
    // must still count as hot. The small c of chp does not mean checked here, although the radio
    // button's tags use it.
    SCOPED_TRACE(Narrow(tag));
    TCheckBoxState state = 99;
    TCHECKBOXCONTROLSTATE look = 99;
    AQUACHECKBOXSTATE(tag, state, look);
    EXPECT_EQ(state, CBS_UNCHECKED);
    EXPECT_EQ(look, *tag ? kHot | kPressed : 0u);
  }
}

TEST(AquaCheckBoxTags, EachTagIsDrawnAsACheckWithItsValueAndFlags) {
  // Value and flags both carry the state: N gives value 2 with the inconsistent flag and not the
  // checked one, and Chp gives value 1 with active, prelight and checked together.
  const struct {
    const char16_t* Tag;
    uint8_t Value;
    int Flags;
  } cases[] = {
      {u"U", 0, kNormal},
      {u"C", 1, kChecked},
      {u"N", 2, kMixed},
      // Disabled and checked: insensitive with value 1.
      {u"Cd", 1, kInsensitive | kChecked},
      {u"Nd", 2, kInsensitive | kMixed},
      {u"Uh", 0, kPrelight},
      {u"Up", 0, kActive},
      {u"Chp", 1, kActive | kPrelight | kChecked},
      // A disabled box shows neither hovering nor pressing.
      {u"Udhp", 0, kInsensitive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Tag));
    const TThemeDrawInfo info = AQUACHECKBOXDRAWINFO(c.Tag);
    EXPECT_EQ(info.Part, TThemePart::CheckBox);
    EXPECT_EQ(info.Value, c.Value);
    // The flags are compared as a whole, so one flag too many fails as well as one missing; that
    // is how Udhp shows that h and p are dropped once d is there.
    EXPECT_EQ(int(info.State), c.Flags);
  }
}

TEST(AquaRadioButtonTags, EveryStateToItsLettersAndBackAndAsDrawn) {
  // A checked radio button starts its tag with a small c, and an unchecked one has no state
  // letter, so its tag begins with the look letters, as in hp.
  const struct {
    bool Checked;
    TCHECKBOXCONTROLSTATE Look;
    const char16_t* Tag;
    uint8_t Value;
    int Flags;
  } cases[] = {
      {false, 0, u"", 0, kNormal},
      {true, 0, u"c", 1, kChecked},
      {true, kDisabled, u"cd", 1, kInsensitive | kChecked},
      // Pressed while unchecked and under the mouse: drawn pressed and off.
      {false, kHot | kPressed, u"hp", 0, kActive | kPrelight},
      {true, kHot, u"ch", 1, kPrelight | kChecked},
      {false, kDisabled | kPressed, u"dp", 0, kInsensitive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Tag));
    EXPECT_EQ(AQUARADIOBUTTONTAG(c.Checked, c.Look), c.Tag);
    bool checked = !c.Checked;
    TCHECKBOXCONTROLSTATE look = 99;
    AQUARADIOBUTTONSTATE(c.Tag, checked, look);
    EXPECT_EQ(checked, c.Checked);
    EXPECT_EQ(look, c.Look);
    TThemeDrawInfo info;
    // Set beforehand to show that filling the record clears Default instead of leaving what the
    // caller had there.
    info.Default = true;
    FILLRADIOBUTTONINFO(info, c.Tag);
    EXPECT_EQ(info.Part, TThemePart::RadioButton);
    EXPECT_EQ(info.Value, c.Value);
    EXPECT_EQ(int(info.State), c.Flags);
    EXPECT_FALSE(info.Default);
  }
  for (bool checked : {false, true})
    for (TCHECKBOXCONTROLSTATE look = 0; look < 8; ++look) {
      bool back = !checked;
      TCHECKBOXCONTROLSTATE backLook = 99;
      AQUARADIOBUTTONSTATE(AQUARADIOBUTTONTAG(checked, look), back, backLook);
      EXPECT_EQ(back, checked);
      EXPECT_EQ(backLook, look);
    }
}

// Makes new styles and both themes for each test. The fixture holds a counted reference to the
// styles only; the themes are plain pointers that it never frees.
class AquaCheckLayout : public testing::Test {
 protected:
  void SetUp() override {
    Styles.Reset(new TControlStyles);
    Check = new TAquaCheckBoxTheme(Styles.get());
    Radio = new TAquaRadioButtonTheme(Styles.get());
  }
  TRef<TControlStyles> Styles;
  TAquaCheckBoxTheme* Check = nullptr;
  TAquaRadioButtonTheme* Radio = nullptr;
};

TEST_F(AquaCheckLayout, TheCheckBoxBesideItsCaption) {
  // The glyph adds 20 to the caption's width, and the height is the caption's unless that is 0: 50
  // by 16 becomes 70 by 16, while 30 by 0 becomes 50 by 20.
  const struct {
    TSize Caption, Size;
  } sizes[] = {{{50, 16}, {70, 16}},
               {{50, 24}, {70, 24}},
               // Without a caption the box keeps the glyph's 20 pixels, so it can be seen and hit.
               {{0, 0}, {20, 20}},
               {{30, 0}, {50, 20}}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(std::to_string(c.Caption.cx) + "x" + std::to_string(c.Caption.cy));
    EXPECT_EQ(Check->GETCHEKBOXSIZE(nullptr, c.Caption), c.Size);
  }
  for (bool captionLeft : {false, true}) {
    // The caption starts after the 20 pixels of the glyph and ends at 70. Its rectangle is 20 high
    // although the control is 16, whereas the picture's follows the control's height. captionLeft
    // changes neither.
    EXPECT_EQ(Check->GETCHEKBOXTEXTRECT(nullptr, {70, 16}, captionLeft, 50),
              (TRect{20, 0, 70, 20}));
    EXPECT_EQ(Check->GETCHEKBOXIMAGERECT(nullptr, {70, 16}, captionLeft), (TRect{0, 0, 20, 16}));
    EXPECT_EQ(Check->GETCHEKBOXIMAGERECT(nullptr, {20, 20}, captionLeft), (TRect{0, 0, 20, 20}));
  }
}

TEST_F(AquaCheckLayout, TheRadioButtonIsAlways20High) {
  EXPECT_EQ(Radio->GETRADIOBUTTONSIZE(nullptr, {50, 16}), (TSize{70, 20}));
  EXPECT_EQ(Radio->GETRADIOBUTTONSIZE(nullptr, {0, 0}), (TSize{20, 20}));
  // The right edge is the control's 90 and not 20 plus the text width of 50, which would be 70.
  EXPECT_EQ(Radio->GETRADIOBUTTONTEXTRECT(nullptr, {90, 20}, false, 50), (TRect{20, 0, 90, 20}));
  // In a control 30 high the glyph keeps its 20 pixels and stays at the top.
  EXPECT_EQ(Radio->GETRADIOBUTTONIMAGERECT(nullptr, {90, 30}, false), (TRect{0, 0, 20, 20}));
}

TEST_F(AquaCheckLayout, PicturesSwitchAtOnceAndNoFocusFrameIsDrawn) {
  uint32_t ms = 99;
  EXPECT_TRUE(Check->GETANIMATIONTIME(CBS_UNCHECKED, CBS_CHECKED, 0, kHot, ms));
  EXPECT_EQ(ms, 0u);
  ms = 99;
  EXPECT_TRUE(Radio->GETANIMATIONTIME(false, true, 0, kHot, ms));
  EXPECT_EQ(ms, 0u);
  EXPECT_EQ(Check->GETDRAWIMAGETAG(CBS_CHECKED, kDisabled), u"Cd");
  EXPECT_EQ(Radio->GETDRAWIMAGETAG(false, kHot | kPressed), u"hp");
  EXPECT_FALSE(Check->DRAWFOCUS(nullptr, {0, 0, 10, 10}));
  EXPECT_FALSE(Radio->DRAWFOCUS(nullptr, {0, 0, 10, 10}));
  // No hit-test picture comes back, yet the offset must still be reset, so it starts at a value
  // other than zero.
  TPoint offset{5, 5};
  EXPECT_EQ(Check->GETHITTESTIMAGE({20, 20}, offset), nullptr);
  EXPECT_EQ(offset, (TPoint{0, 0}));
  offset = {5, 5};
  EXPECT_EQ(Radio->GETHITTESTIMAGE({20, 20}, offset), nullptr);
  EXPECT_EQ(offset, (TPoint{0, 0}));
  // An empty rectangle has no picture, display or not.
  for (TSize size : {TSize{0, 20}, TSize{20, 0}}) {
    EXPECT_EQ(Check->GETDRAWIMAGE(u"C", size, offset), nullptr);
    EXPECT_EQ(Radio->GETDRAWIMAGE(u"c", size, offset), nullptr);
  }
}

}  // namespace
}  // namespace sp::test
