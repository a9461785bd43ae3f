// A zero-margin nine-patch stretched over a navigation bar, beside the plain bilinear resize of the
// same sizes (the patch also blends over the destination).
#include <benchmark/benchmark.h>

#include <random>

#include "BenchMain.h"
#include "imaging/bitmaps/SysBitmapUtils.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "ui/navigation/mvNinePatchUtils.h"

namespace sp {
namespace {

constexpr int32_t kSourceWidth = 96, kSourceHeight = 24;
constexpr int32_t kBarWidth = 1920, kBarHeight = 100;

TRef<TDirectBitmap> RandomOpaquePicture() {
  TRef<TDirectBitmap> picture(new TDirectBitmap(kSourceWidth, kSourceHeight, PF_BGRA8));
  std::mt19937 random(1);
  for (int32_t y = 0; y < kSourceHeight; ++y) {
    uint8_t* row = picture->SCANLINE(y);
    for (int32_t i = 0; i < kSourceWidth * 4; ++i) row[i] = uint8_t(i % 4 == 3 ? 255 : random());
  }
  return picture;
}

void BM_BilinearResize(benchmark::State& state) {
  const TRef<TDirectBitmap> source = RandomOpaquePicture();
  const TRef<TDirectBitmap> bar(new TDirectBitmap(kBarWidth, kBarHeight, PF_BGRA8));
  for (auto _ : state) {
    BMP32_BILINEARRESIZE(source.get(), bar.get());
    benchmark::DoNotOptimize(bar->SCANLINE(0));
  }
}

void BM_NinePatchStretch(benchmark::State& state) {
  const TRef<TDirectBitmap> source = RandomOpaquePicture();
  const TRef<TDirectBitmap> bar(new TDirectBitmap(kBarWidth, kBarHeight, PF_BGRA8));
  T9PATCH patch;
  INIT9PATCH(patch, source.get(), 0, 0, 0, 0);
  for (auto _ : state) {
    DRAW9PATCHBITMAP(bar.get(), bar->BOUNDS(), patch);
    benchmark::DoNotOptimize(bar->SCANLINE(0));
  }
}

BENCHMARK(BM_BilinearResize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NinePatchStretch)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  sp::bench::TImagingUnits units;
  return sp::bench::RunBenchmarks(argc, argv);
}
