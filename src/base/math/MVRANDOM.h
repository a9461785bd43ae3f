// A fast 32-bit linear congruential generator for reproducible or cheap random sequences. Its
// state is process-wide, 0 at program start and not locked: each caller uses it from one thread.
#pragma once

#include <cstdint>

namespace sp {

void RANDOMIZE32(uint32_t seed);
// The next state: state * 1664525 + 1013904223, modulo 2^32.
uint32_t RANDOM32();
// [0, 1) in steps of 2^-23, from the low 23 bits of the next state.
float RANDOMFLOAT();

}  // namespace sp
