// A small open hash from 8-bit text keys to 32-bit integers (the GUID store, the video-source
// cache), and the hash recurrence shared with the string-keyed hash list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sp {

// One step of the ELF (PJW) hash: only the low byte of each unit counts.
constexpr uint32_t ElfHashStep(uint32_t h, uint32_t unit) {
  h = (h << 4) + (unit & 0xFF);
  uint32_t g = h & 0xF0000000u;
  if (g != 0) h = (h ^ (g >> 24)) & 0x0FFFFFFFu;
  return h;
}

uint32_t HASHPJWANSI(std::string_view s);

struct TIntHashItem {
  std::string Key;
  uint32_t Hash = 0;
  int32_t Value = 0;
  // 0-based index of the next item of the same chain, -1 at the end.
  int32_t Next = -1;
  // Item slots double as bucket heads: 1-based index of the first item of the chain of the
  // bucket whose number is this slot's index, 0 for an empty bucket.
  int32_t Head = 0;
};

struct TIntHashList {
  std::vector<TIntHashItem> Items;
  // Number of buckets and of item slots: 0 or a power of two.
  int32_t Size = 0;
  // Slots 0..Count-1 are in use.
  int32_t Count = 0;
  // 1-based index of the first reusable slot, 0 when none.
  int32_t FreeHead = 0;
};

void INTHASHLIST_SETSIZE(TIntHashList& list, int32_t n);
int32_t INTHASHLIST_ALLOCITEM(TIntHashList& list, std::string_view key, uint32_t hash,
                              int32_t value);
int32_t INTHASHLIST_FINDPREVINDEX(const TIntHashList& list, std::string_view key, int32_t start);
int32_t INTHASHLIST_FINDINDEX(const TIntHashList& list, std::string_view key);
int32_t INTHASHLIST_GETVALUE(const TIntHashList& list, std::string_view key, int32_t defaultValue);
void INTHASHLIST_SETVALUE(TIntHashList& list, std::string_view key, int32_t value);

}  // namespace sp
