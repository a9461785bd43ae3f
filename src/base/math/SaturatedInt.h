// Sizes and positions computed in floating point from a show's numbers (a scale of 60000, a huge
// shadow size, NaN or infinity from its project text) become pixel counts here: out of range they
// stop at the int32 limits instead of being undefined; NaN counts as 0.
#pragma once

#include <cstdint>

namespace sp {

int32_t SATURATEDROUND(double v);
int32_t SATURATEDCEIL(double v);
int32_t SATURATEDFLOOR(double v);

}  // namespace sp
