// The index-based sorter (quicksort and bisection) on which list sorting and the string list stand,
// and its adapters over a TList.
#pragma once

#include <cstdint>
#include <utility>

#include "base/containers/mvLists.h"
#include "base/core/SysObj2.h"

namespace sp {

class TSorter : public TRefObject {
 public:
  virtual int32_t GETCOUNT() = 0;
  // Negative, zero or positive as item i sorts before, with or after item j.
  virtual int32_t COMPARE(int32_t i, int32_t j) = 0;
  // The same for an outside object against item j; searching uses it.
  virtual int32_t COMPARE(TObject* obj, int32_t j) = 0;
  virtual void EXCHANGE(int32_t i, int32_t j) = 0;

  virtual void SORT();
  virtual void SORT(int32_t lo, int32_t hi);
  // Bisection over a sorted range: true when an equal item is found (any one of several equal
  // ones); index is then its position, otherwise where obj would be inserted to keep the order.
  virtual bool FIND(TObject* obj, int32_t& index);
  virtual bool FIND(TObject* obj, int32_t lo, int32_t hi, int32_t& index);

 protected:
  // Not stable: equal items may change order.
  void RECSORT(int32_t lo, int32_t hi);
  bool RECFIND(TObject* obj, int32_t lo, int32_t hi, int32_t& index);
};

// Short-lived adapter made by TList::SORT: sorts the list's slots in place with a comparison of
// the items.
template <class Compare>
class TListSorterOf : public TSorter {
 public:
  TListSorterOf(TList* list, Compare compare) : List(list), CompareItems(std::move(compare)) {}

  int32_t GETCOUNT() override { return List->Count; }
  int32_t COMPARE(int32_t i, int32_t j) override {
    return CompareItems(List->Items[i], List->Items[j]);
  }
  int32_t COMPARE(TObject* obj, int32_t j) override { return CompareItems(obj, List->Items[j]); }
  void EXCHANGE(int32_t i, int32_t j) override { List->ExchangeSlots(i, j); }

 private:
  TList* List;
  Compare CompareItems;
};

// Over a plain comparison function.
class TListSorter : public TListSorterOf<TListSortCompare> {
 public:
  using TListSorterOf::TListSorterOf;
};

// Over a comparison method bound to its object.
class TListSorter2 : public TListSorterOf<TListSortCompare2> {
 public:
  using TListSorterOf::TListSorterOf;
};

}  // namespace sp
