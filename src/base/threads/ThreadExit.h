// The hook through which a layer above lets go of what it keeps for a thread when the thread ends.
//
// Threads: THREADEXITPROC is called on a TThread's own thread once its THREADPROC has returned,
// before its end is announced (so before a waiter's join returns). It is set at unit
// initialisation only (base/core/Hooks.h).
#pragma once

#include "base/core/Hooks.h"

namespace sp {

// The renderer gives back the GL contexts the ending thread started, so that a thread's end never
// leaves them behind.
using TThreadExitProc = void (*)();
extern constinit THook<TThreadExitProc> THREADEXITPROC;

}  // namespace sp
