// Case- and accent-aware comparison of UTF-16 text and its decomposing lower-case conversion,
// over the character-information table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sp {

enum TCompareResult : uint8_t { crLess = 0, crEqual = 1, crGreater = 2 };

// Compares two 1-based ranges ignoring letter case; accents count after the base letters.
TCompareResult COMPAREWIDESTRINGIGNORECASE(std::u16string_view a, int32_t aStart, int32_t aLen,
                                           std::u16string_view b, int32_t bStart, int32_t bLen);
// True when the whole strings compare equal ignoring case.
bool COMPAREWSTRING(std::u16string_view a, std::u16string_view b);
// The canonically decomposed form of the 1-based range: base characters followed by their marks
// in combining-class order.
std::u16string NORMALIZEWIDESTRING(std::u16string_view s, int32_t start, int32_t len);
// The decomposed range in lower case; len < 0 means to the end.
std::u16string LOWERCASE(std::u16string_view s, int32_t start, int32_t len);

// Compares two mark lists from their last element backwards; with all compared marks equal, the
// side with more marks is greater.
TCompareResult COMPAREMARKS(const char16_t* marksA, int32_t nA, const char16_t* marksB, int32_t nB);
// Places one mark into the pending marks: a starter is appended, any other mark moves left past
// the preceding non-starters of greater class (or of equal class and greater code).
void NORMALIZEMARK(std::vector<char16_t>& marks, char16_t mark);
// Places the marks of a unit's decomposition (recursively), or the unit itself when it is a
// mark, into the pending marks.
void SEPARATEMARKS(std::vector<char16_t>& marks, char16_t u);

namespace mvWideStringUtils {
void InitUnit();
void DoneUnit();
}  // namespace mvWideStringUtils

}  // namespace sp
