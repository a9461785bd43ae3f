/*
 * Checks TSorter, which sorts and searches data it never sees directly. TVectorSorter supplies the
 * data: SORT and FIND reach its vector only through GETCOUNT, COMPARE and EXCHANGE by index. FIND
 * compares an outside object with the items and relies on their being in ascending order already.
 * Results are held against std::sort and std::lower_bound.
 */
#include "base/containers/mvSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace sp {
namespace {

// A search key: an outside object compared against the items.
struct TKey : TObject {
  explicit TKey(int v) : V(v) {}
  int V;
};

// Sorts and searches a vector of numbers through the index callbacks.
class TVectorSorter : public TSorter {
 public:
  explicit TVectorSorter(std::vector<int> values) : Values(std::move(values)) {}
  std::vector<int> Values;

  int32_t GETCOUNT() override { return static_cast<int32_t>(Values.size()); }
  int32_t COMPARE(int32_t i, int32_t j) override { return Order(At(i), At(j)); }
  int32_t COMPARE(TObject* obj, int32_t j) override {
    // The cast is unchecked, so only a TKey may be passed to FIND.
    return Order(static_cast<TKey*>(obj)->V, At(j));
  }
  // at() throws on an index outside the vector, so a sorter that strays fails the test instead of
  // corrupting memory.
  void EXCHANGE(int32_t i, int32_t j) override { std::swap(Values.at(i), Values.at(j)); }

 private:
  // A negative index becomes a huge size_t, which at() rejects too.
  int At(int32_t i) const { return Values.at(static_cast<size_t>(i)); }
  // Gives -1, 0 or 1 without a subtraction that could overflow.
  static int32_t Order(int a, int b) { return (a > b) - (a < b); }
};

std::vector<std::vector<int>> SortInputs() {
  std::mt19937 random(11);
  std::vector<std::vector<int>> inputs = {{}, {1}, {2, 1}, {3, 3, 3, 3}, {1, 2, 3, 4, 5, 6}};
  std::vector<int> reversed(100);
  for (int i = 0; i < 100; ++i) reversed[i] = 100 - i;
  inputs.push_back(reversed);
  for (int size : {7, 31, 257, 1000}) {
    std::vector<int> v(static_cast<size_t>(size));
    // The range is about a third of the size, which forces duplicates: 7 items take values 0 to 2
    // only.
    for (int& x : v) x = static_cast<int>(random() % (size / 3 + 1));
    inputs.push_back(v);
  }
  return inputs;
}

TEST(Sorter, SortsEveryShapeOfInput) {
  for (const std::vector<int>& input : SortInputs()) {
    TRef<TVectorSorter> sorter(new TVectorSorter(input));
    sorter->SORT();
    std::vector<int> expected = input;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorter->Values, expected) << "size " << input.size();
  }
}

TEST(Sorter, SortsOnlyTheGivenRange) {
  TRef<TVectorSorter> sorter(new TVectorSorter({9, 8, 7, 6, 5, 4, 3}));
  // Both bounds are included: 7 6 5 4 at indexes 2 to 5 become 4 5 6 7, and the smaller 3 at index
  // 6 stays put. A single-item or reversed range changes nothing.
  sorter->SORT(2, 5);
  EXPECT_EQ(sorter->Values, (std::vector<int>{9, 8, 4, 5, 6, 7, 3}));
  sorter->SORT(4, 4);
  sorter->SORT(5, 1);
  EXPECT_EQ(sorter->Values, (std::vector<int>{9, 8, 4, 5, 6, 7, 3}));
}

TEST(Sorter, FindAnswersTheMatchOrTheInsertionPoint) {
  struct Case {
    std::vector<int> Items;
    int Sought;
    bool Found;
    int32_t Index;
  };
  // On a miss the index is where the key would go, up to the count itself: 25 among 10 20 30 gives
  // 2, and 35 gives 3.
  const Case cases[] = {
      {{}, 5, false, 0},           {{10}, 10, true, 0},
      {{10}, 11, false, 1},        {{10}, 9, false, 0},
      {{10, 20}, 20, true, 1},     {{10, 20}, 15, false, 1},
      {{10, 20}, 25, false, 2},    {{10, 20, 30}, 25, false, 2},
      {{10, 20, 30}, 5, false, 0}, {{10, 20, 30}, 35, false, 3},
      {{10, 20, 30}, 20, true, 1},
  };
  for (const Case& c : cases) {
    TRef<TVectorSorter> sorter(new TVectorSorter(c.Items));
    TKey key(c.Sought);
    int32_t index = -7;
    EXPECT_EQ(sorter->FIND(&key, index), c.Found) << c.Sought << " in " << c.Items.size();
    EXPECT_EQ(index, c.Index) << c.Sought << " in " << c.Items.size();
  }
}

TEST(Sorter, FindAgreesWithLowerBoundOnLongRanges) {
  std::vector<int> items;
  for (int v = 10; v <= 370; v += 10) items.push_back(v);
  TRef<TVectorSorter> sorter(new TVectorSorter(items));
  // Steps of 5 over items spaced by 10 hit each item, each gap and both ends. 0 and 380 are
  // multiples of 10 but lie outside the items.
  for (int sought = 0; sought <= 380; sought += 5) {
    TKey key(sought);
    int32_t index = -1;
    bool found = sorter->FIND(&key, index);
    auto expected = std::lower_bound(items.begin(), items.end(), sought) - items.begin();
    EXPECT_EQ(found, sought % 10 == 0 && sought >= 10 && sought <= 370) << sought;
    EXPECT_EQ(index, expected) << sought;
  }
  // A sub-range search places misses within that range.
  TKey key(5);
  int32_t index = -1;
  // The key is below everything, yet the answer is the range's start, 3, and not 0.
  EXPECT_FALSE(sorter->FIND(&key, 3, 8, index));
  EXPECT_EQ(index, 3);
}

}  // namespace
}  // namespace sp
