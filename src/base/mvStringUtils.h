// Small UTF-16 text routines: trimming, the numbered-placeholder formatter and integer parsing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sp {

// s without leading and trailing spaces (U+0020 only).
std::u16string TRIM(std::u16string_view s);
// s without trailing code units up to U+0020.
std::u16string TRIMRIGHT(std::u16string_view s);
// Replaces each "%n" by argument n (1-based); a "%" without a valid argument number is removed
// with its digits.
std::u16string FORMATMSGA(std::string_view fmt, const std::vector<std::string>& args);

}  // namespace sp
