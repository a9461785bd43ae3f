// The demo show made whole: its pictures painted and encoded, its music synthesised and encoded,
// its project text written, all packed into one container file.
//
// Threads: plain functions; any thread.
#pragma once

#include <string>

namespace sp::demo {

// Writes the show to path (through a temporary file beside it, so that a failed run leaves no
// half-written show behind). Throws std::runtime_error.
void WriteDemoShow(const std::string& path);

}  // namespace sp::demo
