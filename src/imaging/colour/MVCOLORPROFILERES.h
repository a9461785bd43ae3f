// The ICC data of the built-in colour profiles, generated once by MVCOLORPROFILERES.py.
#pragma once

#include <cstdint>
#include <span>

namespace sp {

extern const std::span<const uint8_t> SRGB_ICM;
extern const std::span<const uint8_t> ADOBERGB1998_ICC;
extern const std::span<const uint8_t> FUNKY_ICC;

}  // namespace sp
