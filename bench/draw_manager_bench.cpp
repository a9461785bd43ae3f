// A 1080p slide of two full-screen pictures, the second at partial opacity, drawn by the draw
// manager through DRAWITEM (BEGINDRAW, the pictures' tiled textures, ENDDRAW), against the
// reference: a bare loop of OpenGL calls in the same EGL context drawing the same two textured
// quads from two whole-picture textures with the same blending. Both run headless on Mesa's
// software renderer, clear first, and end each frame with a buffer swap and glFinish.
#include <cstdlib>
#include <vector>

#include "BenchMain.h"
#include "DrawerFixtures.h"
#include "render/RenderUnits.h"
#include "render/device/DisplayHooks.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglWrapper.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr float kOpacity = 60;

TFColorA First(int32_t x, int32_t y) { return {uint8_t(x), uint8_t(y), uint8_t(x + y), 255}; }
TFColorA Second(int32_t x, int32_t y) { return {uint8_t(y * 3), uint8_t(x * 5), 90, 255}; }

struct TScene {
  TScene() {
    DISPLAYHOOKS().GetMonitors = [] {
      return std::vector<TMonitorInfo>{{{0, 0, kWidth, kHeight}, 0, 60}};
    };
    Drawer = new test::THeadlessDrawer(kWidth, kHeight);
    (*Drawer)->SnapshotMode = false;
    Pictures[0] = test::MakePicture(kWidth, kHeight, First);
    Pictures[1] = test::MakePicture(kWidth, kHeight, Second);
    Item = TRef<test::TCallbackItem>(new test::TCallbackItem([this](TDeviceDrawer* d) {
      TBitmapExtParams params = DEFBITMAPEXTPARAMS;
      d->CLEAR({0, 0, 0, 255}, true);
      for (int i = 0; i < 2; ++i) {
        params.Opacity = i == 0 ? 100 : kOpacity;
        d->DRAWIMAGE(Pictures[i].get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, params);
      }
    }));
    Renderer = dynamic_cast<TOpenGLRenderer*>((*Drawer)->SCREEN()->RENDERER());
    MakeReference();
  }
  ~TScene() {
    Renderer->MAKECURRENT();
    GL.DeleteTextures(2, Reference);
    for (auto& picture : Pictures) (*Drawer)->UNLOADIMAGE(picture.get());
    Item.Reset();
    for (auto& picture : Pictures) picture.Reset();
    delete Drawer;
    DISPLAYHOOKS().GetMonitors = nullptr;
  }
  void MakeReference() {
    Renderer->MAKECURRENT();
    GL.GenTextures(2, Reference);
    std::vector<TFColorA> pixels(size_t{kWidth} * kHeight);
    for (int i = 0; i < 2; ++i) {
      // OpenGL's rows run bottom-up.
      for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
          pixels[size_t(kHeight - 1 - y) * kWidth + x] = i == 0 ? First(x, y) : Second(x, y);
      GL.BindTexture(GL_TEXTURE_2D, Reference[i]);
      GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                    pixels.data());
      GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    GL.BindTexture(GL_TEXTURE_2D, 0);
    GL.Finish();
  }
  // One frame of the bare loop.
  void ReferenceFrame() {
    static const float positions[8] = {-1, 1, -1, -1, 1, 1, 1, -1};
    static const float coords[8] = {0, 1, 0, 0, 1, 1, 1, 0};
    const uint8_t alpha = uint8_t(kOpacity * 2.55 + 0.5);
    const uint8_t colours[2][16] = {
        {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
        {255, 255, 255, alpha, 255, 255, 255, alpha, 255, 255, 255, alpha, 255, 255, 255, alpha}};
    // The calling thread's context on the device's surface, drawing into its back buffer.
    Renderer->MAKECURRENT();
    Renderer->GETCONTEXT()->SETDRAWINGTHREAD();
    Renderer->SETRENDERTARGET(nullptr);
    GL.Viewport(0, 0, kWidth, kHeight);
    GL.MatrixMode(GL_PROJECTION);
    GL.LoadIdentity();
    GL.MatrixMode(GL_MODELVIEW);
    GL.LoadIdentity();
    GL.ClearColor(0, 0, 0, 1);
    GL.ClearDepth(1);
    GL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GL.Enable(GL_BLEND);
    GL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    GL.Enable(GL_TEXTURE_2D);
    GL.EnableClientState(GL_VERTEX_ARRAY);
    GL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    GL.EnableClientState(GL_COLOR_ARRAY);
    GL.VertexPointer(2, GL_FLOAT, 0, positions);
    GL.TexCoordPointer(2, GL_FLOAT, 0, coords);
    for (int i = 0; i < 2; ++i) {
      GL.BindTexture(GL_TEXTURE_2D, Reference[i]);
      GL.ColorPointer(4, GL_UNSIGNED_BYTE, 0, colours[i]);
      GL.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    GL.DisableClientState(GL_COLOR_ARRAY);
    GL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    GL.DisableClientState(GL_VERTEX_ARRAY);
    GL.BindTexture(GL_TEXTURE_2D, 0);
    GL.Disable(GL_TEXTURE_2D);
    Renderer->GETCONTEXT()->SWAPBUFFERS();
    GL.Finish();
  }
  void DrawerFrame() {
    (*Drawer)->DRAWITEM(Item.get());
    GL.Finish();
  }

  test::THeadlessDrawer* Drawer = nullptr;
  TRef<TImage> Pictures[2];
  TRef<test::TCallbackItem> Item;
  TOpenGLRenderer* Renderer = nullptr;
  GLuint Reference[2] = {};
};

TScene* gScene = nullptr;

void BM_BareEglTwoQuads1080p(benchmark::State& state) {
  gScene->ReferenceFrame();
  for (auto _ : state) gScene->ReferenceFrame();
  state.counters["frames/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

void BM_DrawManagerSlide1080p(benchmark::State& state) {
  // The first frame uploads the tiles; every later one only draws.
  gScene->DrawerFrame();
  for (auto _ : state) gScene->DrawerFrame();
  state.counters["frames/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_BareEglTwoQuads1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_DrawManagerSlide1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  sp::bench::UseSoftwareGl();
  sp::bench::TRenderUnits units;
  sp::gScene = new sp::TScene;
  const int result = sp::bench::RunBenchmarks(argc, argv);
  delete sp::gScene;
  return result;
}
