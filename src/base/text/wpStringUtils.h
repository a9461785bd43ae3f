// Text routines shared by the readers of text files and the lists: the tolerant UTF-8 decoder,
// casing of UTF-16 text in the system locale, and the localized string comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text/mvUTF8.h"

namespace sp {

// Decodes text-file bytes (0-based range): the text ends at the first byte that cannot start a
// character, and a character cut off by the end of the range is dropped. Every 8-bit text is read
// as UTF-8, whatever the code page says.
std::u16string DECODESTRING(const TBYTEDYNARRAY& bytes, int32_t start, int32_t len,
                            int32_t codePage);

std::u16string WIDEUPPERCASE(std::u16string_view s);
std::u16string WIDEUPPERCASE(std::u16string_view s, int32_t start);
std::u16string WIDEUPPERCASE(std::u16string_view s, int32_t start, int32_t len);
std::u16string WIDELOWERCASE(std::u16string_view s);
std::u16string WIDELOWERCASE(std::u16string_view s, int32_t start, int32_t len);

// -1, 0 or 1 in the system locale's order, letter case ignored when asked.
int32_t COMPARESTRING(std::u16string_view a, std::u16string_view b, bool ignoreCase);
// The same over two 1-based ranges.
int32_t COMPARESTRING(std::u16string_view a, int32_t aStart, int32_t aLength, std::u16string_view b,
                      int32_t bStart, int32_t bLength, bool ignoreCase);

namespace wpStringUtils {
// The tolerant decoder of DECODESTRING over a 0-based range of a byte array.
std::u16string UTF8TOWIDESTRINGEX(const TBYTEDYNARRAY& bytes, int32_t start, int32_t len);
}  // namespace wpStringUtils

}  // namespace sp
