// Work queued for the main loop's outermost level, on the default GLib context without a display.
#include "platform/gtk/OuterLoopIdle.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <vector>

namespace sp {
namespace {

std::vector<int> gTrace;  // the main depth each run of Proc saw
int gInNested = -1;       // runs seen while the nested loop was running

void Proc() { gTrace.push_back(g_main_depth()); }

gboolean QuitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

// A handler that queues the work and then runs a nested loop, as a modal window would.
gboolean HandlerWithModalLoop(gpointer) {
  CALLATOUTERLOOP(Proc);
  CALLATOUTERLOOP(Proc);  // asked twice while waiting: runs once
  GMainLoop* nested = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(40, QuitLoop, nested);
  g_main_loop_run(nested);
  g_main_loop_unref(nested);
  gInNested = int(gTrace.size());
  return G_SOURCE_REMOVE;
}

TEST(OuterLoopIdle, RunsAtTheOuterLevelNeverInsideANestedLoop) {
  ASSERT_TRUE(CALLATOUTERLOOP) << "the platform units fill the hook";
  gTrace.clear();
  GMainLoop* outer = g_main_loop_new(nullptr, FALSE);
  g_idle_add(HandlerWithModalLoop, nullptr);
  g_timeout_add(120, QuitLoop, outer);
  g_main_loop_run(outer);
  g_main_loop_unref(outer);
  EXPECT_EQ(gInNested, 0);
  EXPECT_EQ(gTrace, std::vector<int>{1});
}

TEST(OuterLoopIdle, FinalisationDropsWhatWaits) {
  gTrace.clear();
  CALLATOUTERLOOP(Proc);
  OuterLoopIdle::DoneUnit();
  EXPECT_FALSE(CALLATOUTERLOOP);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(gTrace.empty());
  OuterLoopIdle::InitUnit();
}

}  // namespace
}  // namespace sp
