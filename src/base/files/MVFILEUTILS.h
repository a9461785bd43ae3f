// Joining paths, relative paths with "../" and %NAME% tokens. Paths are UTF-16 text with '/' as
// the only delimiter; positions in the interface count from 1.
#pragma once

#include <cstdint>
#include <string>

namespace sp {

// Joins a and b with exactly one '/' between them (an empty a gives b).
std::u16string SMARTCONCATPATH(const std::u16string& a, const std::u16string& b);
// dest relative to the folder base, compared without regard to case.
std::u16string EXTRACTRELATIVEPATH(const std::u16string& base, const std::u16string& dest);
// rel made absolute against the folder base; leading "../" climb out of base.
std::u16string RESTOREABSOLUTEPATH(const std::u16string& base, const std::u16string& rel);
// Finds the next token between two '%' signs from pos: name receives it with both signs
// (case-folded when fold) and pos the index after it. False, with pos past the end, when none.
bool FINDENVVARIABLE(const std::u16string& text, int32_t& pos, std::u16string& name, bool fold);

}  // namespace sp
