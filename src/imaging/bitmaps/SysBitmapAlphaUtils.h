// Mixing two rows of bytes by a weight: the row mixer of the two-pass resampler, behind a hook.
#pragma once

#include <cstdint>

#include "base/core/Hooks.h"

namespace sp {

// (destination, a, b, weight in 1/256, count of bytes): each byte = a + (b - a) × weight / 256.
using TMixBytesAlphaFunc = void (*)(uint8_t* dst, const uint8_t* a, const uint8_t* b,
                                    int32_t weight, int32_t count);
// Hook, set by the unit's initialisation (base/core/Hooks.h).
extern THook<TMixBytesAlphaFunc> MIXBYTESALPHA;

// The fraction is dropped toward zero; four bytes at a time, then the rest one by one.
void MIXBYTESALPHAPASOPT(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t weight,
                         int32_t count);

namespace SysBitmapAlphaUtils {
void InitUnit();
void DoneUnit();
}  // namespace SysBitmapAlphaUtils

}  // namespace sp
