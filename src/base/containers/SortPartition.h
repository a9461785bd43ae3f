// The partition step shared by the sorters: a Hoare partition around the item at a pivot index.
#pragma once

#include <cstdint>

namespace sp {

struct TPartitionEnds {
  int32_t I;  // first index of the right part
  int32_t J;  // last index of the left part
};

// The pivot is an index, not a copy of the item: it follows its item through every exchange.
template <class Compare, class Exchange>
TPartitionEnds PartitionAroundIndex(Compare&& compare, Exchange&& exchange, int32_t lo, int32_t hi,
                                    int32_t p) {
  int32_t i = lo;
  int32_t j = hi;
  do {
    while (compare(i, p) < 0) ++i;
    while (compare(j, p) > 0) --j;
    if (i <= j) {
      if (p == i)
        p = j;
      else if (p == j)
        p = i;
      exchange(i, j);
      ++i;
      --j;
    }
  } while (i <= j);
  return {i, j};
}

}  // namespace sp
