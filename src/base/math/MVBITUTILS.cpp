#include "base/math/MVBITUTILS.h"

namespace sp {

uint32_t MINPOWEROF2(uint32_t n) {
  uint32_t highest = n;
  // Clear the lower set bits one at a time until only the highest is left.
  while (highest & (highest - 1)) highest &= highest - 1;
  return highest < n ? highest << 1 : highest;
}

int32_t _NONZERROCOUNT(uint32_t value) {
  value = value - ((value >> 1) & 0x55555555u);
  value = (value & 0x33333333u) + ((value >> 2) & 0x33333333u);
  value = (value + (value >> 4)) & 0x0F0F0F0Fu;
  return static_cast<int32_t>((value * 0x01010101u) >> 24);
}

}  // namespace sp
