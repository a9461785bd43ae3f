/*
 * Files callbacks in singly linked chains, one per bucket, chosen as the id modulo the bucket
 * count; ids that share a bucket share a chain, so each walk compares the id too. Lock guards the
 * bucket vector and the links, while reference counts let PERFORM make its calls outside it.
 * Unregistering unlinks an item, marks it and drops the chain's reference, so a dispatch that has
 * it pinned can still read it and sees the mark.
 */
#include "base/core/mvEventList.h"

#include <algorithm>

namespace sp {
namespace {

constexpr int32_t kMaxBuckets = 4096;

// Drops the pins of items[0 .. count).
void Unpin(std::vector<TEventListItem*>& items, size_t count) {
  while (count > 0) Free(items[--count]);
}

}  // namespace

TEventList::TEventList(int32_t bucketCount, int32_t firstId)
    : Lock(new TCriticalSection),
      BucketCount(static_cast<uint32_t>(std::clamp(bucketCount, 1, kMaxBuckets))),
      IdCounter(new TInterlockedCounter(firstId)) {}

uint32_t TEventList::REGITEREVENTID() { return static_cast<uint32_t>(IdCounter->INCREMENT()); }

TEventListItem* TEventList::GETEVENTROOT(uint32_t EventId) const {
  uint32_t bucket = EventId % BucketCount;
  return bucket < Buckets.size() ? Buckets[bucket] : nullptr;
}

void TEventList::SETEVENTROOT(uint32_t EventId, TEventListItem* Item) {
  uint32_t bucket = EventId % BucketCount;
  // The vector reaches only to the highest bucket used so far: with 16 buckets, id 5 makes it six
  // entries long. GETEVENTROOT reads a bucket beyond the end as an empty chain.
  if (bucket >= Buckets.size()) Buckets.resize(bucket + 1, nullptr);
  Buckets[bucket] = Item;
}

void TEventList::REGISTEREVENT(uint32_t EventId, TEVENTCALLBACK Callback) {
  auto* item = new TEventListItem(EventId, Callback);
  TCriticalSectionHold hold(*Lock);
  item->Next = GETEVENTROOT(EventId);
  SETEVENTROOT(EventId, item);
}

// Removes one registration, the newest that matches; a callback registered twice for an id needs
// two calls.
void TEventList::UNREGISTEREVENT(uint32_t EventId, TEVENTCALLBACK Callback) {
  TEventListItem* found = nullptr;
  {
    TCriticalSectionHold hold(*Lock);
    TEventListItem* prev = nullptr;
    for (TEventListItem* item = GETEVENTROOT(EventId); item; prev = item, item = item->Next) {
      if (item->EventId != EventId || !(item->Callback == Callback)) continue;
      found = item;
      break;
    }
    if (!found) return;
    if (prev)
      prev->Next = found->Next;
    else
      SETEVENTROOT(EventId, found->Next);
    found->Unlinked.store(true);
    // The last bucket in use gives its entry back when it empties.
    uint32_t bucket = EventId % BucketCount;
    // Only this one entry goes; empty buckets below it stay as null heads.
    if (!prev && !found->Next && bucket + 1 == Buckets.size()) Buckets.pop_back();
  }
  // Released after the lock is left, so an item's destruction does not run under it.
  Free(found);
}

void TEventList::REGISTEREVENTS(const std::vector<uint32_t>& Ids, TEVENTCALLBACK Callback) {
  for (uint32_t id : Ids) REGISTEREVENT(id, Callback);
}

void TEventList::UNREGISTEREVENTS(const std::vector<uint32_t>& Ids, TEVENTCALLBACK Callback) {
  for (uint32_t id : Ids) UNREGISTEREVENT(id, Callback);
}

void TEventList::PERFORM(TRefObject* Sender, uint32_t EventId, TRefObject* Data) {
  // Pin every item of the id under the lock, then call them without it, oldest first.
  std::vector<TEventListItem*> pinned;
  {
    TCriticalSectionHold hold(*Lock);
    for (TEventListItem* item = GETEVENTROOT(EventId); item; item = item->Next) {
      if (item->EventId != EventId) continue;
      item->_ADDREF();
      pinned.push_back(item);
    }
  }
  // Chains run newest first, so the pinned items are walked backwards.
  for (size_t i = pinned.size(); i > 0; --i) {
    TEventListItem* item = pinned[i - 1];
    try {
      // Tested right before each call, so a callback that an earlier one has unregistered is not
      // called.
      if (!item->Unlinked.load()) item->Callback(Sender, item->EventId, Data);
    } catch (...) {
      // Items from i upwards are already released; this releases the rest, the throwing one
      // included.
      Unpin(pinned, i);
      throw;
    }
    Free(item);
  }
}

void TEventList::CLEAR() {
  std::vector<TEventListItem*> chains;
  {
    TCriticalSectionHold hold(*Lock);
    chains.swap(Buckets);
  }
  for (TEventListItem* item : chains) {
    while (item) {
      // Read before Free, which may destroy the item.
      TEventListItem* next = item->Next;
      item->Unlinked.store(true);
      Free(item);
      item = next;
    }
  }
}

void TEventList::DISPOSE() {
  CLEAR();
  TCustomEventList::DISPOSE();
}

}  // namespace sp
