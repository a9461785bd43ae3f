// The extended real type in which the numeric and geometry routines form their intermediate
// results, beside the integer point, size and rectangle of the run-time library.
#pragma once

#include <cstdint>
#include <limits>

#include "base/core/Types.h"

namespace sp {

// 80-bit extended real: the geometry and math routines round to single or double only when they
// store, so their results depend on this width.
using TExtended = long double;
static_assert(std::numeric_limits<TExtended>::digits == 64,
              "the numeric routines need the 80-bit extended type (64-bit mantissa)");

}  // namespace sp
