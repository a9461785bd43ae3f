/*
 * Sorts and searches by index alone: items are reached only through GETCOUNT, COMPARE and
 * EXCHANGE, which a subclass supplies. Searching halves the range at each step, so it gives a
 * meaningful answer only when the range is already in the order that COMPARE defines.
 */
#include "base/containers/mvSort.h"

#include "base/containers/SortPartition.h"

namespace sp {

void TSorter::SORT() {
  int32_t count = GETCOUNT();
  if (count > 1) RECSORT(0, count - 1);
}

void TSorter::SORT(int32_t lo, int32_t hi) {
  if (lo < hi) RECSORT(lo, hi);
}

bool TSorter::FIND(TObject* obj, int32_t& index) { return RECFIND(obj, 0, GETCOUNT() - 1, index); }

bool TSorter::FIND(TObject* obj, int32_t lo, int32_t hi, int32_t& index) {
  return RECFIND(obj, lo, hi, index);
}

// Recursion on the left part and a loop on the right.
void TSorter::RECSORT(int32_t lo, int32_t hi) {
  auto compare = [this](int32_t i, int32_t j) { return COMPARE(i, j); };
  auto exchange = [this](int32_t i, int32_t j) { EXCHANGE(i, j); };
  int32_t i;
  do {
    // The sum is taken as unsigned so that it cannot overflow.
    int32_t p = static_cast<int32_t>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
    TPartitionEnds ends = PartitionAroundIndex(compare, exchange, lo, hi, p);
    i = ends.I;
    if (lo < ends.J) RECSORT(lo, ends.J);
    lo = i;
  } while (i < hi);
}

bool TSorter::RECFIND(TObject* obj, int32_t lo, int32_t hi, int32_t& index) {
  while (true) {
    // An empty range has hi at lo - 1, so an empty list gives span -1, index 0 and false.
    int32_t span = hi - lo;
    if (span < 0) {
      index = lo;
      return false;
    }
    if (span == 0) {
      int32_t c = COMPARE(obj, lo);
      index = c > 0 ? lo + 1 : lo;
      return c == 0;
    }
    if (span == 1) {
      int32_t c = COMPARE(obj, lo);
      if (c <= 0) {
        index = lo;
      } else {
        // Overwriting c makes the return below report a match with hi, not the earlier result for
        // lo.
        c = COMPARE(obj, hi);
        index = c <= 0 ? hi : hi + 1;
      }
      return c == 0;
    }
    // With span at least 2, mid lies strictly between the ends: for 0..4 it is 2, leaving 0..1 or
    // 3..4.
    int32_t mid = lo + span / 2;
    index = mid;
    int32_t c = COMPARE(obj, mid);
    if (c == 0) return true;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
}

}  // namespace sp
