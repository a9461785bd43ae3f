// The ten preset tone curves as stored records: a 32-bit little-endian name length, the name, then
// a curve stream of big-endian 16-bit fields.
#pragma once

#include <cstdint>
#include <vector>

namespace sp {

inline constexpr int32_t LINEAR = 0;
inline constexpr int32_t CONE = 1;
inline constexpr int32_t CONEINV = 2;
inline constexpr int32_t COVEDEEP = 3;
inline constexpr int32_t COVESHALLOW = 4;
inline constexpr int32_t GAUSSIAN = 5;
inline constexpr int32_t HALFROUND = 6;
inline constexpr int32_t RING = 7;
inline constexpr int32_t RINGDOUBLE = 8;
inline constexpr int32_t TOOTH = 9;
inline constexpr int32_t SPREADCOUNT = 10;

// The record of preset index (0..SPREADCOUNT-1).
const std::vector<uint8_t>& SPREADRECORD(int32_t index);

}  // namespace sp
