// The bidirectional type of each UTF-16 code unit, enough to tell whether a text starts
// right-to-left.
#pragma once

#include <cstdint>
#include <string_view>

namespace sp {

// Types: 0 neutral, 1 left-to-right, 2 right-to-left, 3 Arabic number, 4 European number,
// 5 Arabic letter, 6 non-spacing mark, 7 common separator.
uint8_t WCHARBIDITYPE(char16_t c);
void WCHARBIDITYPESINIT();
// 1 when the first strongly directional character of the 1-based range is right-to-left.
int32_t GETSTRINGBASELEVEL(std::u16string_view text, int32_t start, int32_t count);

namespace MVBIDIUTILS {
void InitUnit();
void DoneUnit();
}  // namespace MVBIDIUTILS

}  // namespace sp
