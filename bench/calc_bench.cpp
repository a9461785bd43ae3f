// A compiled formula of the kind key-frame modifiers run every frame (a group time, a frozen
// parameter, a field value and a function call) beside the same expression written in C++.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "CalcFixtures.h"
#include "BenchMain.h"
#include "presentation/PresentationUnits.h"

namespace {

using namespace sp;

constexpr int64_t Evaluations = 10'000'000;
constexpr double Amp = 0.75;

double NextT(int64_t i) { return double(i % 1000) * 1e-3; }
double NextValue(int64_t i) { return double(i % 777) * 0.01; }

void BM_CompiledFormula(benchmark::State& state) {
  test::TCalcVariables vars;
  vars["T"] = 0;
  vars["value"] = 0;
  TFindFuncEvent variables = vars.Resolver();
  // amp is a parameter of the modifier's block: frozen into the formula as a constant.
  TFindFuncEvent resolver = [&](const TByteString& s, int32_t start, int32_t len) {
    if (s.TOSTRING(start, len) == u"amp") return TRef<TCalcFunc>(ALLOCCONST("amp", Amp));
    return variables(s, start, len);
  };
  TExpressionParser parser;
  if (!test::Compile(parser, "amp*Sin(T*Pi)+value*0.5", resolver)) {
    state.SkipWithError("the formula does not compile");
    return;
  }
  state.SetLabel(test::Listing(parser.Cmds));
  double& t = vars["T"];
  double& value = vars["value"];
  TCalcStack stack;
  for (auto _ : state) {
    double sum = 0;
    for (int64_t i = 0; i < Evaluations; ++i) {
      t = NextT(i);
      value = NextValue(i);
      stack.CLEAR();
      if (!parser.Cmds.EXEC(stack)) std::abort();
      sum += stack.Top;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Evaluations);
}
BENCHMARK(BM_CompiledFormula)->Unit(benchmark::kMillisecond);

void BM_SameExpressionInCpp(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0;
    for (int64_t i = 0; i < Evaluations; ++i) {
      const double t = NextT(i);
      const double value = NextValue(i);
      sum += Amp * std::sin(t * std::numbers::pi) + value * 0.5;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Evaluations);
}
BENCHMARK(BM_SameExpressionInCpp)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  sp::bench::TPresentationUnits units;
  return sp::bench::RunBenchmarks(argc, argv);
}
