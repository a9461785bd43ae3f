/*
 * Checks that themed radio buttons under one owner act as a group with one checked button and one
 * tab stop. The fixture builds two groups, because a change in the first must leave r3 in the
 * second alone. Tests act by SETCHECKED, focus, keys or mouse, then read the state of the four
 * buttons as short strings such as "x--x". Focus also checks a button, while becoming the active
 * child moves just the tab stop.
 */
#include "ui/controls/mvThemedRadioButton.h"

#include <gtest/gtest.h>

#include <string>

#include "ThemedCheckFixtures.h"
#include "ui/controls/mvThemedCheckBox.h"

namespace sp {
namespace {

using test::AddControl;
using test::TTestKeyboardData;

// Group 1: r0, a plain control, r1, r2 along one owner; group 2: r3 under another owner.
class ThemedRadioGroup : public test::ThemedCheckTree {
 protected:
  void SetUp() override {
    // The base class must run first, as the groups need its Root and Styles. The order of creation
    // matters too: the first button made in a group starts out checked.
    ThemedCheckTree::SetUp();
    Group1 = AddControl(Root.get(), 0, 0, 300, 100);
    R[0] = Make(Group1, 0);
    Plain = AddControl(Group1, 60, 10, 20, 20);
    // Plain can take the focus by Tab, which makes it a real obstacle: the arrows must still pass
    // over it between r0 and r1.
    Plain->TabStop = 1;
    R[1] = Make(Group1, 100);
    R[2] = Make(Group1, 160);
    Group2 = AddControl(Root.get(), 0, 120, 300, 50);
    R[3] = Make(Group2, 0);
  }
  TThemedFrameRadioButton* Make(TFrameControl* owner, int32_t x) {
    auto* r = dynamic_cast<TThemedFrameRadioButton*>(
        ALLOCFRAMERADIOBUTTON(owner->ADDFRAME(), Styles.get()));
    EXPECT_NE(r, nullptr);
    r->SETORIGIN(x, 10);
    return r;
  }
  // Checked and tab-stop marks of r0..r3: "x" checked, "t" tab stop.
  std::string Checked() {
    std::string s;
    for (TThemedFrameRadioButton* r : R) s += r->Checked ? "x" : "-";
    return s;
  }
  std::string TabStops() {
    std::string s;
    for (TThemedFrameRadioButton* r : R) s += r->GETTABSTOP() ? "t" : "-";
    return s;
  }
  // Knows the radio buttons alone, so focus on Plain or anywhere else reads as an empty name.
  std::string FocusedName() {
    for (int i = 0; i < 4; ++i)
      if (R[i]->Focused) return "r" + std::to_string(i);
    return "";
  }
  // A key going down at r; the handled flag it leaves, starting from handledBefore.
  bool Key(TThemedFrameRadioButton* r, uint16_t key, bool handledBefore = false) {
    TRef<TTestKeyboardData> data(new TTestKeyboardData(1, key));
    // Set before the call, so a test can tell a flag that was cleared from one that was left
    // alone.
    data->Handled = handledBefore;
    r->DOKEYBOARD(data.get());
    return data->Handled;
  }

  TFrameControl* Group1 = nullptr;
  TFrameControl* Group2 = nullptr;
  TFrameControl* Plain = nullptr;
  TThemedFrameRadioButton* R[4] = {};
};

TEST_F(ThemedRadioGroup, TheFirstButtonMadeInAGroupIsCheckedAndItsTabStop) {
  EXPECT_EQ(Checked(), "x--x");
  EXPECT_EQ(TabStops(), "t--t");
  EXPECT_EQ(Shown(R[0]->ImagePart), "rbCheckedNormal");
  EXPECT_EQ(Shown(R[1]->ImagePart), "rbUncheckedNormal");
  EXPECT_NE(R[0]->Theme, nullptr);
  // r0 and r3 are in different groups but were made with the same styles, so they share one theme
  // object.
  EXPECT_EQ(R[0]->Theme, R[3]->Theme);
  EXPECT_EQ(FINDTHEME<TRadioButtonTheme>(Styles.get()), R[0]->Theme);
  EXPECT_EQ((TSize{R[0]->Width, R[0]->Height}), (TSize{22, 16}));
}

TEST_F(ThemedRadioGroup, CheckingOneUnchecksEveryOtherOfItsGroupOnly) {
  R[2]->SETCHECKED(true);
  EXPECT_EQ(Checked(), "--xx") << "the plain control between does not split the group";
  EXPECT_EQ(TabStops(), "--tt");
  EXPECT_EQ(Shown(R[0]->ImagePart), "rbUncheckedNormal");

  // Disabled buttons are unchecked too.
  R[1]->SETENABLED(false);
  // Being disabled does not block a check made in code, and the next SETCHECKED on r0 must clear
  // it again.
  R[1]->SETCHECKED(true);
  EXPECT_EQ(Checked(), "-x-x");
  EXPECT_EQ(Shown(R[1]->ImagePart), "rbCheckedDisabled");
  R[0]->SETCHECKED(true);
  EXPECT_EQ(Checked(), "x--x");
  EXPECT_EQ(TabStops(), "t--t");
}

TEST_F(ThemedRadioGroup, ArrowsMoveToTheNextEnabledButtonWrapping) {
  // Taking the focus checks r2, as the next line confirms. Each arrow press below starts from the
  // button the last one reached.
  R[2]->SETFOCUS();
  ASSERT_EQ(Checked(), "--xx");
  EXPECT_TRUE(Key(R[2], 39));
  EXPECT_EQ(FocusedName(), "r0") << "Right on the last wraps to the first";
  EXPECT_EQ(Checked(), "x--x");
  EXPECT_TRUE(Key(R[0], 37));
  EXPECT_EQ(FocusedName(), "r2") << "Left on the first wraps to the last";
  EXPECT_TRUE(Key(R[2], 38));
  EXPECT_EQ(FocusedName(), "r1");
  EXPECT_TRUE(Key(R[1], 40));
  EXPECT_EQ(FocusedName(), "r2");

  R[1]->SETENABLED(false);
  R[0]->SETFOCUS();
  // From r0 the search passes Plain, which is no radio button, and r1, which is disabled, and
  // lands on r2.
  EXPECT_TRUE(Key(R[0], 39));
  EXPECT_EQ(FocusedName(), "r2") << "disabled buttons are passed over";

  // Alone among disabled buttons: nothing found, the key is left unhandled.
  R[0]->SETENABLED(false);
  // The flag goes in as true and must come out false: a key going down that moves nothing is
  // cleared, not just ignored.
  EXPECT_FALSE(Key(R[2], 39, true));
  EXPECT_EQ(FocusedName(), "r2");
  EXPECT_FALSE(Key(R[2], 65, true)) << "another key going down";
  // A disabled button, and a key going up, leave the flag alone.
  EXPECT_TRUE(Key(R[0], 39, true));
  TRef<TTestKeyboardData> up(new TTestKeyboardData(0, 39));
  up->Handled = 1;
  R[2]->DOKEYBOARD(up.get());
  EXPECT_TRUE(up->Handled);
}

TEST_F(ThemedRadioGroup, APressAlwaysTakesTheFocusAndTheButtonLooksPressed) {
  // Makes sure r1 is not a tab stop beforehand, so the press is shown to take the focus
  // regardless.
  ASSERT_FALSE(R[1]->GETTABSTOP());
  // r1 at (100, 10) in group 1: its glyph covers (100, 11)-(114, 25).
  struct TStep {
    TMouseAction Action;
    int32_t X, Y;
    const char* Shown;
  };
  // The steps build on each other: hover, press on the glyph, drag away while held, release
  // outside. The look drops from pressed to hot when the pointer leaves, but the button stays
  // checked because the press itself did that.
  const TStep steps[] = {
      {0, 105, 15, "rbUncheckedHot"},
      {1, 105, 15, "rbCheckedPressed"},  // focused, so checked
      {0, 250, 15, "rbCheckedHot"},
      {2, 250, 15, "rbCheckedNormal"},
  };
  for (const TStep& s : steps) {
    Mouse(s.Action, s.X, s.Y);
    EXPECT_EQ(Shown(R[1]->ImagePart), s.Shown) << s.Action;
  }
  EXPECT_EQ(FocusedName(), "r1");
  EXPECT_EQ(Checked(), "-x-x");
  EXPECT_EQ(TabStops(), "-t-t");
}

TEST_F(ThemedRadioGroup, BecomingActiveMakesTheButtonTheGroupsTabStop) {
  // r0 keeps the check while r2 becomes the tab stop, so the two marks can stand on different
  // buttons of a group.
  Group1->SETACTIVECHILD(R[2]);
  EXPECT_EQ(TabStops(), "--tt");
  EXPECT_EQ(Checked(), "x--x") << "activation alone checks nothing";
}

TEST_F(ThemedRadioGroup, FocusFrameAroundTheCaption) {
  R[1]->GETCAPTION()->SETTEXT(u"One");
  // The caption starts at 20 and is 30 wide for its three characters, so it ends at 50; the button
  // is 2 wider, 52.
  EXPECT_EQ((TSize{R[1]->Width, R[1]->Height}), (TSize{52, 16}));
  EXPECT_EQ(mvThemedCheckBox::ControlBounds(R[1]->Caption), (TRect{20, 0, 50, 16}));
  EXPECT_EQ(R[1]->HITTEST(25, 5), 3);
  // The point at 16 lies in the gap between the glyph, which ends at 14, and the caption, which
  // begins at 20. It still hits the button, but with another result than the caption.
  EXPECT_EQ(R[1]->HITTEST(16, 5), 1);
  EXPECT_TRUE(FocusTiles().empty());
  R[1]->SETFOCUS();
  // In root coordinates the caption spans 120 to 150, as r1 stands at x = 100. The frame reaches
  // one further on either side, 119 to 151, and keeps the caption's height, 10 to 26.
  EXPECT_EQ(Bounds(FocusTiles()), (TRect{119, 10, 151, 26}));
}

}  // namespace
}  // namespace sp
