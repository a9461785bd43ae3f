/*
 * Runs sorts that never see the data: they get a compare and an exchange callback and work on an
 * inclusive range of indexes. TItems supplies both callbacks over its own vector and logs each
 * compared pair, so the tests can check the final order and also which algorithm was chosen.
 * Results are held against the standard library's sorts.
 */
#include "base/containers/MVSORT2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace sp {
namespace {

// Items with a key to sort by and a tag that shows their original order.
struct TItem {
  int Key;
  int Tag;
  bool operator==(const TItem&) const = default;
};

struct TItems {
  std::vector<TItem> Items;
  std::vector<std::pair<int32_t, int32_t>> Compares;
  // Both callbacks capture this, so the TItems object must stay in place and outlive them. at()
  // throws if a sort asks for an index outside the vector.
  TSortMethods Methods() {
    return SORTMETHODS(
        [this](int32_t i, int32_t j) {
          Compares.emplace_back(i, j);
          int a = Items.at(i).Key, b = Items.at(j).Key;
          return (a > b) - (a < b);
        },
        [this](int32_t i, int32_t j) { std::swap(Items.at(i), Items.at(j)); });
  }
};

TItems Make(const std::vector<int>& keys) {
  TItems items;
  for (size_t i = 0; i < keys.size(); ++i) items.Items.push_back({keys[i], static_cast<int>(i)});
  return items;
}

std::vector<int> Keys(const TItems& items) {
  std::vector<int> keys;
  for (const TItem& item : items.Items) keys.push_back(item.Key);
  return keys;
}

using TRangeSort = void (*)(const TSortMethods&, int32_t, int32_t);

TEST(Sort2, EverySortOrdersTheRangeAndLeavesTheRest) {
  const std::pair<const char*, TRangeSort> sorts[] = {
      {"quick", QUICKSORT},
      {"heap", HEAPSORT},
      {"selection", STRAIGHTSELECTIONSORT},
      {"quick without depth",
       [](const TSortMethods& m, int32_t lo, int32_t hi) { RECQSORTMAX(m, lo, hi, 0); }},
      {"shaker", [](const TSortMethods& m, int32_t lo, int32_t hi) { SHAKERSORT(m, lo, hi); }},
  };
  // The fixed seed gives the same keys on each run, and taking them modulo 20 makes duplicates
  // common in the longer ranges.
  std::mt19937 random(3);
  for (int size : {0, 1, 2, 3, 16, 17, 18, 40, 300}) {
    // The two extra items lie just outside the sorted range 1 to size and must keep their places.
    // For size 0 the range is 1 to 0, which is empty.
    std::vector<int> keys(static_cast<size_t>(size) + 2);
    for (int& k : keys) k = static_cast<int>(random() % 20);
    for (auto [name, sort] : sorts) {
      TItems items = Make(keys);
      // Sort all but the first and last item.
      sort(items.Methods(), 1, size);
      std::vector<int> expected = keys;
      std::sort(expected.begin() + 1, expected.end() - 1);
      EXPECT_EQ(Keys(items), expected) << name << ", " << size << " items";
    }
  }
}

TEST(Sort2, QuickSortPartitionsOnlyAboveSixteenItems) {
  TItems sixteen = Make(std::vector<int>(16, 1));
  QUICKSORT(sixteen.Methods(), 0, 15);
  // Selection sort starts by comparing the last item with the first.
  EXPECT_EQ(sixteen.Compares.front(), std::make_pair(15, 0));
  TItems seventeen = Make(std::vector<int>(17, 1));
  QUICKSORT(seventeen.Methods(), 0, 16);
  // Partitioning starts by comparing the first item with the middle one.
  EXPECT_EQ(seventeen.Compares.front(), std::make_pair(0, 8));
}

// The expected counts equal the number of pairs that stand in the wrong order, as exchanges of
// neighbours would give: {3, 2, 1} has three.
TEST(Sort2, ShakerSortCountsExchangesAndKeepsEqualItemsInOrder) {
  struct Case {
    std::vector<int> Keys;
    int32_t Exchanges;
  };
  const Case cases[] = {{{1, 2, 3, 4}, 0},    {{2, 1}, 1}, {{3, 2, 1}, 3},
                        {{1, 3, 2, 4, 5}, 1}, {{}, 0},     {{5}, 0}};
  for (const Case& c : cases) {
    TItems items = Make(c.Keys);
    EXPECT_EQ(SHAKERSORT(items.Methods(), 0, static_cast<int32_t>(c.Keys.size()) - 1), c.Exchanges);
  }
  std::vector<int> keys = {2, 1, 2, 1, 0, 2, 1};
  TItems items = Make(keys);
  SHAKERSORT(items.Methods(), 0, 6);
  // Equality includes Tag, so equal keys that change order fail the test. The 1s, for example,
  // must come out with tags 1, 3, 6.
  std::vector<TItem> expected = Make(keys).Items;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const TItem& a, const TItem& b) { return a.Key < b.Key; });
  EXPECT_EQ(items.Items, expected);
}

}  // namespace
}  // namespace sp
