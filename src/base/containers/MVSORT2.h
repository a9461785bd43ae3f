// Free-standing in-place sorts over a pair of index callbacks, for callers whose items are not in
// a TList (key-frame reordering, the rasteriser's edge lists). Ranges are inclusive: lo..hi.
#pragma once

#include <cstdint>
#include <functional>

namespace sp {

// Positive means item i sorts after item j.
using TCompareItemsFunc = std::function<int32_t(int32_t i, int32_t j)>;
using TExchangeItemsProc = std::function<void(int32_t i, int32_t j)>;

struct TSortMethods {
  TCompareItemsFunc Compare;
  TExchangeItemsProc Exchange;
};

TSortMethods SORTMETHODS(TCompareItemsFunc compare, TExchangeItemsProc exchange);

// Selection sort for up to sixteen items, otherwise a quicksort whose left-hand recursion falls
// back to heap sort after 32 levels.
void QUICKSORT(const TSortMethods& m, int32_t lo, int32_t hi);
void RECQSORTMAX(const TSortMethods& m, int32_t lo, int32_t hi, int32_t depth);
void STRAIGHTSELECTIONSORT(const TSortMethods& m, int32_t lo, int32_t hi);
void HEAPSORT(const TSortMethods& m, int32_t lo, int32_t hi);
void ShiftDownHeap(const TSortMethods& m, int32_t lo, int32_t i, int32_t hi);
// Stable and cheap on nearly sorted input; answers the number of exchanges made.
int32_t SHAKERSORT(const TSortMethods& m, int32_t lo, int32_t hi);

}  // namespace sp
