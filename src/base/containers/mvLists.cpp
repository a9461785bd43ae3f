#include "base/containers/mvLists.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "base/containers/mvSort.h"

namespace sp {
namespace {

// Small lists grow by a few slots, mid-sized ones by sixteen, large ones double.
int64_t GrownCapacity(int64_t capacity, int64_t needed) {
  while (needed > capacity) {
    if (capacity <= 8)
      capacity += 4;
    else if (capacity <= 64)
      capacity += 16;
    else
      capacity *= 2;
  }
  return capacity;
}

}  // namespace

void TList::Reallocate(int32_t newCapacity) {
  if (newCapacity == 0) {
    Items.reset();
    Capacity = 0;
    return;
  }
  // realloc can move large blocks without copying them; on failure the old block stays.
  void* resized = std::realloc(Items.get(), static_cast<size_t>(newCapacity) * sizeof(TObject*));
  if (!resized) throw std::bad_alloc();
  (void)Items.release();
  Items.reset(static_cast<TObject**>(resized));
  if (newCapacity > Capacity) std::fill(Items.get() + Capacity, Items.get() + newCapacity, nullptr);
  Capacity = newCapacity;
}

bool TList::ALLOC(int32_t n) {
  if (n <= 0 || static_cast<int64_t>(Count) + n >= MaxCount) return false;
  int32_t newCount = Count + n;
  // Grow before storing the count, so that a failed allocation leaves the list as it was.
  if (newCount > Capacity) Reallocate(static_cast<int32_t>(GrownCapacity(Capacity, newCount)));
  Count = newCount;
  return true;
}

void TList::SETITEMS(int32_t i, TObject* obj) {
  if (!SP_ASSERT(i >= 0 && i < Count, "")) return;
  Items[i] = obj;
}

void TList::PUT(int32_t i, TObject* obj) {
  if (!SP_ASSERT(i >= 0, "")) return;
  // An index that would take the count to the cap is refused before the gap is computed.
  if (i >= Count && (i >= MaxCount - 1 || !ALLOC(i - Count + 1))) return;
  Items[i] = obj;
}

int32_t TList::AddGrowing(TObject* obj) {
  if (!ALLOC(1)) return -1;
  Items[Count - 1] = obj;
  return Count - 1;
}

bool TList::INSERT(int32_t i, TObject* obj) {
  if (i < 0 || i > Count || !ALLOC(1)) return false;
  std::copy_backward(Items.get() + i, Items.get() + Count - 1, Items.get() + Count);
  Items[i] = obj;
  return true;
}

void TList::DELETE(int32_t i) {
  if (i < 0 || i >= Count) return;
  std::copy(Items.get() + i + 1, Items.get() + Count, Items.get() + i);
  --Count;
  Items[Count] = nullptr;
}

TObject* TList::EXTRACT(int32_t i) {
  TObject* item = GETITEMS(i);
  DELETE(i);
  return item;
}

int32_t TList::REMOVE(TObject* obj) {
  int32_t i = INDEXOF(obj);
  DELETE(i);
  return i;
}

int32_t TList::INDEXOF(TObject* obj) const {
  TObject* const* begin = Items.get();
  TObject* const* end = begin + Count;
  TObject* const* found = std::find(begin, end, obj);
  return found == end ? -1 : static_cast<int32_t>(found - begin);
}

void TList::EXCHANGE(int32_t i, int32_t j) {
  // Both indexes are checked before anything is stored, so a bad one cannot lose a live item.
  bool iValid = SP_ASSERT(i >= 0 && i < Count, "");
  bool jValid = SP_ASSERT(j >= 0 && j < Count, "");
  if (iValid && jValid) ExchangeSlots(i, j);
}

void TList::SETCOUNT(int32_t n) {
  if (n == Count || n < 0 || n >= MaxCount) return;
  if (n > Count) {
    Reallocate(n);
  } else {
    for (int32_t i = Count - 1; i >= n; --i) Items[i] = nullptr;
  }
  Count = n;
}

void TList::CLEAR() {
  Items.reset();
  Capacity = 0;
  Count = 0;
}

void TList::FREEITEMS() {
  // Count is read again at every step: a release may change the list.
  for (int32_t i = 0; i < Count; ++i)
    if (TObject* item = Items[i]) Free(item);
  CLEAR();
}

void TList::CLEARANDFREEITEMS() {
  TItemsBlock former = std::move(Items);
  int32_t formerCount = Count;
  Capacity = 0;
  Count = 0;
  for (int32_t i = 0; i < formerCount; ++i) Free(former[i]);
}

void TList::SORT(TListSortCompare compare) {
  TRef<TListSorter> sorter(new TListSorter(this, compare));
  sorter->SORT(0, Count - 1);
}

void TList::SORT(const TListSortCompare2& compare) {
  TRef<TListSorter2> sorter(new TListSorter2(this, compare));
  sorter->SORT(0, Count - 1);
}

void TList::DISPOSE() {
  TRefObject::DISPOSE();
  CLEAR();
}

}  // namespace sp
