// The one clock that times within the process: frames, the sound's heard position, traces.
// Any thread.
#pragma once

namespace sp {

// Milliseconds on the system's monotonic clock (CLOCK_MONOTONIC, which the standard library's
// steady clock reads too), with their fraction; never goes back, counts from an arbitrary start.
double MONOTONICMS();

}  // namespace sp
