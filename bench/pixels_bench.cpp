// The hot pixel paths on a 24-megapixel picture, each beside a memcpy of the bytes it writes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "BenchMain.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/bitmaps/SysBitmapUtils.h"
#include "imaging/pixels/SysPixelFormat.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

TSysBitmap* RandomPicture(TPixelFormat* format) {
  TSysBitmap* b = ALLOCSYSBITMAP(kWidth, kHeight, format);
  std::mt19937 random(1);
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = b->SCANLINE(y);
    for (int32_t i = 0; i < kWidth * format->BytesPerPixel; ++i) row[i] = uint8_t(random());
  }
  return b;
}

// Pictures shared by every benchmark, made once on first use and freed before shut-down.
struct TPictures {
  TRef<TSysBitmap> Bgr{RandomPicture(PF_BGR8)};
  TRef<TSysBitmap> Bgra{RandomPicture(PF_BGRA8)};
  TRef<TSysBitmap> BgraOut{ALLOCSYSBITMAP(kWidth, kHeight, PF_BGRA8)};
  TRef<TSysBitmap> PremulOut{ALLOCSYSBITMAP(kWidth, kHeight, PF_PREMULBGRA8)};
  TRef<TSysBitmap> Mip32{ALLOCSYSBITMAP(kWidth / 2, kHeight / 2, PF_BGRA8)};
  TRef<TSysBitmap> Mip24{ALLOCSYSBITMAP(kWidth / 2, kHeight / 2, PF_BGR8)};
};
TPictures* gPictures = nullptr;

TPictures& Pictures() {
  if (!gPictures) gPictures = new TPictures;
  return *gPictures;
}

// A memcpy of `bytes` whose source takes turns among `slices` blocks of that size. The kernels
// read a 24-megapixel source that no cache holds; a memcpy from one block over and over would
// find much of it in the last-level cache, so the mip levels copy from four.
void Memcpy(benchmark::State& state, size_t bytes, size_t slices) {
  std::vector<uint8_t> from(bytes * slices, 1), to(bytes, 2);
  size_t slice = 0;
  for (auto _ : state) {
    std::memcpy(to.data(), from.data() + slice * bytes, bytes);
    slice = (slice + 1) % slices;
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void Written(benchmark::State& state, TBitmap* out) {
  state.SetBytesProcessed(int64_t(state.iterations()) * out->Width * out->Height *
                          out->PIXELSIZE());
}

void BM_BGRToBGRA(benchmark::State& state) {
  TPictures& p = Pictures();
  for (auto _ : state) p.BgraOut->ASSIGN(p.Bgr.get());
  Written(state, p.BgraOut.get());
}

void BM_BGRAToPremulBGRA(benchmark::State& state) {
  TPictures& p = Pictures();
  for (auto _ : state) p.PremulOut->ASSIGN(p.Bgra.get());
  Written(state, p.PremulOut.get());
}

void BM_MakeMipLevel32(benchmark::State& state) {
  TPictures& p = Pictures();
  for (auto _ : state) BMP32_MAKEMIPLEVEL(p.Bgra.get(), p.Mip32.get());
  Written(state, p.Mip32.get());
}

void BM_MakeMipLevel24(benchmark::State& state) {
  TPictures& p = Pictures();
  for (auto _ : state) BMP24_MAKEMIPLEVEL(p.Bgr.get(), p.Mip24.get());
  Written(state, p.Mip24.get());
}

// 96 MB is past every cache already.
void BM_MemcpyOfBGRA(benchmark::State& state) { Memcpy(state, size_t(kWidth) * kHeight * 4, 1); }
void BM_MemcpyOfMip32(benchmark::State& state) { Memcpy(state, size_t(kWidth) * kHeight, 4); }
void BM_MemcpyOfMip24(benchmark::State& state) {
  Memcpy(state, size_t(kWidth) * kHeight * 3 / 4, 4);
}

BENCHMARK(BM_MemcpyOfBGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BGRToBGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BGRAToPremulBGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyOfMip32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeMipLevel32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyOfMip24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeMipLevel24)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  sp::bench::TImagingUnits units;
  const int result = sp::bench::RunBenchmarks(argc, argv);
  delete sp::gPictures;
  return result;
}
