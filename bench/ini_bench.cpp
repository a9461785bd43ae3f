// The INI tokenizer and document loader over a generated 20 MB project text, beside a plain split
// of the same buffer into lines with memchr.
#include <benchmark/benchmark.h>

#include <cstring>

#include "ProjectTextMaker.h"
#include "BenchText.h"
#include "base/ini/mvIni.h"

namespace {

using namespace sp;

// Three benchmarks walk one shared text of about 20 MB, each doing more work than the last:
// finding line ends, classifying lines, and building a whole document. The text is made on the
// first call and kept, and each benchmark fetches it before its loop, so generation is never
// timed. All three report bytes per second over the full text.
const TByteString& ProjectText() {
  static const TByteString text = [] {
    bench::InitializeUnitsOnce();
    // Slides enough for 20 MB, measured from a sample.
    const size_t perSlide = test::MakeProjectText(101).size() - test::MakeProjectText(100).size();
    // The difference of two sizes cancels the text that does not depend on the slide count. If a
    // slide took 2,000 bytes, 20,971,520 / 2,000 would give 10,485 slides.
    const std::string made =
        test::MakeProjectText(static_cast<int32_t>(20 * 1024 * 1024 / perSlide));
    return BYTESTRING(TBYTEDYNARRAY(made.begin(), made.end()));
  }();
  return text;
}

void BM_SplitLinesMemchr(benchmark::State& state) {
  const auto bytes = ProjectText().VIEW();
  for (auto _ : state) {
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    size_t lines = 0, lengths = 0;
    while (p < end) {
      const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
      // A last line without a newline runs to the end of the buffer.
      const uint8_t* stop = lf ? static_cast<const uint8_t*>(lf) : end;
      lengths += static_cast<size_t>(stop - p);
      ++lines;
      p = stop + 1;
    }
    benchmark::DoNotOptimize(lines);
    benchmark::DoNotOptimize(lengths);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SplitLinesMemchr)->Unit(benchmark::kMillisecond);

void BM_ParseIniLines(benchmark::State& state) {
  const TByteString& text = ProjectText();
  for (auto _ : state) {
    // Parsing moves Position forward, so each iteration needs fresh params to start at the
    // beginning.
    TIniParserParams params(text);
    size_t lines = 0, spans = 0;
    while (params.Position < params.End) {
      const TIniLineType kind = PARSEINILINE(params);
      // Adding the lengths and the kind into one sum keeps the parser's results in use, so the
      // work cannot be optimized away.
      spans += static_cast<size_t>(params.IdLength + params.DataLength) + static_cast<size_t>(kind);
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
    benchmark::DoNotOptimize(spans);
  }
  state.SetBytesProcessed(state.iterations() * text.GETLEN());
}
BENCHMARK(BM_ParseIniLines)->Unit(benchmark::kMillisecond);

void BM_LoadIniDocument(benchmark::State& state) {
  const TByteString& text = ProjectText();
  for (auto _ : state) {
    TRef<TIniFile> ini(new TIniFile());
    TIniParserParams params(text);
    ini->PARSE(params, ini.get());
    state.PauseTiming();
    // Released here, while the clock is paused; left to the end of the scope, freeing the document
    // would count as loading time.
    ini.Reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * text.GETLEN());
}
BENCHMARK(BM_LoadIniDocument)->Unit(benchmark::kMillisecond);

}  // namespace
