// Work that must run where no handler code can be on the stack: from the main loop's outermost
// level, never inside a nested loop (such as a modal window run from inside a handler). The
// platform's main loop fills the hook; while it is empty nothing is scheduled and the work waits
// for its unit's finalisation.
//
// Threads: main thread only; the hook is set during unit initialisation (base/core/Hooks.h).
#pragma once

#include "base/core/Hooks.h"

namespace sp {

using TOuterLoopProc = void (*)();
// Runs proc once, the next time the main loop is idle at its outermost level. Asking again for a
// proc that is still waiting schedules it once.
using TCallAtOuterLoopFunc = void (*)(TOuterLoopProc proc);
extern THook<TCallAtOuterLoopFunc> CALLATOUTERLOOP;

}  // namespace sp
