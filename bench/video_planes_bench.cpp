// The three planes of a 1920 x 1080 video frame (luma and two 960 x 540 chroma planes) handed to
// the drawer's video frame through LOCKTEXTURE / UNLOCKTEXTURE, which copies the edges and uploads
// each plane (once with the planes written into the locked bitmaps as the decoder does, once with
// the bitmaps left as they are), against the reference: glTexSubImage2D of the same planes,
// straight from the decoded buffers, into one-channel textures of the same backing sizes (2048 x
// 2048 and 1024 x 1024) in the same EGL context. Both run headless on Mesa's software renderer and
// end each frame with glFinish.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchMain.h"
#include "DrawerFixtures.h"
#include "render/RenderUnits.h"
#include "render/device/DisplayHooks.h"
#include "render/drawing/Draw3DVideo.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglWrapper.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;

struct TPlane {
  int32_t Width, Height, Backing;
  std::vector<uint8_t> Pixels;
};

struct TScene {
  TScene() {
    DISPLAYHOOKS().GetMonitors = [] {
      return std::vector<TMonitorInfo>{{{0, 0, kWidth, kHeight}, 0, 60}};
    };
    Drawer = new test::THeadlessDrawer(64, 64);
    Renderer = dynamic_cast<TOpenGLRenderer*>((*Drawer)->SCREEN()->RENDERER());
    Frame = TRef<TYUVImage>((*Drawer)->ALLOCYUV(kWidth, kHeight, false));
    Planes[0] = {kWidth, kHeight, 2048, {}};
    Planes[1] = Planes[2] = {kWidth / 2, kHeight / 2, 1024, {}};
    for (int32_t p = 0; p < 3; ++p) {
      TPlane& plane = Planes[p];
      plane.Pixels.resize(size_t(plane.Width) * plane.Height);
      for (int32_t y = 0; y < plane.Height; ++y)
        for (int32_t x = 0; x < plane.Width; ++x)
          plane.Pixels[size_t(y) * plane.Width + x] = uint8_t(x * (p + 1) + y * 3);
    }
    Renderer->MAKECURRENT();
    GL.GenTextures(3, Reference);
    for (int32_t p = 0; p < 3; ++p) {
      GL.BindTexture(GL_TEXTURE_2D, Reference[p]);
      GL.TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, Planes[p].Backing, Planes[p].Backing, 0,
                    GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
      GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    GL.BindTexture(GL_TEXTURE_2D, 0);
    GL.Finish();
  }
  ~TScene() {
    Renderer->MAKECURRENT();
    GL.DeleteTextures(3, Reference);
    Frame.Reset();
    delete Drawer;
    DISPLAYHOOKS().GetMonitors = nullptr;
  }
  void ReferenceFrame() {
    Renderer->MAKECURRENT();
    GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int32_t p = 0; p < 3; ++p) {
      const TPlane& plane = Planes[p];
      GL.BindTexture(GL_TEXTURE_2D, Reference[p]);
      // The picture's top row goes to the backing's top, as the drawer's planes hold it.
      GL.TexSubImage2D(GL_TEXTURE_2D, 0, 0, plane.Backing - plane.Height, plane.Width, plane.Height,
                       GL_LUMINANCE, GL_UNSIGNED_BYTE, plane.Pixels.data());
    }
    GL.BindTexture(GL_TEXTURE_2D, 0);
    GL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GL.Finish();
  }
  // With write set the planes are copied in as the decoder does; without, the bitmaps keep the
  // picture of the last write and only the drawer's own work is measured.
  void FrameUpload(bool write) {
    for (int32_t p = 0; p < 3; ++p) {
      const TPlane& plane = Planes[p];
      TSysBitmap* bitmap = Frame->LOCKTEXTURE(p);
      if (!bitmap) std::abort();
      if (write)
        for (int32_t y = 0; y < plane.Height; ++y)
          std::memcpy(bitmap->SCANLINE(y), plane.Pixels.data() + size_t(y) * plane.Width,
                      plane.Width);
      if (!Frame->UNLOCKTEXTURE(p, bitmap)) std::abort();
    }
    Renderer->MAKECURRENT();
    GL.Finish();
  }

  test::THeadlessDrawer* Drawer = nullptr;
  TOpenGLRenderer* Renderer = nullptr;
  TRef<TYUVImage> Frame;
  TPlane Planes[3];
  GLuint Reference[3] = {};
};

TScene* gScene = nullptr;

void BM_RawTexSubImageThreePlanes1080p(benchmark::State& state) {
  gScene->ReferenceFrame();
  for (auto _ : state) gScene->ReferenceFrame();
  state.counters["frames/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

void BM_VideoFrameLockUnlockThreePlanes1080p(benchmark::State& state) {
  // The first upload defines the textures; every later one replaces the picture.
  gScene->FrameUpload(true);
  for (auto _ : state) gScene->FrameUpload(false);
  state.counters["frames/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

void BM_VideoFrameWriteAndUploadThreePlanes1080p(benchmark::State& state) {
  gScene->FrameUpload(true);
  for (auto _ : state) gScene->FrameUpload(true);
  state.counters["frames/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_RawTexSubImageThreePlanes1080p)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_VideoFrameLockUnlockThreePlanes1080p)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_VideoFrameWriteAndUploadThreePlanes1080p)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("EGL_PLATFORM", "surfaceless", 0);
  sp::bench::TPresentationUnits units;
  sp::bench::KeepFreedMemory();
  sp::InitializeRenderUnits();
  sp::gScene = new sp::TScene;
  const int result = sp::bench::RunBenchmarks(argc, argv);
  delete sp::gScene;
  sp::FinalizeRenderUnits();
  return result;
}
