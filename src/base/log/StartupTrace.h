// Marks of the start-up stages, for measuring the way from launch to the first frame: with the
// environment variable SP_STARTUP_TRACE set, the first time a stage is reached one line
// "startup STAGE MS" goes to standard error, MS on the monotonic clock (the clock a parent that
// started the process reads as steady time). Without the variable nothing is written.
//
// Threads: any thread.
#pragma once

namespace sp {

// name: a string literal; only its first mark in the process is written.
void STARTUPSTAGE(const char* name);

}  // namespace sp
