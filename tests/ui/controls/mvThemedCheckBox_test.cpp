/*
 * Puts themed check boxes into a test frame tree, drives them with mouse, keyboard, focus and
 * direct calls, and reads back their state, their rectangles and the tag of the picture shown.
 * Boxes come from the global allocator hook and take the check box theme found in their styles. A
 * test that needs its own theme must therefore add it to the styles before it makes the box.
 * TCountingTheme uses this to sit between a box and the vector drawing and record what the box
 * asks for. Mouse positions are in root coordinates, while hit tests and layout rectangles are
 * relative to the box.
 */
#include "ui/controls/mvThemedCheckBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "ThemedCheckFixtures.h"
#include "ui/controls/mvThemedRadioButton.h"

namespace sp {
namespace {

using test::TFrameTree;
using test::TMemoryFrame;
using test::TSwitchFocusHelper;
using test::TTestKeyboardData;

class ThemedCheckBox : public test::ThemedCheckTree {
 protected:
  // Goes through the allocator hook and not a constructor, so the cast also proves that the themed
  // class is installed. Every box made here is named "cb" in the tree, so lists of names tell how
  // many boxes are meant but not which ones.
  TThemedFrameCheckBox* Make(TFrameControl* owner, int32_t x = 10, int32_t y = 10) {
    auto* box = dynamic_cast<TThemedFrameCheckBox*>(ALLOCFRAMECHECKBOX(owner->ADDFRAME(),
                                                                       Styles.get()));
    EXPECT_NE(box, nullptr);
    if (box) {
      box->SETORIGIN(x, y);
      Tree.Names[box] = "cb";
    }
    return box;
  }
  // GETCAPTION makes the caption on first use. A box that comes straight from Make has none, and
  // its Caption field stays nil.
  TThemedFrameCheckBox* MakeWithCaption(const std::u16string& text) {
    TThemedFrameCheckBox* box = Make(Root.get());
    box->GETCAPTION()->SETTEXT(text);
    return box;
  }
};

// A vector theme that counts the pictures it draws, may grant fades and may give the glyph no
// room.
class TCountingTheme : public TCheckBoxTheme {
 public:
  using TCheckBoxTheme::TCheckBoxTheme;
  // The key is the tag and the width, as in "cbUnchecked|Hot 14". It is counted before the
  // drawing, so a request that yields no picture counts too.
  TImage* GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) override {
    ++Drawn[std::string(tag.begin(), tag.end()) + " " + std::to_string(size.cx)];
    return TCheckBoxTheme::GETDRAWIMAGE(tag, size, offset);
  }
  // Notes each request as old and new state, a space, then old and new look. "00 26" means the box
  // stayed unchecked while its look went from 2 (hot) to 6 (hot and pressed). The answer follows
  // FadeMs, where 0 refuses the fade.
  bool GETANIMATIONTIME(TCheckBoxState oldState, TCheckBoxState newState,
                        TCHECKBOXCONTROLSTATE oldLook, TCHECKBOXCONTROLSTATE newLook,
                        uint32_t& ms) override {
    Asked.push_back(std::to_string(oldState) + std::to_string(newState) + " " +
                    std::to_string(oldLook) + std::to_string(newLook));
    ms = FadeMs;
    return FadeMs > 0;
  }
  // An empty rectangle takes the glyph's room away, while the text rectangle still comes from the
  // base theme.
  TRect GETCHEKBOXIMAGERECT(TDrawFrame* frame, TSize size, bool captionLeft) override {
    return NoGlyph ? TRect{} : TCheckBoxTheme::GETCHEKBOXIMAGERECT(frame, size, captionLeft);
  }
  // Number of drawings for each tag and width.
  std::map<std::string, int32_t> Drawn;
  // Fade requests in the order they came.
  std::vector<std::string> Asked;
  uint32_t FadeMs = 0;
  bool NoGlyph = false;
};

TEST_F(ThemedCheckBox, TheAllocatorMakesThemedCheckBoxesSharingTheStylesTheme) {
  TThemedFrameCheckBox* a = Make(Root.get());
  TThemedFrameCheckBox* b = Make(Root.get());
  ASSERT_NE(a->Theme, nullptr);
  EXPECT_EQ(a->Theme, b->Theme);
  EXPECT_EQ(FINDTHEME<TCheckBoxTheme>(Styles.get()), a->Theme);
  EXPECT_EQ(a->Theme->Styles, Styles.get());
  // Nil styles mean the default ones.
  auto* c = dynamic_cast<TThemedFrameCheckBox*>(ALLOCFRAMECHECKBOX(Root->ADDFRAME(), nullptr));
  ASSERT_NE(c, nullptr);
  // Holds because the fixture's Styles are the default styles, so both boxes find the same theme
  // there.
  EXPECT_EQ(c->Theme, a->Theme);
  EXPECT_EQ(Shown(a->ImagePart), "cbUnchecked|Normal");

  // A theme of another class found first in the tags is passed over.
  TRef<TControlStyles> other(new TControlStyles);
  // Enters itself into the new styles first, so the search for a check box theme has to go by
  // class and cannot simply take the first theme.
  new TRadioButtonTheme(other.get());
  auto* d = dynamic_cast<TThemedFrameCheckBox*>(ALLOCFRAMECHECKBOX(Root->ADDFRAME(), other.get()));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Theme, FINDTHEME<TCheckBoxTheme>(other.get()));
  EXPECT_NE(d->Theme, nullptr);
  // The box goes while its styles are still alive, since its theme belongs to them and they are
  // released at the end of the test.
  Free(d);
}

// The allocator hooks are global. The units are taken out in one order and put back in the reverse
// one, and they must be put back, or later tests would get no themed controls.
TEST_F(ThemedCheckBox, UnitsPutTheirAllocatorsInAndTakeThemOut) {
  mvThemedRadioButton::DoneUnit();
  mvThemedCheckBox::DoneUnit();
  {
    test::CaptureStdout capture;
    // With the unit taken out the hook gives nil and does not fall back to some plain check box.
    EXPECT_EQ(ALLOCFRAMECHECKBOX(Root->ADDFRAME(), Styles.get()), nullptr);
    EXPECT_EQ(ALLOCFRAMERADIOBUTTON(Root->ADDFRAME(), Styles.get()), nullptr);
    capture.Finish();
  }
  mvThemedCheckBox::InitUnit();
  mvThemedRadioButton::InitUnit();
  EXPECT_NE(dynamic_cast<TThemedFrameCheckBox*>(ALLOCFRAMECHECKBOX(Root->ADDFRAME(), nullptr)),
            nullptr);
  EXPECT_NE(
      dynamic_cast<TThemedFrameRadioButton*>(ALLOCFRAMERADIOBUTTON(Root->ADDFRAME(), nullptr)),
      nullptr);
}

// The box is laid out by REALIGN after its flags, caption and size are set. With AutoSize the
// width comes from the caption: 22 + 50 = 72. Without it the given 40 stays, and the caption is
// cut to what is left: it ends at 40 - 2 = 38 on the right, or at 40 - 20 = 20 when it stands on
// the left. The height becomes 16 in both modes, even where 5 was set.
TEST_F(ThemedCheckBox, SizeAndLayoutFollowTheCaption) {
  struct TCase {
    const char* Name;
    const char16_t* Caption;  // nil: never asked for
    bool CaptionLeft;
    bool AutoSize;
    TSize SetSize;
    TSize Size;
    TRect Glyph, Text;
  };
  // m = 16: the glyph is 14 square, the caption starts after m + 4; "Label" is 50 wide.
  const TCase cases[] = {
      {"no caption", nullptr, false, true, {0, 0}, {22, 16}, {0, 1, 14, 15}, {}},
      {"caption right", u"Label", false, true, {0, 0}, {72, 16}, {0, 1, 14, 15}, {20, 0, 70, 16}},
      {"caption left", u"Label", true, true, {0, 0}, {72, 16}, {58, 1, 72, 15}, {2, 0, 52, 16}},
      {"without AutoSize the width stays", u"Label", false, false, {40, 5}, {40, 16},
       {0, 1, 14, 15}, {20, 0, 38, 16}},
      {"without AutoSize, caption left", u"Label", true, false, {40, 5}, {40, 16},
       {26, 1, 40, 15}, {2, 0, 20, 16}},
      {"a longer caption", u"A longer label", false, true, {0, 0}, {162, 16}, {0, 1, 14, 15},
       {20, 0, 160, 16}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TThemedFrameCheckBox* box = Make(Root.get());
    box->CaptionLeft = c.CaptionLeft;
    box->AutoSize = c.AutoSize;
    // Skipped for the nil case, since merely asking for the caption would make one.
    if (c.Caption) box->GETCAPTION()->SETTEXT(c.Caption);
    box->SETSIZE(c.SetSize.cx, c.SetSize.cy);
    box->REALIGN();
    EXPECT_EQ((TSize{box->Width, box->Height}), c.Size);
    EXPECT_EQ(mvThemedCheckBox::ControlBounds(box->ImagePart), c.Glyph);
    // For a box without a caption this passes nil, and an empty rectangle is expected back.
    EXPECT_EQ(mvThemedCheckBox::ControlBounds(box->Caption), c.Text);
    EXPECT_EQ(box->Caption != nullptr, c.Caption != nullptr) << "sizing never makes a caption";
    Free(box);
  }
}

// Code 2 is the glyph, 3 the caption, 1 the gap between them and 0 everything else. Right and
// bottom edges lie outside: for a glyph ending at (14, 15), the point (13, 14) still hits it. The
// gap counts over the full height, so (14, 0) gives 1, while (0, 0) just above the glyph gives 0.
// Without a caption there is no gap, and (14, 5) gives 0.
TEST_F(ThemedCheckBox, HitCodesOnAndAroundEveryEdge) {
  struct TPointCode {
    int32_t X, Y, Code;
  };
  struct TLayout {
    const char* Name;
    bool Caption, Left;
    std::vector<TPointCode> Points;
  };
  // Right: glyph (0, 1)-(14, 15), gap x 14..19, caption (20, 0)-(70, 16), 2 pixels spare.
  // Left: caption (2, 0)-(52, 16), gap x 52..57, glyph (58, 1)-(72, 15).
  // Without a caption the control is 22 wide: glyph (0, 1)-(14, 15), or (8, 1)-(22, 15).
  const TLayout layouts[] = {
      {"caption right", true, false,
       {{0, 1, 2}, {13, 14, 2}, {0, 0, 0}, {0, 15, 0}, {-1, 5, 0}, {14, 1, 1}, {14, 0, 1},
        {19, 15, 1}, {14, 16, 0}, {20, 0, 3}, {69, 15, 3}, {70, 5, 0}, {50, 16, 0}, {50, -1, 0}}},
      {"caption left", true, true,
       {{58, 1, 2}, {71, 14, 2}, {58, 0, 0}, {72, 5, 0}, {57, 15, 1}, {52, 0, 1}, {51, 0, 3},
        {2, 0, 3}, {1, 5, 0}, {52, 16, 0}, {71, 15, 0}}},
      {"no caption, right", false, false,
       {{0, 1, 2}, {13, 14, 2}, {14, 5, 0}, {19, 5, 0}, {0, 0, 0}, {13, 15, 0}}},
      {"no caption, left", false, true,
       {{8, 1, 2}, {21, 14, 2}, {7, 5, 0}, {22, 5, 0}, {0, 5, 0}}},
  };
  for (const TLayout& l : layouts) {
    SCOPED_TRACE(l.Name);
    TThemedFrameCheckBox* box = Make(Root.get());
    box->CaptionLeft = l.Left;
    if (l.Caption) box->GETCAPTION()->SETTEXT(u"Label");
    box->REALIGN();
    for (const TPointCode& p : l.Points)
      EXPECT_EQ(box->HITTEST(p.X, p.Y), p.Code) << p.X << "," << p.Y;
    Free(box);
  }
}

TEST_F(ThemedCheckBox, PressDragOutAndReleaseDoesNotToggleButBackInDoes) {
  TThemedFrameCheckBox* box = MakeWithCaption(u"Label");  // at (10, 10), 72 x 16
  // Action 0 is a move, 1 a press, 2 a release and 3 a double click. With the box at x = 10, the
  // position 15 lies on the glyph, 27 in the gap, 40 on the caption and 150 outside.
  struct TStep {
    TMouseAction Action;
    int32_t X, Y;
    const char* Shown;
    TCheckBoxState State;
  };
  // One continuous story on a single box: each step starts from what the steps before it left, so
  // rows can't be reordered or dropped on their own. The state changes at the release, and only if
  // the mouse is over the box at that moment. Where the press began doesn't matter: one that
  // starts on the caption may end over the gap.
  const TStep steps[] = {
      {0, 15, 15, "cbUnchecked|Hot", CBS_UNCHECKED},
      {1, 15, 15, "cbUnchecked|Pressed", CBS_UNCHECKED},
      {0, 150, 15, "cbUnchecked|Hot", CBS_UNCHECKED},  // pressed, the mouse outside
      {2, 150, 15, "cbUnchecked|Normal", CBS_UNCHECKED},
      {0, 40, 15, "cbUnchecked|Hot", CBS_UNCHECKED},    // over the caption
      {1, 40, 15, "cbUnchecked|Pressed", CBS_UNCHECKED},
      {0, 150, 15, "cbUnchecked|Hot", CBS_UNCHECKED},
      {0, 27, 15, "cbUnchecked|Pressed", CBS_UNCHECKED},  // back in, over the gap
      {2, 27, 15, "cbChecked|Hot", CBS_CHECKED},
      {3, 27, 15, "cbChecked|Hot", CBS_CHECKED},  // a double click does nothing
      {1, 15, 15, "cbChecked|Pressed", CBS_CHECKED},
      {2, 15, 15, "cbUnchecked|Hot", CBS_UNCHECKED},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(std::to_string(s.Action) + " at " + std::to_string(s.X));
    Mouse(s.Action, s.X, s.Y);
    EXPECT_EQ(Shown(box->ImagePart), s.Shown);
    EXPECT_EQ(box->State, s.State);
  }
  // The last release left the mouse over the box, hence still hot. Leaving is what brings the
  // normal look back.
  box->DOMOUSELEAVE();
  EXPECT_EQ(Shown(box->ImagePart), "cbUnchecked|Normal");

  // Another button, a press without a move before it, and a disabled box.
  Mouse(1, 15, 15, 2);
  // The last argument selects the other button. Its press and release over the glyph must leave
  // the state alone.
  Mouse(2, 15, 15, 2);
  EXPECT_EQ(box->State, CBS_UNCHECKED);
  Mouse(1, 15, 15);
  Mouse(2, 15, 15);
  EXPECT_EQ(box->State, CBS_CHECKED) << "a press lies over the control without a move";
  box->DOMOUSELEAVE();
  // A disabled box takes no notice of the move, press and release below. No hot or pressed bit is
  // left behind either, so enabling it again shows the normal look and not a stale one.
  box->SETENABLED(false);
  EXPECT_EQ(Shown(box->ImagePart), "cbChecked|Disabled");
  Mouse(0, 15, 15);
  Mouse(1, 15, 15);
  Mouse(2, 15, 15);
  EXPECT_EQ(box->State, CBS_CHECKED);
  EXPECT_EQ(Shown(box->ImagePart), "cbChecked|Disabled");
  box->SETENABLED(true);
  EXPECT_EQ(Shown(box->ImagePart), "cbChecked|Normal");
}

TEST_F(ThemedCheckBox, SpaceTogglesAnEnabledBoxAndThePictureFollows) {
  TThemedFrameCheckBox* box = MakeWithCaption(u"Label");
  // Adds the neutral state to the cycle: unchecked, checked, neutral and back to unchecked.
  box->AllowMixed = 1;
  const char* expected[] = {"cbChecked|Normal", "cbNeutral|Normal", "cbUnchecked|Normal"};
  for (const char* shown : expected) {
    // Each key press needs new data, because the box marks the data as handled.
    TRef<TTestKeyboardData> space(new TTestKeyboardData(1, 32));
    box->DOKEYBOARD(space.get());
    EXPECT_TRUE(space->Handled);
    EXPECT_EQ(Shown(box->ImagePart), shown);
  }
  box->SETENABLED(false);
  TRef<TTestKeyboardData> space(new TTestKeyboardData(1, 32));
  box->DOKEYBOARD(space.get());
  EXPECT_EQ(box->State, CBS_UNCHECKED);
}

// The boxes are 16 high and start 30 pixels apart, so a point on one can't touch the other. A box
// that is no tab stop still toggles on a click; it just doesn't take the focus.
TEST_F(ThemedCheckBox, APressFocusesOnlyATabStop) {
  TThemedFrameCheckBox* stop = Make(Root.get(), 10, 10);
  TThemedFrameCheckBox* notStop = Make(Root.get(), 10, 40);
  notStop->SETTABSTOP(false);
  Mouse(1, 15, 45);
  Mouse(2, 15, 45);
  EXPECT_FALSE(notStop->Focused);
  EXPECT_EQ(notStop->State, CBS_CHECKED);
  Mouse(1, 15, 15);
  EXPECT_TRUE(stop->Focused);
  // Ends the press, so the test doesn't finish with the button still held.
  Mouse(2, 15, 15);
}

TEST_F(ThemedCheckBox, FocusFrameOnlyWhileFocusedWithACaptionAndShown) {
  auto* helper = new TSwitchFocusHelper(Root.get(), 16);
  // Goes into the root's tags before the boxes are made, and both of them then take it as their
  // FocusSource.
  Root->GETTAGS()->ADD(helper);
  TThemedFrameCheckBox* plain = Make(Root.get(), 10, 40);
  TThemedFrameCheckBox* box = MakeWithCaption(u"Label");  // caption (30, 10)-(80, 26)
  EXPECT_EQ(box->FocusSource.get(), helper);
  EXPECT_EQ(plain->FocusSource.get(), helper);

  EXPECT_TRUE(FocusTiles().empty()) << "not focused";
  box->SETFOCUS();
  // The caption 30..80 widened by one pixel on each side.
  EXPECT_EQ(Bounds(FocusTiles()), (TRect{29, 10, 81, 26}));
  helper->Visible = false;
  EXPECT_TRUE(FocusTiles().empty()) << "the helper hides focus frames";

  // The root's event 1 of the helper repaints the controls bound to it.
  Invalidated();
  helper->PERFORM(1, nullptr);
  const std::vector<std::string> repainted = Invalidated();
  // Both boxes are named "cb", so 2 stands for one entry each. The box without focus is repainted
  // as well.
  EXPECT_EQ(std::count(repainted.begin(), repainted.end(), "cb"), 2);

  helper->Visible = true;
  // Takes the focus from the box with the caption. With the helper visible again, only the missing
  // caption can explain why no frame appears.
  plain->SETFOCUS();
  EXPECT_TRUE(FocusTiles().empty()) << "no caption, no frame";
}

TEST_F(ThemedCheckBox, AFocusedCaptionWithoutAFocusPatternPaintsWithoutAFrame) {
  // The fixture's styles come with a pattern, so it has to be removed here.
  FreeAndNil(Styles->FocusPattern);
  TThemedFrameCheckBox* box = MakeWithCaption(u"Label");
  box->SETFOCUS();
  TRef<test::TRecordingSurface> surface(new test::TRecordingSurface);
  RootFrame->PAINT(surface.get());
  EXPECT_EQ(surface->Of(test::TSurfaceCall::Text).size(), 1u);
  EXPECT_EQ(surface->Of(test::TSurfaceCall::Image).size(), 1u) << "the glyph alone";
}

TEST_F(ThemedCheckBox, EachPictureIsDrawnOncePerSizeAndAgainAfterAThemeChange) {
  // Must exist before the box is made, since the box picks up the theme it finds in the styles.
  // The assert below makes sure that this one was taken.
  auto* theme = new TCountingTheme(Styles.get());
  TThemedFrameCheckBox* box = MakeWithCaption(u"Label");
  ASSERT_EQ(box->Theme, theme);
  // Three trips in and out change the look six times, yet each look is drawn just once: pictures
  // are kept by tag and size and shown again. The 14 in the keys is the font size 16 less 2.
  for (int i = 0; i < 3; ++i) {
    Mouse(0, 15, 15);
    Mouse(0, 150, 15);
  }
  EXPECT_EQ(theme->Drawn, (std::map<std::string, int32_t>{{"cbUnchecked|Normal 14", 1},
                                                          {"cbUnchecked|Hot 14", 1}}));
  // Drops the kept pictures and draws the current one again at once, without waiting for a paint.
  box->ImagePart->DODEVTHEMECHANGE();
  EXPECT_EQ(theme->Drawn["cbUnchecked|Normal 14"], 2);

  // A larger font makes a larger glyph, drawn anew.
  Styles->ControlFont.Size = 26;
  box->UPDATESIZE();
  // The new side is 26 - 2 = 24. The changed width makes this a new picture, although the tag is
  // the same.
  EXPECT_EQ(theme->Drawn["cbUnchecked|Normal 24"], 1);
  EXPECT_EQ(box->Height, 26);
}

TEST_F(ThemedCheckBox, TheThemeIsAskedForAFadeFromTheLastLook) {
  auto* theme = new TCountingTheme(Styles.get());
  TThemedFrameCheckBox* box = Make(Root.get());
  // Leaves out whatever was asked while the box was being made, so the list holds just the two
  // mouse steps below.
  theme->Asked.clear();
  theme->FadeMs = 100;
  Mouse(0, 15, 15);
  Mouse(1, 15, 15);
  // The second request starts from 2, the look the move led to, although the fade granted for that
  // move may still be running.
  EXPECT_EQ(theme->Asked, (std::vector<std::string>{"00 02", "00 26"}));
  EXPECT_TRUE(box->ImagePart->Images->GETRUNNING()) << "the granted fade runs";
  // From here on fades are refused. The release must stop the running fade and show the final
  // picture right away.
  theme->FadeMs = 0;
  Mouse(2, 15, 15);
  EXPECT_FALSE(box->ImagePart->Images->GETRUNNING());
  EXPECT_EQ(Shown(box->ImagePart), "cbChecked|Hot");
}

TEST_F(ThemedCheckBox, AGlyphWithoutRoomHasNoPictureAndTheCaptionStillPaints) {
  auto* theme = new TCountingTheme(Styles.get());
  // Set before the box is made, so that no glyph picture exists from an earlier layout.
  theme->NoGlyph = true;
  TThemedFrameCheckBox* box = MakeWithCaption(u"Label");
  EXPECT_EQ(Shown(box->ImagePart), "");
  TRef<test::TRecordingSurface> surface(new test::TRecordingSurface);
  RootFrame->PAINT(surface.get());
  EXPECT_EQ(surface->Of(test::TSurfaceCall::Text).size(), 1u);
  EXPECT_TRUE(surface->Of(test::TSurfaceCall::Image).empty());
}

TEST_F(ThemedCheckBox, ACheckBoxOutsideAnyRootKeepsItsOwnFocusHelper) {
  // A separate tree with no root control in it, so there is no shared focus helper for the box to
  // find.
  TFrameTree tree;
  TRef<TFrameCheckBox> box(ALLOCFRAMECHECKBOX(new TMemoryFrame(&tree), Styles.get()));
  auto* themed = dynamic_cast<TThemedFrameCheckBox*>(box.get());
  ASSERT_NE(themed, nullptr);
  ASSERT_TRUE(themed->FocusSource);
  int32_t index = -1;
  // The helper sits in the box's own tags, so the box itself keeps it when there is no root to
  // supply one.
  EXPECT_TRUE(themed->GETTAGS()->FINDFIRSTCLASS<TFocusHelper>(index));
  EXPECT_EQ(Shown(themed->ImagePart), "cbUnchecked|Normal");
}

}  // namespace
}  // namespace sp
