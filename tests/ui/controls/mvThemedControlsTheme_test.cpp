/*
 * Checks where the focus helper of a control tree is kept and how control styles own and find
 * their themes. A helper is made on the first request from any control of a tree and stored in the
 * tags of the topmost control, so later requests from that tree find the same one. Themes are
 * likewise kept in the tags of their styles, in the order they were made, and die with them.
 */
#include "ui/controls/mvThemedControlsTheme.h"

#include <gtest/gtest.h>

#include "CaptureStdout.h"
#include "FrameTreeFixtures.h"

namespace sp {
namespace {

using test::AddControl;
using test::TFrameTree;
using test::TMemoryFrame;

int32_t gThemesFreed = 0;
class TCountedTheme : public TFrameControlTheme {
 public:
  using TFrameControlTheme::TFrameControlTheme;
  ~TCountedTheme() override { ++gThemesFreed; }
};
class TOtherTheme : public TFrameControlTheme {
 public:
  using TFrameControlTheme::TFrameControlTheme;
};

// Gives -1 when the control has no events object or no tag list, so a control that never stored a
// tag can be asked too.
int32_t TagIndexOf(TFrameControl* c, TObject* item) {
  return c->Events && c->Events->GETTAGS() ? c->GETTAGS()->INDEXOF(item) : -1;
}

TEST(ThemedControlsTheme, TheUnitFillsTheHook) {
  // The tests below call through this hook, so they reach the unit's function only if it is
  // filled.
  EXPECT_EQ(static_cast<TGetFocusHelperFunc>(GETFOCUSHELPER),
            &mvThemedControlsTheme::GETFOCUSHELPER);
}

TEST(ThemedControlsTheme, OneFocusHelperPerTree) {
  TFrameTree tree;
  TRef<TRootControl> root(new TRootControl(new TMemoryFrame(&tree)));
  TFrameControl* panel = AddControl(root.get(), 0, 0, 50, 50);
  TFrameControl* a = AddControl(panel, 0, 0, 10, 10);
  TFrameControl* b = AddControl(root.get(), 60, 0, 10, 10);

  TFocusHelper* helper = GETFOCUSHELPER(a);
  ASSERT_NE(helper, nullptr);
  EXPECT_TRUE(helper->FOCUSVISIBLE());
  EXPECT_EQ(GETFOCUSHELPER(b), helper);
  EXPECT_EQ(GETFOCUSHELPER(root.get()), helper);
  EXPECT_GE(TagIndexOf(root.get(), helper), 0) << "the root's tags own the helper";
  EXPECT_EQ(TagIndexOf(panel, helper), -1);
  // Three lookups from different controls must leave a single tag, not one helper each.
  EXPECT_EQ(root->GETTAGS()->GetCount(), 1);

  // This second root shares the TFrameTree with the first but has no parent control, so it counts
  // as a tree of its own and gets its own helper.
  TRef<TRootControl> other(new TRootControl(new TMemoryFrame(&tree)));
  TFrameControl* c = AddControl(other.get(), 0, 0, 10, 10);
  TFocusHelper* otherHelper = GETFOCUSHELPER(c);
  EXPECT_NE(otherHelper, helper);
  EXPECT_EQ(GETFOCUSHELPER(other.get()), otherHelper);

  // The helper fires with the root as sender: controls tell their tree's notices apart by it.
  struct TListener : TEventHandler {
    TRefObject* Sender = nullptr;
    void EVENTPROC(TRefObject* s, int32_t, TRefObject*) override { Sender = s; }
  };
  TRef<TListener> listener(new TListener);
  helper->ADD(1, listener.get());
  helper->PERFORM(1, nullptr);
  EXPECT_EQ(listener->Sender, root.get());
}

TEST(ThemedControlsTheme, TreesWithoutARootControlKeepTheHelperAtTheTop) {
  TFrameTree tree;
  // A plain control at the top: no root control anywhere above.
  TRef<TFrameControl> top(new TFrameControl(new TMemoryFrame(&tree)));
  TFrameControl* child = AddControl(top.get(), 0, 0, 10, 10);
  TFrameControl* grandChild = AddControl(child, 0, 0, 5, 5);
  TFocusHelper* helper = GETFOCUSHELPER(grandChild);
  ASSERT_NE(helper, nullptr);
  EXPECT_GE(TagIndexOf(top.get(), helper), 0);
  EXPECT_EQ(GETFOCUSHELPER(child), helper);

  // A root control below a plain control is not the top of the tree.
  TRootControl* inner = new TRootControl(top->ADDFRAME());
  // The search must go on past a root control while there is something above it; stopping at inner
  // would give the tree a second helper.
  EXPECT_EQ(GETFOCUSHELPER(inner), helper);

  // A control without a frame is its own tree.
  test::CaptureStdout out;
  TRef<TFrameControl> alone(new TFrameControl(nullptr));
  EXPECT_NE(out.Finish().find("TFrameControl.Create: no frame"), std::string::npos);
  TFocusHelper* own = GETFOCUSHELPER(alone.get());
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, helper);
  EXPECT_GE(TagIndexOf(alone.get(), own), 0);
  EXPECT_EQ(GETFOCUSHELPER(nullptr), nullptr);
}

TEST(ThemedControlsTheme, StylesOwnTheirThemesAndLookupsFindTheFirst) {
  gThemesFreed = 0;
  TRef<TControlStyles> styles(new TControlStyles);
  EXPECT_EQ(FINDTHEME<TCountedTheme>(styles.get()), nullptr);
  // The constructor adds each theme to the tags of the styles, which then own it. The test must
  // not delete these pointers, and they dangle once the styles are released.
  auto* other = new TOtherTheme(styles.get());
  auto* first = new TCountedTheme(styles.get());
  auto* second = new TCountedTheme(styles.get());
  EXPECT_EQ(first->Styles, styles.get());
  ASSERT_EQ(styles->Tags->GetCount(), 3);
  EXPECT_EQ(styles->Tags->INDEXOF(second), 2) << "appended after the first";
  EXPECT_EQ(FINDTHEME<TCountedTheme>(styles.get()), first);
  EXPECT_EQ(FINDTHEME<TOtherTheme>(styles.get()), other);
  // A derived theme matches a search for its base class, so the base finds whichever theme was
  // made first, here other at index 0.
  EXPECT_EQ(FINDTHEME<TFrameControlTheme>(styles.get()), other);
  EXPECT_EQ(FINDTHEME<TCountedTheme>(nullptr), nullptr);
  styles.Reset();
  // The styles free three themes, but TOtherTheme has no counting destructor, so the count is 2.
  EXPECT_EQ(gThemesFreed, 2);
}

}  // namespace
}  // namespace sp
