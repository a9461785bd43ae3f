// A 1080p cross-fade between two full-screen pictures drawn by the engine's frame path: the root
// item composes the two slides with their dissolve, the draw controller paints it, and the draw
// manager draws it as it draws a show's (the outgoing slide from its kept picture, the incoming
// one, a single opaque picture, straight over it with the dissolve's alpha). Against the reference:
// a bare loop of OpenGL calls in the same EGL context doing the GPU work of a dissolve through a
// cell by hand (the incoming picture rendered into an off-screen texture, then both pictures
// blended to the window), and the bare two-quad loop without the off-screen pass. All run headless
// on Mesa's software renderer, end each frame with a buffer swap and glFinish, and move the fade's
// phase every frame. Beside the dissolve, in the same run, the same frame path draws a flip, a swap
// (two slides through the effecter a frame), a custom transition (both slides rendered into cells,
// then an effect slide showing them through two pictures), a push (the outgoing slide drawn moved
// every frame), and the mesh transitions: the clock, the broom along an axis and a diagonal, and
// the curl along an axis and a diagonal, flat and in depth. The two slides are a show's, made as
// the loader makes them, each one full-screen picture as its background: the draw manager judges
// them still as it judges any show's slides, renders each once a transition and composes the kept
// pictures every frame; with SP_BENCH_LIVE_SLIDES=1 it draws them live every frame instead, as it
// did before it kept them.
// Each engine benchmark also draws a bare two-quad frame after each of its own, untimed, and
// reports its frames over those (`over_bare`): the ratio of two stretches of the same seconds.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "BmpWriter.h"
#include "ContainerWriter.h"
#include "CustomTransitionShow.h"
#include "DrawerFixtures.h"
#include "ScratchFolder.h"
#include "ShowSlidePair.h"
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

namespace sp {
namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr double kFade = 2000;

TFColorA First(int32_t x, int32_t y) { return {uint8_t(x), uint8_t(y), uint8_t(x + y), 255}; }
TFColorA Second(int32_t x, int32_t y) { return {uint8_t(y * 3), uint8_t(x * 5), 90, 255}; }

// A full-screen picture of the colours, top row first.
std::string PictureBmp(TFColorA (*colour)(int32_t, int32_t)) {
  std::vector<std::vector<uint32_t>> rows(kHeight, std::vector<uint32_t>(kWidth));
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const TFColorA c = colour(x, y);
      rows[size_t(y)][size_t(x)] = uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B;
    }
  test::TBmpFixture bmp(kWidth, -kHeight, 24);
  bmp.Pixels = test::PackBmpRows(24, rows);
  return test::WriteBmp(bmp);
}

// A show of two slides, each the picture of its file as its background, the second dissolving in
// at 10 s.
std::string WriteShow(const std::string& folder) {
  const std::string path = folder + "/Show.app";
  test::ContainerWriter writer;
  writer
      .Add("Project.tes", bench::PictureSlidesProject({kWidth, kHeight}, "picture1.bmp",
                                                      "picture2.bmp", int32_t(kFade)))
      .Add("picture1.bmp", PictureBmp(First))
      .Add("picture2.bmp", PictureBmp(Second));
  writer.WriteFile(path);
  return path;
}

struct TScene {
  TScene() {
    DISPLAYHOOKS().GetMonitors = [] {
      return std::vector<TMonitorInfo>{{{0, 0, kWidth, kHeight}, 0, 60}};
    };
    Device = new TDrawDevice(0);
    Device->SETPARAMS({0, 0, kWidth, kHeight}, {}, false);
    Controller = new TTesDrawController(Device, true);
    Controller->INIT();
    if (const char* live = std::getenv("SP_BENCH_LIVE_SLIDES"); live && *live == '1')
      Controller->DRAWER()->StillTransitions = false;
    Pair = std::make_unique<bench::TShowSlidePair>(WriteShow(Folder), Controller->DRAWER(),
                                                   TSize{kWidth, kHeight});
    Dissolve = TRef<TTesEffect>(new TTesEffect(ekDissolve));
    Transition = TRef<TTesFilter>(new TTesFilter(Dissolve.get(), kFade, 0));
    TRef<TTesEffect> flip(new TTesEffect(ekFlip));
    flip->Flags = {true};
    flip->FloatParams = {0.5f};
    Flip = TRef<TTesFilter>(new TTesFilter(flip.get(), kFade, 0));
    TRef<TTesEffect> swap(new TTesEffect(ekSwap));
    swap->Flags = {false, false, true};
    swap->FloatParams = {1.0f, 0.5f, 30.0f};
    Swap = TRef<TTesFilter>(new TTesFilter(swap.get(), kFade, 0));
    MakeCustom();
    Push = Filter(ekPush, Flags(2, 4), {}, {});
    ClockHand = Filter(ekHourHand, Flags(6, 11), {}, {});
    BroomAxis = Filter(ekHourHand, Flags(3, 11), {}, {0.2f});
    BroomDiagonal = Filter(ekHourHand, Flags(4, 11), {}, {0.2f});
    CurlAxis = Filter(ekCurling, Flags(6, 12), {0, 0}, {0.1f, 0});
    CurlDiagonal = Filter(ekCurling, Flags(2, 12), {0, 0}, {0.1f, 0});
    std::vector<bool> depth = Flags(6, 12);
    depth[11] = true;
    CurlAxisDepth = Filter(ekCurling, depth, {0, 0}, {0.1f, 1});
    depth = Flags(2, 12);
    depth[11] = true;
    CurlDiagonalDepth = Filter(ekCurling, depth, {0, 0}, {0.1f, 1});
    Renderer = dynamic_cast<TOpenGLRenderer*>(Controller->DRAWER()->SCREEN()->RENDERER());
    MakeReference();
  }
  ~TScene() {
    Custom.Reset();
    CustomShow.reset();
    TesSlideEffect::DROPPRODUCER();
    Renderer->MAKECURRENT();
    GL.DeleteTextures(3, Reference);
    GL.DeleteFramebuffersEXT(1, &Framebuffer);
    Pair.reset();
    Transition.Reset();
    Flip.Reset();
    Swap.Reset();
    Push.Reset();
    for (auto* mesh : {&ClockHand, &BroomAxis, &BroomDiagonal, &CurlAxis, &CurlAxisDepth,
                       &CurlDiagonal, &CurlDiagonalDepth})
      mesh->Reset();
    Free(Controller);
    DISPLAYHOOKS().GetMonitors = nullptr;
    std::filesystem::remove_all(Folder);
  }
  static std::vector<bool> Flags(size_t index, size_t count) {
    std::vector<bool> flags(count, false);
    flags[index] = true;
    return flags;
  }
  TRef<TTesFilter> Filter(int32_t kind, std::vector<bool> flags, std::vector<int32_t> ints,
                          std::vector<float> floats) {
    TRef<TTesEffect> effect(new TTesEffect(kind));
    effect->Flags = std::move(flags);
    effect->IntParams = std::move(ints);
    effect->FloatParams = std::move(floats);
    return TRef<TTesFilter>(new TTesFilter(effect.get(), kFade, 0.1));
  }
  // The custom transition's filter is made for a slide of a show, whose effect slide shows the two
  // slides in half-size pictures; the frames then compose the same two pictures as the dissolve.
  void MakeCustom() {
    TRef<TTesSource> source = test::MakeSource(test::CustomTransitionProject(kWidth, kHeight));
    CustomShow = std::make_unique<test::TCustomTransitionShow>(source.get(), kWidth, kHeight);
    TRef<TTesEffect> effect = CustomShow->Effect(u"Effect0");
    Custom = TRef<TTesFilter>(new TTesFilter(effect.get(), kFade, 0));
    const TRect viewport{0, 0, kWidth, kHeight};
    Custom->Filter = GETFILTER(viewport, effect.get(), kFade, 0, CustomShow->Outgoing.get(), false);
    if (Custom->Filter) Custom->Filter->SetOutRect(viewport);
  }
  void MakeReference() {
    Renderer->MAKECURRENT();
    GL.GenTextures(3, Reference);
    std::vector<TFColorA> pixels(size_t{kWidth} * kHeight);
    for (int i = 0; i < 3; ++i) {
      // OpenGL's rows run bottom-up; the third texture is the off-screen target.
      if (i < 2)
        for (int32_t y = 0; y < kHeight; ++y)
          for (int32_t x = 0; x < kWidth; ++x)
            pixels[size_t(kHeight - 1 - y) * kWidth + x] = i == 0 ? First(x, y) : Second(x, y);
      GL.BindTexture(GL_TEXTURE_2D, Reference[i]);
      GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                    i < 2 ? pixels.data() : nullptr);
      GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    GL.BindTexture(GL_TEXTURE_2D, 0);
    GL.GenFramebuffersEXT(1, &Framebuffer);
    GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, Framebuffer);
    GL.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                               Reference[2], 0);
    GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    GL.Finish();
  }
  double NextPhase() {
    Phase = Phase + 7 >= kFade ? 1 : Phase + 7;
    return Phase;
  }
  void Quad(GLuint texture, uint8_t alpha) {
    static const float positions[8] = {-1, 1, -1, -1, 1, 1, 1, -1};
    static const float coords[8] = {0, 1, 0, 0, 1, 1, 1, 0};
    const uint8_t colours[16] = {255, 255, 255, alpha, 255, 255, 255, alpha,
                                 255, 255, 255, alpha, 255, 255, 255, alpha};
    GL.VertexPointer(2, GL_FLOAT, 0, positions);
    GL.TexCoordPointer(2, GL_FLOAT, 0, coords);
    GL.BindTexture(GL_TEXTURE_2D, texture);
    GL.ColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    GL.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  // One frame of a bare loop: with offScreen, the incoming picture goes through the target.
  void ReferenceFrame(bool offScreen) {
    const uint8_t alpha = uint8_t(255 * NextPhase() / kFade);
    Renderer->MAKECURRENT();
    Renderer->GETCONTEXT()->SETDRAWINGTHREAD();
    Renderer->SETRENDERTARGET(nullptr);
    GL.MatrixMode(GL_PROJECTION);
    GL.LoadIdentity();
    GL.MatrixMode(GL_MODELVIEW);
    GL.LoadIdentity();
    GL.Enable(GL_BLEND);
    GL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    GL.Enable(GL_TEXTURE_2D);
    GL.EnableClientState(GL_VERTEX_ARRAY);
    GL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    GL.EnableClientState(GL_COLOR_ARRAY);
    GLuint incoming = Reference[1];
    if (offScreen) {
      GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, Framebuffer);
      GL.Viewport(0, 0, kWidth, kHeight);
      GL.ClearColor(0, 0, 0, 0);
      GL.Clear(GL_COLOR_BUFFER_BIT);
      Quad(Reference[1], 255);
      GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
      incoming = Reference[2];
    }
    GL.Viewport(0, 0, kWidth, kHeight);
    GL.ClearColor(0, 0, 0, 1);
    GL.Clear(GL_COLOR_BUFFER_BIT);
    Quad(Reference[0], 255);
    Quad(incoming, alpha);
    GL.DisableClientState(GL_COLOR_ARRAY);
    GL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    GL.DisableClientState(GL_VERTEX_ARRAY);
    GL.BindTexture(GL_TEXTURE_2D, 0);
    GL.Disable(GL_TEXTURE_2D);
    Renderer->GETCONTEXT()->SWAPBUFFERS();
    GL.Finish();
  }
  void EngineFrame(TTesFilter* transition) {
    Controller->PAINT(Pair->At(NextPhase(), transition));
    GL.Finish();
  }

  TDrawDevice* Device = nullptr;
  TTesDrawController* Controller = nullptr;
  const std::string Folder = bench::ScratchFolder("transition_frame_bench");
  std::unique_ptr<bench::TShowSlidePair> Pair;
  TRef<TTesEffect> Dissolve;
  TRef<TTesFilter> Transition;
  TRef<TTesFilter> Flip;
  TRef<TTesFilter> Swap;
  TRef<TTesFilter> Push;
  TRef<TTesFilter> ClockHand, BroomAxis, BroomDiagonal, CurlAxis, CurlAxisDepth, CurlDiagonal,
      CurlDiagonalDepth;
  std::unique_ptr<test::TCustomTransitionShow> CustomShow;
  TRef<TTesFilter> Custom;
  double Phase = 0;
  TOpenGLRenderer* Renderer = nullptr;
  GLuint Reference[3] = {};
  GLuint Framebuffer = 0;
};

TScene* gScene = nullptr;

void BM_BareEglTwoQuads1080p(benchmark::State& state) {
  gScene->ReferenceFrame(false);
  for (auto _ : state) gScene->ReferenceFrame(false);
  state.counters["frames/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

void BM_BareEglCrossFadeThroughTarget1080p(benchmark::State& state) {
  gScene->ReferenceFrame(true);
  for (auto _ : state) gScene->ReferenceFrame(true);
  state.counters["frames/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

// The first frame uploads the pictures' tiles and makes the effecter; later ones only draw.
void EngineFrames(benchmark::State& state, TTesFilter* transition) {
  if (!gScene->Pair->Ok) {
    state.SkipWithError("the show's two slides were not made");
    return;
  }
  gScene->EngineFrame(transition);
  T3DDrawer* drawer = gScene->Controller->DRAWER();
  const int64_t rendered = drawer->KEPTRENDERS();
  // A bare two-quad frame follows each engine frame, off the benchmark's clock: the machine's
  // speed drifts over a run, so the ratio is taken from frames drawn side by side.
  using TClock = std::chrono::steady_clock;
  TClock::duration engine{}, bare{};
  for (auto _ : state) {
    const TClock::time_point start = TClock::now();
    gScene->EngineFrame(transition);
    const TClock::time_point drawn = TClock::now();
    state.PauseTiming();
    gScene->ReferenceFrame(false);
    bare += TClock::now() - drawn;
    engine += drawn - start;
    state.ResumeTiming();
  }
  state.counters["frames/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
  // The engine's time a frame over the bare loop's, both from the same stretch of the run.
  const double bareSeconds = std::chrono::duration<double>(bare).count();
  state.counters["over_bare"] =
      bareSeconds > 0 ? std::chrono::duration<double>(engine).count() / bareSeconds : 0;
  // Slides rendered into kept pictures a frame after the first: 0 where the pictures serve.
  state.counters["kept_renders"] = static_cast<double>(drawer->KEPTRENDERS() - rendered) /
                                   std::max<double>(state.iterations(), 1);
  // The slides composed from kept pictures on the last frame: 2 where both are drawn through the
  // effecter, 1 in the dissolve (its incoming picture is drawn straight) and in the push (its
  // outgoing slide moves), none in the custom transition, whose effect slide draws them itself.
  state.counters["kept_slides"] = drawer->KEPTSTILLS();
}

void BM_EngineCrossFade1080p(benchmark::State& state) {
  EngineFrames(state, gScene->Transition.get());
}
void BM_EngineFlip1080p(benchmark::State& state) { EngineFrames(state, gScene->Flip.get()); }
void BM_EngineSwap1080p(benchmark::State& state) { EngineFrames(state, gScene->Swap.get()); }
void BM_EngineCustomTransition1080p(benchmark::State& state) {
  EngineFrames(state, gScene->Custom.get());
}
void BM_EnginePush1080p(benchmark::State& state) { EngineFrames(state, gScene->Push.get()); }

void BM_EngineClock1080p(benchmark::State& state) { EngineFrames(state, gScene->ClockHand.get()); }
void BM_EngineBroomAxis1080p(benchmark::State& state) {
  EngineFrames(state, gScene->BroomAxis.get());
}
void BM_EngineBroomDiagonal1080p(benchmark::State& state) {
  EngineFrames(state, gScene->BroomDiagonal.get());
}
void BM_EngineCurlAxis1080p(benchmark::State& state) {
  EngineFrames(state, gScene->CurlAxis.get());
}
void BM_EngineCurlAxisDepth1080p(benchmark::State& state) {
  EngineFrames(state, gScene->CurlAxisDepth.get());
}
void BM_EngineCurlDiagonal1080p(benchmark::State& state) {
  EngineFrames(state, gScene->CurlDiagonal.get());
}
void BM_EngineCurlDiagonalDepth1080p(benchmark::State& state) {
  EngineFrames(state, gScene->CurlDiagonalDepth.get());
}

BENCHMARK(BM_BareEglTwoQuads1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_BareEglCrossFadeThroughTarget1080p)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_EngineCrossFade1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_EngineFlip1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_EngineSwap1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_EngineCustomTransition1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_EnginePush1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_EngineClock1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_EngineBroomAxis1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_EngineBroomDiagonal1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_EngineCurlAxis1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_EngineCurlAxisDepth1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_EngineCurlDiagonal1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_EngineCurlDiagonalDepth1080p)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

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
