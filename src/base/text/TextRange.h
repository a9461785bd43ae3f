// Cutting of start and length arguments to a string, the one rule every text routine shares:
// ranges are cut to the string rather than rejected.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace sp {

// A range inside a string as 0-based offset and count, always within the string.
struct TTextRange {
  size_t Offset = 0;
  size_t Count = 0;
};

// 0-based start (negative taken as 0), length cut to what follows the start (negative as 0).
constexpr TTextRange CutRange0(size_t size, int64_t start, int64_t len) {
  size_t offset = start < 0 ? 0 : std::min(static_cast<size_t>(start), size);
  size_t count = len < 0 ? 0 : std::min(static_cast<size_t>(len), size - offset);
  return {offset, count};
}

// 1-based start (below 1 taken as 1), length cut to the end of the string.
constexpr TTextRange CutRange1(size_t size, int64_t start, int64_t len) {
  return CutRange0(size, (start < 1 ? 1 : start) - 1, len);
}

}  // namespace sp
