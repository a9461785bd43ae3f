// PNG decoding through the image-loader chain (the system decoder's loader, level 0 drawn into
// a bitmap) beside gdk-pixbuf decoding the same file directly, in the same run.
#include <benchmark/benchmark.h>
#include <string>

#include "BenchMain.h"
#include "PixbufFixtures.h"
#include "PixbufReference.h"
#include "imaging/images/mvImage.h"
#include "platform/PlatformUnits.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;

const std::string& PngFile(bool alpha) {
  static const std::string files[2] = {
      test::EncodeWithPixbuf(test::GradientPixels(kWidth, kHeight), kWidth, kHeight, "png"),
      [] {
        auto pixels = test::GradientPixels(kWidth, kHeight);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i].A = uint8_t(i * 7);
        return test::EncodeWithPixbuf(pixels, kWidth, kHeight, "png");
      }()};
  return files[alpha ? 1 : 0];
}

void ThroughTheChain(benchmark::State& state) {
  TRef<TStream> stream(new TStringStream(PngFile(state.range(0) != 0)));
  for (auto _ : state) {
    stream->SETPOSITION(0);
    TRef<TBitmapStore> store(LOADSTORE(stream.get(), u"b.png", false, DEFLOADFILTER));
    if (!store || !store->GETBITMAP(0, nullptr, nullptr)) state.SkipWithError("not decoded");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void GdkPixbufDirect(benchmark::State& state) {
  const std::string& file = PngFile(state.range(0) != 0);
  for (auto _ : state) {
    bench::DecodeWithGdkPixbuf(state, file, "png");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// Argument: 0 = opaque picture, 1 = picture with varying alpha.
BENCHMARK(ThroughTheChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GdkPixbufDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  sp::bench::KeepFreedMemory();
  sp::bench::TImagingUnits units;
  sp::InitializePlatformUnits();
  const int result = sp::bench::RunBenchmarks(argc, argv);
  sp::FinalizePlatformUnits();
  return result;
}
