#include "platform/gtk/OuterLoopIdle.h"

#include <glib.h>

#include <algorithm>
#include <vector>

#include "platform/gtk/SwallowedExceptions.h"

namespace sp {

namespace {

std::vector<TOuterLoopProc> gWaiting;
GSource* gSource = nullptr;

// g_main_depth counts the dispatches on the stack: 0 while the outermost loop prepares and
// checks its sources, 1 or more inside any callback and so inside any loop nested in one.
gboolean Prepare(GSource*, gint* timeout) {
  *timeout = -1;
  return !gWaiting.empty() && g_main_depth() == 0;
}

gboolean Check(GSource*) { return !gWaiting.empty() && g_main_depth() == 0; }

gboolean Dispatch(GSource*, GSourceFunc, gpointer) {
  std::vector<TOuterLoopProc> procs;
  procs.swap(gWaiting);
  for (TOuterLoopProc proc : procs) {
    try {
      proc();
    } catch (...) {
      LOGSWALLOWEDEXCEPTION("CALLATOUTERLOOP", "Dispatch");
    }
  }
  if (!gWaiting.empty()) return G_SOURCE_CONTINUE;
  gSource = nullptr;
  return G_SOURCE_REMOVE;
}

GSourceFuncs gFuncs = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};

}  // namespace

void CALLATOUTERLOOPIDLE(TOuterLoopProc proc) {
  if (!proc) return;
  if (std::find(gWaiting.begin(), gWaiting.end(), proc) == gWaiting.end())
    gWaiting.push_back(proc);
  if (gSource) return;
  gSource = g_source_new(&gFuncs, sizeof(GSource));
  g_source_set_priority(gSource, G_PRIORITY_DEFAULT_IDLE);
  g_source_attach(gSource, nullptr);
  g_source_unref(gSource);
}

namespace OuterLoopIdle {

void InitUnit() { CALLATOUTERLOOP = CALLATOUTERLOOPIDLE; }

void DoneUnit() {
  CALLATOUTERLOOP = nullptr;
  gWaiting.clear();
  if (gSource) g_source_destroy(gSource);
  gSource = nullptr;
}

}  // namespace OuterLoopIdle
}  // namespace sp
