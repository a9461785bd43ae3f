#include "base/math/MVRANDOM.h"

#include <bit>

namespace sp {

namespace {

uint32_t RandomState = 0;

}  // namespace

void RANDOMIZE32(uint32_t seed) { RandomState = seed; }

uint32_t RANDOM32() {
  RandomState = RandomState * 1664525u + 1013904223u;
  return RandomState;
}

float RANDOMFLOAT() {
  // The state's low bits become the mantissa of a single in [1, 2).
  uint32_t bits = (RANDOM32() & 0x007FFFFFu) | 0x3F800000u;
  return std::bit_cast<float>(bits) - 1.0f;
}

}  // namespace sp
