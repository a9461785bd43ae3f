// The deferred release of controls on the platform's GLib main loop: a control freed from inside
// its own click listener, which then runs a modal (nested) loop, is collected once the main loop
// is back at its outermost level.
#include <glib.h>
#include <gtest/gtest.h>

#include "FrameTreeFixtures.h"
#include "platform/gtk/OuterLoopIdle.h"
#include "ui/controls/mvFrameControls.h"

namespace sp {
namespace {

using test::TFrameTree;
using test::TMemoryFrame;

int32_t gDestroyed = 0;

class TClickControl : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  ~TClickControl() override { ++gDestroyed; }
  void DOMOUSE(mvInputTypes::TMouseData* mouse) override {
    if (mouse->Action == 1) DOCLICK();
    ++AfterClick;  // the control's own code goes on after its listeners
    TFrameControl::DOMOUSE(mouse);
  }
  int32_t AfterClick = 0;
};

struct TSeen {
  int32_t ParkedInModal = -1;
  int32_t DestroyedInModal = -1;
  int32_t DestroyedAfterHandler = -1;
};

gboolean QuitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

// Frees the clicked control, then runs a modal loop from inside the listener.
class TFreeThenModal : public TEventHandler {
 public:
  explicit TFreeThenModal(TSeen* seen) : Seen(seen) {}
  void EVENTPROC(TRefObject* Sender, int32_t, TRefObject*) override {
    Free(static_cast<TFrameControl*>(Sender));
    GMainLoop* modal = g_main_loop_new(nullptr, FALSE);
    g_timeout_add(30, QuitLoop, modal);
    g_main_loop_run(modal);
    g_main_loop_unref(modal);
    Seen->ParkedInModal = GARBAGECONTROLS->GetCount();
    Seen->DestroyedInModal = gDestroyed;
  }
  TSeen* Seen;
};

struct TClickRun {
  TMemoryFrame* RootFrame;
  TSeen* Seen;
};

gboolean ClickFromTheLoop(gpointer data) {
  auto* run = static_cast<TClickRun*>(data);
  run->RootFrame->MOUSE(1, 1, {5, 5});
  run->Seen->DestroyedAfterHandler = gDestroyed;
  return G_SOURCE_REMOVE;
}

TEST(FrameControlsMainLoop, FreedInAClickListenerIsCollectedAtTheOuterLevel) {
  OuterLoopIdle::InitUnit();
  TFrameControl::COLLECTGARBAGECONTROLS();
  gDestroyed = 0;
  TFrameTree tree;
  auto* rootFrame = new TMemoryFrame(&tree);
  TRef<TRootControl> root(new TRootControl(rootFrame));
  root->SETSIZE(100, 100);
  auto* button = new TClickControl(root->ADDFRAME());
  button->SETSIZE(20, 20);
  TSeen seen;
  TRef<TFreeThenModal> listener(new TFreeThenModal(&seen));
  button->GETEVENTS()->ADD(CE_CLICK, listener.get());

  TClickRun run{rootFrame, &seen};
  GMainLoop* outer = g_main_loop_new(nullptr, FALSE);
  g_idle_add(ClickFromTheLoop, &run);
  g_timeout_add(150, QuitLoop, outer);
  g_main_loop_run(outer);
  g_main_loop_unref(outer);

  EXPECT_EQ(seen.ParkedInModal, 1) << "not collected inside the modal loop";
  EXPECT_EQ(seen.DestroyedInModal, 0);
  EXPECT_EQ(seen.DestroyedAfterHandler, 0) << "the handler's own code ran on parked memory";
  EXPECT_EQ(gDestroyed, 1) << "collected at the outer level";
  EXPECT_EQ(GARBAGECONTROLS->GetCount(), 0);
  EXPECT_EQ(root->GETFIRSTCHILD(), nullptr);
  OuterLoopIdle::DoneUnit();
}

}  // namespace
}  // namespace sp
