// BMP and GIF decoding of large pictures, each beside gdk-pixbuf decoding the same file in the
// same run.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "BmpWriter.h"
#include "GifWriter.h"
#include "PixbufReference.h"
#include "imaging/loaders/bmp/SysBitmapLoader.h"
#include "imaging/loaders/bmp/mvBitmapLoader.h"
#include "imaging/loaders/gif/SysGifLoader.h"

namespace sp {
namespace {

// Three large test files are built in memory once, on first use, and held for the process, so
// building them stays outside the timed loops. Both benchmarks choose a file by the same argument
// and report throughput in the same unit, which makes their rows directly comparable. The two
// palette files use the same index formula and palette, so they differ in format rather than
// content.
constexpr int32_t kWidth = 4000, kHeight = 3000;

// A smooth picture with some texture, like a photograph: compressible but not trivially.
uint8_t Sample(int32_t x, int32_t y, int32_t c) {
  // The mask wraps the sum into a byte. For x = 16, y = 12, c = 1 it is 2 + 2 + (268 % 5 = 3),
  // giving 7.
  return uint8_t((x * (c + 1) / 16 + y * (3 - c) / 12 + ((x * 7 + y * 13) % 5)) & 255);
}

std::string Bmp24() {
  test::TBmpFixture f(kWidth, kHeight, 24);
  // BMP rows are padded to a multiple of 4 bytes; 4000 * 3 = 12000 already is one, so no padding
  // results at this width.
  const int32_t stride = (kWidth * 3 + 3) & ~3;
  f.Pixels.assign(size_t(stride) * kHeight, '\0');
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      for (int32_t c = 0; c < 3; ++c) f.Pixels[size_t(y * stride + x * 3 + c)] = char(Sample(x, y, c));
  return test::WriteBmp(f);
}

std::vector<TFColorA> Palette256() {
  std::vector<TFColorA> p(256);
  // The third channel wraps at 256: entry 100 gets 300 - 256 = 44.
  for (int32_t i = 0; i < 256; ++i) p[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 255};
  return p;
}

std::string Bmp8() {
  test::TBmpFixture f(kWidth, kHeight, 8);
  f.Palette = Palette256();
  const int32_t stride = (kWidth + 3) & ~3;
  f.Pixels.assign(size_t(stride) * kHeight, '\0');
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) f.Pixels[size_t(y * stride + x)] = char(Sample(x, y, 1));
  return test::WriteBmp(f);
}

std::string Gif() {
  test::TGifSpec g;
  g.Width = uint16_t(kWidth), g.Height = uint16_t(kHeight), g.GlobalPalette = Palette256();
  test::TGifFrameSpec f;
  f.Width = kWidth, f.Height = kHeight;
  // GIF indices are packed without row padding, so the row step is the width itself.
  f.Indices.resize(size_t(kWidth) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) f.Indices[size_t(y * kWidth + x)] = Sample(x, y, 1);
  g.Frames = {f};
  return test::WriteGif(g);
}

struct TFiles {
  // The sp:: prefix is needed because the member hides the function of the same name inside the
  // struct.
  std::string Bmp24 = sp::Bmp24();
  std::string Bmp8 = sp::Bmp8();
  std::string Gif = sp::Gif();
};

const TFiles& Files() {
  static const TFiles files;
  return files;
}

const std::string& FileOf(int which) {
  return which == 0 ? Files().Bmp24 : which == 1 ? Files().Bmp8 : Files().Gif;
}

void Ours(benchmark::State& state) {
  const std::string& file = FileOf(int(state.range(0)));
  TRef<TStream> stream(new TStringStream(file));
  const bool gif = state.range(0) == 2;
  for (auto _ : state) {
    // One stream serves all iterations, so it must be rewound before each decode.
    stream->SETPOSITION(0);
    TRef<TBitmapStore> store(gif ? LOADGIF(stream.get(), u"b.gif", false, DEFLOADFILTER)
                                 : LOADBMP(stream.get(), u"b.bmp", false, DEFLOADFILTER));
    if (!store || !store->GETBITMAP(0, nullptr, nullptr)) state.SkipWithError("not decoded");
  }
  // Each iteration counts 12,000,000 whatever the file's depth. The 64-bit cast comes first
  // because 179 iterations would already overflow 32 bits.
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void GdkPixbuf(benchmark::State& state) {
  const std::string& file = FileOf(int(state.range(0)));
  const char* type = state.range(0) == 2 ? "gif" : "bmp";
  for (auto _ : state) {
    bench::DecodeWithGdkPixbuf(state, file, type);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// Argument: 0 = 24-bit BMP, 1 = 8-bit palette BMP, 2 = GIF; bytes processed count pixels.
BENCHMARK(Ours)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(GdkPixbuf)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  sp::bench::KeepFreedMemory();
  // Declared before the run so that it outlives every benchmark.
  sp::bench::TImagingUnits units;
  return sp::bench::RunBenchmarks(argc, argv);
}
