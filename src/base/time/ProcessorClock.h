// The processor time the process has used, all its threads together: it stands while the process
// is stopped or the machine gives it no processor, and runs while any of its threads works. Set
// against real time it tells a process that stood from one that was busy.
//
// Threads: any thread. PROCESSORCLOCK is a hook: set only while no thread runs.
#pragma once

#include "base/core/Hooks.h"

namespace sp {

// Milliseconds of processor time (CLOCK_PROCESS_CPUTIME_ID), from an arbitrary start; read
// through PROCESSORCLOCK when a test has put its own clock there.
double PROCESSORMS();

using TProcessorClockProc = double (*)();
// Empty: the system's count for this process.
extern THook<TProcessorClockProc> PROCESSORCLOCK;

}  // namespace sp
