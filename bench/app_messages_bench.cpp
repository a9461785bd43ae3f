// Messages per second from a worker thread through the application object's POST to performed on
// the main loop, beside a bare g_main_context_invoke of the same callback in the same run.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <thread>

#include "BenchMain.h"
#include "platform/PlatformUnits.h"
#include "platform/gtk/macApplication.h"

namespace sp {
namespace {

constexpr int kBatch = 10000;

int gPerformed = 0;

void Count() { ++gPerformed; }

// One batch: a worker hands kBatch messages over while the main thread runs the loop. The main
// thread owns the context throughout, so that the worker's invoke cannot run the callback itself.
template <class Send>
void RunBatches(benchmark::State& state, Send send) {
  g_main_context_acquire(nullptr);
  for (auto _ : state) {
    gPerformed = 0;
    std::thread worker([&] {
      for (int i = 0; i < kBatch; ++i) send();
    });
    while (gPerformed < kBatch) g_main_context_iteration(nullptr, TRUE);
    worker.join();
  }
  g_main_context_release(nullptr);
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}

void ThroughPost(benchmark::State& state) {
  CREATEMVAPPLICATION();
  TEVENTCALLBACK callback{nullptr, [](void*, TRefObject*, uint32_t, TRefObject*) { Count(); }};
  MACAPP->REGISTEREVENT(1, callback);
  RunBatches(state, [] { MACAPP->POST(1, nullptr); });
  Free(MACAPP);
}

void BareInvoke(benchmark::State& state) {
  RunBatches(state, [] {
    g_main_context_invoke(
        nullptr,
        [](gpointer) -> gboolean {
          Count();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  });
}

BENCHMARK(ThroughPost)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BareInvoke)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  sp::bench::TImagingUnits units;
  sp::InitializePlatformUnits();
  const int result = sp::bench::RunBenchmarks(argc, argv);
  sp::FinalizePlatformUnits();
  return result;
}
