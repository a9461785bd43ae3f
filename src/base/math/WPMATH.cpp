#include "base/math/WPMATH.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace sp {

namespace {

using E = TExtended;

constexpr E PI = std::numbers::pi_v<E>;
constexpr E DEFAULT_ZERO_TOLERANCE = 1e-16L;

// Truncation toward zero into 64 bits, keeping the low 32. Out of the 64-bit range (and for NaN)
// the processor's conversion gives its "integer indefinite" 8000000000000000, whose low half is 0.
uint32_t TruncLow32(E x) {
  constexpr E two63 = 9223372036854775808.0L;
  if (!(x > -two63 && x < two63)) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
}

}  // namespace

E DEGTORAD(E x) { return x * PI / 180; }

E INTPOWER(E base, int32_t exponent) {
  // The magnitude in 64 bits, so that the most negative exponent has one.
  uint64_t n = exponent < 0 ? -static_cast<int64_t>(exponent) : exponent;
  E result = 1;
  while (n > 0) {
    if (n & 1) result *= base;
    n >>= 1;
    if (n > 0) base *= base;
  }
  return exponent < 0 ? 1 / result : result;
}

E POWER(E base, E exponent) {
  if (exponent == 0) return 1;
  if (base == 0 && exponent > 0) return 0;
  if (std::trunc(exponent) == exponent && std::fabs(exponent) <= 2147483647.0L)
    return INTPOWER(base, static_cast<int32_t>(exponent));
  return std::exp(exponent * std::log(base));
}

E ARCTAN2(E y, E x) { return std::atan2(y, x); }

E ARCCOS(E x) { return ARCTAN2(std::sqrt(1 - x * x), x); }

E ARCSIN(E x) { return ARCTAN2(x, std::sqrt(1 - x * x)); }

E TAN(E x) { return std::tan(x); }

E COTAN(E x) { return 1 / std::tan(x); }

E COT(E x) { return COTAN(x); }

E ARCCOT(E x) {
  if (ISZERO(x)) return PI / 2;
  return std::atan(1 / x);
}

E HYPOT(E a, E b) {
  E m = std::fabs(a);
  E s = std::fabs(b);
  if (s > m) std::swap(m, s);
  if (s == 0) return m;
  E ratio = s / m;
  return m * std::sqrt(ratio * ratio + 1);
}

E LOG2(E x) { return std::log2(x); }

int32_t CEIL(E x) {
  uint32_t result = TruncLow32(x);
  if (x - std::trunc(x) > 0) ++result;
  return static_cast<int32_t>(result);
}

int32_t FLOOR(E x) {
  uint32_t result = TruncLow32(x);
  if (x - std::trunc(x) < 0) --result;
  return static_cast<int32_t>(result);
}

TValueSign SIGN(double x) {
  if (x < 0) return -1;
  if (x > 0) return 1;
  return 0;
}

bool ISZERO(E x, E eps) {
  if (eps == 0) eps = DEFAULT_ZERO_TOLERANCE;
  return std::fabs(x) <= eps;
}

}  // namespace sp
