/*
 * Finds an entry by hashing its key to a bucket and walking that bucket's chain. The lookups that
 * go through SETCURRENTKEY share one cursor (key, bucket, entry), which also remembers a miss, so
 * that an insertion can reuse the bucket just found. Entries link and unlink themselves, and
 * unlinking resets a cursor that points at them.
 */
#include "base/containers/mvHashLists.h"

#include <algorithm>

#include "base/containers/mvHashUtils.h"

namespace sp {

void THashItem::CLEAR(bool freeItems) {
  while (TKeyItem* entry = First) {
    if (freeItems) entry->FREEITEMS();
    // Unlinked here, not by its release: an entry someone else still holds must leave the chain
    // now, or this loop would release it again and again.
    entry->Unlink();
    Free(entry);
  }
}

// The entries go with the bucket, but the values listed in them are left alone.
void THashItem::DISPOSE() {
  CLEAR(false);
  TRefObject::DISPOSE();
}

TKeyItem::TKeyItem(THashItem* bucket, std::u16string_view key) : Bucket(bucket), Key(key) {
  if (SP_ASSERT(bucket != nullptr, "")) LinkLast();
}

void TKeyItem::LinkLast() {
  Prev = Bucket->Last;
  if (Prev)
    Prev->Next = this;
  else
    Bucket->First = this;
  Bucket->Last = this;
}

// A second call does nothing, because the first clears Bucket: CLEAR unlinks an entry and its
// DISPOSE then asks again.
void TKeyItem::Unlink() {
  if (!Bucket) return;
  // A chain that disagrees is reported and mended as if it agreed.
  if (Prev) {
    SP_ASSERT(Prev->Next == this, "");
    Prev->Next = Next;
  } else {
    SP_ASSERT(Bucket->First == this, "");
    Bucket->First = Next;
  }
  if (Next) {
    SP_ASSERT(Next->Prev == this, "");
    Next->Prev = Prev;
  } else {
    SP_ASSERT(Bucket->Last == this, "");
    Bucket->Last = Prev;
  }
  // Without this the cursor could go on answering with an entry that has been released.
  if (Bucket->Owner) Bucket->Owner->ForgetCachedItem(this);
  Prev = Next = nullptr;
  Bucket = nullptr;
}

void TKeyItem::DISPOSE() {
  Unlink();
  TList::DISPOSE();
}

// One bucket at the least also keeps the modulo by the bucket count from dividing by zero.
THashList::THashList(int32_t bucketCount)
    : Buckets(static_cast<size_t>(std::max(bucketCount, 1)), nullptr) {}

// For "ab" the steps give 0x61, then 0x610 + 0x62 = 0x672; with 16 buckets that is bucket 2.
uint32_t THashList::GETHASH(std::u16string_view key) {
  uint32_t h = 0;
  for (char16_t unit : key) h = ElfHashStep(h, unit);
  return h;
}

THashItem* THashList::GETHASHITEM(uint32_t hash) {
  THashItem*& bucket = Buckets[hash % Buckets.size()];
  if (!bucket) bucket = new THashItem(this);
  return bucket;
}

TKeyItem* THashList::ALLOCKEYITEM(THashItem* bucket, std::u16string_view key) {
  return new TKeyItem(bucket, key);
}

void THashList::REMOVEKEYITEM(TKeyItem* item) { ForgetCachedItem(item); }

void THashList::ForgetCachedItem(TKeyItem* item) {
  if (item != CurItem) return;
  // A nil CurBucket is what forces the next search; an empty CurKey alone would still match an
  // empty key.
  CurKey.clear();
  CurBucket = nullptr;
  CurItem = nullptr;
}

// An override that treats more keys as equal needs a GETHASH that gives those keys the same hash,
// or they land in different buckets and never meet here.
bool THashList::COMPAREKEYVALUES(std::u16string_view a, std::u16string_view b) { return a == b; }

void THashList::SETCURRENTKEY(std::u16string_view key) {
  // Exact comparison even where a descendant compares keys more loosely.
  if (CurBucket && CurKey == key) return;
  CurKey = key;
  CurBucket = GETHASHITEM(GETHASH(key));
  CurItem = CurBucket->GetFirst();
  while (CurItem && !COMPAREKEYVALUES(CurItem->GetKey(), key)) CurItem = CurItem->GetNext();
}

TKeyItem* THashList::PEEKKEYITEM(std::u16string_view key) {
  // Reads the slot directly, since GETHASHITEM would create a missing bucket; both must map a hash
  // to the same slot.
  const THashItem* bucket = Buckets[GETHASH(key) % Buckets.size()];
  TKeyItem* item = bucket ? bucket->GetFirst() : nullptr;
  while (item && !COMPAREKEYVALUES(item->GetKey(), key)) item = item->GetNext();
  return item;
}

bool THashList::ISKEYEXISTS(std::u16string_view key) {
  SETCURRENTKEY(key);
  return CurItem != nullptr;
}

TKeyItem* THashList::GETKEYITEM(std::u16string_view key) {
  bool created;
  return FindOrAddKeyItem(key, created);
}

TKeyItem* THashList::GETKEYITEMEX(std::u16string_view key, bool& created) {
  return FindOrAddKeyItem(key, created);
}

TKeyItem* THashList::FindOrAddKeyItem(std::u16string_view key, bool& created) {
  SETCURRENTKEY(key);
  created = CurItem == nullptr;
  // The new entry becomes the cursor at once, replacing the remembered miss, so asking again for
  // the key does not add a second one.
  if (created) CurItem = ALLOCKEYITEM(CurBucket, key);
  return CurItem;
}

bool THashList::GETEXISTINGKEYITEM(std::u16string_view key, TKeyItem*& item) {
  SETCURRENTKEY(key);
  item = CurItem;
  return item != nullptr;
}

void THashList::CLEAR(bool freeItems) {
  for (size_t i = Buckets.size(); i-- > 0;)
    if (Buckets[i]) Buckets[i]->CLEAR(freeItems);
}

void THashList::DISPOSE() {
  for (size_t i = Buckets.size(); i-- > 0;) FreeAndNil(Buckets[i]);
  TRefObject::DISPOSE();
}

}  // namespace sp
