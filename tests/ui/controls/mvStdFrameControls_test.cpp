/*
 * Builds small control trees in memory, drives buttons, scroll bars, check boxes and radio buttons
 * with clicks, keys and focus changes, and compares state, recorded events and invalidated
 * controls with what is expected. The recorder and the list of invalidated controls empty when
 * read, so a test drains them before the step it measures and reads them right after it. Buttons
 * in one tree share a handler that tracks the default, cancel and focused button, and many tests
 * check that it holds no pointer to a button that was freed or moved. Tests that change global
 * settings or allocators put them back for the tests that follow.
 */
#include "ui/controls/mvStdFrameControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "ControlTreeFixture.h"

namespace sp {
namespace {

using test::AddControl;
using test::TEventRecorder;
using test::TFixedTextElement;
using test::TFrameTree;
using test::TMemoryFrame;
using test::TTestKeyboardData;

// Descendants that make their label on first use, as the themed ones do, and count REALIGN.
class TTestCheckBox : public TFrameCheckBox {
 public:
  using TFrameCheckBox::TFrameCheckBox;
  TFrameCaption* GETCAPTION() override {
    // The caption gets a frame inside the box, and later calls return the same pointer, so a test
    // can hold the label and watch its font change.
    if (!Label) Label = ALLOCFRAMECAPTION(ADDFRAME(), Styles.get());
    return Label;
  }
  // Only counts and does not call the base, so no layout happens in these tests.
  void REALIGN() override { ++Realigns; }
  TFrameCaption* Label = nullptr;
  int32_t Realigns = 0;
};

class TTestRadioButton : public TFrameRadioButton {
 public:
  using TFrameRadioButton::TFrameRadioButton;
  // Answers no caption, so the radio button tests also run the button code with a null label.
  TFrameCaption* GETCAPTION() override { return nullptr; }
};

class StdControls : public test::ControlTreeTest {
 protected:
  void SetUp() override {
    ControlTreeTest::SetUp();
    // The enabled and disabled colours differ clearly, so a font check shows which of the two was
    // used.
    Styles->ControlFont.Colors.Text = FCOLOR(1, 2, 3);
    Styles->ShadowColor = FCOLORA(120, 130, 140, 255);
    // DEFAULTBYFOCUS is global and several tests overwrite it, so the value found here is restored
    // in TearDown.
    SavedByFocus = DEFAULTBYFOCUS;
  }
  void TearDown() override {
    ControlTreeTest::TearDown();
    DEFAULTBYFOCUS = SavedByFocus;
  }
  TFrameButton* Button(TFrameControl* owner, const std::string& name) {
    // The button lives in a new frame of the owner and goes with that tree; the returned pointer
    // does not own it. The name is what the event and invalidation checks compare.
    auto* b = new TFrameButton(owner->ADDFRAME(), Styles.get());
    b->SETSIZE(80, 20);
    Name(b, name);
    return b;
  }
  // Sends a key to the root as the frames do after the focused control had it.
  TRef<TTestKeyboardData> Key(TKeyAction action, uint16_t key, TFrameControl* to = nullptr) {
    // The reference is returned so that the caller can still read Handled after the key was
    // dispatched.
    TRef<TTestKeyboardData> data(new TTestKeyboardData(action, key));
    (to ? to : Root.get())->DOKEYBOARDAFTER(data.get());
    return data;
  }
  // The control names that performed event id since the last TAKE.
  std::vector<std::string> Performed(int32_t id) {
    std::vector<std::string> out;
    // TAKE empties the recorder, so events with other ids are lost as well. Asking for two ids in
    // a row would find nothing the second time. The order of events is kept.
    for (const TEventRecorder::TEntry& e : Recorder->TAKE())
      if (e.Id == id) out.push_back(e.Control);
    return out;
  }

  uint8_t SavedByFocus = 1;
};

TEST(StdControlsUnit, UnsetAllocatorsReportAndAnswerNil) {
  // InitUnit below replaces these six global allocators, so the present ones are kept and put back
  // at the end.
  const TAllocFrameButtonFunc button = ALLOCFRAMEBUTTON;
  const TAllocFrameScrollBarFunc scrollBar = ALLOCFRAMESCROLLBAR;
  const TAllocFrameCheckBoxFunc checkBox = ALLOCFRAMECHECKBOX;
  const TAllocFrameRadioButtonFunc radio = ALLOCFRAMERADIOBUTTON;
  const TAllocSpeedButtonFunc speed = ALLOCSPEEDBUTTON;
  const TAllocFrameProgressBarFunc progress = ALLOCFRAMEPROGRESSBAR;
  mvStdFrameControls::InitUnit();

  TFrameTree tree;
  struct TCase {
    std::string Message;
    // The allocators differ in signature, the scroll bar one taking a third argument, so each is
    // wrapped to fit one table.
    std::function<TFrameControl*(TDrawFrame*)> Alloc;
  };
  const TCase cases[] = {
      {"AllocFrameButton not Assigned", [](TDrawFrame* f) { return ALLOCFRAMEBUTTON(f, nullptr); }},
      {"AllocFrameScrollBar not Assigned",
       [](TDrawFrame* f) { return ALLOCFRAMESCROLLBAR(f, nullptr, 0); }},
      {"_AllocFrameCheckBox not Assigned",
       [](TDrawFrame* f) { return ALLOCFRAMECHECKBOX(f, nullptr); }},
      {"_AllocFrameRadioButton not Assigned",
       [](TDrawFrame* f) { return ALLOCFRAMERADIOBUTTON(f, nullptr); }},
      {"_AllocFrameSpeedButton not Assigned",
       [](TDrawFrame* f) { return ALLOCSPEEDBUTTON(f, nullptr); }},
      {"_AllocFrameProgressBar not Assigned",
       [](TDrawFrame* f) { return ALLOCFRAMEPROGRESSBAR(f, nullptr); }},
  };
  TRef<TMemoryFrame> frame(new TMemoryFrame(&tree));
  for (const TCase& c : cases) {
    // A new capture for each case keeps the message of one allocator from satisfying the check of
    // the next.
    test::CaptureStdout out;
    EXPECT_EQ(c.Alloc(frame.get()), nullptr) << c.Message;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The text after " at " is not compared.
    EXPECT_EQ(out.Finish().rfind("Assertion: " + c.Message + " at ", 0), 0u) << c.Message;
  }

  // The loop uses EXPECT, which carries on after a failure, so this restore is reached. An ASSERT
  // there would return early and leave the reporting allocators in place for later tests.
  ALLOCFRAMEBUTTON = button;
  ALLOCFRAMESCROLLBAR = scrollBar;
  ALLOCFRAMECHECKBOX = checkBox;
  ALLOCFRAMERADIOBUTTON = radio;
  ALLOCSPEEDBUTTON = speed;
  ALLOCFRAMEPROGRESSBAR = progress;
}

TEST(StdControlsUnit, AmpersandFilter) {
  // An ampersand is dropped and the character after it is kept as it stands. In "&&&a" the first
  // is dropped, the second kept, the third dropped and the letter kept, giving "&a". A lone
  // ampersand at the end has nothing to keep and just disappears.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"&Open", u"Open"},
      {u"Fish && Chips", u"Fish & Chips"},
      {u"&&&a", u"&a"},
      {u"&&&&", u"&&"},
      {u"Save&", u"Save"},
      {u"&", u""},
      {u"", u""},
      {u"a&b&&c", u"ab&c"},
      {u"no ampersand", u"no ampersand"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(AMPERSANDFILTER(in), out) << testing::PrintToString(in);
  // ASSERT ends the test here if no filter is installed, before the next line calls it.
  ASSERT_TRUE(DEFBUTTONTEXTFILTER) << "installed at unit initialisation";
  EXPECT_EQ(static_cast<const TTextFilter&>(DEFBUTTONTEXTFILTER)(u"E&xit"), u"Exit");
}

TEST_F(StdControls, ButtonCaptionIsFilteredCentredAndReportsItsChanges) {
  TFrameButton* b = Button(Root.get(), "b");
  EXPECT_EQ(b->GETTABSTOP(), true);
  EXPECT_EQ(b->HSizeMode, CSM_DEFAULT);
  EXPECT_EQ(b->VSizeMode, CSM_DEFAULT);
  TFrameCaption* caption = b->GETCAPTION();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(b->GETCAPTION(), caption) << "made once";
  EXPECT_EQ(caption->GETOWNER(), b);
  EXPECT_EQ(caption->TextAlign, 1);
  // Drops the events of building the button and caption, so that only the change made by SETTEXT
  // is counted.
  Recorder->TAKE();
  caption->SETTEXT(u"&Open && Save");
  // The filter's result is read from the text element, which is where the caption hands its text
  // for display.
  auto* element = dynamic_cast<TFixedTextElement*>(caption->TextElement);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->Text, u"Open & Save");
  EXPECT_EQ(Performed(CE_CHANGE), std::vector<std::string>{"b"}) << "the caption's change";

  // Size modes notify only a real change.
  b->SETHSIZEMODE(CSM_DEFAULT);
  b->SETVSIZEMODE(CSM_DEFAULT);
  EXPECT_TRUE(Performed(CE_CHANGE).empty());
  // The values 4 and 5 matter only as modes other than the default; each setter then reports one
  // change.
  b->SETHSIZEMODE(4);
  b->SETVSIZEMODE(5);
  EXPECT_EQ(Performed(CE_CHANGE), (std::vector<std::string>{"b", "b"}));

  // A caption freed on its own leaves no stale pointer behind.
  Free(caption);
  // The button must clear its own pointer when the caption goes, otherwise the next GETCAPTION
  // would return the freed object instead of making a new one.
  EXPECT_EQ(b->Caption, nullptr);
  EXPECT_NE(b->GETCAPTION(), nullptr);

  // Without the unit's filter the text shows as it is.
  const TTextFilter filter = DEFBUTTONTEXTFILTER;
  // The filter is empty only while the caption is made and is back before SETTEXT runs. The text
  // still comes out unfiltered, so a caption takes its filter when it is created and later changes
  // of the global do not reach it.
  DEFBUTTONTEXTFILTER = TTextFilter{};
  TFrameCaption* unfiltered = Button(Root.get(), "plain")->GETCAPTION();
  DEFBUTTONTEXTFILTER = filter;
  unfiltered->SETTEXT(u"&Open");
  EXPECT_EQ(dynamic_cast<TFixedTextElement*>(unfiltered->TextElement)->Text, u"&Open");
}

TEST_F(StdControls, ReturnAndEscapeThroughTheHandler) {
  TFrameButton* a = Button(Root.get(), "a");
  TFrameButton* b = Button(Root.get(), "b");
  TFrameButton* c = Button(Root.get(), "c");
  TButtonHandler* handler = a->ButtonHandler.get();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(b->ButtonHandler.get(), handler) << "one per tree";
  EXPECT_EQ(Root->GETTAGS()->INDEXOF(handler), 0) << "kept in the root's tags";

  struct TCase {
    const char* Name;
    bool ByFocus;
    TFrameButton* Focused;
    TFrameButton* Default;
    TFrameButton* Cancel;
    TKeyAction Action;
    uint16_t Key;
    std::vector<std::string> Clicked;
  };
  // Keys 13, 27 and 32 are Return, Escape and Space. Only action 1 clicks; 0 and 2 must do
  // nothing. By focus, Return goes to the focused button and falls back on the default, while
  // otherwise it goes to the default even if another button has the focus.
  const TCase cases[] = {
      {"return, by focus: the focused button", true, b, a, nullptr, 1, 13, {"b"}},
      {"return, by focus, none focused: the default", true, nullptr, a, nullptr, 1, 13, {"a"}},
      {"return, not by focus: the default", false, b, a, nullptr, 1, 13, {"a"}},
      {"return, no default, none focused", true, nullptr, nullptr, nullptr, 1, 13, {}},
      {"return, not by focus, no default", false, b, nullptr, nullptr, 1, 13, {}},
      {"return up", true, b, a, nullptr, 0, 13, {}},
      {"return, further event", true, b, a, nullptr, 2, 13, {}},
      {"escape: the cancel button", true, b, a, c, 1, 27, {"c"}},
      {"escape without a cancel button", true, b, a, nullptr, 1, 27, {}},
      {"escape, further event", true, b, a, c, 2, 27, {}},
      {"space is not the handler's", true, b, a, c, 1, 32, {}},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    DEFAULTBYFOCUS = t.ByFocus;
    // The cases share the same three buttons, so the focus left by the previous case has to be
    // replaced or cleared.
    if (t.Focused)
      t.Focused->SETFOCUS();
    else
      Root->SETACTIVECHILD(nullptr);
    // Confirms that the focus change reached the handler; without that the click results below
    // would prove nothing.
    ASSERT_EQ(handler->FocusedButton, t.Focused);
    handler->SETDEFAULT(t.Default);
    handler->SETCANCEL(t.Cancel);
    // Focus changes record events too, so they are dropped before the key is sent.
    Recorder->TAKE();
    TRef<TTestKeyboardData> data = Key(t.Action, t.Key);
    EXPECT_EQ(Performed(CE_CLICK), t.Clicked);
    EXPECT_EQ(data->Handled, 0) << "the handler leaves Handled alone";
  }
}

TEST_F(StdControls, DefaultAndFocusChangesRefreshTheButtonsConcerned) {
  TFrameButton* a = Button(Root.get(), "a");
  TFrameButton* b = Button(Root.get(), "b");
  TFrameButton* c = Button(Root.get(), "c");
  TButtonHandler* h = a->ButtonHandler.get();
  // The result is thrown away to empty the list of controls invalidated while the buttons were
  // made.
  Invalidated();

  h->SETDEFAULT(a);
  EXPECT_EQ(Invalidated(), std::vector<std::string>{"a"});
  h->SETDEFAULT(b);
  EXPECT_EQ(Invalidated(), (std::vector<std::string>{"a", "b"})) << "old, then new";
  h->SETDEFAULT(b);
  EXPECT_TRUE(Invalidated().empty());
  EXPECT_TRUE(b->GETDEFAULTED());
  EXPECT_FALSE(a->GETDEFAULTED());

  // The default button is refreshed as well, because its look depends on whether another button
  // has the focus.
  h->SETFOCUS(a);
  EXPECT_EQ(Invalidated(), (std::vector<std::string>{"a", "b"})) << "new, then the default";
  h->SETFOCUS(c);
  // The button losing the focus comes first, then the one gaining it, then the default.
  EXPECT_EQ(Invalidated(), (std::vector<std::string>{"a", "c", "b"}));
  h->SETFOCUS(c);
  EXPECT_TRUE(Invalidated().empty());
  h->SETFOCUS(nullptr);
  // With no button focused, c loses its look and the default b gets it back, so both need
  // redrawing.
  EXPECT_EQ(Invalidated(), (std::vector<std::string>{"c", "b"}));

  // The focus path tells the handler which button is focused; other controls clear it.
  c->SETFOCUS();
  EXPECT_EQ(h->FocusedButton, c);
  TFrameControl* plain = AddControl(Root.get(), 0, 100, 10, 10);
  plain->SETFOCUS();
  EXPECT_EQ(h->FocusedButton, nullptr);

  h->SETCANCEL(a);
  EXPECT_TRUE(a->GETCANCEL());
  EXPECT_FALSE(b->GETCANCEL());
}

TEST_F(StdControls, VisualDefault) {
  TFrameButton* a = Button(Root.get(), "a");
  TFrameButton* b = Button(Root.get(), "b");
  TButtonHandler* h = a->ButtonHandler.get();
  h->SETDEFAULT(a);
  struct TCase {
    bool ByFocus;
    TFrameButton* Focused;
    bool A, B;
  };
  // By focus, the focused button takes the default look away from a, and a shows it when no button
  // is focused. Not by focus, a shows it whatever is focused.
  const TCase cases[] = {{true, nullptr, true, false},
                         {true, b, false, true},
                         {true, a, true, false},
                         {false, b, true, false},
                         {false, nullptr, true, false}};
  for (const TCase& t : cases) {
    DEFAULTBYFOCUS = t.ByFocus;
    // Told to the handler directly, so no control really gets the focus here.
    h->SETFOCUS(t.Focused);
    EXPECT_EQ(a->ISVISUALDEFAULT(), t.A);
    EXPECT_EQ(b->ISVISUALDEFAULT(), t.B);
  }
}

// A button moved into another tree takes that tree's handler and leaves nothing in the old one;
// the old tree can then go first.
TEST_F(StdControls, AButtonMovedToAnotherTreeTakesItsHandler) {
  TFrameButton* a = Button(Root.get(), "a");
  // This extra reference keeps the old handler alive once the button lets go of it, so its fields
  // can be read after the move.
  TRef<TButtonHandler> oldHandler = TRef<TButtonHandler>::Share(a->ButtonHandler.get());
  oldHandler->SETDEFAULT(a);
  oldHandler->SETCANCEL(a);
  a->SETFOCUS();
  ASSERT_EQ(oldHandler->FocusedButton, a);

  TFrameTree otherTree;
  TRef<TRootControl> other(new TRootControl(new TMemoryFrame(&otherTree)));
  other->SETSIZE(100, 100);
  // Changing the frame is what moves the button: it must leave the old handler's three fields and
  // join the handler of the new root.
  a->SETFRAME(other->ADDFRAME());
  EXPECT_EQ(oldHandler->DefaultButton, nullptr);
  EXPECT_EQ(oldHandler->CancelButton, nullptr);
  EXPECT_EQ(oldHandler->FocusedButton, nullptr);
  ASSERT_NE(a->ButtonHandler.get(), nullptr);
  EXPECT_NE(a->ButtonHandler.get(), oldHandler.get());
  EXPECT_EQ(other->GETTAGS()->INDEXOF(a->ButtonHandler.get()), 0);

  Recorder->TAKE();
  // These keys go to the old root, whose handler still exists but must no longer know the button.
  Key(1, 13);
  Key(1, 27);
  EXPECT_TRUE(Performed(CE_CLICK).empty()) << "the old tree no longer clicks it";

  a->ButtonHandler->SETDEFAULT(a);
  // Gives up the test's reference and then the old tree. If the button still relied on either, the
  // focus change and the key below would use freed objects.
  oldHandler.Reset();
  Root.Reset();
  // Focus changes and the disposal run on the new tree's handler only.
  a->SETFOCUS();
  EXPECT_EQ(a->ButtonHandler->FocusedButton, a);
  Key(1, 13, other.get());
  EXPECT_EQ(Performed(CE_CLICK), std::vector<std::string>{"a"});
  // The new tree goes while its handler still has the button as default and focused one, so the
  // button must withdraw from it during disposal.
  other.Reset();
}

TEST_F(StdControls, TheTopmostButtonKeepsTheHandlerInItsOwnTags) {
  TFrameTree tree;
  // This button has no owner, so it is itself the top of the tree and its own tags hold the
  // handler that it and the inner button use.
  TFrameButton* top = new TFrameButton(new TMemoryFrame(&tree), Styles.get());
  TFrameButton* inner = new TFrameButton(top->ADDFRAME(), Styles.get());
  TButtonHandler* h = top->ButtonHandler.get();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(inner->ButtonHandler.get(), h);
  EXPECT_EQ(top->GETTAGS()->INDEXOF(h), 0);
  h->SETDEFAULT(top);
  h->SETCANCEL(inner);
  // The handler now points at both buttons, at top as default and focused one and at inner as
  // cancel button, when the disposal starts.
  top->SETFOCUS();
  // The disposal frees the tags that hold the handler: the button forgets itself first.
  Free(top);
  // Collected here so that anything still pending is disposed of while the local tree exists.
  TFrameControl::COLLECTGARBAGECONTROLS();
}

TEST_F(StdControls, ARootFreedWithItsDefaultCancelAndFocusedButtons) {
  TFrameControl* group = AddControl(Root.get(), 0, 0, 200, 100);
  TFrameButton* a = Button(group, "a");
  TFrameButton* b = Button(group, "b");
  TFrameButton* c = Button(Root.get(), "c");
  TButtonHandler* h = a->ButtonHandler.get();
  EXPECT_EQ(c->ButtonHandler.get(), h) << "the handler of the whole tree";
  // The three roles are spread over two levels, with a and b inside the group and c directly under
  // the root, so the buttons are disposed of at different depths.
  h->SETDEFAULT(a);
  h->SETCANCEL(b);
  c->SETFOCUS();
  // Nothing is compared afterwards: the test passes if the whole disposal runs through. The
  // pointer h must not be used from here on.
  Root.Reset();
  TFrameControl::COLLECTGARBAGECONTROLS();
}

TEST_F(StdControls, AFreedButtonIsForgotten) {
  TFrameButton* a = Button(Root.get(), "a");
  TFrameButton* b = Button(Root.get(), "b");
  TButtonHandler* h = a->ButtonHandler.get();
  h->SETDEFAULT(a);
  h->SETCANCEL(a);
  a->SETFOCUS();
  // The handler outlives this button, since the root's tags and b still hold it, so h may be read
  // below.
  Free(a);
  EXPECT_EQ(h->DefaultButton, nullptr);
  EXPECT_EQ(h->CancelButton, nullptr);
  EXPECT_EQ(h->FocusedButton, nullptr);
  Recorder->TAKE();
  // Both keys would have reached the freed button, Return as default or focused one and Escape as
  // cancel button.
  Key(1, 13);
  Key(1, 27);
  EXPECT_TRUE(Performed(CE_CLICK).empty());
  EXPECT_EQ(b->ButtonHandler.get(), h);
}

TEST_F(StdControls, ScrollBarParameters) {
  TRef<TFrameScrollBar> bar(new TFrameScrollBar(Root->ADDFRAME(), Styles.get(), 1));
  EXPECT_EQ(bar->SmallChange, 0.01f);
  EXPECT_EQ(bar->LargeChange, 0.1f);
  Name(bar.get(), "bar");
  struct TCase {
    float Position, Page;
    float WantPosition, WantPage;
    int32_t Changes;
  };
  // Both values are limited to 0 through 1, and NAN becomes 0. Each row starts from what the last
  // one left: (1.5, -0.2) gives (1, 0) with one event, and (1, 0) then gives none. Likewise
  // (-INFINITY, 2) is limited to (0, 1), which the row before had already set.
  const TCase cases[] = {
      {1.5f, -0.2f, 1, 0, 1},        {1, 0, 1, 0, 0},          {0.25f, 0.5f, 0.25f, 0.5f, 1},
      {0.25f, 0.5f, 0.25f, 0.5f, 0}, {NAN, INFINITY, 0, 1, 1}, {-INFINITY, 2, 0, 1, 0},
      {0, 0.75f, 0, 0.75f, 1},
  };
  for (const TCase& c : cases) {
    // Position and page size are set in one call, so a change of both still gives a single event.
    bar->SETPARAMS(c.Position, c.Page);
    EXPECT_EQ(bar->Position, c.WantPosition);
    EXPECT_EQ(bar->PageSize, c.WantPage);
    EXPECT_EQ(int32_t(Performed(CE_CHANGE).size()), c.Changes) << c.Position << " " << c.Page;
  }
  // These equal the starting values checked above, so neither setter may report a change.
  bar->SETSMALLCHANGE(0.01f);
  bar->SETLARGECHANGE(0.1f);
  EXPECT_TRUE(Performed(CE_CHANGE).empty());
  bar->SETSMALLCHANGE(0.05f);
  bar->SETLARGECHANGE(0.2f);
  EXPECT_EQ(Performed(CE_CHANGE).size(), 2u);

  // Even sides answer orientation 1 and odd sides 0.
  for (TSide side = 0; side < 4; ++side) {
    bar->Side = side;
    EXPECT_EQ(bar->GETORIENTATION(), side % 2 == 0 ? 1 : 0) << int(side);
  }
}

TEST_F(StdControls, CheckBoxClickTable) {
  TRef<TTestCheckBox> box(new TTestCheckBox(Root->ADDFRAME(), Styles.get()));
  struct TRow {
    bool AllowMixed, MixedBetween;
    // Indexed by the state before the click; the entry is the state expected after it. The first
    // row therefore expects mixed, checked and unchecked from states 0, 1 and 2.
    TCheckBoxState From[3];
  };
  const TRow rows[] = {{true, true, {CBS_MIXED, CBS_CHECKED, CBS_UNCHECKED}},
                       {true, false, {CBS_CHECKED, CBS_UNCHECKED, CBS_MIXED}},
                       {false, true, {CBS_CHECKED, CBS_CHECKED, CBS_UNCHECKED}},
                       {false, false, {CBS_CHECKED, CBS_UNCHECKED, CBS_UNCHECKED}}};
  Name(box.get(), "box");
  for (const TRow& row : rows) {
    box->AllowMixed = row.AllowMixed;
    box->MixedBetween = row.MixedBetween;
    for (TCheckBoxState from = 0; from < 3; ++from) {
      SCOPED_TRACE(testing::Message()
                   << row.AllowMixed << row.MixedBetween << " from " << int(from));
      // Written to the field rather than through SETSTATE, so preparing the row records no change.
      box->State = from;
      Recorder->TAKE();
      box->CLICK();
      EXPECT_EQ(box->State, row.From[from]);
      // A change event is expected only if the click altered the state; the click event is
      // expected either way.
      const std::vector<TEventRecorder::TEntry> want =
          box->State != from
              ? std::vector<TEventRecorder::TEntry>{{"box", CE_CHANGE}, {"box", CE_CLICK}}
              : std::vector<TEventRecorder::TEntry>{{"box", CE_CLICK}};
      EXPECT_EQ(Recorder->TAKE(), want) << "the state changes before the click";
    }
  }

  // Without AutoCheck a click is still reported but leaves the state as it is.
  box->AutoCheck = 0;
  box->State = CBS_UNCHECKED;
  box->CLICK();
  EXPECT_EQ(box->State, CBS_UNCHECKED);
  EXPECT_EQ(Performed(CE_CLICK), std::vector<std::string>{"box"});

  // Setting the same state notifies nothing.
  box->SETSTATE(CBS_UNCHECKED);
  box->SETSTATE(CBS_CHECKED);
  EXPECT_EQ(Performed(CE_CHANGE), std::vector<std::string>{"box"});
}

TEST_F(StdControls, SpaceClicksAnEnabledCheckBox) {
  TRef<TTestCheckBox> box(new TTestCheckBox(Root->ADDFRAME(), Styles.get()));
  Name(box.get(), "box");
  struct TCase {
    bool Enabled;
    TKeyAction Action;
    uint16_t Key;
    bool Clicks;
  };
  // Only the first row clicks: Space with action 1 on an enabled box. The others each alter one
  // thing, the action, the key or the enabled state.
  const TCase cases[] = {{true, 1, 32, true},
                         {true, 0, 32, false},
                         {true, 2, 32, false},
                         {true, 1, 13, false},
                         {false, 1, 32, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Enabled << " " << int(c.Action) << " " << c.Key);
    box->SETENABLED(c.Enabled);
    box->State = CBS_UNCHECKED;
    // Drops whatever SETENABLED recorded, so the list holds only what the key caused.
    Recorder->TAKE();
    TRef<TTestKeyboardData> data(new TTestKeyboardData(c.Action, c.Key));
    // Goes straight to the box's own keyboard method, unlike the Key helper, which enters at
    // DOKEYBOARDAFTER.
    box->DOKEYBOARD(data.get());
    EXPECT_EQ(data->Handled, c.Clicks ? 1 : 0);
    EXPECT_EQ(box->State, c.Clicks ? CBS_CHECKED : CBS_UNCHECKED);
    // The keyboard event is recorded even when the box ignores the key or is disabled, and it
    // comes after the change and the click.
    const std::vector<TEventRecorder::TEntry> want =
        c.Clicks ? std::vector<TEventRecorder::TEntry>{{"box", CE_CHANGE},
                                                       {"box", CE_CLICK},
                                                       {"box", CE_KEYBOARD}}
                 : std::vector<TEventRecorder::TEntry>{{"box", CE_KEYBOARD}};
    EXPECT_EQ(Recorder->TAKE(), want);
  }
}

TEST_F(StdControls, DisabledCheckBoxAndRadioButtonTakeTheShadowColour) {
  TRef<TTestCheckBox> box(new TTestCheckBox(Root->ADDFRAME(), Styles.get()));
  TRef<TTestRadioButton> radio(new TTestRadioButton(Root->ADDFRAME(), Styles.get()));
  Name(box.get(), "box");
  Name(radio.get(), "radio");
  // The label is made before the state changes, so that there is an existing font that has to
  // follow them.
  TFrameCaption* label = box->GETCAPTION();
  ASSERT_NE(label, nullptr);
  const TFColor own = FCOLOR(1, 2, 3);
  const TFColor shadow = FCOLOR(120, 130, 140);
  EXPECT_EQ(box->GETCONTROLFONT().Colors.Text, own);
  EXPECT_EQ(radio->GETCONTROLFONT().Colors.Text, own);
  EXPECT_EQ(label->Font.Colors.Text, own);

  Invalidated();
  box->SETENABLED(false);
  radio->SETENABLED(false);
  EXPECT_EQ(box->GETCONTROLFONT().Colors.Text, shadow);
  EXPECT_EQ(radio->GETCONTROLFONT().Colors.Text, shadow);
  EXPECT_EQ(box->GETCONTROLFONT().Name, u"Fixed") << "only the colour changes";
  EXPECT_EQ(label->Font.Colors.Text, shadow) << "the label follows the font change";
  const std::vector<std::string> refreshed = Invalidated();
  // Counted by name instead of comparing the whole list, so other controls may be refreshed too,
  // but the box and the radio button exactly once each.
  EXPECT_EQ(std::count(refreshed.begin(), refreshed.end(), "box"), 1);
  EXPECT_EQ(std::count(refreshed.begin(), refreshed.end(), "radio"), 1);

  box->SETENABLED(true);
  EXPECT_EQ(label->Font.Colors.Text, own);
  // Disabled through the owner.
  Root->SETENABLED(false);
  EXPECT_EQ(radio->GETCONTROLFONT().Colors.Text, shadow);
  // The box itself was enabled again above, so its label can take the shadow colour here only
  // because the root is disabled.
  EXPECT_EQ(label->Font.Colors.Text, shadow);
}

TEST_F(StdControls, CheckBoxRealignsBeforeItsSizeEvent) {
  TRef<TTestCheckBox> box(new TTestCheckBox(Root->ADDFRAME(), Styles.get()));
  Name(box.get(), "box");
  // Starts at -1 so that an event that never comes is told apart from one that comes before the
  // realign, which would give 0.
  int32_t realignsAtEvent = -1;
  Recorder->OnEvent = [&](TRefObject*, int32_t id, TRefObject*) {
    if (id == CE_AFTERSIZE) realignsAtEvent = box->Realigns;
  };
  box->SETSIZE(50, 20);
  EXPECT_EQ(box->Realigns, 1);
  EXPECT_EQ(realignsAtEvent, 1);
}

// A group of three radio buttons between two plain controls that take Tab.
class RadioGroup : public StdControls {
 protected:
  void SetUp() override {
    StdControls::SetUp();
    Before = AddControl(Root.get(), 0, 0, 10, 10);
    Before->TabStop = 1;
    Name(Before, "before");
    Group = AddControl(Root.get(), 0, 20, 200, 60);
    Name(Group, "group");
    for (int32_t i = 0; i < 3; ++i) {
      Radios[i] = new TTestRadioButton(Group->ADDFRAME(), Styles.get());
      Radios[i]->SETSIZE(50, 20);
      // Puts the buttons at 0, 60 and 120; each is 50 wide, so the row ends at 170, within the
      // group's 200.
      Radios[i]->SETORIGIN(i * 60, 0);
      Name(Radios[i], "r" + std::to_string(i));
    }
    After = AddControl(Root.get(), 0, 90, 10, 10);
    After->TabStop = 1;
    Name(After, "after");
  }
  std::string FocusedName() {
    // Follows the active children from the root down to the last one. If nothing is active, the
    // answer is the root's own name.
    TFrameControl* c = Root.get();
    while (c->ActiveChild) c = c->ActiveChild;
    return Tree.NameOf(c);
  }
  std::string CheckedNames() {
    std::string s;
    // One character for each button in order, so "-x-" means that only r1 is checked.
    for (TTestRadioButton* r : Radios) s += r->Checked ? "x" : "-";
    return s;
  }
  TFrameControl* Before = nullptr;
  TFrameControl* Group = nullptr;
  TFrameControl* After = nullptr;
  TTestRadioButton* Radios[3] = {};
};

TEST_F(RadioGroup, TabReachesTheCheckedButtonAndArrowsMoveAndCheck) {
  Radios[1]->SETCHECKED(true);
  Before->SETFOCUS();
  // Key 9 is Tab. Only the checked r1 is a stop within the group, so the next Tab leaves the group
  // for "after".
  Key(2, 9);
  EXPECT_EQ(FocusedName(), "r1") << "Tab passes over the unchecked buttons";
  Key(2, 9);
  EXPECT_EQ(FocusedName(), "after");

  Radios[1]->SETFOCUS();
  // Keys 39 and 37 are the right and left arrows. Receiving the focus checks a button: from r1 the
  // right arrow checks r2, and two left arrows go back over r1 to r0, which ends with all three
  // checked.
  Key(1, 39);
  EXPECT_EQ(FocusedName(), "r2");
  EXPECT_EQ(CheckedNames(), "-xx") << "the base button leaves the others checked";
  Key(1, 37);
  Key(1, 37);
  EXPECT_EQ(FocusedName(), "r0");
  EXPECT_EQ(CheckedNames(), "xxx");
}

TEST_F(RadioGroup, AClickFocusesAndChecks) {
  Before->SETFOCUS();
  Recorder->TAKE();
  Radios[2]->CLICK();
  EXPECT_EQ(FocusedName(), "r2");
  EXPECT_EQ(CheckedNames(), "--x");
  std::vector<std::string> r2;
  // Keeps only the events of r2, since the control losing the focus records events as well.
  for (const TEventRecorder::TEntry& e : Recorder->TAKE())
    if (e.Control == "r2") r2.push_back(std::to_string(e.Id));
  // Activated, focused, checked (a change), then the click.
  EXPECT_EQ(r2, (std::vector<std::string>{"3", "5", "1", "13"}));

  // Unchecked while it keeps the focus, a click checks it again.
  Radios[2]->Checked = 0;
  // Clearing the field directly leaves r2 focused, whereas SETCHECKED(false) would drop it as
  // active child. The click therefore has to check it without any focus change to help.
  Radios[2]->CLICK();
  EXPECT_EQ(CheckedNames(), "--x");
}

TEST_F(RadioGroup, UncheckingTheActiveButtonDropsItAsActiveChild) {
  Radios[0]->SETFOCUS();
  ASSERT_EQ(Group->ActiveChild, Radios[0]);
  // SETFOCUS alone has checked the button, which the unchecking below depends on.
  ASSERT_TRUE(Radios[0]->Checked);
  Radios[0]->SETCHECKED(false);
  EXPECT_EQ(Group->ActiveChild, nullptr);
  EXPECT_FALSE(Radios[0]->Focused);

  // An inactive button unchecks without touching the active child.
  Radios[1]->SETFOCUS();
  Radios[2]->SETCHECKED(true);
  // The focus is on r1, so unchecking r2 must not clear the group's active child.
  Radios[2]->SETCHECKED(false);
  EXPECT_EQ(Group->ActiveChild, Radios[1]);
  // The checked button can be reached by Tab and arrows, an unchecked one by arrows only, which is
  // why Tab passes over it.
  EXPECT_EQ(Radios[1]->GETTABSTOPMODE(), TSM_TAB | TSM_ARROWS);
  EXPECT_EQ(Radios[2]->GETTABSTOPMODE(), TSM_ARROWS);
}

}  // namespace
}  // namespace sp
