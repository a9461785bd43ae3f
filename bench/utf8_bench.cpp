// UTF-8 to UTF-16 and back on 10 MB of mixed text, beside ICU's own converters.
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include "BenchText.h"
#include "base/text/mvUTF8.h"

namespace {

using namespace sp;

// 10 << 20 is 10 * 1,048,576 = 10,485,760. The corpus asks for half that number, 5,242,880, and
// the UTF-8 side is as long as that text encodes to.
constexpr size_t kTextBytes = 10 << 20;

// The same text both ways; ICU's UTF-8 (characters above U+FFFF in 4 bytes) is the input of
// both decoders.
struct TCorpus {
  std::u16string Utf16;
  std::string Utf8;
  TCorpus() {
    Utf16 = bench::MixedText(kTextBytes / 2);
    UErrorCode err = U_ZERO_ERROR;
    int32_t need = 0;
    // With a null destination of capacity 0, ICU only counts: it stores the length in need and
    // sets err to a buffer overflow error.
    u_strToUTF8(nullptr, 0, &need, Utf16.data(), static_cast<int32_t>(Utf16.size()), &err);
    Utf8.resize(static_cast<size_t>(need));
    // ICU returns at once when err already holds a failure, so without this reset the filling call
    // would write nothing.
    err = U_ZERO_ERROR;
    u_strToUTF8(Utf8.data(), need, nullptr, Utf16.data(), static_cast<int32_t>(Utf16.size()), &err);
  }
};

const TCorpus& Corpus() {
  // Built on the first call and shared by every benchmark here; each fetches it before its timed
  // loop, so building it is not measured.
  static const TCorpus corpus;
  return corpus;
}

void BM_Utf8ToUtf16(benchmark::State& state) {
  const std::string& utf8 = Corpus().Utf8;
  for (auto _ : state) {
    std::u16string text = UTF8TOWIDESTRINGEX(utf8, 1, static_cast<int32_t>(utf8.size()));
    benchmark::DoNotOptimize(text.data());
  }
  // Decoders count the UTF-8 they read, so their rates compare directly with one another.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_Utf8ToUtf16)->Unit(benchmark::kMillisecond);

// Sized by a first call, then filled, as ours is.
void BM_Icu_Utf8ToUtf16(benchmark::State& state) {
  const std::string& utf8 = Corpus().Utf8;
  const int32_t n = static_cast<int32_t>(utf8.size());
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t need = 0;
    u_strFromUTF8(nullptr, 0, &need, utf8.data(), n, &err);
    std::u16string text(static_cast<size_t>(need), u'\0');
    // Clears the overflow error left by the sizing call, which would otherwise stop the second
    // one.
    err = U_ZERO_ERROR;
    u_strFromUTF8(text.data(), need, nullptr, utf8.data(), n, &err);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_Icu_Utf8ToUtf16)->Unit(benchmark::kMillisecond);

// One pass into a buffer as large as the input could need.
void BM_Icu_Utf8ToUtf16_OnePass(benchmark::State& state) {
  const std::string& utf8 = Corpus().Utf8;
  const int32_t n = static_cast<int32_t>(utf8.size());
  for (auto _ : state) {
    // UTF-8 never needs more UTF-16 units than it has bytes: 1 to 3 bytes give one unit, 4 bytes
    // give two. The zero fill of this larger buffer is timed too.
    std::u16string text(utf8.size(), u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t got = 0;
    u_strFromUTF8(text.data(), n, &got, utf8.data(), n, &err);
    // Cuts off the unused zero units after the decoded text.
    text.resize(static_cast<size_t>(got));
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_Icu_Utf8ToUtf16_OnePass)->Unit(benchmark::kMillisecond);

void BM_Utf16ToUtf8(benchmark::State& state) {
  const std::u16string& text = Corpus().Utf16;
  for (auto _ : state) {
    TBYTEDYNARRAY bytes = STRINGTOUTF8(text, 1, static_cast<int32_t>(text.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
  // Encoders count their input at two bytes a UTF-16 unit, so these rates have a different base
  // from the decoders'.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_Utf16ToUtf8)->Unit(benchmark::kMillisecond);

void BM_Icu_Utf16ToUtf8(benchmark::State& state) {
  const std::u16string& text = Corpus().Utf16;
  const int32_t n = static_cast<int32_t>(text.size());
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t need = 0;
    u_strToUTF8(nullptr, 0, &need, text.data(), n, &err);
    // Allocated inside the loop, so each pass pays for a fresh result buffer.
    std::string bytes(static_cast<size_t>(need), '\0');
    err = U_ZERO_ERROR;
    u_strToUTF8(bytes.data(), need, nullptr, text.data(), n, &err);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_Icu_Utf16ToUtf8)->Unit(benchmark::kMillisecond);

}  // namespace
