// Small bit utilities: powers of two for texture and buffer sizes, bit counts and per-byte tables.
#pragma once

#include <array>
#include <cstdint>

namespace sp {

// The smallest power of two not below n; 0 for 0. Above 2^31 there is none in 32 bits: 0.
uint32_t MINPOWEROF2(uint32_t n);
// Number of set bits.
int32_t _NONZERROCOUNT(uint32_t value);

namespace MVBITUTILS {

constexpr std::array<uint8_t, 16> FLIP4 = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                                           0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};

template <class Fn>
constexpr std::array<uint8_t, 256> ByteTable(Fn fn) {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(fn(i));
  return table;
}

}  // namespace MVBITUTILS

// The bit-reversed byte.
constexpr std::array<uint8_t, 256> FLIP8 = MVBITUTILS::ByteTable(
    [](int b) { return (MVBITUTILS::FLIP4[b & 0xF] << 4) | MVBITUTILS::FLIP4[b >> 4]; });
// Set bits per byte.
constexpr std::array<uint8_t, 256> NZCNT8 = MVBITUTILS::ByteTable([](int b) {
  int n = 0;
  for (; b; b >>= 1) n += b & 1;
  return n;
});
// Zero bits above the highest set bit; 8 for 0.
constexpr std::array<uint8_t, 256> LEADZERROCOUNT8 = MVBITUTILS::ByteTable([](int b) {
  int n = 8;
  for (; b; b >>= 1) --n;
  return n;
});
// Zero bits below the lowest set bit; 8 for 0.
constexpr std::array<uint8_t, 256> FINALZERROCOUNT8 = MVBITUTILS::ByteTable([](int b) {
  if (b == 0) return 8;
  int n = 0;
  for (; !(b & 1); b >>= 1) ++n;
  return n;
});

}  // namespace sp
