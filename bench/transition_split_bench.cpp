// One 1080p frame of the widest circle transition (centre outside the slide, so 256 segments, at
// the phase where the soft edge has all its bands) split over a 4 x 4 tile grid: the multi-tile's
// walk along the cuts, beside a plain Sutherland-Hodgman clip of every triangle against every
// cell, written here as the reference. Both hand their pieces as fans to the same counting tile.
#include <array>
#include <vector>

#include "BenchMain.h"
#include "TransitionRecorder.h"
#include "engine/EngineUnits.h"
#include "engine/transitions/mvDrawFilter.h"

namespace {

using namespace sp;

constexpr TRect kFrame{0, 0, 1920, 1080};
constexpr int32_t kGrid = 4;

using test::TCountingController;
using test::TCountingTile;

std::vector<float> Cuts(int32_t from, int32_t to) {
  std::vector<float> cuts;
  for (int32_t i = 0; i <= kGrid; ++i) cuts.push_back(from + float(to - from) * i / kGrid);
  return cuts;
}

TRef<TCountingController> FrameGrid() {
  TRef<TCountingController> c(new TCountingController(kFrame));
  c->INIT(Cuts(kFrame.Left, kFrame.Right), Cuts(kFrame.Top, kFrame.Bottom));
  return c;
}

// The frame's triangles as the filter emits them, caught by one cell far larger than the frame.
std::vector<std::array<TPointInfo, 3>> FrameTriangles() {
  TRef<TCircleFilter> filter(new TCircleFilter(-0.1f, 0.5f, false));
  filter->INIT(kFrame, 1000, 1920 * 0.5f);
  filter->SETPHASEOFFS(600);
  TRef<test::TRecordingController> catcher(new test::TRecordingController);
  catcher->InitGrid({-100000, -100000, 100000, 100000}, 1, 1);
  filter->GENPHASE(catcher.get());
  std::vector<std::array<TPointInfo, 3>> triangles;
  for (const test::TRecordedTriangle& t : catcher->Triangles) triangles.push_back(t.Points);
  return triangles;
}

void ReportTriangles(benchmark::State& state, TEffController& c, size_t input) {
  int64_t out = 0;
  double area = 0;
  for (int32_t col = 0; col < kGrid; ++col) {
    for (int32_t row = 0; row < kGrid; ++row) {
      auto* tile = static_cast<TCountingTile*>(c.GETTILE(col, row));
      out += tile->Triangles;
      area += tile->Area;
    }
  }
  // Both sides must cover the same area of the frame.
  const double frames = static_cast<double>(state.iterations());
  state.counters["in"] = static_cast<double>(input);
  state.counters["out/frame"] = static_cast<double>(out) / frames;
  state.counters["area/frame"] = area / frames;
}

void BM_MultiTileSplit(benchmark::State& state) {
  const auto triangles = FrameTriangles();
  TRef<TCountingController> grid = FrameGrid();
  TMultiTile* multi = grid->GETMULTITILE();
  for (auto _ : state) {
    multi->BEGINDRAW(true, false);
    for (const auto& t : triangles) multi->ADDTRANSTRIANGLE(t);
    multi->ENDDRAW();
  }
  ReportTriangles(state, *grid, triangles.size());
}
BENCHMARK(BM_MultiTileSplit)->Unit(benchmark::kMicrosecond);

// Keeps the part of the polygon on one side of an axis-aligned line, V interpolated.
template <bool ByY, bool KeepAbove>
void ClipAgainst(const std::vector<TPointInfo>& in, float limit, std::vector<TPointInfo>& out) {
  out.clear();
  const size_t n = in.size();
  for (size_t i = 0; i < n; ++i) {
    const TPointInfo& a = in[i];
    const TPointInfo& b = in[(i + 1) % n];
    const float ca = ByY ? a.Y : a.X;
    const float cb = ByY ? b.Y : b.X;
    const bool aIn = KeepAbove ? ca >= limit : ca <= limit;
    const bool bIn = KeepAbove ? cb >= limit : cb <= limit;
    if (aIn) out.push_back(a);
    if (aIn != bIn) {
      const float t = (limit - ca) / (cb - ca);
      out.push_back({a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y), a.V + t * (b.V - a.V)});
    }
  }
}

void BM_PerCellSutherlandHodgman(benchmark::State& state) {
  const auto triangles = FrameTriangles();
  TRef<TCountingController> grid = FrameGrid();
  const std::vector<float>& cols = grid->GetColCuts();
  const std::vector<float>& rows = grid->GetRowCuts();
  std::vector<TPointInfo> a, b;
  a.reserve(16);
  b.reserve(16);
  for (auto _ : state) {
    for (int32_t row = 0; row < kGrid; ++row) {
      for (int32_t col = 0; col < kGrid; ++col) {
        TEffTile* tile = grid->GETTILE(col, row);
        tile->BEGINDRAW(true, false);
        for (const auto& t : triangles) {
          a.assign(t.begin(), t.end());
          ClipAgainst<false, true>(a, cols[col], b);
          if (b.empty()) continue;
          ClipAgainst<false, false>(b, cols[col + 1], a);
          if (a.empty()) continue;
          ClipAgainst<true, true>(a, rows[row], b);
          if (b.empty()) continue;
          ClipAgainst<true, false>(b, rows[row + 1], a);
          for (size_t i = 1; i + 1 < a.size(); ++i) {
            const TPointInfo fan[3] = {a[0], a[i], a[i + 1]};
            tile->ADDTRANSTRIANGLE(fan);
          }
        }
        tile->ENDDRAW();
      }
    }
  }
  ReportTriangles(state, *grid, triangles.size());
}
BENCHMARK(BM_PerCellSutherlandHodgman)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  sp::bench::TPresentationUnits units;
  sp::InitializeEngineUnits();
  const int result = sp::bench::RunBenchmarks(argc, argv);
  sp::FinalizeEngineUnits();
  return result;
}
