#include "base/math/SaturatedInt.h"

#include <cmath>

namespace sp {

namespace {

// v is already whole (or NaN or infinite).
int32_t Saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t SATURATEDROUND(double v) { return Saturate(std::nearbyint(v)); }
int32_t SATURATEDCEIL(double v) { return Saturate(std::ceil(v)); }
int32_t SATURATEDFLOOR(double v) { return Saturate(std::floor(v)); }

}  // namespace sp
