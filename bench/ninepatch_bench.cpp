// A zero-margin nine-patch stretched over a navigation bar, beside the plain bilinear resize of the
// same sizes (the patch also blends over the destination); and the video-style bar's update for
// one frame's time on a 1920-pixel screen.
#include <benchmark/benchmark.h>

#include <random>

#include "BenchMain.h"
#include "imaging/bitmaps/SysBitmapUtils.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "base/ini/mvIni.h"
#include "base/streams/mvStream.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "ui/navigation/VideoNavBar.h"
#include "ui/navigation/mvNinePatchUtils.h"

namespace sp {
namespace {

// The stretch is 20 times across (1920 / 96) and a little over 4 times down (100 / 24).
constexpr int32_t kSourceWidth = 96, kSourceHeight = 24;
constexpr int32_t kBarWidth = 1920, kBarHeight = 100;

// The fixed seed gives both stretch benchmarks the same pixels on every run.
TRef<TDirectBitmap> RandomOpaquePicture() {
  TRef<TDirectBitmap> picture(new TDirectBitmap(kSourceWidth, kSourceHeight, PF_BGRA8));
  std::mt19937 random(1);
  for (int32_t y = 0; y < kSourceHeight; ++y) {
    uint8_t* row = picture->SCANLINE(y);
    // Every fourth byte is the pixel's alpha and is set to 255; the other three take the low byte
    // of a random number.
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
  // With all four margins zero there are no fixed corners or edges, so the whole source stretches
  // like the centre, which makes the work comparable to the plain resize. The patch is set up
  // once, outside the timing.
  INIT9PATCH(patch, source.get(), 0, 0, 0, 0);
  for (auto _ : state) {
    // The bar is not cleared between iterations, so each draw blends over the result of the one
    // before.
    DRAW9PATCHBITMAP(bar.get(), bar->BOUNDS(), patch);
    benchmark::DoNotOptimize(bar->SCANLINE(0));
  }
}

// The bar as the panel brings it up on a 1920 × 1080 screen at a tenth of its height.
TRef<TVideoNavBar> PlayingBar() {
  // The flnm_ values are the names the bitmap handler below tells apart: back, sheet and line have
  // their own sizes, and knob takes the last one, 12 by 16.
  const std::string skin =
      "[Common]\nVideoStyle=1\nBgLeft=4\nBgRight=4\nTrackLineLeft=2\nTrackLineRight=2\n"
      "flnm_back=back\n[Pixel positions]\nBarSize=400,40\nTrackHeight=6\nBtnSize=24,24\n"
      "DigitSize=10,16\nVolumeControlLength=80\nLeftSpace=8\nButtonsTrackSpace=8\n"
      "TrackDigitsSpace=8\nDigitsSoundBtnSpace=8\nSoundBtnTrackSpace=8\nRightSpace=8\n"
      "[Trackbar]\nflnm_Line=line\nflnm_Polzun=knob\n[Buttons]\nflnm_Normal=sheet\n";
  TRef<TMemoryStream> stream(new TMemoryStream);
  stream->WRITE(std::span(reinterpret_cast<const uint8_t*>(skin.data()), skin.size()),
                int32_t(skin.size()));
  // Writing leaves the position at the end of the text; loading has to start from its first byte.
  stream->SETPOSITION(0);
  TRef<TIniFile> ini(new TIniFile);
  ini->LOADFROMSTREAM(stream.get());
  TRef<TVideoNavBar> bar(new TVideoNavBar);
  // The handlers are assigned before INIT, so they are already in place for anything it asks of
  // them. The sheet is 168 wide, seven times the 24-pixel button width in the skin.
  bar->OnBitmapRequest = [](TCustomNavBar*, const std::u16string& name, TSysBitmap*& bitmap) {
    const TSize size = name == u"back" ? TSize{16, 40}
                       : name == u"sheet" ? TSize{168, 24}
                       : name == u"line" ? TSize{12, 6}
                                         : TSize{12, 16};
    bitmap = ALLOCSYSBITMAP(size.cx, size.cy, PF_BGRA8);
    bitmap->FILLRECT(bitmap->BOUNDS(), {90, 120, 150, 255});
  };
  // Ten minutes in milliseconds: a 60 Hz frame is 1/36,000 of it, which moves the position by less
  // than a tenth of a pixel even across 1920 pixels.
  bar->TotalTime = [](TCustomNavBar*) { return 600000.0; };
  bar->IsPlaying = [](TCustomNavBar*) { return true; };
  // Drawing does nothing here, so the benchmark measures the bar's own update without the cost of
  // showing it.
  bar->OnDraw = [](TCustomNavBar*, const TRect&) {};
  bar->INIT(ini.Detach(), u"");
  bar->SETBUFFERWIDTH(1920);
  bar->SETBUFFERHEIGHT(108);
  bar->SETORDER({0, 1}, 2);
  return bar;
}

// The bar is built once, outside the timing. Time grows by one frame per iteration, so no two
// successive SETTIME calls get the same value.
void BM_VideoBarFrameUpdate(benchmark::State& state) {
  const TRef<TVideoNavBar> bar = PlayingBar();
  double time = 0;
  for (auto _ : state) {
    time += 1000.0 / 60;
    bar->SETTIME(time);
  }
}

BENCHMARK(BM_BilinearResize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NinePatchStretch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VideoBarFrameUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  // Declared before the run so that the units outlive every bitmap and bar the benchmarks hold in
  // their local references.
  sp::bench::TImagingUnits units;
  return sp::bench::RunBenchmarks(argc, argv);
}
