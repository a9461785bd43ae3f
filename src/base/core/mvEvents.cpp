/*
 * Keeps bindings as entries of one growing array, each linked into two doubly linked lists: the
 * chain of its bucket, by index, and its handler's list, by map and index, since that list runs
 * across maps. ADDMAP makes a binding and UNBIND undoes it, first repairing the cached lookup and
 * the cursor of a running dispatch. Unused entries form a third list, from FreeIndex through
 * NextIndex. Nothing here takes a lock.
 */
#include "base/core/mvEvents.h"

#include <algorithm>

namespace sp {

TEvents::TEvents(TRefObject* owner, int32_t bucketCount)
    : Owner(owner),
      Buckets(static_cast<size_t>(std::max(bucketCount, 1)), 0),
      BucketCount(static_cast<uint32_t>(std::max(bucketCount, 1))) {}

uint32_t TEvents::BucketOf(int32_t EventId) const {
  // The unsigned cast gives negative ids a valid bucket: -1 with 16 buckets falls into bucket 15.
  return static_cast<uint32_t>(EventId) % BucketCount;
}

// Takes the head of the free list, or doubles the array when the list runs out. From empty, the
// array grows to 4, entry 0 is returned and FreeIndex becomes 1; entries 1 to 3 link to 2, 3 and
// 4. Once 3 is taken FreeIndex is 4, equal to the size, so the next call grows the array to 8.
int32_t TEvents::ALLOCITEM() {
  int32_t size = static_cast<int32_t>(Items.size());
  if (FreeIndex >= 0 && FreeIndex < size) {
    int32_t index = FreeIndex;
    FreeIndex = Items[index].NextIndex;
    return index;
  }
  int32_t grown = size == 0 ? 4 : size * 2;
  Items.resize(static_cast<size_t>(grown));
  for (int32_t i = size; i < grown; ++i)
    Items[i] = {FREEMARK, 0, nullptr, i + 1, -1, nullptr, -1, nullptr, -1};
  FreeIndex = size + 1;
  return size;
}

void TEvents::ADDMAP(int32_t EventId, int32_t MapId, TEventHandler* Handler) {
  if (!SP_ASSERT(Handler != nullptr, "")) return;
  // May reallocate Items, so it comes before any reference into the array is taken.
  int32_t index = ALLOCITEM();
  uint32_t bucket = BucketOf(EventId);
  // Heads are stored as index + 1, so an empty chain gives -1 here. The new entry becomes the
  // head, which makes dispatch run newest first.
  int32_t next = Buckets[bucket] - 1;
  Items[index] = {EventId, MapId, Handler, next, -1, Handler->HeadEvents, Handler->HeadIndex,
                  nullptr, -1};
  if (next >= 0) Items[next].PrevIndex = index;
  Buckets[bucket] = index + 1;
  if (Handler->HeadEvents) {
    TEVENTITEM& older = Handler->HeadEvents->Items[Handler->HeadIndex];
    older.NewerEvents = this;
    older.NewerIndex = index;
  }
  Handler->HeadEvents = this;
  Handler->HeadIndex = index;
  // The new entry now precedes the cached first one of this id.
  if (EventId == LookupId) LookupFirst = 0;
  DOCHANGE();
}

void TEvents::UnlinkFromChain(int32_t index) {
  TEVENTITEM& item = Items[index];
  if (item.PrevIndex >= 0) {
    Items[item.PrevIndex].NextIndex = item.NextIndex;
  } else {
    uint32_t bucket = BucketOf(item.EventId);
    SP_ASSERT(Buckets[bucket] == index + 1, "");
    Buckets[bucket] = item.NextIndex + 1;
  }
  if (item.NextIndex >= 0) Items[item.NextIndex].PrevIndex = item.PrevIndex;
}

void TEvents::UnlinkFromHandler(int32_t index) {
  TEVENTITEM& item = Items[index];
  TEventHandler* handler = item.Handler;
  if (item.NewerEvents) {
    TEVENTITEM& newer = item.NewerEvents->Items[item.NewerIndex];
    newer.OlderEvents = item.OlderEvents;
    newer.OlderIndex = item.OlderIndex;
  } else {
    SP_ASSERT(handler->HeadEvents == this && handler->HeadIndex == index, "");
    handler->HeadEvents = item.OlderEvents;
    handler->HeadIndex = item.OlderIndex;
  }
  if (item.OlderEvents) {
    TEVENTITEM& older = item.OlderEvents->Items[item.OlderIndex];
    older.NewerEvents = item.NewerEvents;
    older.NewerIndex = item.NewerIndex;
  }
}

void TEvents::UNBIND(int32_t index, bool notify) {
  TEVENTITEM& item = Items[index];
  if (LookupFirst == index + 1) LookupFirst = 0;
  // A running dispatch that was to visit this entry moves on to the next one of its id.
  if (Cursor == index + 1) Cursor = FINDNEXTEVENT(index, item.EventId, true) + 1;
  // Unlinking follows the cursor's step above, which still needs this entry's id and links.
  UnlinkFromChain(index);
  UnlinkFromHandler(index);
  // FREEMARK keeps the entry from matching a dispatched id; it is the next one ALLOCITEM hands
  // out.
  item = {FREEMARK, 0, nullptr, FreeIndex, -1, nullptr, -1, nullptr, -1};
  FreeIndex = index;
  if (notify) DOCHANGE();
}

bool TEvents::REMOVE(int32_t EventId, TEventHandler* Handler) {
  for (int32_t i = Buckets[BucketOf(EventId)] - 1; i >= 0; i = Items[i].NextIndex) {
    if (Items[i].EventId != EventId || Items[i].Handler != Handler) continue;
    // The walk must end here: the entry's NextIndex now leads into the free list.
    UNBIND(i, true);
    return true;
  }
  return false;
}

int32_t TEvents::FINDNEXTEVENT(int32_t Index, int32_t EventId, bool SkipFirst) const {
  if (Index < 0 || Index >= static_cast<int32_t>(Items.size())) return -1;
  int32_t i = SkipFirst ? Items[Index].NextIndex : Index;
  while (i >= 0 && Items[i].EventId != EventId) i = Items[i].NextIndex;
  return i;
}

bool TEvents::ISEVENTASSIGNED(int32_t EventId) {
  // Only a found entry is taken from the cache; 0 means walk the chain again, so resetting
  // LookupFirst is enough to invalidate it.
  if (LookupId == EventId && LookupFirst != 0) return true;
  int32_t first = FINDNEXTEVENT(Buckets[BucketOf(EventId)] - 1, EventId, false);
  LookupId = EventId;
  LookupFirst = first + 1;
  return first >= 0;
}

bool TEvents::PERFORM(int32_t EventId, TRefObject* Param) {
  if (!SP_ASSERT(Owner != nullptr, "")) return false;
  if (!ISEVENTASSIGNED(EventId)) return false;
  int32_t count = static_cast<int32_t>(Items.size());
  int32_t outerCursor = Cursor;
  auto inRange = [count](int32_t i) { return i >= 0 && i < count; };
  // A nested dispatch reuses Cursor, so the outer position is saved with its id. If that entry has
  // been unbound meanwhile, its id no longer matches and the outer dispatch ends.
  int32_t outerId = inRange(outerCursor - 1) ? Items[outerCursor - 1].EventId : FREEMARK;
  // Handlers may release the map: it stays alive until the dispatch is over.
  TRef<TEvents> keep = TRef<TEvents>::Share(this);
  auto restoreCursor = [&] {
    bool outerStillThere = inRange(outerCursor - 1) && Items[outerCursor - 1].EventId == outerId;
    Cursor = outerStillThere ? outerCursor : 0;
  };
  try {
    for (int32_t i = LookupFirst - 1; inRange(i); i = Cursor - 1) {
      // Set before the call so that UNBIND can correct it. With A, B and C bound in that order,
      // Cursor names B while C runs; if C unbinds B, Cursor moves to A. A binding added meanwhile
      // goes to the chain's head, which the walk has passed.
      Cursor = FINDNEXTEVENT(i, EventId, true) + 1;
      if (Items[i].EventId != EventId) continue;
      // The array may grow during the call: copy what the call needs first.
      TEventHandler* handler = Items[i].Handler;
      // The handler receives the MapId: after ADDMAP(7, 42, h), PERFORM(7) calls h with 42.
      handler->EVENTPROC(Owner, Items[i].MapId, Param);
    }
  } catch (...) {
    restoreCursor();
    throw;
  }
  restoreCursor();
  // Asked again because the handlers may have removed the last binding.
  return ISEVENTASSIGNED(EventId);
}

void TEvents::DISPOSE() {
  // UNBIND writes the next entry into this same head, which ends the inner loop. No notification
  // is sent while the map is going away.
  for (int32_t& head : Buckets)
    while (head != 0) UNBIND(head - 1, false);
  TRefObject::DISPOSE();
}

// Maps and handlers point at each other without holding references, so each side unlinks itself
// when it goes. Every UNBIND moves HeadEvents and HeadIndex to the next older binding, possibly in
// another map.
void TEventHandler::DISPOSE() {
  while (HeadEvents) HeadEvents->UNBIND(HeadIndex, true);
  TRefObject::DISPOSE();
}

}  // namespace sp
