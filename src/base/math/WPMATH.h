// The program's own numeric routines: rounding to integers, powers, trigonometry, minimum and
// maximum by type, sign and a zero test. All real arithmetic is in 80-bit extended precision.
#pragma once

#include <cstdint>

#include "base/core/RunTimeTypes.h"

namespace sp {

// -1, 0 or +1.
using TValueSign = int8_t;

TExtended DEGTORAD(TExtended x);
TExtended INTPOWER(TExtended base, int32_t exponent);
TExtended POWER(TExtended base, TExtended exponent);
TExtended ARCTAN2(TExtended y, TExtended x);
TExtended ARCCOS(TExtended x);
TExtended ARCSIN(TExtended x);
TExtended TAN(TExtended x);
TExtended COTAN(TExtended x);
TExtended COT(TExtended x);
TExtended ARCCOT(TExtended x);
TExtended HYPOT(TExtended a, TExtended b);
TExtended LOG2(TExtended x);
int32_t CEIL(TExtended x);
int32_t FLOOR(TExtended x);

constexpr int32_t MIN(int32_t a, int32_t b) { return a < b ? a : b; }
constexpr int64_t MIN(int64_t a, int64_t b) { return a < b ? a : b; }
constexpr float MIN(float a, float b) { return a < b ? a : b; }
constexpr double MIN(double a, double b) { return a < b ? a : b; }
constexpr TExtended MIN(TExtended a, TExtended b) { return a < b ? a : b; }
constexpr int32_t MAX(int32_t a, int32_t b) { return a > b ? a : b; }
constexpr int64_t MAX(int64_t a, int64_t b) { return a > b ? a : b; }
constexpr float MAX(float a, float b) { return a > b ? a : b; }
constexpr double MAX(double a, double b) { return a > b ? a : b; }
constexpr TExtended MAX(TExtended a, TExtended b) { return a > b ? a : b; }

TValueSign SIGN(double x);
// An eps of 0 stands for the default tolerance 1e-16.
bool ISZERO(TExtended x, TExtended eps = 0);

}  // namespace sp
