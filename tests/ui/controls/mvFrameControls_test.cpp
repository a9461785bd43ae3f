/*
 * Exercises the base control, the root control, the shared styles and the animation notifiers on
 * in-memory frames and a fake clock. Controls report through numbered events, which the fixture's
 * recorder writes into the same log as the frames' entries, so tests can compare exact orders. A
 * freed control leaves its tree at once, but its memory is parked in GARBAGECONTROLS until
 * COLLECTGARBAGECONTROLS runs. Animated controls are bound to their root's notifier, or to the
 * shared TIMENOTIFIER when they have no root control, and a notifier runs its timer while bindings
 * exist. Tests that shut the unit down have to initialise it again for those that follow.
 */
#include "ui/controls/mvFrameControls.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "FrameTreeFixtures.h"
#include "FakeAnimationClock.h"
#include "base/forms/ScreenInfo.h"
#include "base/threads/mvTimer2.h"

namespace sp {
namespace {

using test::AddControl;
using test::TEventRecorder;
using test::TFrameTree;
using test::TMemoryFrame;
using test::TTestKeyboardData;

using Clock = test::TFakeAnimationClock;

// A root on an in-memory frame, with the recorder writing control events into the tree's log as
// "<name> <id>" beside the frames' own entries.
class FrameControls : public testing::Test {
 protected:
  // Also called again by Navigation::Build for each of its cases, so it has to rebuild everything
  // it sets after a TearDown.
  void SetUp() override {
    Recorder.Reset(new TEventRecorder);
    Recorder->OnEvent = [this](TRefObject* sender, int32_t id, TRefObject*) {
      Tree.Log.push_back(Recorder->Names[sender] + " " + std::to_string(id));
    };
    RootFrame = new TMemoryFrame(&Tree);
    Root.Reset(new TRootControl(RootFrame));
    Root->SETSIZE(200, 100);
  }
  // The collection comes last because releasing the root can park its children; collecting earlier
  // would carry them over into the next test.
  void TearDown() override {
    Root.Reset();
    Recorder.Reset();
    TFrameControl::COLLECTGARBAGECONTROLS();
  }
  // The tree's name labels the frame's entries, the watch brings the control's events. Watching
  // gives the control an event table, which is why the test without one does not use this helper.
  void Name(TFrameControl* c, const std::string& name) {
    Tree.Names[c] = name;
    Recorder->WATCH(c, name);
  }
  // Hands out the log and leaves it empty, so the next call returns just what happened in between.
  std::vector<std::string> Take() { return std::exchange(Tree.Log, {}); }

  // First in, last out: the controls go before the timer does.
  Clock AnimationClock;
  TFrameTree Tree;
  TMemoryFrame* RootFrame = nullptr;
  TRef<TRootControl> Root;
  TRef<TEventRecorder> Recorder;
};

using TSteps = std::vector<std::string>;

// The steps share one tree and run in order, each starting from the state the one before left.
// Inserting or moving a step changes the sequences expected after it.
TEST_F(FrameControls, EventSequences) {
  // R: A (A1, A2 in mode 1, A3 in mode 2), B. Tab stops: A1, A2, B.
  TFrameControl* A = AddControl(Root.get(), 10, 10, 40, 20);
  TFrameControl* A1 = AddControl(A, 0, 0, 10, 10);
  TFrameControl* A2 = AddControl(A, 10, 0, 10, 10);
  TFrameControl* A3 = AddControl(A, 20, 0, 10, 10);
  TFrameControl* B = AddControl(Root.get(), 100, 10, 40, 20);
  // Mode 1 keeps A2 enabled and mode 2 keeps A3 disabled whatever the owner does, so switching A
  // off and on is reported by A and A1 alone.
  A2->SETENABLEMODE(1);
  A3->SETENABLEMODE(2);
  for (TFrameControl* c : {A1, A2, B}) c->SETTABSTOP(true);
  Name(Root.get(), "R");
  Name(A, "A"), Name(A1, "A1"), Name(A2, "A2"), Name(A3, "A3"), Name(B, "B");
  // Filled by the step that adds a child and used by the two after it; the lambdas capture the
  // variable by reference.
  TFrameControl* C = nullptr;
  Take();

  struct TStep {
    const char* Name;
    std::function<void()> Run;
    TSteps Expected;
  };
  // Events come in pairs around a change: 7 and 8 for the size, 9 and 10 for the origin, 19 and 18
  // for the active child. Focus into an unfocused tree links the path upwards from A1 to R first,
  // then reports 5 from R down to A1. Setting an equal size reports nothing.
  const TStep steps[] = {
      {"size set", [&] { A->SETSIZE(50, 20); },
       {"A invalidate", "A 7", "A invalidate", "A 8"}},
      {"size set again", [&] { A->SETSIZE(50, 20); }, {}},
      {"origin moved", [&] { A->SETORIGIN(5, 6); }, {"A 9", "A origin 5,6", "A 10"}},
      {"disabled: children in mode 0 follow", [&] { A->SETENABLED(false); }, {"A 6", "A1 6"}},
      {"enabled again", [&] { A->SETENABLED(true); }, {"A 6", "A1 6"}},
      {"a mode that keeps the state", [&] { Root->SETENABLEMODE(1); }, {}},
      {"focus into an unfocused tree", [&] { A1->SETFOCUS(); },
       {"A 19", "A1 3", "A 18", "R 19", "A 3", "R 18", "R 5", "A 5", "A1 5"}},
      {"focus to a sibling", [&] { A2->SETFOCUS(); },
       {"A 19", "A1 4", "A1 5", "A2 3", "A2 5", "A 18"}},
      {"focus away to another branch", [&] { B->SETFOCUS(); },
       {"R 19", "A 4", "A 5", "A2 5", "B 3", "B 5", "R 18"}},
      {"Tab from the last wraps to the first",
       [&] {
         // A still remembers A2 as its active child although the focus is on B. The move to A1
         // therefore begins with A2's event 4, before R switches from B to A.
         TRef<TTestKeyboardData> tab(new TTestKeyboardData(2, 9));
         Root->DOKEYBOARDAFTER(tab.get());
         EXPECT_TRUE(tab->Handled);
       },
       {"R 15", "A 19", "A2 4", "A1 3", "A 18", "R 19", "B 4", "B 5", "A 3", "A 5", "A1 5",
        "R 18"}},
      {"Right arrow to the next",
       [&] {
         TRef<TTestKeyboardData> right(new TTestKeyboardData(1, 39));
         Root->DOKEYBOARDAFTER(right.get());
       },
       {"R 15", "A 19", "A1 4", "A1 5", "A2 3", "A2 5", "A 18"}},
      {"a child added", [&] { C = new TFrameControl(Root->ADDFRAME()); }, {"R 16"}},
      {"moved to another owner",
       [&] {
         // C gets its name after it was added, so the step before logs R's event 16 alone. The
         // move reads as a removal from R (17) and an addition to A (16).
         Name(C, "C");
         C->SETFRAME(A->ADDFRAME());
       },
       {"R 17", "A 16"}},
      {"disposed", [&] { Free(C); }, {"C 0", "A 17"}},
      {"an animation tick",
       [&] {
         STARTANIMATE(A2);
         // The tick as the notifier delivers it.
         Root->RefreshNotifier->PERFORM(CE_ANIMATE, nullptr);
         STOPANIMATE(A2);
       },
       {"A2 2"}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Run();
    EXPECT_EQ(Take(), step.Expected);
  }
  // The arrow step left the focus on A2; adding, moving and freeing C must not have disturbed it.
  EXPECT_EQ(Root->ActiveChild, A);
  EXPECT_EQ(A->ActiveChild, A2);
  EXPECT_TRUE(A2->Focused);
  EXPECT_FALSE(A1->Focused);
}

// Covers the case where GETEVENTS was never called and Events is null. Each reporting method has
// to cope with that, and the final checks show that none of them creates the table as a side
// effect.
TEST_F(FrameControls, AControlWithoutAnEventTablePerformsNothing) {
  TFrameControl* c = AddControl(Root.get(), 0, 0, 10, 10);
  TFrameControl* child = AddControl(c, 0, 0, 5, 5);
  TRef<TTestKeyboardData> key(new TTestKeyboardData(1, 65));
  TRef<mvInputTypes::TMouseData> mouse(new mvInputTypes::TMouseData);
  c->SETSIZE(20, 20);
  c->SETORIGIN(3, 3);
  c->SETENABLED(false);
  c->SETENABLED(true);
  child->SETFOCUS();
  c->DOKEYBOARD(key.get());
  c->DOKEYBOARDAFTER(key.get());
  c->DOMOUSE(mouse.get());
  c->DOMOUSELEAVE();
  c->DOCLICK();
  c->DOCHANGE(c);
  c->DOANIMATE();
  c->DOVISIBLECHANGE();
  EXPECT_EQ(c->Events, nullptr);
  EXPECT_EQ(child->Events, nullptr);
}

TEST_F(FrameControls, InvalidationUnion) {
  struct TCase {
    const char* Name;
    std::vector<TRect> Rects;
    TRect Expected;
  };
  // The result is the bounding box: {0,0,2,2} and {10,20,12,22} give {0,0,12,22}. An empty
  // rectangle adds nothing to a union, and two empty ones give {}. The first after a paint request
  // is stored as it is, so a lone {7,7,7,7} comes back unchanged.
  const TCase cases[] = {
      {"two overlapping", {{0, 0, 10, 10}, {5, 5, 20, 20}}, {0, 0, 20, 20}},
      {"empty after non-empty", {{0, 0, 10, 10}, {5, 5, 5, 9}}, {0, 0, 10, 10}},
      {"non-empty after empty", {{3, 3, 3, 3}, {5, 5, 8, 9}}, {5, 5, 8, 9}},
      {"two empty", {{3, 3, 1, 1}, {5, 5, 5, 5}}, {}},
      {"disjoint", {{0, 0, 2, 2}, {10, 20, 12, 22}}, {0, 0, 12, 22}},
      {"first alone, even empty", {{7, 7, 7, 7}}, {7, 7, 7, 7}},
  };
  TFrameControl* c = AddControl(Root.get(), 0, 0, 50, 50);
  auto* frame = static_cast<TMemoryFrame*>(c->Frame);
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    // Ends the previous round: it sets PaintCount to 0, so the first rectangle below starts a new
    // union instead of joining an old one.
    c->DOGETPAINTRECT();
    const int32_t before = frame->Invalidations;
    for (const TRect& r : t.Rects) c->INVALIDATERECT(r);
    // Each call counts and reaches the frame, even with an empty rectangle.
    EXPECT_EQ(c->PaintCount, int32_t(t.Rects.size()));
    EXPECT_EQ(frame->Invalidations - before, int32_t(t.Rects.size()));
    EXPECT_EQ(c->DOGETPAINTRECT(), t.Expected);
    EXPECT_EQ(c->PaintCount, 0);
  }
  // After the paint request the next invalidation replaces the rectangle.
  c->INVALIDATERECT({0, 0, 40, 40});
  c->DOGETPAINTRECT();
  c->INVALIDATERECT({1, 1, 2, 2});
  EXPECT_EQ(c->DOGETPAINTRECT(), (TRect{1, 1, 2, 2}));
}

TEST_F(FrameControls, PaintAsksForThePaintRectangleInPaintOrder) {
  TFrameControl* a = AddControl(Root.get(), 0, 0, 10, 10);
  TFrameControl* b = AddControl(Root.get(), 5, 5, 10, 10);
  TRef<TDrawSurface> surface(new test::TOffsetSurface(nullptr, {}, {}));
  // Drops the area left from creating and sizing the control; otherwise the rectangle below would
  // be joined to it.
  a->DOGETPAINTRECT();
  a->INVALIDATERECT({1, 2, 3, 4});
  RootFrame->PAINT(surface.get());
  EXPECT_EQ(static_cast<TMemoryFrame*>(a->Frame)->PaintRects.back(), (TRect{1, 2, 3, 4}));
  // Nothing was invalidated on b by the test, yet the paint asks it for its rectangle exactly
  // once.
  EXPECT_EQ(static_cast<TMemoryFrame*>(b->Frame)->PaintRects.size(), 1u);
  EXPECT_EQ(a->PaintCount, 0);
}

// A control whose navigation kinds the test chooses.
class TModeControl : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  TTabStopModes GETTABSTOPMODE() override { return Modes; }
  // Both kinds by default, as an ordinary stop; a case narrows it in its Setup, after Build has
  // made a new Y.
  TTabStopModes Modes = TSM_TAB | TSM_ARROWS;
};

// Navigation over R: P (X, Y (Y1), Z), Q with the tab stops each case sets.
class Navigation : public FrameControls {
 protected:
  // GoogleTest has already run SetUp once for the test, but every case needs a fresh tree. The old
  // one is torn down first, and the pointers and the name map are replaced, since the old controls
  // are gone after that.
  void Build() {
    TearDown();
    FrameControls::SetUp();
    P = AddControl(Root.get(), 0, 0, 100, 50);
    X = AddControl(P, 0, 0, 10, 10);
    Y = new TModeControl(P->ADDFRAME());
    Y->SETSIZE(10, 10);
    Y1 = AddControl(Y, 0, 0, 5, 5);
    Z = AddControl(P, 20, 0, 10, 10);
    Q = AddControl(Root.get(), 0, 60, 100, 20);
    Names = {{P, "P"}, {X, "X"}, {Y, "Y"}, {Y1, "Y1"}, {Z, "Z"}, {Q, "Q"}};
  }
  // Follows the active children down from the root to the deepest one. It gives "R" when the root
  // has none, which is how an unfocused tree shows.
  std::string Focus() {
    TFrameControl* c = Root.get();
    while (c->ActiveChild) c = c->ActiveChild;
    return c == Root.get() ? "R" : Names[c];
  }
  // Sends the key to the root's DOKEYBOARDAFTER, where navigation takes place, and returns whether
  // it was taken. That can be true without a move.
  bool Key(TKeyAction action, uint16_t key, uint32_t shift = 0) {
    TRef<TTestKeyboardData> data(new TTestKeyboardData(action, key, shift));
    Root->DOKEYBOARDAFTER(data.get());
    return data->Handled;
  }
  void Stops(std::initializer_list<TFrameControl*> list) {
    for (TFrameControl* c : list) c->SETTABSTOP(true);
  }
  TFrameControl *P, *X, *Y1, *Z, *Q;
  TModeControl* Y;
  std::map<TFrameControl*, std::string> Names;
};

// Tab acts on action 2 and the arrows on action 1. Candidates are taken in tree order, X, Y, Y1,
// Z, Q, with wrap-around; hidden or disabled controls drop out together with what is below them
// unless they have a mode of their own.
TEST_F(Navigation, TabAndArrowMoves) {
  struct TCase {
    const char* Name;
    std::function<void()> Setup;
    const char* Start;  // nil: nothing focused
    TKeyAction Action;
    uint16_t Key;
    uint32_t Shift;
    // A Tab is taken even when no control can receive the focus: the last case expects true and
    // still "R".
    bool Handled;
    const char* Expected;
  };
  // Captures this and reads the members when it is called, so it marks the controls of the latest
  // Build.
  const auto xyq = [this] { Stops({X, Y, Q}); };
  const TCase cases[] = {
      {"Tab forward", xyq, "X", 2, 9, 0, true, "Y"},
      {"Tab on the last wraps to the first", xyq, "Q", 2, 9, 0, true, "X"},
      {"Shift+Tab backward", xyq, "Y", 2, 9, KS_SHIFT, true, "X"},
      {"Shift+Tab on the first wraps to the last", xyq, "X", 2, 9, KS_SHIFT, true, "Q"},
      {"Ctrl+Tab is not handled", xyq, "X", 2, 9, 4, false, "X"},
      {"Ctrl+Shift+Tab is not handled", xyq, "Y", 2, 9, KS_SHIFT | 4, false, "Y"},
      {"a Tab key-down is not a move", xyq, "X", 1, 9, 0, false, "X"},
      {"Left goes back", xyq, "Y", 1, 37, 0, true, "X"},
      {"Up goes back", xyq, "Y", 1, 38, 0, true, "X"},
      {"Right goes on", xyq, "Y", 1, 39, 0, true, "Q"},
      {"Down goes on", xyq, "X", 1, 40, 0, true, "Y"},
      {"an arrow key-up is not a move", xyq, "X", 0, 40, 0, false, "X"},
      {"into an unfocused tree: the first", xyq, nullptr, 2, 9, 0, true, "X"},
      {"into an unfocused tree backward: the last", xyq, nullptr, 2, 9, KS_SHIFT, true, "Q"},
      {"a hidden subtree is skipped",
       [&] {
         Stops({X, Y1, Z});
         static_cast<TMemoryFrame*>(Y->Frame)->SETVISIBLE(false);
       },
       "X", 2, 9, 0, true, "Z"},
      {"a disabled control is skipped",
       [&] {
         Stops({X, Y, Z});
         Y->SETENABLED(false);
       },
       "X", 2, 9, 0, true, "Z"},
      {"a control under a disabled owner is skipped",
       [&] {
         Stops({X, Y1, Q});
         Y->SETENABLED(false);
       },
       "X", 2, 9, 0, true, "Q"},
      {"tab stop off is skipped", [&] { Stops({X, Z}); }, "X", 2, 9, 0, true, "Z"},
      {"an arrows-only control: Tab passes it",
       [&] {
         xyq();
         Y->Modes = TSM_ARROWS;
       },
       "X", 2, 9, 0, true, "Q"},
      {"an arrows-only control: arrows stop there",
       [&] {
         xyq();
         Y->Modes = TSM_ARROWS;
       },
       "X", 1, 39, 0, true, "Y"},
      {"one focusable control keeps the focus", [&] { Stops({Y}); }, "Y", 2, 9, 0, true, "Y"},
      {"one focusable control, backward: nothing found", [&] { Stops({Y}); }, "Y", 2, 9, KS_SHIFT,
       true, "Y"},
      {"none focusable", [] {}, nullptr, 2, 9, 0, true, "R"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Build();
    c.Setup();
    // A null start leaves the new tree without focus. The names are compared as text, and one
    // entry of the map matches.
    if (c.Start)
      for (auto& [ctrl, name] : Names)
        if (name == c.Start) ctrl->SETFOCUS();
    EXPECT_EQ(Key(c.Action, c.Key, c.Shift), c.Handled);
    EXPECT_EQ(Focus(), c.Expected);
  }
}

// Children are tried from the top, the last added first, and the point comes back relative to the
// control found: (25,25) lies in both A1 and A2, and A2 at (20,20) gives (5,5). B's clip ends at x
// 125, so (130,10) falls through to the root.
TEST_F(FrameControls, HitTestWithChildren) {
  // A (0,0 60x60) with A1 (10,10 30x30) and A2 (20,20 30x30) on top of it; B (100,0 50x50) is
  // clipped to its left half; H (0,70 10x10) is hidden.
  TFrameControl* A = AddControl(Root.get(), 0, 0, 60, 60);
  TFrameControl* A1 = AddControl(A, 10, 10, 30, 30);
  TFrameControl* A2 = AddControl(A, 20, 20, 30, 30);
  TFrameControl* B = AddControl(Root.get(), 100, 0, 50, 50);
  TFrameControl* H = AddControl(Root.get(), 0, 70, 10, 10);
  B->Frame->SETCLIPRECT({0, 0, 25, 50});
  B->Frame->SETCLIPENABLED(true);
  static_cast<TMemoryFrame*>(H->Frame)->SETVISIBLE(false);
  struct TCase {
    const char* Name;
    TPoint At;
    TFrameControl* Expected;
    TPoint Pt;
  };
  const TCase cases[] = {
      {"owner alone", {5, 5}, A, {5, 5}},
      {"lower child alone", {12, 12}, A1, {2, 2}},
      {"overlap: the later child is on top", {25, 25}, A2, {5, 5}},
      {"upper child alone", {45, 45}, A2, {25, 25}},
      {"inside the clip", {110, 10}, B, {10, 10}},
      {"outside the clip", {130, 10}, Root.get(), {130, 10}},
      {"a hidden child", {5, 75}, Root.get(), {5, 75}},
      {"outside everything", {300, 300}, nullptr, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Filled with values no case expects, so a hit that leaves the point or the code unset is
    // noticed.
    TPoint pt{-1, -1};
    int32_t code = -1;
    EXPECT_EQ(Root->HITTESTWITHCHILDS(c.At.X, c.At.Y, pt, code), c.Expected);
    if (c.Expected) {
      EXPECT_EQ(pt, c.Pt);
      EXPECT_EQ(code, 1);
    }
  }
  // The root clips its own children too.
  Name(Root.get(), "R");
  Root->Frame->SETCLIPRECT({0, 0, 10, 10});
  Root->Frame->SETCLIPENABLED(true);
  TPoint pt;
  int32_t code = 0;
  EXPECT_EQ(Root->HITTESTWITHCHILDS(12, 12, pt, code), nullptr);
  EXPECT_EQ(Take().back(), "R clip");
}

TEST_F(FrameControls, AbsoluteHitTest) {
  RootFrame->SETORIGIN(50, 40);
  TFrameControl* A = AddControl(Root.get(), 10, 10, 20, 20);
  TPoint pt;
  int32_t code = 0;
  // The root's origin and then A's are taken off: 65 - 50 - 10 = 5 and 55 - 40 - 10 = 5.
  EXPECT_EQ(Root->ABSHITTEST(65, 55, pt, code), A);
  EXPECT_EQ(pt, (TPoint{5, 5}));
  EXPECT_EQ(Root->ABSHITTEST(55, 45, pt, code), Root.get());
  EXPECT_EQ(Root->ABSHITTEST(45, 45, pt, code), nullptr) << "left of the root";
  // 250 - 50 = 200 equals the root's width, and the right edge is excluded.
  EXPECT_EQ(Root->ABSHITTEST(250, 45, pt, code), nullptr) << "right of the root";
  // With width 0 the same point that hit A before finds nothing, so the root's own area is tested
  // ahead of its children.
  Root->SETSIZE(0, 100);
  EXPECT_EQ(Root->ABSHITTEST(65, 55, pt, code), nullptr) << "a root without area";
}

// Action 4 is refused inside the area until AcceptWheel is set. The last check uses another action
// at x 200, just past the right edge, and shows that the bounds apply as well.
TEST_F(FrameControls, WheelHitNeedsAcceptWheel) {
  TRef<mvInputTypes::TMouseData> wheel(new mvInputTypes::TMouseData);
  wheel->Action = 4;
  wheel->Pos = {5, 5};
  EXPECT_EQ(Root->MOUSEHITTEST(wheel.get()), 0);
  Root->AcceptWheel = 1;
  EXPECT_EQ(Root->MOUSEHITTEST(wheel.get()), 1);
  wheel->Action = 0;
  wheel->Pos = {200, 5};
  EXPECT_EQ(Root->MOUSEHITTEST(wheel.get()), 0);
}

TEST_F(FrameControls, EnableModes) {
  TFrameControl* owner = AddControl(Root.get(), 0, 0, 10, 10);
  TFrameControl* child = AddControl(owner, 0, 0, 5, 5);
  Name(child, "child");
  struct TCase {
    TEnableMode Owner, Child;
    bool Expected;
  };
  // Mode 0 takes over the owner's state, 1 is enabled and 2 is disabled regardless of the owner.
  // So 2/1 leaves the child enabled under a disabled owner, and 1/2 the reverse.
  const TCase cases[] = {{0, 0, true},  {0, 1, true}, {0, 2, false}, {1, 0, true}, {1, 2, false},
                         {2, 0, false}, {2, 1, true}, {2, 2, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Owner) << "/" << int(c.Child));
    owner->SETENABLEMODE(c.Owner);
    child->SETENABLEMODE(c.Child);
    EXPECT_EQ(child->GETENABLED(), c.Expected);
    // Both go back to mode 0 so that no pair starts from the state of the one before.
    owner->SETENABLEMODE(0);
    child->SETENABLEMODE(0);
  }
  // A child in mode 0 under a disabled owner hears when the owner comes back.
  owner->SETENABLED(false);
  // Drops the entries made by disabling, leaving the list below to hold the re-enabling alone.
  Take();
  owner->SETENABLED(true);
  EXPECT_EQ(Take(), TSteps{"child 6"});
  EXPECT_TRUE(child->GETENABLED());
}

TEST_F(FrameControls, SizesAndCoordinates) {
  struct TSizeCase {
    int32_t W, H;
    TSize Expected;
  };
  TFrameControl* c = AddControl(Root.get(), 0, 0, 1, 1);
  // A negative width or height becomes 0, each on its own: (-5, 10) gives (0, 10).
  for (const TSizeCase& t : {TSizeCase{-5, 10, {0, 10}}, TSizeCase{7, -1, {7, 0}},
                             TSizeCase{-3, -3, {0, 0}}, TSizeCase{12, 8, {12, 8}}}) {
    c->SETSIZE(t.W, t.H);
    EXPECT_EQ((TSize{c->Width, c->Height}), t.Expected) << t.W << "," << t.H;
  }
  // FORMAT: the required height of the width, in the base the current height.
  EXPECT_EQ(c->FORMAT(30), 8);
  EXPECT_EQ((TSize{c->Width, c->Height}), (TSize{30, 8}));

  // Three levels under a root that is itself moved.
  RootFrame->SETORIGIN(1000, 2000);
  TFrameControl* a = AddControl(Root.get(), 10, 20, 100, 100);
  TFrameControl* b = AddControl(a, 1, 2, 50, 50);
  TFrameControl* d = AddControl(b, 3, 4, 10, 10);
  // The origins of the control and of all its owners are added to the point: 5 + 3 + 1 + 10 + 1000
  // = 1019 and 6 + 4 + 2 + 20 + 2000 = 2032.
  EXPECT_EQ(d->CLIENTTOABSOLUTE(5, 6), (TPoint{1019, 2032}));
  EXPECT_EQ(a->CLIENTTOABSOLUTE(0, 0), (TPoint{1010, 2020}));
  EXPECT_EQ(Root->CLIENTTOABSOLUTE(0, 0), (TPoint{1000, 2000}));
  EXPECT_EQ(d->GETROOT(), Root.get());
  EXPECT_EQ(GETROOTCONTROL(d), Root.get());
}

TEST_F(FrameControls, ControlsWithoutFrame) {
  // "Create" without a frame reports and still makes a usable control.
  TRef<TFrameControl> lone(new TFrameControl(nullptr));
  EXPECT_EQ(lone->GETOWNER(), nullptr);
  EXPECT_EQ(lone->GETFIRSTCHILD(), nullptr);
  EXPECT_EQ(lone->GETNEXTCTRL(), nullptr);
  EXPECT_EQ(lone->ADDFRAME(), nullptr);
  EXPECT_FALSE(lone->GETVISIBLE());
  EXPECT_EQ(lone->GETROOT(), lone.get());
  // GETROOT gives the topmost control, here the control itself, while GETROOTCONTROL gives nothing
  // unless that topmost control is a root control.
  EXPECT_EQ(GETROOTCONTROL(lone.get()), nullptr);
  TPoint pt;
  int32_t code = 0;
  EXPECT_EQ(lone->HITTESTWITHCHILDS(0, 0, pt, code), nullptr);
}

// ----- Deferred release --------------------------------------------------------------------------

// Counts the controls whose memory really went.
class TCountedControl : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  ~TCountedControl() override { ++Destroyed; }
  // A press is a click; the control's own code goes on after the click listeners.
  void DOMOUSE(mvInputTypes::TMouseData* mouse) override {
    if (mouse->Action == 1) {
      DOCLICK();
      ++ClicksSeen;
    }
    TFrameControl::DOMOUSE(mouse);
  }
  // Counts after the base call, that is after the listeners have run. If one of them frees the
  // control, this line still writes to its memory, which therefore has to be parked and not
  // destroyed.
  void DOANIMATE() override {
    TFrameControl::DOANIMATE();
    ++TicksSeen;
  }
  // Static, so it can be read after the controls are gone. It carries over between tests, and each
  // test that uses it sets it to 0 first.
  static inline int32_t Destroyed = 0;
  int32_t ClicksSeen = 0;
  int32_t TicksSeen = 0;
};

// Frees a control when released itself.
class TReleaser : public TRefObject {
 public:
  // Keeps a plain pointer without a reference; the target has to be alive when this object is
  // released.
  explicit TReleaser(TFrameControl* c) : Target(c) {}
  TFrameControl* Target;

 protected:
  void DISPOSE() override {
    Free(Target);
    TRefObject::DISPOSE();
  }
};

// Frees the control that sent the event.
class TFreeOnEvent : public TEventHandler {
 public:
  // The sender is cast without a check, so this handler may be attached to controls and nothing
  // else.
  void EVENTPROC(TRefObject* Sender, int32_t, TRefObject*) override {
    Free(static_cast<TFrameControl*>(Sender));
  }
};

TEST_F(FrameControls, ControlFreedInsideItsOwnClickListener) {
  TCountedControl::Destroyed = 0;
  auto* c = new TCountedControl(Root->ADDFRAME());
  c->SETORIGIN(10, 10);
  c->SETSIZE(20, 20);
  TRef<TFreeOnEvent> freer(new TFreeOnEvent);
  c->GETEVENTS()->ADD(CE_CLICK, freer.get());
  // The press reaches DOMOUSE, whose click listener frees the control; DOMOUSE then goes on to
  // raise ClicksSeen and call its base. The returned pointer can still be compared and read
  // because the memory is parked.
  EXPECT_EQ(RootFrame->MOUSE(1, 1, {15, 15}), c);
  // The control came back through its own code and left the tree; its memory waits.
  EXPECT_EQ(c->ClicksSeen, 1);
  EXPECT_EQ(Root->GETFIRSTCHILD(), nullptr);
  EXPECT_EQ(RootFrame->FirstChild, nullptr);
  EXPECT_TRUE(c->InGarbage);
  ASSERT_EQ(GARBAGECONTROLS->GetCount(), 1);
  EXPECT_EQ(TCountedControl::Destroyed, 0);
  TFrameControl::COLLECTGARBAGECONTROLS();
  EXPECT_EQ(TCountedControl::Destroyed, 1);
  EXPECT_EQ(GARBAGECONTROLS->GetCount(), 0);
}

TEST_F(FrameControls, ControlFreedInsideItsOwnAnimationTick) {
  TCountedControl::Destroyed = 0;
  auto* c = new TCountedControl(Root->ADDFRAME());
  TRef<TFreeOnEvent> freer(new TFreeOnEvent);
  c->GETEVENTS()->ADD(CE_ANIMATE, freer.get());
  STARTANIMATE(c);
  // Stops the test here if no timer was set, as the tick below would then prove nothing.
  ASSERT_EQ(Clock::TimerEvents(), 1);
  Clock::Tick(16);
  EXPECT_EQ(c->TicksSeen, 1);
  EXPECT_TRUE(c->InGarbage);
  // Its binding went with it, and the tick that found none stopped the timer.
  EXPECT_EQ(Clock::TimerEvents(), 0);
  TFrameControl::COLLECTGARBAGECONTROLS();
  EXPECT_EQ(TCountedControl::Destroyed, 1);
}

TEST_F(FrameControls, ReleaseDuringTheCollectionIsCollectedInTheSamePass) {
  TCountedControl::Destroyed = 0;
  auto* first = new TCountedControl(Root->ADDFRAME());
  auto* second = new TCountedControl(Root->ADDFRAME());
  Free(first);
  // The list holds the one reference to the releaser. When the collection lets it go, it frees the
  // second control, which is then parked in the very list being worked through.
  GARBAGECONTROLS->ADD(new TReleaser(second));
  ASSERT_EQ(GARBAGECONTROLS->GetCount(), 2);
  TFrameControl::COLLECTGARBAGECONTROLS();
  EXPECT_EQ(TCountedControl::Destroyed, 2);
  EXPECT_EQ(GARBAGECONTROLS->GetCount(), 0);
}

TEST_F(FrameControls, FinalisationCollectsWhatIsParked) {
  TCountedControl::Destroyed = 0;
  Free(new TCountedControl(Root->ADDFRAME()));
  // With no control given, the handler is bound to the shared notifier, which is created for it.
  // The shutdown thus has a notifier and a running timer to take down besides the parked control.
  STARTANIMATEEX(nullptr, Recorder.get());
  ASSERT_NE(TIMENOTIFIER, nullptr);
  mvFrameControls::DoneUnit();
  EXPECT_EQ(TCountedControl::Destroyed, 1);
  EXPECT_EQ(GARBAGECONTROLS, nullptr);
  EXPECT_EQ(TIMENOTIFIER, nullptr);
  EXPECT_EQ(Clock::TimerEvents(), 0);
  // TearDown and the tests after this one need the garbage list again.
  mvFrameControls::InitUnit();
}

// ----- Mends ------------------------------------------------------------------------------------

// Raises from a listener of event 0.
class TRaiseOnDisposing : public TEventHandler {
 public:
  void EVENTPROC(TRefObject*, int32_t, TRefObject*) override { throw std::runtime_error("no"); }
};

// The exception comes out of the first event of the disposal, before the control has left its
// owner. The disposal has to be completed all the same and the exception must not escape from
// CLEAR.
TEST_F(FrameControls, AListenerOfDisposingThatRaisesStillLetsTheControlLeaveItsTree) {
  TCountedControl::Destroyed = 0;
  TFrameControl* owner = AddControl(Root.get(), 0, 0, 50, 50);
  auto* child = new TCountedControl(owner->ADDFRAME());
  AddControl(child, 0, 0, 5, 5);
  TRef<TRaiseOnDisposing> raiser(new TRaiseOnDisposing);
  child->GETEVENTS()->ADD(CE_DISPOSING, raiser.get());
  owner->CLEAR();  // would free the same first child for ever
  EXPECT_EQ(owner->GETFIRSTCHILD(), nullptr);
  EXPECT_EQ(owner->Frame->FirstChild, nullptr);
  TFrameControl::COLLECTGARBAGECONTROLS();
  // The child without a class of its own below it is not counted, so 1 stands for the control
  // whose listener raised.
  EXPECT_EQ(TCountedControl::Destroyed, 1);
  // The tree paints and takes clicks without the freed control.
  TRef<TDrawSurface> surface(new test::TOffsetSurface(nullptr, {}, {}));
  RootFrame->PAINT(surface.get());
  EXPECT_EQ(RootFrame->MOUSE(1, 1, {5, 5}), owner);
}

// A frame serves one control. The second finds the handler already set, stays without a frame, and
// when freed must leave the frame and the first control alone.
TEST_F(FrameControls, TwoControlsMadeOnOneFrame) {
  TDrawFrame* frame = Root->ADDFRAME();
  auto* first = new TFrameControl(frame);
  auto* second = new TFrameControl(frame);
  EXPECT_EQ(frame->Handler, first);
  EXPECT_EQ(second->Frame, nullptr);
  Free(second);
  EXPECT_EQ(frame->Handler, first);
  EXPECT_EQ(Root->GETFIRSTCHILD(), first);
  first->SETSIZE(3, 3);  // the frame is still alive under it
  Free(first);
  EXPECT_EQ(RootFrame->FirstChild, nullptr);
}

// Stops its ticks while it is disposed, as the themed controls do.
class TStopsOnDispose : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  bool Stopped = true;

 protected:
  // The stop comes before the base disposal, while the control is still in its tree: the notifier
  // is found through the root, and after leaving the control could no longer reach it.
  void DISPOSE() override {
    Stopped = STOPANIMATE(this);
    Result = Stopped;
    TFrameControl::DISPOSE();
  }

 public:
  // Static because the test reads it after the control has been released.
  static inline bool Result = false;
};

TEST_F(FrameControls, RootFreedWhileAChildThatStopsOnDisposalAnimates) {
  auto* child = new TStopsOnDispose(Root->ADDFRAME());
  STARTANIMATE(child);
  ASSERT_EQ(Clock::TimerEvents(), 1);
  TStopsOnDispose::Result = false;
  // The children have to be disposed while the root's notifier still exists; if the notifier went
  // first, the child's stop would find no binding and Result would be false.
  Root.Reset();
  EXPECT_TRUE(TStopsOnDispose::Result);
  EXPECT_EQ(Clock::TimerEvents(), 0);
  // A stop asked of a root without a notifier answers False.
  TRef<TRootControl> root(new TRootControl(new TMemoryFrame(&Tree)));
  TRefreshNotifier* notifier = root->RefreshNotifier;
  root->RefreshNotifier = nullptr;
  EXPECT_FALSE(STOPANIMATEEX(root.get(), root.get()));
  // Put back so that the root releases its notifier as usual when the test ends.
  root->RefreshNotifier = notifier;
}

class TCountingBrush : public TFrameBrush {
 public:
  void PAINT(TDrawSurface*, const TRect&) override {}
};

TEST(ControlStyles, ABrushAssignedToItselfStays) {
  TRef<TControlStyles> styles(new TControlStyles);
  TFrameBrush* brush = new TCountingBrush;
  styles->CtrlBrush = brush;  // the styles hold the one reference
  // The new brush has to be taken before the old one is let go. In the other order the single
  // reference would drop to 0 and destroy the brush that is being assigned.
  ASSIGNBRUSH(styles->CtrlBrush, styles->CtrlBrush);
  EXPECT_EQ(styles->CtrlBrush, brush);
  EXPECT_EQ(brush->GetRefCount(), 1);
  styles->ASSIGN(styles.get());
  EXPECT_EQ(styles->GETCTRLBRUSH(), brush);
  EXPECT_EQ(brush->GetRefCount(), 1);
  // Releases the brush and clears the field, so the second call finds nothing and answers false.
  EXPECT_TRUE(FREEBRUSH(styles->CtrlBrush));
  EXPECT_FALSE(FREEBRUSH(styles->CtrlBrush));
}

TEST(ControlStyles, DefaultsAndAssign) {
  TRef<TControlStyles> a(new TControlStyles);
  EXPECT_EQ(a->Scale1, 1.0);
  EXPECT_EQ(a->InfoFrameColor, FCOLORA(127, 157, 185, 255));
  EXPECT_EQ(a->InfoBackColor, FCOLORA(255, 255, 225, 255));
  EXPECT_EQ(a->WhiteColor, CLA_WHITE);
  EXPECT_EQ(a->FirstFontFill, TFColorA{});
  TRef<TControlStyles> b(new TControlStyles);
  b->ControlFont.Name = u"Sans";
  b->ControlFont.Size = 13;
  b->FaceColor = FCOLORA(1, 2, 3, 4);
  b->Scale2 = 2.5;
  b->CtrlBrush = new TCountingBrush;
  b->GETTAGS()->ADD(new TCountingBrush);
  a->ASSIGN(b.get());
  EXPECT_EQ(a->ControlFont.Name, u"Sans");
  EXPECT_EQ(a->FaceColor, FCOLORA(1, 2, 3, 4));
  EXPECT_EQ(a->Scale2, 2.5);
  EXPECT_EQ(a->CtrlBrush, b->CtrlBrush);
  // The brush is shared and not copied: one reference for each of the two styles.
  EXPECT_EQ(b->CtrlBrush->GetRefCount(), 2);
  EXPECT_EQ(a->Tags, nullptr) << "tags are not copied";
}

// ----- Animation notifiers -----------------------------------------------------------------------

TEST(RefreshNotifier, TickPeriods) {
  struct TCase {
    int32_t Rate, Period;
  };
  // The period is 1000 divided by the rate, rounded down: 75 gives 13 and 120 gives 8. A rate of 0
  // or less counts as unknown and gives 16. For 4000 the division yields 0, which is raised to 1
  // so that the timer has a usable period.
  for (const TCase& c : {TCase{60, 16}, {0, 16}, {-5, 16}, {75, 13}, {120, 8}, {1000, 1},
                         {4000, 1}}) {
    EXPECT_EQ(TTimeRefreshNotifier::TICKPERIOD(c.Rate), c.Period) << c.Rate;
  }
}

// A root that counts ANIMATEPERFORMED.
class TCountingRoot : public TRootControl {
 public:
  using TRootControl::TRootControl;
  // Expected once per tick that called a handler, however many bindings there were.
  void ANIMATEPERFORMED() override { ++Performed; }
  int32_t Performed = 0;
};

TEST_F(FrameControls, TimerRunsOnlyWhileSomethingIsBound) {
  TRef<TCountingRoot> root(new TCountingRoot(new TMemoryFrame(&Tree)));
  auto* notifier = static_cast<TTimeRefreshNotifier*>(root->RefreshNotifier);
  auto* a = new TCountedControl(root->ADDFRAME());
  auto* b = new TCountedControl(root->ADDFRAME());
  // Set before the first start, since the period is chosen when the timer starts.
  Clock::Screens.VRate = 75;
  EXPECT_FALSE(notifier->GETRUNNING());
  STARTANIMATE(a);
  EXPECT_TRUE(notifier->GETRUNNING());
  EXPECT_EQ(notifier->GETPERIOD(), 13);
  // Bindings are not merged: a now receives two calls per tick, and each stop takes one of them
  // away.
  STARTANIMATE(a);  // bound twice
  STARTANIMATE(b);
  Clock::Tick(13);
  EXPECT_EQ(a->TicksSeen, 2);
  EXPECT_EQ(b->TicksSeen, 1);
  EXPECT_EQ(root->Performed, 1);
  EXPECT_TRUE(STOPANIMATE(a));  // one of two bindings
  EXPECT_TRUE(STOPANIMATE(b));
  EXPECT_TRUE(notifier->GETRUNNING());
  Clock::Tick(13);
  EXPECT_EQ(a->TicksSeen, 3);
  EXPECT_TRUE(STOPANIMATE(a));
  EXPECT_FALSE(notifier->GETRUNNING());
  EXPECT_EQ(Clock::TimerEvents(), 0);
  // A stop of a control that was never animated changes nothing.
  EXPECT_FALSE(STOPANIMATE(b));
  STARTANIMATE(b);
  // The failed stop concerns a control that is not bound and must not stop the timer that b still
  // uses.
  EXPECT_FALSE(STOPANIMATE(a));
  EXPECT_TRUE(notifier->GETRUNNING());
  EXPECT_TRUE(STOPANIMATE(b));
}

// Unbinds itself from the animation inside its tick.
class TStopsInTick : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  // Leaves out the base call, so no event is sent; the binding is removed while the notifier is
  // still going through its handlers.
  void DOANIMATE() override {
    ++Ticks;
    STOPANIMATE(this);
  }
  int32_t Ticks = 0;
};

TEST_F(FrameControls, TheLastBindingGoingInsideATickStopsTheTimer) {
  TRef<TCountingRoot> root(new TCountingRoot(new TMemoryFrame(&Tree)));
  auto* c = new TStopsInTick(root->ADDFRAME());
  STARTANIMATE(c);
  Clock::Tick(16);
  EXPECT_EQ(c->Ticks, 1);
  // The tick still counts as performed although no binding is left when it ends.
  EXPECT_EQ(root->Performed, 1) << "the tick called a handler";
  EXPECT_FALSE(root->RefreshNotifier->ISEVENTASSIGNED(CE_ANIMATE));
  EXPECT_EQ(Clock::TimerEvents(), 0);
  Clock::Tick(16);
  EXPECT_EQ(c->Ticks, 1);
}

TEST_F(FrameControls, TheTickThatFindsNothingReleasesTheTimer) {
  auto* notifier = static_cast<TTimeRefreshNotifier*>(Root->RefreshNotifier);
  STARTANIMATEEX(Root.get(), Recorder.get());
  // Unbound behind the notifier's back: the next tick finds no handler.
  notifier->TEvents::REMOVE(CE_ANIMATE, Recorder.get());
  EXPECT_TRUE(notifier->GETRUNNING());
  Clock::Tick(16);
  EXPECT_FALSE(notifier->GETRUNNING());
  EXPECT_EQ(Clock::TimerEvents(), 0);
}

TEST_F(FrameControls, ScreenRefreshChoosesThePeriod) {
  struct TCase {
    int32_t Rate, Period;
  };
  for (const TCase& c : {TCase{60, 16}, {0, 16}, {144, 6}}) {
    Clock::Screens.VRate = c.Rate;
    // Each start reads the screen's rate anew, and the stop at the end of the round lets the next
    // start choose another period: 1000 / 144 gives 6.
    STARTANIMATE(Root.get());
    EXPECT_EQ(static_cast<TTimeRefreshNotifier*>(Root->RefreshNotifier)->GETPERIOD(), c.Period);
    STOPANIMATE(Root.get());
  }
  // Without a screens service the period is the one of an unknown rate.
  SCREENINFO = nullptr;
  STARTANIMATE(Root.get());
  EXPECT_EQ(static_cast<TTimeRefreshNotifier*>(Root->RefreshNotifier)->GETPERIOD(), 16);
  STOPANIMATE(Root.get());
}

TEST_F(FrameControls, RootNotifierAgainstTheSharedOne) {
  // A control under a plain control (no root control) ticks from TIMENOTIFIER.
  TRef<TFrameControl> top(new TFrameControl(new TMemoryFrame(&Tree)));
  auto* loose = new TCountedControl(top->ADDFRAME());
  auto* rooted = new TCountedControl(Root->ADDFRAME());
  EXPECT_EQ(TIMENOTIFIER, nullptr);
  EXPECT_FALSE(STOPANIMATE(loose)) << "a stop makes no notifier";
  EXPECT_EQ(TIMENOTIFIER, nullptr);
  STARTANIMATE(loose);
  STARTANIMATE(rooted);
  ASSERT_NE(TIMENOTIFIER, nullptr);
  EXPECT_TRUE(TIMENOTIFIER->ISEVENTASSIGNED(CE_ANIMATE));
  EXPECT_TRUE(Root->RefreshNotifier->ISEVENTASSIGNED(CE_ANIMATE));
  // One timer for the shared notifier and one for the root's.
  EXPECT_EQ(Clock::TimerEvents(), 2);
  Clock::Tick(16);
  EXPECT_EQ(loose->TicksSeen, 1);
  EXPECT_EQ(rooted->TicksSeen, 1);
  EXPECT_TRUE(STOPANIMATE(loose));
  EXPECT_FALSE(TIMENOTIFIER->ISEVENTASSIGNED(CE_ANIMATE));
  EXPECT_TRUE(STOPANIMATE(rooted));
  EXPECT_EQ(Clock::TimerEvents(), 0);
  top.Reset();
  // The top control is released first. Shutting down and starting again then removes the shared
  // notifier, so that a later test finds TIMENOTIFIER null as this one did.
  mvFrameControls::DoneUnit();
  mvFrameControls::InitUnit();
}

}  // namespace
}  // namespace sp
