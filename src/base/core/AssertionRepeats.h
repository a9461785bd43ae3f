// How often the same assertion line is written in a row: a check that fails for every object of
// a large show, every frame, must not fill the output with one line.
#pragma once

namespace sp {

// An assertion line equal to the one before it is written this many times in a row at most.
inline constexpr int kAssertionRepeatsWritten = 3;

// Forgets the line written last, so that its next repeat is written again (a test that reads
// standard output starts afresh).
void FORGETLASTASSERTION();

}  // namespace sp
