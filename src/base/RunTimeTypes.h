// The integer point, size and rectangle that the whole system passes around, and the extended
// real type in which the numeric and geometry routines form their intermediate results.
#pragma once

#include <cstdint>
#include <limits>

namespace sp {

// 80-bit extended real: the geometry and math routines round to single or double only when they
// store, so their results depend on this width.
using TExtended = long double;
static_assert(std::numeric_limits<TExtended>::digits == 64,
              "the numeric routines need the 80-bit extended type (64-bit mantissa)");

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;
  bool operator==(const TSize&) const = default;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TRect&) const = default;
};

}  // namespace sp
