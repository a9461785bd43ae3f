// PNG decoding through the image-loader chain (the system decoder's loader, level 0 drawn into
// a bitmap) beside gdk-pixbuf decoding the same file directly, in the same run; and the road of
// a 12-megapixel 24-bit PNG to a full-HD 32-bit bitmap beside gdk-pixbuf and a plain resize.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "BenchMain.h"
#include "BilinearReference.h"
#include "PixbufFixtures.h"
#include "PixbufReference.h"
#include "imaging/bitmaps/SysBilinearUtils.h"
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

constexpr int32_t kPhotoWidth = 4000, kPhotoHeight = 3000;
constexpr int32_t kScreenWidth = 1920, kScreenHeight = 1080;

// A photograph-like 24-bit PNG: smooth gradients with fine noise, as the system saver writes it.
const std::string& PhotoPng() {
  static const std::string file = [] {
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kPhotoWidth, kPhotoHeight);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    std::mt19937 random(7);
    for (int32_t y = 0; y < kPhotoHeight; ++y) {
      guchar* p = rows + size_t(y) * size_t(stride);
      for (int32_t x = 0; x < kPhotoWidth; ++x, p += 3) {
        const int32_t noise = int32_t(random() % 12);
        p[0] = guchar((x * 255 / kPhotoWidth + noise) & 255);
        p[1] = guchar((y * 255 / kPhotoHeight + noise) & 255);
        p[2] = guchar(((x + y) / 40 * 16 + noise) & 255);
      }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    std::string bytes(buffer ? buffer : "", size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
  }();
  return file;
}

// File bytes to a full-HD PF_BGRA8 bitmap as a slide draws the picture: the loader chain, the
// level GETMIPLEVELINDEX picks (1: 2000 x 1500), that level in PF_BGRA8, the bilinear resize.
void PngRoad(benchmark::State& state) {
  const std::string& file = PhotoPng();
  for (auto _ : state) {
    TRef<TStream> stream(new TStringStream(file));
    TRef<TBitmapStore> store(LOADSTORE(stream.get(), u"photo.png", false, DEFLOADFILTER));
    const int32_t level =
        GETMIPLEVELINDEX({kPhotoWidth, kPhotoHeight}, kScreenWidth, kScreenHeight);
    auto* picture =
        dynamic_cast<TSysBitmap*>(store->GETBITMAP(level, PF_BGRA8, TSysBitmap::CLASS()));
    if (!picture) state.SkipWithError("not decoded");
    TRef<TSysBitmap> screen(ALLOCSYSBITMAP(kScreenWidth, kScreenHeight, PF_BGRA8));
    BILINEARRESIZE32(SYSBITMAP2BITMAPPARAMS(picture), SYSBITMAP2BITMAPPARAMS(screen.get()));
    benchmark::DoNotOptimize(screen->SCANLINE(0));
  }
}

// The same with gdk-pixbuf alone: its decode, then the plain resize of the whole picture.
void PngGdkPixbufRoad(benchmark::State& state) {
  const std::string& file = PhotoPng();
  for (auto _ : state) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(file.data()), file.size(),
                            nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (!pixbuf) state.SkipWithError("not decoded");
    const bench::TPlainPicture decoded{gdk_pixbuf_read_pixels(pixbuf),
                                       gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
                                       size_t(gdk_pixbuf_get_rowstride(pixbuf))};
    std::unique_ptr<uint8_t[]> screen(new uint8_t[size_t(kScreenWidth) * kScreenHeight * 4]);
    bench::PlainBilinearResize<3, true>(decoded, screen.get(), kScreenWidth, kScreenHeight);
    g_object_unref(loader);
    benchmark::DoNotOptimize(screen.get());
  }
}

// Argument: 0 = opaque picture, 1 = picture with varying alpha.
BENCHMARK(ThroughTheChain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GdkPixbufDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PngRoad)->Unit(benchmark::kMillisecond);
BENCHMARK(PngGdkPixbufRoad)->Unit(benchmark::kMillisecond);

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
