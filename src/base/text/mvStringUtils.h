// Small UTF-16 text routines: trimming, the numbered-placeholder formatter and integer parsing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/core/wpExceptions.h"

namespace sp {

SP_DECLARE_EXCEPTION(EConvertError, TCommonException);

// s without leading and trailing spaces (U+0020 only).
std::u16string TRIM(std::u16string_view s);
// s without trailing code units up to U+0020.
std::u16string TRIMRIGHT(std::u16string_view s);
// Replaces each "%n" by argument n (1-based); a "%" without a valid argument number is removed
// with its digits.
std::u16string FORMATMSGA(std::string_view fmt, const std::vector<std::string>& args);

// An optional sign, then decimal digits or "$" and hexadecimal digits; raises EConvertError
// when s is not such an integer within 32 bits.
int32_t STRTOINT(std::u16string_view s);
int32_t STRTOINTDEF(std::u16string_view s, int32_t defaultValue);

}  // namespace sp
