/*
 * Keeps items in one vector and chains them by index, so growing the vector does not break the
 * links. A key's hash, masked by the table size, picks a slot whose Head starts the chain, and
 * Next leads on from there. Setting a value looks the key up first and allocates an item only on a
 * miss.
 */
#include "base/containers/mvHashUtils.h"

#include <bit>

#include "base/core/SysObj2.h"

namespace sp {
namespace {

// Has to be a power of two, as doubling keeps it one and BucketOf masks with Size - 1.
constexpr int32_t kFirstSize = 16;

int32_t BucketOf(const TIntHashList& list, uint32_t hash) {
  return static_cast<int32_t>(hash & static_cast<uint32_t>(list.Size - 1));
}

// Head is 1-based and Next 0-based: with Head 5, pushing slot 7 stores Next 4 and Head 8, while an
// empty bucket's 0 turns into the end mark -1.
void PushFront(TIntHashList& list, int32_t index) {
  TIntHashItem& head = list.Items[BucketOf(list, list.Items[index].Hash)];
  list.Items[index].Next = head.Head - 1;
  head.Head = index + 1;
}

}  // namespace

uint32_t HASHPJWANSI(std::string_view s) {
  uint32_t h = 0;
  for (char c : s) h = ElfHashStep(h, static_cast<unsigned char>(c));
  return h;
}

void INTHASHLIST_SETSIZE(TIntHashList& list, int32_t n) {
  // A size that cannot hold the items in use would drop them or index past the table.
  if (!SP_ASSERT(n >= 0 && n >= list.Count, "")) return;
  SP_ASSERT(std::has_single_bit(static_cast<uint32_t>(n)), "");
  // A new size changes the mask and so the buckets; the old chains are dropped and rebuilt from
  // the stored hashes.
  for (TIntHashItem& item : list.Items) item.Head = 0;
  list.Size = n;
  list.Items.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < list.Count; ++i) PushFront(list, i);
}

// Does not look for an existing key: a duplicate goes to the front of the chain and hides the
// older item. The hash must be HASHPJWANSI of the key, or FINDINDEX searches another bucket.
int32_t INTHASHLIST_ALLOCITEM(TIntHashList& list, std::string_view key, uint32_t hash,
                              int32_t value) {
  int32_t index;
  if (list.FreeHead > 0) {
    index = list.FreeHead - 1;
    list.FreeHead = list.Items[index].Next + 1;
  } else {
    if (list.Count >= list.Size)
      INTHASHLIST_SETSIZE(list, list.Size == 0 ? kFirstSize : 2 * list.Size);
    if (!SP_ASSERT(list.Count < list.Size, "")) return -1;
    index = list.Count++;
  }
  // Taken only after any growth, since resizing the vector invalidates references to its items.
  TIntHashItem& item = list.Items[index];
  item.Key.assign(key);
  item.Hash = hash;
  item.Value = value;
  PushFront(list, index);
  return index;
}

int32_t INTHASHLIST_FINDPREVINDEX(const TIntHashList& list, std::string_view key, int32_t start) {
  for (int32_t i = start; i >= 0; i = list.Items[i].Next)
    if (list.Items[i].Key == key) return i;
  return -1;
}

int32_t INTHASHLIST_FINDINDEX(const TIntHashList& list, std::string_view key) {
  // An empty table has no slot to read a Head from.
  if (list.Size <= 0) return -1;
  int32_t start = list.Items[BucketOf(list, HASHPJWANSI(key))].Head - 1;
  return INTHASHLIST_FINDPREVINDEX(list, key, start);
}

int32_t INTHASHLIST_GETVALUE(const TIntHashList& list, std::string_view key, int32_t defaultValue) {
  int32_t i = INTHASHLIST_FINDINDEX(list, key);
  return i >= 0 ? list.Items[i].Value : defaultValue;
}

void INTHASHLIST_SETVALUE(TIntHashList& list, std::string_view key, int32_t value) {
  int32_t i = INTHASHLIST_FINDINDEX(list, key);
  if (i >= 0)
    list.Items[i].Value = value;
  else
    INTHASHLIST_ALLOCITEM(list, key, HASHPJWANSI(key), value);
}

}  // namespace sp
