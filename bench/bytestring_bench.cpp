// Case-insensitive comparison and hashing of UTF-8 byte strings, beside a plain memcmp of the
// same bytes: one long text, and many short keys as the project text's lookups make them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchText.h"
#include "base/text/mvByteStringUtils.h"
#include "base/text/mvUTF8.h"
#include "base/text/wpStringUtils.h"

namespace {

using namespace sp;

// The length asked of MixedText, not a byte count: UTF-8 spends more than one byte on a non-ASCII
// character, so the rates below are worked out from the converted strings' size().
constexpr size_t kTextUnits = 1 << 20;
constexpr size_t kKeys = 4096;

// The span borrows the string's bytes, so the string must outlive it; the callers here pass
// strings held in function-local statics.
std::span<const uint8_t> View(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A text and the same text in upper case (which folds alike), as UTF-8; latinShare 8 gives
// ASCII only, 0 nothing but the non-Latin words.
struct TPair {
  std::string Lower, Upper, Copy;
  // Units are initialised here and in TKeys, since a benchmark filter can make either the first to
  // be built.
  explicit TPair(int latinShare) {
    bench::InitializeUnitsOnce();
    const std::u16string text = bench::MixedText(kTextUnits, latinShare);
    Lower = WIDESTRINGTOUTF8(text);
    Upper = WIDESTRINGTOUTF8(WIDEUPPERCASE(text));
    // A buffer of its own with equal bytes, so that memcmp reads two distinct blocks and has to go
    // through to the end.
    Copy = Lower;
  }
};

const TPair& Pair(int64_t kind) {
  // The first call builds all three pairs, whichever kind is asked for. Callers therefore fetch
  // their pair before the timed loop.
  static const TPair ascii(8), mixed(5), nonLatin(0);
  return kind == 0 ? ascii : kind == 1 ? mixed : nonLatin;
}

void Label(benchmark::State& state) {
  static const char* names[] = {"ascii", "mixed", "non-latin"};
  // The index is not checked: an Arg must be 0, 1 or 2, in the same order as Pair's kinds.
  state.SetLabel(names[state.range(0)]);
}

void BM_CompareFoldCase(benchmark::State& state) {
  const TPair& p = Pair(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(COMPAREUTF8BYTESFOLDCASE(View(p.Lower), View(p.Upper)));
  // Counts one side's bytes, though two strings are read; BM_Memcmp counts the same way, so the
  // two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.Lower.size()));
  Label(state);
}
BENCHMARK(BM_CompareFoldCase)->Arg(0)->Arg(1)->Arg(2);

void BM_Memcmp(benchmark::State& state) {
  const TPair& p = Pair(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(std::memcmp(p.Lower.data(), p.Copy.data(), p.Lower.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.Lower.size()));
  Label(state);
}
BENCHMARK(BM_Memcmp)->Arg(0)->Arg(1)->Arg(2);

void BM_HashFoldCase(benchmark::State& state) {
  const TPair& p = Pair(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(GETUTF8HASHFOLDCASE(View(p.Upper)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.Upper.size()));
  Label(state);
}
BENCHMARK(BM_HashFoldCase)->Arg(0)->Arg(1)->Arg(2);

// Hashes the same upper-case text as BM_HashFoldCase, so the gap between the two is the price of
// folding.
void BM_Hash(benchmark::State& state) {
  const TPair& p = Pair(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(GETUTF8HASH(View(p.Upper)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.Upper.size()));
  Label(state);
}
BENCHMARK(BM_Hash)->Arg(0)->Arg(1)->Arg(2);

// Short identifiers ("Slide12Caption", ...) in two letter cases.
struct TKeys {
  std::vector<std::string> A, B, Same;
  // Total length of the keys in A, which is what one pass over the set processes.
  size_t Bytes = 0;
  TKeys() {
    bench::InitializeUnitsOnce();
    static const char* stems[] = {"Slide", "Caption", "Transition", "Background", "Music"};
    for (size_t i = 0; i < kKeys; ++i) {
      // The number makes each key unique. For i = 7 the stems are 7 % 5 = 2 and (7 / 5) % 5 = 1,
      // giving "Transition7Caption".
      std::string key = std::string(stems[i % 5]) + std::to_string(i) + stems[(i / 5) % 5];
      std::string upper = key;
      // The cast to unsigned char matters because toupper is undefined for negative values other
      // than EOF. One char replaces one char, so B's keys keep the lengths of A's.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      A.push_back(key);
      B.push_back(upper);
      Same.push_back(key);
      Bytes += key.size();
    }
  }
};

const TKeys& Keys() {
  static const TKeys keys;
  return keys;
}

void BM_CompareFoldCaseKeys(benchmark::State& state) {
  const TKeys& k = Keys();
  for (auto _ : state)
    for (size_t i = 0; i < kKeys; ++i)
      benchmark::DoNotOptimize(COMPAREUTF8BYTESFOLDCASE(View(k.A[i]), View(k.B[i])));
  // One iteration compares all kKeys pairs, hence the whole set's bytes per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * k.Bytes));
}
BENCHMARK(BM_CompareFoldCaseKeys);

void BM_MemcmpKeys(benchmark::State& state) {
  const TKeys& k = Keys();
  for (auto _ : state)
    for (size_t i = 0; i < kKeys; ++i)
      benchmark::DoNotOptimize(std::memcmp(k.A[i].data(), k.Same[i].data(), k.A[i].size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * k.Bytes));
}
BENCHMARK(BM_MemcmpKeys);

void BM_HashFoldCaseKeys(benchmark::State& state) {
  const TKeys& k = Keys();
  for (auto _ : state)
    for (size_t i = 0; i < kKeys; ++i) benchmark::DoNotOptimize(GETUTF8HASHFOLDCASE(View(k.B[i])));
  // Bytes was summed over A but holds for B too, whose keys have the same lengths.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * k.Bytes));
}
BENCHMARK(BM_HashFoldCaseKeys);

}  // namespace
