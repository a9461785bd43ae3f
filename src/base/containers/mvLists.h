// The growable array of object references that nearly every subsystem uses for children, tags,
// channels and caches. A list never owns its items: freeing them is an explicit call.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "base/core/SysObj2.h"

namespace sp {

// (item1, item2) → negative, zero or positive as item1 sorts before, with or after item2.
using TListSortCompare = int32_t (*)(TObject* item1, TObject* item2);
// The same comparison as a method bound to its object.
using TListSortCompare2 = std::function<int32_t(TObject* item1, TObject* item2)>;

// The slots of a list live in a malloc block, so that growth can use realloc.
struct TFreeBlock {
  void operator()(TObject** block) const { std::free(block); }
};
using TItemsBlock = std::unique_ptr<TObject*[], TFreeBlock>;

template <class Compare>
class TListSorterOf;

class TList : public TRefObject {
 public:
  // Count stays below this (7FFFFFF hexadecimal), whatever memory would allow.
  static constexpr int32_t MaxCount = 134217727;

  int32_t GetCount() const { return Count; }
  // Slots allocated; every slot at or beyond the count holds nil.
  int32_t GetCapacity() const { return Capacity; }

  // Makes room for n more items and raises the count by n (the new slots hold nil).
  bool ALLOC(int32_t n);
  // The item, or nil when i is out of range.
  TObject* GETITEMS(int32_t i) const { return i >= 0 && i < Count ? Items[i] : nullptr; }
  // Stores within the count only; anything else reports and stores nothing.
  void SETITEMS(int32_t i, TObject* obj);
  // Like SETITEMS, but an index at or past the count first extends the list to reach it.
  virtual void PUT(int32_t i, TObject* obj);

  // Index of the new last item, or -1 when the list is full.
  int32_t ADD(TObject* obj) {
    // Appending into spare capacity is the common case and needs no call.
    if (Count < Capacity && Count + 1 < MaxCount) {
      Items[Count] = obj;
      return Count++;
    }
    return AddGrowing(obj);
  }
  bool INSERT(int32_t i, TObject* obj);
  void DELETE(int32_t i);
  TObject* EXTRACT(int32_t i);
  int32_t REMOVE(TObject* obj);
  // Identity only: the first slot holding this very reference, or -1.
  int32_t INDEXOF(TObject* obj) const;
  TObject* FIRST() const { return GETITEMS(0); }
  TObject* LAST() const { return GETITEMS(Count - 1); }
  void EXCHANGE(int32_t i, int32_t j);
  // First item that is a T (or descends from it); on failure index ends at the count.
  template <class T>
  bool FINDFIRSTCLASS(int32_t& index) const {
    for (index = 0; index < Count; ++index)
      if (dynamic_cast<T*>(Items[index])) return true;
    return false;
  }
  void SETCOUNT(int32_t n);

  // Drops the storage; the items are not freed.
  void CLEAR();
  // Releases or frees every item while it is still in the list, then drops the storage.
  void FREEITEMS();
  // Empties the list first, then releases or frees the former items.
  void CLEARANDFREEITEMS();

  void SORT(TListSortCompare compare);
  void SORT(const TListSortCompare2& compare);

 protected:
  void DISPOSE() override;

 private:
  template <class Compare>
  friend class TListSorterOf;

  int32_t AddGrowing(TObject* obj);
  // Replaces the storage with one of exactly newCapacity slots, keeping the first Count items.
  void Reallocate(int32_t newCapacity);
  void ExchangeSlots(int32_t i, int32_t j) { std::swap(Items[i], Items[j]); }

  TItemsBlock Items;
  int32_t Capacity = 0;
  int32_t Count = 0;
};

// Frees the items of the list held in a variable while the variable reads nil, so that code run
// by the releases cannot reach the list; the variable gets the list back even when a release
// raises. The list itself stays alive.
template <class L>
L* FORCEFREEITEMS(L*& list) {
  L* saved = list;
  list = nullptr;
  if (!saved) return nullptr;
  try {
    saved->FREEITEMS();
  } catch (...) {
    list = saved;
    throw;
  }
  list = saved;
  return saved;
}

}  // namespace sp
