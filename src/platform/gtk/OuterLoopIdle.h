// Fills CALLATOUTERLOOP over GLib: a source on the main context that is ready only while the
// main loop runs at its outermost level (no dispatch on the stack), so a nested loop, such as a
// modal window run from inside a handler, never dispatches it. What the procedures raise is
// swallowed.
//
// Threads: main thread only.
#pragma once

#include "base/threads/OuterLoopCalls.h"

namespace sp {

// The hook's procedure: queues proc (once) and attaches the source when none waits.
void CALLATOUTERLOOPIDLE(TOuterLoopProc proc);

namespace OuterLoopIdle {
void InitUnit();
// Empties the hook and drops the source with the procedures still waiting.
void DoneUnit();
}  // namespace OuterLoopIdle

}  // namespace sp
