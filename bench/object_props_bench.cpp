// One frame of a slide: SETTIME of a props tree of 500 animated objects (two key frames each,
// every tenth with a modifier) beside the same linear interpolation over values held in plain
// arrays. The tree must stay under 2 ms a frame (an eighth of a 60 Hz frame).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/support/PropsFixtures.h"
#include "BenchMain.h"
#include "presentation/PresentationUnits.h"

namespace {

using namespace sp;

constexpr int32_t Objects = 500;
constexpr TTesSlideTimes Times{6000, 1000, 1000};
// Frames at 60 Hz move the time on by this much.
constexpr double FrameStep = 1000.0 / 60;

std::string AnimatedObject(int32_t i) {
  const std::string n = std::to_string(i);
  std::string first = "Time=" + std::to_string(i % 7 * 100) + "\r\nOpacity=0\r\nPosition=" + n +
                      ",0\r\nScaleX=100\r\nScaleY=100\r\nAngle=0\r\nZoom=100\r\nOffsX=0\r\n";
  if (i % 10 == 0) first.append(test::Mod("Pos.T", "1-(1-T)*(1-T)"));
  const std::string second = "Time=" + std::to_string(4000 + i % 5 * 100) +
                             "\r\nOpacity=100\r\nPosition=" + n +
                             ",500\r\nScaleX=150\r\n"
                             "ScaleY=150\r\nAngle=90\r\nZoom=120\r\nOffsX=10\r\n";
  return test::Block("Image", "GUID=" + n + "\r\n" + test::Block("KeyPoint", first, "k") +
                                  test::Block("KeyPoint", second, "k"));
}

std::string SlideOf500() {
  std::string objects;
  for (int32_t i = 0; i < Objects; ++i) objects += AnimatedObject(i);
  return test::Block("Frame", "GUID=root\r\n" + objects, "root");
}

double NextTime(double t) { return t + FrameStep > Times.VisibleEnd ? 0 : t + FrameStep; }

void BM_PropsTreeSetTime(benchmark::State& state) {
  test::TLoadedProps tree = test::LoadProps(SlideOf500(), Times);
  if (tree->Children.Count() != Objects) {
    state.SkipWithError("the slide did not load");
    return;
  }
  double t = 0;
  for (auto _ : state) {
    tree->SETTIME(t, true);
    benchmark::DoNotOptimize(tree->Children.Items[Objects - 1]->Values[afPosY]);
    t = NextTime(t);
  }
  state.SetItemsProcessed(state.iterations() * Objects);
}
BENCHMARK(BM_PropsTreeSetTime)->Unit(benchmark::kMicrosecond);

// The same animation with every value in plain arrays: two key frames of fifteen fields per
// object, a fraction per object, and one linear interpolation per field.
void BM_PlainArrayInterpolation(benchmark::State& state) {
  std::vector<float> from(Objects * FIELDCOUNT), to(Objects * FIELDCOUNT),
      now(Objects * FIELDCOUNT);
  std::vector<double> begin(Objects), length(Objects);
  for (int32_t i = 0; i < Objects; ++i) {
    begin[i] = i % 7 * 100;
    length[i] = 4000 + i % 5 * 100 - begin[i];
    for (int32_t f = 0; f < FIELDCOUNT; ++f) {
      from[i * FIELDCOUNT + f] = ANIFIELDS[f].Default;
      to[i * FIELDCOUNT + f] = ANIFIELDS[f].Default + float(i % 13);
    }
  }
  double t = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < Objects; ++i) {
      double frac = (t - begin[i]) / length[i];
      frac = frac < 0 ? 0 : frac > 1 ? 1 : frac;
      for (int32_t f = 0; f < FIELDCOUNT; ++f) {
        const float p = from[i * FIELDCOUNT + f];
        now[i * FIELDCOUNT + f] = static_cast<float>(p + (to[i * FIELDCOUNT + f] - p) * frac);
      }
    }
    benchmark::DoNotOptimize(now.data());
    benchmark::ClobberMemory();
    t = NextTime(t);
  }
  state.SetItemsProcessed(state.iterations() * Objects);
}
BENCHMARK(BM_PlainArrayInterpolation)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  sp::bench::TPresentationUnits units;
  return sp::bench::RunBenchmarks(argc, argv);
}
