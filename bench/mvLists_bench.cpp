// TList against std::vector of the same pointers: appending, and finding an item by identity.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "base/containers/mvLists.h"

namespace {

using sp::TList;
using sp::TObject;

// The vector is sized once and never resized, so pointers taken to its elements stay valid as long
// as the caller keeps it.
std::vector<TObject> MakeObjects(int64_t n) { return std::vector<TObject>(static_cast<size_t>(n)); }

// Each iteration fills a new list from empty and frees it inside the timed loop, so growth and
// release count as they do for the vector, whose destructor runs at the end of each pass. The
// objects are made once, outside the timing.
void BM_TListAdd(benchmark::State& state) {
  std::vector<TObject> objects = MakeObjects(state.range(0));
  for (auto _ : state) {
    TList* list = new TList;
    for (TObject& obj : objects) list->ADD(&obj);
    benchmark::DoNotOptimize(list->LAST());
    sp::Free(list);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// There is no reserve call, so the reallocations made while the vector grows are part of the
// measured time.
void BM_VectorPushBack(benchmark::State& state) {
  std::vector<TObject> objects = MakeObjects(state.range(0));
  for (auto _ : state) {
    std::vector<TObject*> list;
    for (TObject& obj : objects) list.push_back(&obj);
    benchmark::DoNotOptimize(list.back());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Finds every item in turn, so the average search covers half the list.
void BM_TListIndexOf(benchmark::State& state) {
  std::vector<TObject> objects = MakeObjects(state.range(0));
  TList* list = new TList;
  for (TObject& obj : objects) list->ADD(&obj);
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list->INDEXOF(&objects[next]));
    // Wraps after the last object: with 16 objects, next runs 0 to 15 and then returns to 0.
    next = next + 1 == objects.size() ? 0 : next + 1;
  }
  sp::Free(list);
}

void BM_VectorFind(benchmark::State& state) {
  std::vector<TObject> objects = MakeObjects(state.range(0));
  std::vector<TObject*> list;
  for (TObject& obj : objects) list.push_back(&obj);
  size_t next = 0;
  for (auto _ : state) {
    // Searches in the same order as BM_TListIndexOf; subtracting begin turns the iterator into an
    // index.
    benchmark::DoNotOptimize(std::find(list.begin(), list.end(), &objects[next]) - list.begin());
    next = next + 1 == objects.size() ? 0 : next + 1;
  }
}

}  // namespace

BENCHMARK(BM_TListAdd)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(BM_VectorPushBack)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(BM_TListIndexOf)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(BM_VectorFind)->Arg(16)->Arg(1000)->Arg(100000);
