// A full-HD picture written into a managed texture (a 2048 x 2048 backing) and bound for drawing,
// against the reference: the same pixels written into a client buffer and uploaded with one
// glTexSubImage2D into a texture of the same backing size, in the same context. Both sides write
// the picture row by row from the same source and end with glFinish.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchMain.h"
#include "render/RenderUnits.h"
#include "render/device/DisplayHooks.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglWrapper.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080, kBacking = 2048;
constexpr size_t kRowBytes = size_t{kWidth} * 4;

// Its pixels come from the caller's locks; the first upload defines the levels.
class TPictureTexture : public TCustomTexture {
 public:
  using TCustomTexture::TCustomTexture;
  void DOUPDATETEXTURE(TSysBitmap*) override {}
};

struct TScene {
  TScene() : Source(kRowBytes * kHeight), Client(size_t{kBacking} * kBacking * 4) {
    DISPLAYHOOKS().GetMonitors = [] {
      return std::vector<TMonitorInfo>{{{0, 0, kWidth, kHeight}, 0, 60}};
    };
    Device = new TDrawDevice(0);
    Device->SETPARAMS({0, 0, kWidth, kHeight}, {}, false);
    Screen = new T3DScreen;
    Screen->ASSIGNDEVICE(Device);
    Picture = new TPictureTexture(Screen);
    Picture->SETSIZE({kWidth, kHeight});
    Gpu = dynamic_cast<TOpenGLTexture*>(Picture->GETTEXTURE());
    Bind();
    GLuint name = 0;
    GL.GenTextures(1, &name);
    Reference = name;
    GL.BindTexture(GL_TEXTURE_2D, Reference);
    GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kBacking, kBacking, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                  Client.data());
    GL.BindTexture(GL_TEXTURE_2D, 0);
    GL.Finish();
  }
  ~TScene() {
    GLuint name = Reference;
    GL.DeleteTextures(1, &name);
    Free(Picture);
    Free(Screen);
    Free(Device);
    DISPLAYHOOKS().GetMonitors = nullptr;
  }
  void Bind() {
    Gpu->BINDTEXTURE();
    Gpu->UNBINDTEXTURE();
    GL.Finish();
  }
  void NextPicture() { std::memset(Source.data(), ++Shade, Source.size()); }

  TDrawDevice* Device;
  T3DScreen* Screen;
  TPictureTexture* Picture;
  TOpenGLTexture* Gpu = nullptr;
  std::vector<uint8_t> Source, Client;
  uint32_t Reference = 0;
  uint8_t Shade = 0;
};

TScene* gScene = nullptr;

void BM_ManagedTextureUpload(benchmark::State& state) {
  TScene& scene = *gScene;
  if (!scene.Gpu) {
    state.SkipWithError("no frame-buffer texture");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    scene.NextPicture();
    state.ResumeTiming();
    TSysBitmap* bmp = nullptr;
    scene.Picture->LOCKTEXTURE({0, 0, kWidth, kHeight}, bmp, 0);
    for (int32_t y = 0; y < kHeight; ++y)
      std::memcpy(bmp->SCANLINE(y), scene.Source.data() + kRowBytes * y, kRowBytes);
    scene.Picture->UNLOCKTEXTURE(bmp, 0);
    scene.Bind();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(scene.Source.size()));
}

void BM_RawTexSubImageReference(benchmark::State& state) {
  TScene& scene = *gScene;
  for (auto _ : state) {
    state.PauseTiming();
    scene.NextPicture();
    state.ResumeTiming();
    // The picture's rows at the bottom of the backing, as a locked level stores them.
    for (int32_t y = 0; y < kHeight; ++y)
      std::memcpy(scene.Client.data() + kRowBytes * (kHeight - 1 - y),
                  scene.Source.data() + kRowBytes * y, kRowBytes);
    GL.BindTexture(GL_TEXTURE_2D, scene.Reference);
    GL.TexSubImage2D(GL_TEXTURE_2D, 0, 0, kBacking - kHeight, kWidth, kHeight, GL_BGRA,
                     GL_UNSIGNED_BYTE, scene.Client.data());
    GL.BindTexture(GL_TEXTURE_2D, 0);
    GL.Finish();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(scene.Source.size()));
}

BENCHMARK(BM_ManagedTextureUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawTexSubImageReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("EGL_PLATFORM", "surfaceless", 0);
  sp::bench::KeepFreedMemory();
  sp::bench::TImagingUnits units;
  sp::InitializeRenderUnits();
  sp::gScene = new sp::TScene;
  const int result = sp::bench::RunBenchmarks(argc, argv);
  delete sp::gScene;
  sp::FinalizeRenderUnits();
  return result;
}
