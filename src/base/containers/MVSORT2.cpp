/*
 * Sorts items by position only: Compare must judge whatever item stands at an index now, after
 * earlier exchanges. QUICKSORT chooses by range size between selection sort and RECQSORTMAX, which
 * partitions and gives left parts to selection sort, to itself or, once its depth is used up, to
 * HEAPSORT. SHAKERSORT stands apart from these.
 */
#include "base/containers/MVSORT2.h"

#include <utility>

#include "base/containers/SortPartition.h"

namespace sp {
namespace {

// Ranges of this many items past lo or fewer go to selection sort.
constexpr int32_t kSmallRange = 15;
constexpr int32_t kMaxDepth = 32;

}  // namespace

TSortMethods SORTMETHODS(TCompareItemsFunc compare, TExchangeItemsProc exchange) {
  return TSortMethods{std::move(compare), std::move(exchange)};
}

void QUICKSORT(const TSortMethods& m, int32_t lo, int32_t hi) {
  if (hi - lo <= kSmallRange)
    STRAIGHTSELECTIONSORT(m, lo, hi);
  else
    RECQSORTMAX(m, lo, hi, kMaxDepth);
}

// Only left parts recurse, so depth bounds the nesting however lopsided the partitions are.
void RECQSORTMAX(const TSortMethods& m, int32_t lo, int32_t hi, int32_t depth) {
  int32_t i;
  do {
    TPartitionEnds ends = PartitionAroundIndex(m.Compare, m.Exchange, lo, hi, lo + (hi - lo) / 2);
    i = ends.I;
    int32_t j = ends.J;
    if (j - lo > kSmallRange) {
      if (depth == 0)
        HEAPSORT(m, lo, j);
      else
        RECQSORTMAX(m, lo, j, depth - 1);
    } else {
      STRAIGHTSELECTIONSORT(m, lo, j);
    }
    // The right part is handled by this loop at the same depth.
    lo = i;
  } while (i < hi);
}

void STRAIGHTSELECTIONSORT(const TSortMethods& m, int32_t lo, int32_t hi) {
  while (lo < hi) {
    // Starting from hi leaves an equal item at the end in place, without an exchange.
    int32_t k = hi;
    for (int32_t j = lo; j < hi; ++j)
      if (m.Compare(k, j) < 0) k = j;
    if (k != hi) m.Exchange(k, hi);
    --hi;
  }
}

// Max-heap rooted at lo: the children of i are 2i - lo + 1 and 2i - lo + 2.
void ShiftDownHeap(const TSortMethods& m, int32_t lo, int32_t i, int32_t hi) {
  while (true) {
    int32_t c = 2 * i - lo + 1;
    if (c > hi) return;
    if (c < hi && m.Compare(c, c + 1) < 0) ++c;
    if (m.Compare(i, c) >= 0) return;
    m.Exchange(i, c);
    i = c;
  }
}

void HEAPSORT(const TSortMethods& m, int32_t lo, int32_t hi) {
  // Runs from the last parent back, since sifting needs the subtrees below to be heaps already;
  // for 10..19 it starts at 14, whose only child is 19.
  for (int32_t i = lo + (hi - lo - 1) / 2; i >= lo; --i) ShiftDownHeap(m, lo, i, hi);
  while (lo < hi) {
    m.Exchange(lo, hi);
    --hi;
    ShiftDownHeap(m, lo, lo, hi);
  }
}

int32_t SHAKERSORT(const TSortMethods& m, int32_t lo, int32_t hi) {
  int32_t count = 0;
  int32_t l = lo + 1;
  int32_t r = hi;
  int32_t k = hi;
  auto orderPair = [&](int32_t j) {
    if (m.Compare(j - 1, j) > 0) {
      m.Exchange(j - 1, j);
      ++count;
      k = j;
    }
  };
  while (l <= r) {
    for (int32_t j = r; j >= l; --j) orderPair(j);
    // All before the last exchange is final now; a pass without one keeps the old k, which closes
    // the range.
    l = k + 1;
    for (int32_t j = l; j <= r; ++j) orderPair(j);
    r = k - 1;
  }
  return count;
}

}  // namespace sp
