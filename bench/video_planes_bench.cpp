// The three planes of a 1920 x 1080 video frame (luma and two 960 x 540 chroma planes) handed to
// the drawer's video frame through LOCKTEXTURE / UNLOCKTEXTURE, which copies the edges and uploads
// each plane (once with the planes written into the locked bitmaps as the decoder does, once with
// the bitmaps left as they are), against two references in the same EGL context, into one-channel
// textures of the same backing sizes (2048 x 2048 and 1024 x 1024):
// - raw: glTexSubImage2D of the planes straight from the decoded buffers;
// - raw with margins: the texels the drawer's planes must hold, i.e. the planes kept with two
//   spare columns and rows that are filled from the last column and row before each upload,
//   which is what any uploader must do for filtering at the picture's edge to read copies of it.
// The paired benchmark runs the three in turn, frame by frame in a shuffled order, so that the
// load of the machine falls on all of them alike; its counters are the medians of each side and
// of the per-round ratios. All run headless on Mesa's software renderer and end each frame with
// glFinish.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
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
constexpr int32_t kMargin = T3DYUV::EDGEMARGIN;

struct TPlane {
  int32_t Width, Height, Backing;
  std::vector<uint8_t> Pixels;
  // The same picture with the margin: Width + kMargin columns, Height + kMargin rows.
  std::vector<uint8_t> Margined;
};

struct TScene {
  TScene() {
    DISPLAYHOOKS().GetMonitors = [] {
      return std::vector<TMonitorInfo>{{{0, 0, kWidth, kHeight}, 0, 60}};
    };
    Drawer = new test::THeadlessDrawer(64, 64);
    Renderer = dynamic_cast<TOpenGLRenderer*>((*Drawer)->SCREEN()->RENDERER());
    Frame = TRef<TYUVImage>((*Drawer)->ALLOCYUV(kWidth, kHeight, false));
    Planes[0] = {kWidth, kHeight, 2048, {}, {}};
    Planes[1] = Planes[2] = {kWidth / 2, kHeight / 2, 1024, {}, {}};
    for (int32_t p = 0; p < 3; ++p) {
      TPlane& plane = Planes[p];
      plane.Pixels.resize(size_t(plane.Width) * plane.Height);
      plane.Margined.resize(size_t(plane.Width + kMargin) * (plane.Height + kMargin));
      for (int32_t y = 0; y < plane.Height; ++y)
        for (int32_t x = 0; x < plane.Width; ++x) {
          const auto value = uint8_t(x * (p + 1) + y * 3);
          plane.Pixels[size_t(y) * plane.Width + x] = value;
          plane.Margined[size_t(y) * (plane.Width + kMargin) + x] = value;
        }
    }
    Renderer->MAKECURRENT();
    for (GLuint* names : {Reference, MarginReference}) {
      GL.GenTextures(3, names);
      for (int32_t p = 0; p < 3; ++p) {
        GL.BindTexture(GL_TEXTURE_2D, names[p]);
        GL.TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, Planes[p].Backing, Planes[p].Backing, 0,
                      GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
        GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      }
    }
    GL.BindTexture(GL_TEXTURE_2D, 0);
    GL.Finish();
  }
  ~TScene() {
    Renderer->MAKECURRENT();
    GL.DeleteTextures(3, Reference);
    GL.DeleteTextures(3, MarginReference);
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
  // The margins filled the plain way, then the planes and their margins uploaded.
  void MarginReferenceFrame() {
    Renderer->MAKECURRENT();
    GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int32_t p = 0; p < 3; ++p) {
      TPlane& plane = Planes[p];
      const size_t stride = size_t(plane.Width + kMargin);
      uint8_t* rows = plane.Margined.data();
      for (int32_t y = 0; y < plane.Height; ++y) {
        uint8_t* row = rows + size_t(y) * stride;
        std::memset(row + plane.Width, row[plane.Width - 1], kMargin);
      }
      for (int32_t y = plane.Height; y < plane.Height + kMargin; ++y)
        std::memcpy(rows + size_t(y) * stride, rows + size_t(plane.Height - 1) * stride, stride);
      GL.BindTexture(GL_TEXTURE_2D, MarginReference[p]);
      GL.TexSubImage2D(GL_TEXTURE_2D, 0, 0, plane.Backing - plane.Height - kMargin,
                       plane.Width + kMargin, plane.Height + kMargin, GL_LUMINANCE,
                       GL_UNSIGNED_BYTE, rows);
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
  GLuint MarginReference[3] = {};
};

TScene* gScene = nullptr;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

void BM_RawTexSubImageThreePlanes1080p(benchmark::State& state) {
  gScene->ReferenceFrame();
  for (auto _ : state) gScene->ReferenceFrame();
  state.counters["frames/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}

void BM_RawTexSubImageWithMarginsThreePlanes1080p(benchmark::State& state) {
  gScene->MarginReferenceFrame();
  for (auto _ : state) gScene->MarginReferenceFrame();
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

// Each round times one frame of each side; the iteration's time is the drawer's frame.
void BM_PairedLockUnlockAgainstReferences1080p(benchmark::State& state) {
  using TClock = std::chrono::steady_clock;
  gScene->FrameUpload(true);
  gScene->ReferenceFrame();
  gScene->MarginReferenceFrame();
  std::vector<double> times[3], overRaw, overMargins;
  // A fresh order every round, so that no side always follows the same other side.
  std::mt19937 random(30);
  int32_t order[3] = {0, 1, 2};
  for (auto _ : state) {
    double took[3] = {};
    std::shuffle(std::begin(order), std::end(order), random);
    for (const int32_t side : order) {
      const auto start = TClock::now();
      if (side == 0)
        gScene->ReferenceFrame();
      else if (side == 1)
        gScene->MarginReferenceFrame();
      else
        gScene->FrameUpload(false);
      took[side] = std::chrono::duration<double>(TClock::now() - start).count();
      times[side].push_back(took[side]);
    }
    overRaw.push_back(took[2] / took[0]);
    overMargins.push_back(took[2] / took[1]);
    state.SetIterationTime(took[2]);
  }
  state.counters["raw_ms"] = Median(times[0]) * 1e3;
  state.counters["raw_margins_ms"] = Median(times[1]) * 1e3;
  state.counters["drawer_ms"] = Median(times[2]) * 1e3;
  state.counters["x_raw"] = Median(overRaw);
  state.counters["x_raw_margins"] = Median(overMargins);
}

BENCHMARK(BM_RawTexSubImageThreePlanes1080p)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_RawTexSubImageWithMarginsThreePlanes1080p)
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
BENCHMARK(BM_PairedLockUnlockAgainstReferences1080p)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2);

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  sp::bench::UseSoftwareGl();
  sp::bench::KeepFreedMemory();
  sp::bench::TRenderUnits units;
  sp::gScene = new sp::TScene;
  const int result = sp::bench::RunBenchmarks(argc, argv);
  delete sp::gScene;
  return result;
}
