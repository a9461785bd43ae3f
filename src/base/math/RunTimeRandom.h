// The process-wide random generator of the run-time library: the slide loader, the engine, the
// music source and the formula calculator draw from it at once, so every call takes one lock.
// Randomize seeds it from the clock; tests seed it with RandSeed to get repeatable sequences.
#pragma once

#include <cstdint>

namespace sp {

// Seeds the generator from the clock.
void Randomize();
// Seeds the generator with a fixed value: the same seed gives the same sequence.
void RandSeed(uint64_t seed);
// A uniform integer in 0 .. range - 1; 0 when range is 0 or negative.
int32_t Random(int32_t range);
// A uniform real in [0, 1).
double Random();

}  // namespace sp
