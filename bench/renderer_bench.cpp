// The renderer on Mesa's software rasteriser, headless: a full-HD cross-fade of two textures per
// frame, and a full-HD texture upload compared with a plain copy of the same bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchMain.h"
#include "render/RenderUnits.h"
#include "render/device/Dev3DCore.h"
#include "render/gl/oglBinding.h"

namespace sp {
namespace {

// Measures the renderer through one scene that main builds before the benchmarks and deletes after
// them. The cross-fade draws both textures over the whole target and presents; the upload
// benchmark rewrites the first texture and preloads it again. A CPU-only fill and copy of the same
// number of bytes gives the upload its yardstick.
constexpr int32_t kWidth = 1920, kHeight = 1080;

// A headless device, its renderer, and two full-screen textures.
struct TScene {
  TScene() {
    Engine = ALLOCENGINE();
    Device = new TDrawDevice(0);
    Device->SETPARAMS({0, 0, kWidth, kHeight}, {}, false);
    Renderer = Engine->CREATERENDERER(Device, {{0, 0, kWidth, kHeight}, 60, 0});
    for (T3DTexture*& texture : Textures) {
      texture = Renderer->CREATETEXTURE(TT_COLOR32, kWidth, kHeight, false);
      // The textures get the byte values 0 and 100.
      Fill(texture, static_cast<uint8_t>(&texture - Textures) * 100);
      texture->PRELOAD();
    }
    std::vector<TVertexParams> quad(4);
    const float xs[4] = {-1, -1, 1, 1}, ys[4] = {1, -1, 1, -1};
    // Corners in strip order: top left, bottom left, top right, bottom right. Texture y runs
    // downwards, so (-1, 1) maps to (0, 0) and (1, -1) to (1, 1). Alpha 128 is about half.
    for (int i = 0; i < 4; ++i) {
      quad[i].X = xs[i];
      quad[i].Y = ys[i];
      quad[i].Tex[0] = {(xs[i] + 1) / 2, (1 - ys[i]) / 2};
      quad[i].Color = {255, 255, 255, static_cast<uint8_t>(128)};
    }
    Quad = Renderer->CREATEVERTEXLIST(1, VF_COLORS, 4);
    Quad->SETITEMS(0, quad.data(), 4, 0, 4);
    Quad->SETRENDERUSAGE(0, 4, PT_TRIANGLESTRIP);
  }
  // Frees in the reverse order of creation, so the renderer outlives its textures and quad, and
  // the engine goes last.
  ~TScene() {
    Free(Quad);
    for (T3DTexture* texture : Textures) Free(texture);
    Free(Renderer);
    Free(Device);
    Free(Engine);
  }
  // Sets every byte, alpha included, row by row through the locked surface. It writes kWidth * 4 =
  // 7680 bytes a row, so the texture must be at least that wide.
  static void Fill(T3DTexture* texture, uint8_t value) {
    T3DSurface* surface = texture->GETSURFACE(0);
    TSysBitmap* bmp = surface->LOCK({}, false);
    for (int32_t y = 0; y < bmp->Height; ++y) std::memset(bmp->SCANLINE(y), value, kWidth * 4);
    surface->UNLOCK(bmp);
  }
  T3DEngine* Engine;
  TDrawDevice* Device;
  T3DRenderer* Renderer;
  T3DTexture* Textures[2];
  T3DVertexList* Quad;
};

TScene* gScene = nullptr;

void BM_CrossFadeFullHd(benchmark::State& state) {
  T3DRenderer* renderer = gScene->Renderer;
  for (auto _ : state) {
    renderer->BEGINSCENE();
    for (T3DTexture* texture : gScene->Textures) {
      T3DTexture* one[] = {texture};
      renderer->DRAWPRIMITIVE(one, 1, gScene->Quad, DF_TEXTURED | DF_ALPHA);
    }
    renderer->ENDSCENE();
    renderer->PRESENT(nullptr, nullptr, 0);
    // GL may only queue the work; without waiting, the loop would time the submission and not the
    // drawing.
    GL.Finish();
  }
  state.counters["frames/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

void BM_UploadFullHdTexture(benchmark::State& state) {
  T3DTexture* texture = gScene->Textures[0];
  for (auto _ : state) {
    // The fill is timed too, which is why the reference below also writes its source before
    // copying.
    TScene::Fill(texture, 7);
    texture->PRELOAD();
    GL.Finish();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

// The reference: the same bytes written and copied once on the CPU.
void BM_MemcpyFullHdTexture(benchmark::State& state) {
  std::vector<uint8_t> from(size_t{kWidth} * kHeight * 4, 7), to(from.size());
  for (auto _ : state) {
    std::memset(from.data(), 7, from.size());
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(from.size()));
}

// Wall-clock time, because a software rasteriser can draw on worker threads that the calling
// thread's CPU time would miss.
BENCHMARK(BM_CrossFadeFullHd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadFullHdTexture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyFullHdTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  // Set before any GL start-up; the last 0 keeps a value the user has already set.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  sp::bench::TImagingUnits units;
  sp::InitializeRenderUnits();
  sp::gScene = new sp::TScene;
  const int result = sp::bench::RunBenchmarks(argc, argv);
  // The scene must go while the render units are still initialised.
  delete sp::gScene;
  sp::FinalizeRenderUnits();
  return result;
}
