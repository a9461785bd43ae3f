/*
 * Classifies UTF-16 code units through a table with one entry per unit and derives a text's base
 * direction from it. WCHARBIDITYPESINIT, reached through InitUnit, has to run first: until then
 * the table is all 0 and each text gets base level 0.
 */
#include "imaging/text/MVBIDIUTILS.h"

#include <algorithm>
#include <array>

namespace sp {

namespace {

std::array<uint8_t, 65536> gBidiTypes{};

void SetRange(char16_t first, char16_t last, uint8_t type) {
  // The 32-bit counter lets a range end at 0xFFFF; a char16_t counter would wrap to 0 and never
  // stop.
  for (uint32_t c = first; c <= last; ++c) gBidiTypes[c] = type;
}

}  // namespace

void WCHARBIDITYPESINIT() {
  gBidiTypes.fill(0);
  SetRange(u'A', u'Z', 1);
  SetRange(u'a', u'z', 1);
  SetRange(0x00C0, 0x00F6, 1);
  SetRange(0x00F9, 0x02A8, 1);
  SetRange(0x0401, 0x044F, 1);
  SetRange(0x0451, 0x045C, 1);
  SetRange(0x0591, 0x05F4, 2);
  SetRange(0x0660, 0x0669, 3);
  SetRange(0x06F0, 0x06F9, 3);
  SetRange(u'0', u'9', 4);
  SetRange(0x0621, 0x064A, 5);
  SetRange(0x066E, 0x06D3, 5);
  SetRange(0x0300, 0x037F, 6);
  SetRange(0x064B, 0x0652, 6);
  for (char16_t c : {u',', u'.', u'/', char16_t(0x202F)}) gBidiTypes[c] = 7;
}

uint8_t WCHARBIDITYPE(char16_t c) { return gBidiTypes[c]; }

// Digits, marks and separators do not decide: "12 a" gives 0 because of its "a", and a range
// without a strong character also gives 0.
int32_t GETSTRINGBASELEVEL(std::u16string_view text, int32_t start, int32_t count) {
  const int64_t first = std::max<int64_t>(start, 1);
  const int64_t last = std::min<int64_t>(int64_t(start) + count - 1, int64_t(text.size()));
  for (int64_t i = first; i <= last; ++i) {
    const uint8_t type = gBidiTypes[text[i - 1]];
    if (type == 1) return 0;
    if (type == 2 || type == 5) return 1;
  }
  return 0;
}

namespace MVBIDIUTILS {
void InitUnit() { WCHARBIDITYPESINIT(); }
void DoneUnit() {}
}  // namespace MVBIDIUTILS

}  // namespace sp
