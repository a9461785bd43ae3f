// Frame times of the engine's 1080p transitions while a slide loader puts a 24-megapixel picture
// up on its own thread, against the same frames with nothing loading. Headless on Mesa's
// software renderer; every frame is drawn by the engine's frame path (root item, draw controller,
// draw manager, effecter) and ends with glFinish, so its time covers the rasterising. The loader
// uploads a 6000 x 4000 picture through the draw manager (tiles, upload fences, the thread's
// final wait), as a slide's preparation does, frees it, and starts again, for as long as the
// frames run. Each benchmark draws a fixed number of frames and reports, in milliseconds:
//   median_ms, p99_ms, longest_ms   of the frame times
//   longest_over_median             the goal: at most 2 while a loader works
//   uploads                         pictures the loader put up meanwhile
// Transitions: the dissolve and the custom transition (both slides in cells, an effect slide).
// The loading benchmarks run twice: argument 0 copies each tile up in one call (the reference),
// the other in the player's strips, so that an engine call waits for one strip at most.
// The ...AScreenPicture... benchmarks put up a 1920 x 1080 picture instead, as a slide whose
// picture was scaled to the screen: argument 0 lets the tile pool keep no texture, so that every
// upload makes its textures (the reference), the other is the player's budget, so that uploads
// reuse the textures the last picture gave back.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "ComposedSlides.h"
#include "CustomTransitionShow.h"
#include "DrawerFixtures.h"
#include "engine/EngineUnits.h"
#include "engine/frame/TesRootItem.h"
#include "engine/frame/mvTesEngineUtils2.h"
#include "engine/transitions/Dev3DEffects2.h"
#include "engine/transitions/TesSlideEffect.h"
#include "presentation/effects/mvTesTypes2.h"
#include "render/RenderUnits.h"
#include "render/device/DisplayHooks.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglWrapper.h"
#include "render/gl/oglmacExt.h"
#include "render/tiles/Dev3DExt2.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr int32_t kPhotoWidth = 6000, kPhotoHeight = 4000;
constexpr double kFade = 2000;
constexpr int32_t kFrames = 150;
// The player's strip size, taken before any benchmark changes it.
const int64_t kStrips = 128 * 1024;

TFColorA First(int32_t x, int32_t y) { return {uint8_t(x), uint8_t(y), uint8_t(x + y), 255}; }
TFColorA Second(int32_t x, int32_t y) { return {uint8_t(y * 3), uint8_t(x * 5), 90, 255}; }
TFColorA Photo(int32_t x, int32_t y) { return {uint8_t(x ^ y), uint8_t(x >> 3), uint8_t(y), 255}; }

struct TScene {
  TScene() {
    DISPLAYHOOKS().GetMonitors = [] {
      return std::vector<TMonitorInfo>{{{0, 0, kWidth, kHeight}, 0, 60}};
    };
    Device = new TDrawDevice(0);
    Device->SETPARAMS({0, 0, kWidth, kHeight}, {}, false);
    Controller = new TTesDrawController(Device, true);
    Controller->INIT();
    Pictures[0] = test::MakePicture(kWidth, kHeight, First);
    Pictures[1] = test::MakePicture(kWidth, kHeight, Second);
    Big = test::MakePicture(kPhotoWidth, kPhotoHeight, Photo);
    ScreenPicture = test::MakePicture(kWidth, kHeight, Photo);
    for (int i = 0; i < 2; ++i)
      Items[i] = TRef<test::TCallbackItem>(new test::TCallbackItem([this, i](TDeviceDrawer* d) {
        d->DRAWIMAGE(Pictures[i].get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0},
                     DEFBITMAPEXTPARAMS);
      }));
    TRef<TTesEffect> dissolve(new TTesEffect(ekDissolve));
    Dissolve = TRef<TTesFilter>(new TTesFilter(dissolve.get(), kFade, 0));
    MakeCustom();
    Slides[0] =
        new test::TClockSlide(Clock, {0, 10000, 0, kFade, 10000 + kFade}, Items[0].get(), nullptr);
    Slides[1] = new test::TClockSlide(Clock, {10000, 20000, kFade, 0, 20000}, Items[1].get(),
                                      Dissolve.get());
    Root = TRef<TRootItem>(new TRootItem(true));
  }
  ~TScene() {
    Custom.Reset();
    CustomShow.reset();
    TesSlideEffect::DROPPRODUCER();
    for (auto& picture : Pictures) Controller->DRAWER()->UNLOADIMAGE(picture.get());
    Root.Reset();
    for (TComposedSlide* slide : Slides) delete slide;
    Dissolve.Reset();
    for (auto& item : Items) item.Reset();
    for (auto& picture : Pictures) picture.Reset();
    Big.Reset();
    ScreenPicture.Reset();
    Free(Controller);
    DISPLAYHOOKS().GetMonitors = nullptr;
  }
  void MakeCustom() {
    TRef<TTesSource> source = test::MakeSource(test::CustomTransitionProject(kWidth, kHeight));
    CustomShow = std::make_unique<test::TCustomTransitionShow>(source.get(), kWidth, kHeight);
    TRef<TTesEffect> effect = CustomShow->Effect(u"Effect0");
    Custom = TRef<TTesFilter>(new TTesFilter(effect.get(), kFade, 0));
    const TRect viewport{0, 0, kWidth, kHeight};
    Custom->Filter = GETFILTER(viewport, effect.get(), kFade, 0, CustomShow->Outgoing.get(), false);
    if (Custom->Filter) Custom->Filter->SetOutRect(viewport);
  }
  // One transition frame; milliseconds.
  double Frame(TTesFilter* transition) {
    const auto start = std::chrono::steady_clock::now();
    static_cast<test::TClockSlide*>(Slides[1])->Effect = transition;
    Phase = Phase + 7 >= kFade ? 1 : Phase + 7;
    Clock = 10000 + Phase;
    Root->SETPARAMS(Slides, nullptr);
    Controller->PAINT(Root.get());
    GL.Finish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  }
  void LoadOnce() {
    Controller->DRAWER()->PRELOADIMAGE(Loaded, DEFBITMAPEXTPARAMS);
    Controller->DRAWER()->UNLOADIMAGE(Loaded);
  }
  // The slide loader's share: the picture put up and freed again, on a thread of its own.
  void Load(const std::atomic<bool>& stop, std::atomic<int32_t>& uploads) {
    T3DDrawer* drawer = Controller->DRAWER();
    auto* renderer = dynamic_cast<TOpenGLRenderer*>(drawer->SCREEN()->RENDERER());
    while (!stop) {
      renderer->MAKECURRENT();
      drawer->PRELOADIMAGE(Loaded, DEFBITMAPEXTPARAMS);
      // The slide is handed over only once its uploads are done.
      GL.Finish();
      drawer->UNLOADIMAGE(Loaded);
      ++uploads;
    }
    renderer->GETCONTEXT()->RELEASETHREAD();
  }

  TDrawDevice* Device = nullptr;
  TTesDrawController* Controller = nullptr;
  TRef<TImage> Pictures[2];
  TRef<TImage> Big;
  TRef<TImage> ScreenPicture;
  // The picture the loader puts up.
  TImage* Loaded = nullptr;
  TRef<test::TCallbackItem> Items[2];
  TRef<TTesFilter> Dissolve;
  std::unique_ptr<test::TCustomTransitionShow> CustomShow;
  TRef<TTesFilter> Custom;
  double Clock = 0;
  double Phase = 0;
  std::vector<TComposedSlide*> Slides{nullptr, nullptr};
  TRef<TRootItem> Root;
};

TScene* gScene = nullptr;

double Percentile(std::vector<double> times, double p) {
  std::sort(times.begin(), times.end());
  const size_t at = std::min(times.size() - 1, size_t(p * double(times.size() - 1) + 0.5));
  return times[at];
}

void FrameTimes(benchmark::State& state, TTesFilter* transition, bool loading,
                TImage* loaded = gScene->Big.get()) {
  gScene->Loaded = loaded;
  // Warm: the pictures' tiles and the effecter's cells exist before timing, and so do the
  // photo's pooled tiles, so that no variant pays for making them and the next reuses them.
  if (loading) gScene->LoadOnce();
  for (int32_t i = 0; i < 5; ++i) gScene->Frame(transition);
  std::vector<double> times;
  std::atomic<int32_t> uploads{0};
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::thread loader;
    if (loading) loader = std::thread([&] { gScene->Load(stop, uploads); });
    for (int32_t i = 0; i < kFrames; ++i) times.push_back(gScene->Frame(transition));
    stop = true;
    if (loader.joinable()) loader.join();
  }
  const double median = Percentile(times, 0.5);
  const double longest = *std::max_element(times.begin(), times.end());
  state.counters["median_ms"] = median;
  state.counters["p99_ms"] = Percentile(times, 0.99);
  state.counters["longest_ms"] = longest;
  state.counters["longest_over_median"] = longest / median;
  state.counters["uploads"] = uploads.load();
}

// The loader's upload strips for one benchmark, its argument in bytes: 0 copies each tile in one
// call (the reference), the player's default otherwise.
class TStripBytes {
 public:
  explicit TStripBytes(const benchmark::State& state) : Saved(UploadStripBytes()) {
    SETUPLOADSTRIPBYTES(size_t(state.range(0)));
  }
  ~TStripBytes() { SETUPLOADSTRIPBYTES(Saved); }

 private:
  size_t Saved;
};

// The tile pool's texture budget for one benchmark, its argument in screens.
class TKeptScreens {
 public:
  explicit TKeptScreens(const benchmark::State& state) : Pool(Made()), Saved(Pool->KeptScreens) {
    Pool->KeptScreens = state.range(0);
  }
  ~TKeptScreens() { Pool->KeptScreens = Saved; }

 private:
  // The drawer makes its pool with its first picture.
  static TTextureManager6* Made() {
    T3DDrawer* drawer = gScene->Controller->DRAWER();
    drawer->PRELOADIMAGE(gScene->ScreenPicture.get(), DEFBITMAPEXTPARAMS);
    drawer->UNLOADIMAGE(gScene->ScreenPicture.get());
    return drawer->TEXTUREMANAGER();
  }
  TTextureManager6* Pool;
  int64_t Saved;
};
// The player's budget, taken before any benchmark changes it.
const int64_t kKeptScreens = TTextureManager6::DEFAULTKEPTSCREENS;

void BM_DissolvePicturesLoaded1080p(benchmark::State& state) {
  FrameTimes(state, gScene->Dissolve.get(), false);
}
void BM_DissolveWhileALoaderUploads1080p(benchmark::State& state) {
  TStripBytes strips(state);
  FrameTimes(state, gScene->Dissolve.get(), true);
}
void BM_CustomPicturesLoaded1080p(benchmark::State& state) {
  FrameTimes(state, gScene->Custom.get(), false);
}
void BM_CustomWhileALoaderUploads1080p(benchmark::State& state) {
  TStripBytes strips(state);
  FrameTimes(state, gScene->Custom.get(), true);
}

void BM_DissolveWhileALoaderUploadsAScreenPicture1080p(benchmark::State& state) {
  TKeptScreens kept(state);
  FrameTimes(state, gScene->Dissolve.get(), true, gScene->ScreenPicture.get());
}
void BM_CustomWhileALoaderUploadsAScreenPicture1080p(benchmark::State& state) {
  TKeptScreens kept(state);
  FrameTimes(state, gScene->Custom.get(), true, gScene->ScreenPicture.get());
}

BENCHMARK(BM_DissolvePicturesLoaded1080p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DissolveWhileALoaderUploads1080p)
    ->Arg(0)
    ->Arg(kStrips)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_CustomPicturesLoaded1080p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CustomWhileALoaderUploads1080p)
    ->Arg(0)
    ->Arg(kStrips)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK(BM_DissolveWhileALoaderUploadsAScreenPicture1080p)
    ->Arg(0)
    ->Arg(kKeptScreens)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_CustomWhileALoaderUploadsAScreenPicture1080p)
    ->Arg(0)
    ->Arg(kKeptScreens)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  sp::bench::UseSoftwareGl();
  sp::bench::TEngineUnits units;
  sp::gScene = new sp::TScene;
  const int result = sp::bench::RunBenchmarks(argc, argv);
  delete sp::gScene;
  return result;
}
