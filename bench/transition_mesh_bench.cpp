// The mesh of one 1080p frame at mid-phase for the transitions that generate their own geometry:
// the clock, the broom along an axis and a diagonal, and the curl along an axis and a diagonal,
// flat and in depth, each into a controller built as the GPU effecter builds it (one tile over
// the frame) whose tile only counts what it receives. Beside them, in the same run, the dissolve's
// two triangles on the same controller: the floor of what a frame's geometry costs.
#include <cstdint>

#include "BenchMain.h"
#include "TransitionRecorder.h"
#include "engine/EngineUnits.h"
#include "engine/transitions/Dev3DEffects2.h"
#include "engine/transitions/mvDrawFilter2.h"
#include "presentation/effects/mvTesTypes2.h"

namespace {

using namespace sp;

constexpr TRect kFrame{0, 0, 1920, 1080};
constexpr float kLength = 1000;

// One tile over the frame, as the effecter initialises its controller.
TRef<test::TCountingController> EffecterLikeController() {
  TRef<test::TCountingController> c(new test::TCountingController(kFrame));
  const float cols[] = {0, 1920}, rows[] = {0, 1080};
  c->INIT(cols, rows);
  return c;
}

// The filter the factory makes for the kind, flags, ints and floats, with a soft edge of a tenth
// of the width, at half its length unless told.
void Frames(benchmark::State& state, int32_t kind, std::vector<bool> flags,
            std::vector<int32_t> ints, std::vector<float> floats, float phase = kLength / 2) {
  TRef<TTesEffect> effect(new TTesEffect(kind));
  effect->Flags = std::move(flags);
  effect->IntParams = std::move(ints);
  effect->FloatParams = std::move(floats);
  TRef<TDrawFilter> filter(GETFILTER(kFrame, effect.get(), kLength, 0.1, nullptr, false));
  filter->SetOutRect(kFrame);
  filter->SETPHASEOFFS(phase);
  TRef<test::TCountingController> controller = EffecterLikeController();
  for (auto _ : state) filter->GENPHASE(controller.get());
  const auto* tile = static_cast<test::TCountingTile*>(controller->GETTILE(0, 0));
  state.counters["triangles/frame"] =
      static_cast<double>(tile->Triangles) / static_cast<double>(state.iterations());
}

std::vector<bool> Flag(size_t index, size_t count) {
  std::vector<bool> flags(count, false);
  flags[index] = true;
  return flags;
}

void BM_DissolveMesh1080p(benchmark::State& state) { Frames(state, ekDissolve, {}, {}, {}); }
void BM_ClockMesh1080p(benchmark::State& state) { Frames(state, ekHourHand, Flag(6, 11), {}, {}); }
// Early in the turn the hand's band lies almost along the start band: the most cells.
void BM_ClockEarlyMesh1080p(benchmark::State& state) {
  Frames(state, ekHourHand, Flag(6, 11), {}, {}, kLength / 50);
}
void BM_BroomAxisMesh1080p(benchmark::State& state) {
  Frames(state, ekHourHand, Flag(3, 11), {}, {0.2f});
}
void BM_BroomDiagonalMesh1080p(benchmark::State& state) {
  Frames(state, ekHourHand, Flag(4, 11), {}, {0.2f});
}
std::vector<bool> Curl(size_t direction, bool depth) {
  std::vector<bool> flags = Flag(direction, 12);
  flags[11] = depth;
  return flags;
}
void BM_CurlAxisMesh1080p(benchmark::State& state) {
  Frames(state, ekCurling, Curl(6, false), {0, 0}, {0.1f, 0});
}
void BM_CurlAxisDepthMesh1080p(benchmark::State& state) {
  Frames(state, ekCurling, Curl(6, true), {0, 0}, {0.1f, 1});
}
void BM_CurlDiagonalMesh1080p(benchmark::State& state) {
  Frames(state, ekCurling, Curl(2, false), {0, 0}, {0.1f, 0});
}
void BM_CurlDiagonalDepthMesh1080p(benchmark::State& state) {
  Frames(state, ekCurling, Curl(2, true), {0, 0}, {0.1f, 1});
}

BENCHMARK(BM_DissolveMesh1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClockMesh1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClockEarlyMesh1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BroomAxisMesh1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BroomDiagonalMesh1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurlAxisMesh1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurlAxisDepthMesh1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurlDiagonalMesh1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurlDiagonalDepthMesh1080p)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  sp::bench::TPresentationUnits units;
  sp::InitializeEngineUnits();
  const int result = sp::bench::RunBenchmarks(argc, argv);
  sp::FinalizeEngineUnits();
  return result;
}
