// The character-information table of all 65536 UTF-16 code units, built on first use from the
// constant character data: comparison key, lower-case form, class, combining class and canonical
// decomposition of each unit. The case- and accent-aware comparison reads it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/text/UnicodeCharTables.h"

namespace sp {

// A composed unit whose decomposition is exactly Base followed by the mark that holds this entry.
struct TMapInfo {
  uint16_t Base;
  uint16_t Composed;
};

struct TWideCharInfo {
  // Equal for units that compare alike ignoring case (a letter's lower-case form); 0 when the
  // unit is not assigned.
  uint16_t Key;
  uint16_t Lower;
  uint8_t Category;
  // Set when the unit is the second element of a two-element decomposition.
  uint8_t SecondOfPair;
  // Set when the unit has a lower-case form other than itself.
  uint8_t LetterCase;
  uint8_t CombiningClass;
  // The canonical decomposition; its first element leads to the base character.
  uint8_t DecompositionLength;
  uint16_t Decomposition[2];
  // This mark's entries in the shared list of (base, composed) pairs.
  uint32_t MapsStart;
  uint32_t MapsCount;
};

// Indexed by code unit; empty until INITWIDECHARSINFO (or the first WIDECHARINFO) and after
// DISPOSEWIDECHARSINFO.
extern std::vector<TWideCharInfo> WIDECHARSINFO;

void ERASEWIDECHARSINFO();
void INITWIDECHARSINFO();
void DISPOSEWIDECHARSINFO();

// The entry of a unit; the first call builds the table. Threads: any.
const TWideCharInfo& WIDECHARINFO(char16_t u);
// The (base, composed) pairs of a mark.
std::span<const TMapInfo> WIDECHARMAPS(char16_t mark);
// Advances i to the next assigned code unit (at most to 0x10000).
void SKIPUNDECLARED(uint32_t& i);
// Follows first elements of decompositions down to the base character.
char16_t GETBASEWIDECHAR(char16_t u);
// Order of the character classes where two differing characters belong to different classes.
uint8_t CATEGORYRANK(uint8_t category);

namespace mvUnicodeCharInfo {
void InitUnit();
void DoneUnit();
}  // namespace mvUnicodeCharInfo

}  // namespace sp
