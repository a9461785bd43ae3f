// The constant case-folding data: the common (C), simple (S) and full (F) mappings of the
// Unicode case-folding file, packed by scripts/gen-unicode-tables into MVCASEFOLDINGRES.cpp.
#pragma once

#include <cstdint>
#include <span>

namespace sp {

// A run of folds: a running code point advances by Step, |Count| times, and each code point
// reached folds to itself plus Delta (minus Delta when Count is negative).
struct TPACKEDCASEPAIR {
  uint16_t Step;
  uint16_t Delta;
  int8_t Count;
};

// A code point and its full folding as UTF-16.
struct TFULLCASEPAIR {
  uint16_t Code;
  const char16_t* Folding;
};

extern const std::span<const TPACKEDCASEPAIR> COMMONCASEFOLDING;
extern const std::span<const TPACKEDCASEPAIR> SIMPLECASEFOLDING;
extern const std::span<const TFULLCASEPAIR> FULLCASEFOLDING;

}  // namespace sp
