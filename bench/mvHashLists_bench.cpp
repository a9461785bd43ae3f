// THashList lookups against std::unordered_map from the same UTF-16 keys to lists of values.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "base/containers/mvHashLists.h"

namespace {

// Keys shaped like the ones the system files: switch names, file names, format strings.
std::vector<std::u16string> MakeKeys(int64_t n) {
  std::vector<std::u16string> keys;
  for (int64_t i = 0; i < n; ++i) {
    std::string text = "Pictures\\slide_" + std::to_string(i * 7919 % 100003) + ".jpg";
    keys.emplace_back(text.begin(), text.end());
  }
  return keys;
}

// Arguments: number of keys, number of buckets. Lookups cycle through the keys, so the one-entry
// cache never answers.
void BM_THashListLookup(benchmark::State& state) {
  std::vector<std::u16string> keys = MakeKeys(state.range(0));
  sp::TRef<sp::THashList> table(new sp::THashList(static_cast<int32_t>(state.range(1))));
  for (const std::u16string& key : keys) table->GETKEYITEM(key);
  size_t next = 0;
  for (auto _ : state) {
    sp::TKeyItem* item = nullptr;
    benchmark::DoNotOptimize(table->GETEXISTINGKEYITEM(keys[next], item));
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
}

void BM_UnorderedMapLookup(benchmark::State& state) {
  std::vector<std::u16string> keys = MakeKeys(state.range(0));
  std::unordered_map<std::u16string, std::vector<sp::TObject*>> table;
  for (const std::u16string& key : keys) table[key];
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.find(keys[next]));
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
}

}  // namespace

BENCHMARK(BM_THashListLookup)->Args({100, 251})->Args({1000, 251})->Args({10000, 9997});
BENCHMARK(BM_UnorderedMapLookup)->Args({100, 0})->Args({1000, 0})->Args({10000, 0});
