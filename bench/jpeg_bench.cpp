// Decoding a 24-megapixel photograph at levels 0 to 3 through the JPEG store, each beside a plain
// libjpeg-turbo decode at the same scale and DCT method into a buffer of its own; and the whole
// road of the photograph to a full-HD 32-bit bitmap (file bytes, loader, level, conversion,
// bilinear resize) beside libjpeg-turbo's scaled decode into BGRA and a plain bilinear resize.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "BenchMain.h"
#include "BilinearReference.h"
#include "PhotoJpeg.h"
#include "imaging/bitmaps/SysBilinearUtils.h"
#include "imaging/loaders/jpeg/SysJpegLoader.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;
// The screen the road ends on.
constexpr int32_t kScreenWidth = 1920, kScreenHeight = 1080;

struct TFixture {
  TFixture() {
    bench::KeepFreedMemory();
    InitializeBaseUnits();
    InitializeImagingUnits();
    Photo = bench::MakePhotoJpeg(kWidth, kHeight);
    TRef<TMemoryStream> s(new TMemoryStream);
    s->WRITE(Photo, int32_t(Photo.size()));
    s->SETPOSITION(0);
    Store.Reset(static_cast<TJpegBitmapStore*>(LOADJPG(s.get(), u"photo.jpg", false, {})));
  }
  std::vector<uint8_t> Photo;
  TRef<TJpegBitmapStore> Store;
};

TFixture& Fixture() {
  static TFixture* fixture = new TFixture;
  return *fixture;
}

void BM_JpegStoreLevel(benchmark::State& state) {
  TJpegBitmapStore* store = Fixture().Store.get();
  const int32_t level = int32_t(state.range(0));
  for (auto _ : state) {
    TMipLevelResult r = store->GETORIGINAL(level);
    benchmark::DoNotOptimize(r.Bitmap->SCANLINE(0));
    Free(r.Bitmap);
  }
  state.counters["width"] = double((kWidth + (1 << level) - 1) >> level);
}

// libjpeg-turbo's own decode at 1/scale with the fast DCT (as the loader decodes with
// BESTQUALITY on), several rows a call, into a buffer of its own.
struct TTurboPicture {
  std::unique_ptr<uint8_t[]> Pixels;
  bench::TPlainPicture View;
};

TTurboPicture DecodeWithTurbo(const std::vector<uint8_t>& photo, unsigned scale,
                              J_COLOR_SPACE space, int32_t bytesPerPixel) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, photo.data(), static_cast<unsigned long>(photo.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = 1;
  cinfo.scale_denom = scale;
  cinfo.dct_method = JDCT_IFAST;
  cinfo.out_color_space = space;
  jpeg_start_decompress(&cinfo);
  const size_t stride = size_t(cinfo.output_width) * size_t(bytesPerPixel);
  TTurboPicture out;
  out.Pixels.reset(new uint8_t[stride * cinfo.output_height]);
  out.View = {out.Pixels.get(), int32_t(cinfo.output_width), int32_t(cinfo.output_height), stride};
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[4];
    const unsigned n = std::min(4u, unsigned(cinfo.rec_outbuf_height));
    for (unsigned i = 0; i < n; ++i)
      rows[i] = out.Pixels.get() +
                stride * std::min(cinfo.output_scanline + i, cinfo.output_height - 1);
    jpeg_read_scanlines(&cinfo, rows, n);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

void BM_LibjpegTurboDecode(benchmark::State& state) {
  const std::vector<uint8_t>& photo = Fixture().Photo;
  const unsigned scale = 1u << state.range(0);
  for (auto _ : state) {
    TTurboPicture picture = DecodeWithTurbo(photo, scale, JCS_RGB, 3);
    benchmark::DoNotOptimize(picture.Pixels.get());
  }
}

// File bytes to a full-HD PF_BGRA8 bitmap as a slide draws a photograph: the loader chain, the
// level GETMIPLEVELINDEX picks (1: 3000 x 2000), that level in PF_BGRA8, the bilinear resize.
void BM_PhotoRoad(benchmark::State& state) {
  const std::vector<uint8_t>& photo = Fixture().Photo;
  const std::string bytes(photo.begin(), photo.end());
  for (auto _ : state) {
    TRef<TStream> stream(new TStringStream(bytes));
    TRef<TBitmapStore> store(LOADSTORE(stream.get(), u"photo.jpg", false, DEFLOADFILTER));
    const int32_t level = GETMIPLEVELINDEX({kWidth, kHeight}, kScreenWidth, kScreenHeight);
    auto* picture =
        dynamic_cast<TSysBitmap*>(store->GETBITMAP(level, PF_BGRA8, TSysBitmap::CLASS()));
    TRef<TSysBitmap> screen(ALLOCSYSBITMAP(kScreenWidth, kScreenHeight, PF_BGRA8));
    BILINEARRESIZE32(SYSBITMAP2BITMAPPARAMS(picture), SYSBITMAP2BITMAPPARAMS(screen.get()));
    benchmark::DoNotOptimize(screen->SCANLINE(0));
  }
}

// The same with libjpeg-turbo alone: decoded at 1/2 straight into BGRA, then resized.
void BM_LibjpegTurboRoad(benchmark::State& state) {
  const std::vector<uint8_t>& photo = Fixture().Photo;
  for (auto _ : state) {
    TTurboPicture decoded = DecodeWithTurbo(photo, 2, JCS_EXT_BGRA, 4);
    std::unique_ptr<uint8_t[]> screen(new uint8_t[size_t(kScreenWidth) * kScreenHeight * 4]);
    bench::PlainBilinearResize<4, false>(decoded.View, screen.get(), kScreenWidth, kScreenHeight);
    benchmark::DoNotOptimize(screen.get());
  }
}

// Interleaved, so that each pair runs under the same machine load.
BENCHMARK(BM_JpegStoreLevel)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboDecode)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegStoreLevel)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboDecode)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegStoreLevel)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboDecode)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegStoreLevel)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboDecode)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoRoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboRoad)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sp
