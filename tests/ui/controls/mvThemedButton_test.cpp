#include "ui/controls/mvThemedButton.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AnimationClock.h"
#include "CaptureStdout.h"
#include "ControlTreeFixture.h"
#include "FrameTreeFixtures.h"
#include "RecordingSurface.h"
#include "base/time/WPTIMEUTILS.h"
#include "ui/controls/mvSimpleFrameScrollBar.h"

namespace sp {
namespace {

using namespace mvThemedButtonTheme;
using test::TAnimationClock;
using test::TEventRecorder;
using test::TFrameTree;
using test::TMemoryFrame;
using test::TRecordingSurface;
using test::TSurfaceCall;
using test::TTestKeyboardData;

// A helper whose answer the test sets.
class TTestFocusHelper : public TFocusHelper {
 public:
  using TFocusHelper::TFocusHelper;
  bool FOCUSVISIBLE() override { return Visible; }
  bool Visible = true;
};

// The button theme with the default button's pulse granted (PulseTime from state 2 to 32), and
// fades between other states when FadeTime is set. NoPulsePicture answers nothing for the
// pulse's picture.
class TPulseTheme : public TButtonTheme {
 public:
  using TButtonTheme::TButtonTheme;
  bool GETANIMATIONTIME(TButtonState from, TButtonState to, uint32_t& time) override {
    time = from == BS_DEFAULT && to == BS_ANIMATED ? PulseTime : FadeTime;
    return Grant;
  }
  TImage* GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) override {
    ++Drawn;
    if (NoPulsePicture && tag == u"Invalid") return nullptr;
    return TButtonTheme::GETDRAWIMAGE(tag, size, offset);
  }
  bool Grant = true;
  uint32_t PulseTime = 200;
  uint32_t FadeTime = 0;
  bool NoPulsePicture = false;
  int32_t Drawn = 0;
};

// Fixed-advance text (10 pixels a character), control font of size 10: the default size is
// 76 + 18 by 10 + 12.
class ThemedButton : public test::ControlTreeTest {
 protected:
  void SetUp() override {
    ControlTreeTest::SetUp();
    Styles->FaceColor = FCOLORA(180, 170, 160, 255);
    Styles->ShadowColor = FCOLORA(120, 130, 140, 255);
    SavedByFocus = DEFAULTBYFOCUS;
    Recorder->OnEvent = [this](TRefObject*, int32_t id, TRefObject*) { Clicks += id == CE_CLICK; };
  }
  void TearDown() override {
    ControlTreeTest::TearDown();
    DEFAULTBYFOCUS = SavedByFocus;
  }
  // A button through the allocator hook at (10, 10), with a caption when one is given.
  TThemedFrameButton* Button(const std::u16string& caption = u"", TFrameControl* owner = nullptr) {
    TFrameButton* b = ALLOCFRAMEBUTTON((owner ? owner : Root.get())->ADDFRAME(), Styles.get());
    auto* themed = dynamic_cast<TThemedFrameButton*>(b);
    EXPECT_NE(themed, nullptr);
    if (!themed) return nullptr;
    themed->SETORIGIN(10, 10);
    if (!caption.empty()) themed->GETCAPTION()->SETTEXT(caption);
    return themed;
  }
  // The tag of the picture the button shows.
  std::string Shown(TThemedFrameButton* b) {
    TImage* image = nullptr;
    TPoint at;
    if (!b->Images->GETSNAPSHOT(image, at)) return "none";
    for (const TImageCacheEntry& e : b->Images->Cache)
      if (e.Image.get() == image) return std::string(e.Tag.begin(), e.Tag.end());
    return "mix";
  }
  void Mouse(TMouseAction action, int32_t x, int32_t y) { RootFrame->MOUSE(action, 1, {x, y}); }
  TRef<TTestKeyboardData> Key(TFrameControl* to, TKeyAction action, uint16_t key) {
    TRef<TTestKeyboardData> data(new TTestKeyboardData(action, key));
    to->DOKEYBOARD(data.get());
    return data;
  }
  std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (const TEventRecorder::TEntry& e : Recorder->TAKE()) ids.push_back(e.Id);
    return ids;
  }
  bool Ticked() { return Root && Root->RefreshNotifier->ISEVENTASSIGNED(CE_ANIMATE); }
  void Tick(uint32_t ms) { Clock.Tick(ms); }

  TAnimationClock Clock;
  uint8_t SavedByFocus = 1;
  int32_t Clicks = 0;
};

using TIds = std::vector<int32_t>;

TEST_F(ThemedButton, TheAllocatorMakesThemedButtonsSharingTheStylesTheme) {
  TThemedFrameButton* a = Button();
  ASSERT_NE(a, nullptr);
  TButtonTheme* theme = FINDTHEME<TButtonTheme>(Styles.get());
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(a->Theme, theme);
  EXPECT_EQ(a->Styles.get(), Styles.get());
  EXPECT_EQ(a->Width, 94);
  EXPECT_EQ(a->Height, 22);
  EXPECT_EQ(Shown(a), "Normal");

  // No styles given: the default styles, and their theme again.
  auto* b = dynamic_cast<TThemedFrameButton*>(ALLOCFRAMEBUTTON(Root->ADDFRAME(), nullptr));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Styles.get(), Styles.get());
  EXPECT_EQ(b->Theme, theme);
  EXPECT_EQ(Styles->Tags->GetCount(), 1);

  // A theme the platform put into other styles is used as it is.
  TRef<TControlStyles> other(new TControlStyles);
  auto* pulse = new TPulseTheme(other.get());
  auto* c = dynamic_cast<TThemedFrameButton*>(ALLOCFRAMEBUTTON(Root->ADDFRAME(), other.get()));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Theme, pulse);

  // Without any styles nobody would own a theme.
  DEFCONTROLSTYLES = nullptr;
  test::CaptureStdout out;
  EXPECT_EQ(ALLOCFRAMEBUTTON(Root->ADDFRAME(), nullptr), nullptr);
  EXPECT_NE(out.Finish().find("no control styles"), std::string::npos);
}

TEST_F(ThemedButton, StateFromItsFlags) {
  TThemedFrameButton* b = Button();
  TThemedFrameButton* other = Button();
  struct TCase {
    const char* Name;
    std::function<void()> Set;
    TButtonState State;
  };
  const TCase cases[] = {
      {"plain", [] {}, 0},
      {"disabled", [&] { b->SETENABLED(false); }, BS_DISABLED},
      {"hot", [&] { b->Hot = 1; }, BS_HOT},
      {"mouse pressed outside", [&] { b->MousePressed = 1; }, BS_HOT},
      {"mouse pressed inside", [&] { b->MousePressed = b->Hot = 1; }, BS_PRESSED | BS_HOT},
      {"key pressed", [&] { b->KeyPressed = 1; }, BS_PRESSED},
      {"shown pressed", [&] { b->Pressed = 1; }, BS_PRESSED},
      {"default", [&] { b->ButtonHandler->SETDEFAULT(b); }, BS_DEFAULT},
      {"default, another button focused",
       [&] {
         b->ButtonHandler->SETDEFAULT(b);
         other->SETFOCUS();
       },
       0},
      {"default, another focused, not by focus",
       [&] {
         DEFAULTBYFOCUS = 0;
         b->ButtonHandler->SETDEFAULT(b);
         other->SETFOCUS();
       },
       BS_DEFAULT},
      {"focused: the visual default by focus", [&] { b->SETFOCUS(); }, BS_FOCUSED | BS_DEFAULT},
      {"focused, not by focus", [&] {
         DEFAULTBYFOCUS = 0;
         b->SETFOCUS();
       },
       BS_FOCUSED},
      {"disabled and pressed", [&] {
         b->SETENABLED(false);
         b->KeyPressed = 1;
       },
       BS_DISABLED | BS_PRESSED},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Set();
    EXPECT_EQ(b->GETBUTTONSTATE(), c.State);
    b->Hot = b->MousePressed = b->KeyPressed = b->Pressed = 0;
    b->SETENABLED(true);
    b->ButtonHandler->SETDEFAULT(nullptr);
    Root->SETACTIVECHILD(nullptr);
    DEFAULTBYFOCUS = 1;
  }
}

TEST_F(ThemedButton, TheTreesFocusHelperHidesFocusFramesAndRepaints) {
  auto* helper = new TTestFocusHelper(Root.get(), 16);
  Root->GETTAGS()->ADD(helper);
  TThemedFrameButton* b = Button(u"OK");
  EXPECT_EQ(b->FocusTracker.get(), helper);
  DEFAULTBYFOCUS = 0;
  b->SETFOCUS();
  EXPECT_EQ(Shown(b), "NormalFocused");
  helper->Visible = false;
  auto* frame = static_cast<TMemoryFrame*>(b->Frame);
  const int32_t before = frame->Invalidations;
  helper->PERFORM(CE_CHANGE, nullptr);
  EXPECT_EQ(Shown(b), "Normal");
  EXPECT_GT(frame->Invalidations, before);
  // Other notices of the root are not the helper's.
  helper->Visible = true;
  Root->GETEVENTS()->PERFORM(CE_CHANGE, nullptr);
  EXPECT_EQ(Shown(b), "Normal");
  helper->PERFORM(CE_CHANGE, nullptr);
  EXPECT_EQ(Shown(b), "NormalFocused");
}

TEST_F(ThemedButton, MousePressDragAndRelease) {
  TThemedFrameButton* b = Button(u"OK");
  Recorder->WATCH(b, "B");
  struct TStep {
    const char* Name;
    TMouseAction Action;
    TPoint At;
    const char* Picture;
    int32_t Clicks;
  };
  // The button covers (10, 10) to (104, 32).
  const TStep steps[] = {
      {"move in", 0, {20, 20}, "Hot", 0},
      {"press: focus and press", 1, {20, 20}, "PressedFocused", 0},
      {"drag out", 0, {200, 150}, "HotFocused", 0},
      {"release outside", 2, {200, 150}, "NormalFocused", 0},
      {"back in", 0, {20, 20}, "HotFocused", 0},
      {"press", 1, {20, 20}, "PressedFocused", 0},
      {"drag out", 0, {5, 5}, "HotFocused", 0},
      {"drag back in", 0, {103, 31}, "PressedFocused", 0},
      {"release inside", 2, {103, 31}, "HotFocused", 1},
      {"leave", 0, {200, 150}, "NormalFocused", 1},
  };
  DEFAULTBYFOCUS = 0;
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    Mouse(s.Action, s.At.X, s.At.Y);
    EXPECT_EQ(Shown(b), s.Picture);
    EXPECT_EQ(Clicks, s.Clicks);
  }
  EXPECT_TRUE(b->Focused);

  // Only the left button presses; a button without a tab stop is not focused by it.
  b->SETTABSTOP(false);
  Root->SETACTIVECHILD(nullptr);
  Mouse(0, 20, 20);
  RootFrame->MOUSE(1, 2, {20, 20});
  EXPECT_FALSE(b->MousePressed);
  RootFrame->MOUSE(2, 2, {20, 20});
  Mouse(1, 20, 20);
  EXPECT_TRUE(b->MousePressed);
  EXPECT_FALSE(b->Focused);
  Mouse(2, 20, 20);
  EXPECT_EQ(Clicks, 2);

  // A disabled button takes no notice.
  b->SETENABLED(false);
  Mouse(0, 30, 20);
  Mouse(1, 30, 20);
  Mouse(2, 30, 20);
  EXPECT_EQ(Clicks, 2);
  EXPECT_EQ(Shown(b), "Disabled");
}

TEST_F(ThemedButton, ClickEventSequences) {
  TThemedFrameButton* b = Button(u"OK");
  b->SETTABSTOP(false);
  Mouse(0, 200, 150);
  Recorder->WATCH(b, "B");
  // Each mouse event, then the click on a release inside; none on a release outside.
  Mouse(0, 20, 20);
  Mouse(1, 20, 20);
  Mouse(2, 20, 20);
  EXPECT_EQ(Ids(), (TIds{CE_MOUSE, CE_MOUSE, CE_MOUSE, CE_CLICK}));
  Mouse(1, 20, 20);
  Mouse(0, 200, 150);
  Mouse(2, 200, 150);
  EXPECT_EQ(Ids(), (TIds{CE_MOUSE, CE_MOUSE, CE_MOUSE}));

  // Space: down, then up clicks once; an up alone does nothing.
  auto down = Key(b, 1, 32);
  EXPECT_TRUE(down->Handled);
  EXPECT_EQ(Shown(b), "Pressed");
  auto up = Key(b, 0, 32);
  EXPECT_TRUE(up->Handled);
  EXPECT_EQ(Ids(), (TIds{CE_KEYBOARD, CE_KEYBOARD, CE_CLICK}));
  EXPECT_FALSE(Key(b, 0, 32)->Handled);
  EXPECT_EQ(Ids(), (TIds{CE_KEYBOARD}));
  // A record handled before, other keys, a disabled button: nothing.
  TRef<TTestKeyboardData> handled(new TTestKeyboardData(1, 32));
  handled->Handled = 1;
  b->DOKEYBOARD(handled.get());
  EXPECT_FALSE(b->KeyPressed);
  EXPECT_FALSE(Key(b, 1, 13)->Handled);
  b->SETENABLED(false);
  Ids();
  EXPECT_FALSE(Key(b, 1, 32)->Handled);
  b->SETENABLED(true);
  Ids();

  // Return through the tree's handler clicks the default button.
  b->ButtonHandler->SETDEFAULT(b);
  Ids();
  TRef<TTestKeyboardData> ret(new TTestKeyboardData(1, 13));
  Root->DOKEYBOARDAFTER(ret.get());
  EXPECT_EQ(Ids(), (TIds{CE_CLICK}));
}

TEST_F(ThemedButton, LosingTheFocusLetsGoOfBothPresses) {
  TThemedFrameButton* b = Button(u"OK");
  TThemedFrameButton* other = Button(u"Other");
  other->SETORIGIN(150, 10);
  Mouse(0, 20, 20);
  Mouse(1, 20, 20);
  Key(b, 1, 32);
  ASSERT_TRUE(b->MousePressed && b->KeyPressed && b->Focused);
  other->SETFOCUS();
  EXPECT_FALSE(b->MousePressed);
  EXPECT_FALSE(b->KeyPressed);
  EXPECT_EQ(b->GETBUTTONSTATE() & BS_PRESSED, 0u);
  // The release that follows clicks nothing, nor does the key's up.
  Recorder->WATCH(b, "B");
  Mouse(2, 20, 20);
  Key(b, 0, 32);
  EXPECT_EQ(Clicks, 0);
}

TEST_F(ThemedButton, SizeModes) {
  struct TCase {
    TControlSizeModes H, V;
    const char16_t* Caption;
    TSize Asked;
    TSize Size;
  };
  // Default 94 × 22; "OK" needs 20 × 10, the long caption 120 × 10.
  const char16_t* kLong = u"ABCDEFGHIJKL";
  const TCase cases[] = {
      {3, 3, u"OK", {10, 10}, {94, 22}},
      {3, 3, kLong, {300, 50}, {94, 22}},
      {4, 4, u"OK", {10, 10}, {38, 22}},
      {4, 4, kLong, {10, 10}, {138, 22}},
      {4 | 1, 3, u"OK", {10, 10}, {94, 22}},
      {4 | 1, 3, kLong, {10, 10}, {138, 22}},
      {4 | 2, 3, u"OK", {10, 10}, {38, 22}},
      {4 | 2, 3, kLong, {10, 10}, {94, 22}},
      {0, 0, kLong, {50, 30}, {50, 30}},
      {1, 1, u"OK", {50, 10}, {94, 22}},
      {1, 1, u"OK", {150, 30}, {150, 30}},
      {2, 2, u"OK", {150, 30}, {94, 22}},
      {0, 0, u"OK", {-5, -5}, {0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Caption, c.Caption + 3) + " " + std::to_string(c.H) + "/" +
                 std::to_string(c.V));
    TThemedFrameButton* b = Button(c.Caption);
    b->SETHSIZEMODE(c.H);
    b->SETVSIZEMODE(c.V);
    b->SETSIZE(c.Asked.cx, c.Asked.cy);
    EXPECT_EQ(b->Width, c.Size.cx);
    EXPECT_EQ(b->Height, c.Size.cy);
    Free(b);
  }

  // Changing the caption or a mode applies the modes at once.
  TThemedFrameButton* b = Button(u"OK");
  b->SETHSIZEMODE(4);
  EXPECT_EQ(b->Width, 38);
  b->GETCAPTION()->SETTEXT(kLong);
  EXPECT_EQ(b->Width, 138);
  EXPECT_EQ(b->GETREQUIREDWIDTH(), 138);
  b->SETHSIZEMODE(4 | 2);
  EXPECT_EQ(b->Width, 94);
  EXPECT_EQ(b->GETREQUIREDWIDTH(), 94);
  b->SETHSIZEMODE(3);
  b->GETCAPTION()->SETTEXT(u"OK");
  EXPECT_EQ(b->GETREQUIREDWIDTH(), 94);
  b->SETHSIZEMODE(0);
  EXPECT_EQ(b->GETREQUIREDWIDTH(), 38);

  // The required height: the default with both bounding bits, else the caption's plus 12.
  TFontParams big = b->GETCAPTION()->Font;
  big.Size = 20;
  b->GETCAPTION()->SETFONT(big);
  const std::pair<TControlSizeModes, int32_t> heights[] = {{3, 22}, {4, 32}, {4 | 2, 22},
                                                           {4 | 1, 32}, {0, 32}, {1, 32}};
  for (auto [mode, height] : heights) {
    b->SETVSIZEMODE(mode);
    EXPECT_EQ(b->GETREQUIREDHEIGHT(94), height) << int(mode);
  }
}

TEST_F(ThemedButton, TheCaptionSitsInTheClientRectangle) {
  TThemedFrameButton* b = Button(u"OK");
  TFrameCaption* caption = b->Caption;
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->GETORIGIN(), (TPoint{9, 6}));
  EXPECT_EQ(caption->Width, 76);
  EXPECT_EQ(caption->Height, 10);
  // Ascent 8 of the caption's line below the client's top.
  EXPECT_EQ(caption->Baseline, 8);
  EXPECT_EQ(b->Baseline, 14);

  // Pressed, by the mouse or by Space, one pixel right and down.
  Mouse(0, 20, 20);
  Mouse(1, 20, 20);
  EXPECT_EQ(caption->GETORIGIN(), (TPoint{10, 7}));
  EXPECT_EQ(b->Baseline, 15);
  Mouse(2, 20, 20);
  EXPECT_EQ(caption->GETORIGIN(), (TPoint{9, 6}));
  Key(b, 1, 32);
  EXPECT_EQ(caption->GETORIGIN(), (TPoint{10, 7}));
  Key(b, 0, 32);
  EXPECT_EQ(caption->GETORIGIN(), (TPoint{9, 6}));

  b->SETHSIZEMODE(0);
  b->SETVSIZEMODE(0);
  b->SETSIZE(120, 40);
  EXPECT_EQ(caption->Width, 120 - 18);
  EXPECT_EQ(caption->Height, 40 - 12);

  // Without a caption there is no baseline.
  EXPECT_EQ(Button()->Baseline, -1);
}

TEST_F(ThemedButton, PaintsItsPictureAtItsPlace) {
  TThemedFrameButton* b = Button(u"OK");
  TRecordingSurface surface;
  RootFrame->PAINT(&surface);
  const auto images = surface.Of(TSurfaceCall::Image);
  ASSERT_EQ(images.size(), 1u);
  TImage* shown = nullptr;
  TPoint at;
  ASSERT_TRUE(b->Images->GETSNAPSHOT(shown, at));
  EXPECT_EQ(images[0].Object, shown);
  EXPECT_EQ(images[0].Rect, (TRect{10, 10, 104, 32}));
  EXPECT_EQ(images[0].Pos, (TPoint{10, 10}));
  // The caption over it.
  ASSERT_EQ(surface.Calls.back().Kind, TSurfaceCall::Text);
  EXPECT_EQ(surface.Calls.back().ElementText, u"OK");

  // The same state again only invalidates the picture; another state draws another.
  b->DOGETPAINTRECT();
  const int32_t drawn = int32_t(b->Images->Cache.size());
  b->REFRESH();
  EXPECT_EQ(b->DOGETPAINTRECT(), (TRect{0, 0, 94, 22}));
  EXPECT_EQ(int32_t(b->Images->Cache.size()), drawn);
  b->SETHOT(true);
  EXPECT_EQ(Shown(b), "Hot");

  // A size change draws afresh.
  b->SETHSIZEMODE(0);
  b->SETSIZE(100, 30);
  ASSERT_TRUE(b->Images->GETSNAPSHOT(shown, at));
  EXPECT_EQ(shown->Params.Width, 100);
  EXPECT_EQ(b->Images->Cache.size(), 1u);
}

TEST_F(ThemedButton, TheDefaultButtonPulsesWhenItsThemeGrantsIt) {
  auto* theme = new TPulseTheme(Styles.get());
  TThemedFrameButton* b = Button(u"OK");
  ASSERT_EQ(b->Theme, theme);
  EXPECT_FALSE(Ticked());
  b->ButtonHandler->SETDEFAULT(b);
  EXPECT_EQ(b->LastState, BS_DEFAULT);
  EXPECT_TRUE(Ticked()) << "the pulse runs";
  Tick(50);
  EXPECT_EQ(Shown(b), "mix");
  // Back and forth until the state changes.
  Tick(1000);
  EXPECT_TRUE(Ticked());
  b->ButtonHandler->SETDEFAULT(nullptr);
  EXPECT_FALSE(Ticked());
  EXPECT_EQ(Shown(b), "Normal");
}

TEST_F(ThemedButton, APulseThatCannotRunIsNeverStarted) {
  auto* theme = new TPulseTheme(Styles.get());
  struct TCase {
    const char* Name;
    std::function<void(TThemedFrameButton*)> Set;
  };
  const TCase cases[] = {
      {"granted with no time", [&](TThemedFrameButton*) { theme->PulseTime = 0; }},
      {"no pulse picture", [&](TThemedFrameButton*) { theme->NoPulsePicture = true; }},
      {"a button without area",
       [&](TThemedFrameButton* b) {
         b->SETHSIZEMODE(0);
         b->SETSIZE(0, 22);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    theme->PulseTime = 200;
    theme->NoPulsePicture = false;
    TThemedFrameButton* b = Button(u"OK");
    c.Set(b);
    theme->Drawn = 0;
    b->ButtonHandler->SETDEFAULT(b);
    EXPECT_FALSE(Ticked());
    EXPECT_LE(theme->Drawn, 2);
    EXPECT_EQ(b->LastState, BS_DEFAULT);
    if (b->Width > 0) {
      EXPECT_EQ(Shown(b), "Defaulted");
    }
    Free(b);
  }
}

// A left-button event handed to a control directly, as its frame would deliver it.
void SendMouse(TFrameControl* target, TMouseAction action, TPoint local) {
  TRef<mvInputTypes::TMouseData> mouse(new mvInputTypes::TMouseData);
  mouse->Action = action;
  mouse->Button = 1;
  mouse->Pos = local;
  mouse->AbsPos = target->CLIENTTOABSOLUTE(local.X, local.Y);
  mouse->HitCode = target->MOUSEHITTEST(mouse.get());
  mouse->ButtonHeld = action == 0;
  mouse->HeldButton = action == 0 ? 1 : 0;
  target->DOMOUSE(mouse.get());
}

// Everything that ticks or listens at once in one tree: the default button's pulse, a bar's
// auto-repeat and another bar's thumb in the middle of a drag.
TEST_F(ThemedButton, ARootFreedWhileItsDefaultButtonPulsesABarRepeatsAndAThumbIsDragged) {
  mvSimpleFrameScrollBar::CLOCK = TAnimationClock::Read;
  new TPulseTheme(Styles.get());
  TThemedFrameButton* b = Button(u"OK");
  b->ButtonHandler->SETDEFAULT(b);
  b->SETFOCUS();
  auto* repeating = new TSimpleScrollBar(Root->ADDFRAME(), Styles.get(), 1);
  repeating->SETORIGIN(10, 100);
  repeating->SETPARAMS(0.5f, 0.1f);
  repeating->SETSIZE(200, 0);
  auto* dragged = new TSimpleScrollBar(Root->ADDFRAME(), Styles.get(), 0);
  dragged->SETORIGIN(250, 10);
  dragged->SETPARAMS(0, 0.5f);
  dragged->SETSIZE(0, 100);
  SendMouse(repeating, 1, {5, 5});
  Tick(500);
  const float stepped = repeating->Position;
  Tick(100);
  ASSERT_LT(repeating->Position, stepped) << "the bar repeats";
  SendMouse(dragged->Thumb, 1, {5, 5});
  SendMouse(dragged->Thumb, 0, {5, 15});
  ASSERT_TRUE(dragged->Thumb->Dragging);
  Tick(50);
  ASSERT_TRUE(Ticked());
  EXPECT_EQ(Shown(b), "mix") << "the pulse runs";
  Root.Reset();
  TFrameControl::COLLECTGARBAGECONTROLS();
  EXPECT_EQ(Clock.TimerEvents(), 0);
  Tick(500);
  mvSimpleFrameScrollBar::CLOCK = WPTIMEUTILS::TIMEGETTIME;
}

TEST_F(ThemedButton, AButtonMovedToAnotherTreeTakesThatTreesFocusHelper) {
  // Without a caption: a control's child frames stay behind when it moves to another frame.
  TThemedFrameButton* b = Button();
  TFocusHelper* first = b->FocusTracker.get();
  ASSERT_EQ(first, GETFOCUSHELPER(Root.get()));
  TFrameTree otherTree;
  TRef<TRootControl> other(new TRootControl(new TMemoryFrame(&otherTree)));
  other->SETSIZE(200, 100);
  // A pulse started by a theme that grants it: the button leaves its tree's default there and
  // stops pulsing; a fade that runs on takes the new tree's ticks.
  auto* pulse = new TPulseTheme(Styles.get());
  pulse->FadeTime = 100;
  b->Theme = pulse;
  b->ButtonHandler->SETDEFAULT(b);
  ASSERT_TRUE(Ticked());
  b->SETFRAME(other->ADDFRAME());
  EXPECT_FALSE(Ticked());
  EXPECT_TRUE(other->RefreshNotifier->ISEVENTASSIGNED(CE_ANIMATE));
  Tick(100);
  EXPECT_FALSE(other->RefreshNotifier->ISEVENTASSIGNED(CE_ANIMATE));
  b->Theme = FINDTHEME<TButtonTheme>(Styles.get());
  b->DODEVTHEMECHANGE();
  EXPECT_EQ(b->FocusTracker.get(), GETFOCUSHELPER(other.get()));
  EXPECT_NE(b->FocusTracker.get(), first);
  // The old tree goes; the button lives on in the new one and repaints on its helper.
  Root.Reset();
  TFrameControl::COLLECTGARBAGECONTROLS();
  DEFAULTBYFOCUS = 0;
  b->SETFOCUS();
  EXPECT_EQ(Shown(b), "NormalFocused");
  b->FocusTracker->PERFORM(CE_CHANGE, nullptr);
  other->SETACTIVECHILD(nullptr);
  EXPECT_EQ(Shown(b), "Normal");
  other.Reset();
}

TEST_F(ThemedButton, ATopmostButtonKeepsItsHelperInItsOwnTags) {
  TFrameTree tree;
  TFrameButton* made = ALLOCFRAMEBUTTON(new TMemoryFrame(&tree), Styles.get());
  auto* b = dynamic_cast<TThemedFrameButton*>(made);
  ASSERT_NE(b, nullptr);
  EXPECT_GE(b->GETTAGS()->INDEXOF(b->FocusTracker.get()), 0);
  b->SETFOCUS();
  Free(made);
  TFrameControl::COLLECTGARBAGECONTROLS();
}

TEST_F(ThemedButton, DisabledCaptionInTheShadowColour) {
  TThemedFrameButton* b = Button(u"OK");
  b->SETENABLED(false);
  EXPECT_EQ(b->GETCONTROLFONT().Colors.Text, FCOLOR(120, 130, 140));
  EXPECT_EQ(b->Caption->Font.Colors.Text, FCOLOR(120, 130, 140));
  EXPECT_EQ(Shown(b), "Disabled");
  b->SETENABLED(true);
  EXPECT_EQ(b->GETCONTROLFONT().Colors.Text, Styles->ControlFont.Colors.Text);
}

}  // namespace
}  // namespace sp
