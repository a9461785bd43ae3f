// Reads what an X window shows, through a connection of its own: what a user would see.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/pixels/mvColorTypes.h"

namespace sp::test {

// The window's pixels, top row first, alpha 255; empty when the window cannot be read.
std::vector<TFColorA> ReadXWindowPixels(uint64_t window, int32_t width, int32_t height);

}  // namespace sp::test
