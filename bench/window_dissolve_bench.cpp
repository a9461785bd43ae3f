// A 1080p dissolve between two photo slides in the player's own window on the X server, as a user
// meets it: the slides are made from a packed show as the loader makes them (each a 1920 x 1080
// JPEG photograph filling its slide, the second dissolving in), the root item composes them, and
// the draw controller paints them into the player's GTK window through EGL on X11. Beside it, in
// the same run, a bare loop of its own (an X window, an EGL context and two textures, on a thread
// of its own so that neither context disturbs the other) draws what the result needs: the first
// picture, then the second blended over it. Every frame of both ends with the buffer swap and
// glFinish and moves the fade's phase. Run it under an X server of at least 1920 x 1080, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" window_dissolve_bench
// The figures: ms a frame, frames/s, and the dissolve's ratio to the bare loop, for the player as
// it draws a photo slide (straight with the dissolve's alpha) and as it drew it before (through the
// off-screen pass); the frames of each are measured in alternating rounds, so that a busy
// neighbour slows all alike; player_cpu_ms is the painting thread's CPU time a player frame.
// Beside them, two slides of the kind most shows hold, each a 4:3 photograph fitted on a coloured
// background under a line of caption text, dissolve in the same window: fitted_ms and
// fitted_ratio as the player draws them (each slide rendered once and its kept picture composed
// every frame), fitted_live_ms and fitted_live_ratio drawn live every frame as before. With
// SP_BENCH_CONTENDED=1 every core the benchmark may use carries a spinning process while the
// rounds run (CoreSpinners.h; counter spinners), e.g. on four cores:
//   SP_BENCH_CONTENDED=1 taskset -c 4-7 xvfb-run -a -s "-screen 0 1920x1080x24"
//   window_dissolve_bench
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchMain.h"
#include "ContainerWriter.h"
#include "CoreSpinners.h"
#include "MainLoopPump.h"
#include "PhotoJpeg.h"
#include "ProjectTextBuilder.h"
#include "ShowSlidePair.h"
#include "WindowedApp.h"
#include "base/forms/mvForms.h"
#include "engine/EngineUnits.h"
#include "engine/frame/TesRootItem.h"
#include "engine/frame/mvTesEngineUtils2.h"
#include "platform/gtk/macApplication.h"
#include "platform/gtk/macOpenGLForm.h"
#include "render/RenderUnits.h"
#include "render/device/DisplayHooks.h"
#include "render/device/SysDrawDevice.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglWrapper.h"
// Last: Xlib's macros (None, Status, ...) clash with the project's names.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>

namespace sp {
namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
// Frames a round: each benchmark alternates rounds of the dissolve and of the bare loop.
constexpr int kRound = 20;

// --- The bare loop

// RGBA rows, top row first, of a JPEG.
std::vector<uint8_t> DecodeJpeg(const std::vector<uint8_t>& bytes, int32_t& width,
                                int32_t& height) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  width = int32_t(cinfo.output_width);
  height = int32_t(cinfo.output_height);
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * size_t(width) * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

// An X window of its own with an EGL context, drawing two textured quads a frame, on its own
// thread: the player's context unit remembers which context each thread has current.
class TBareLoop {
 public:
  TBareLoop(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second)
      : Thread([this, &first, &second] { Run(first, second); }) {
    std::unique_lock hold(Lock);
    Changed.wait(hold, [this] { return Ready; });
  }
  ~TBareLoop() {
    Post(nullptr);
    Thread.join();
  }
  bool Ok() const { return Made; }
  // Draws count frames and answers once they are on screen.
  void Frames(int count) {
    Post([this, count] {
      for (int i = 0; i < count; ++i) Frame();
    });
  }

 private:
  struct TGl {
    decltype(&::glViewport) Viewport;
    decltype(&::glEnable) Enable;
    decltype(&::glDisable) Disable;
    decltype(&::glBlendFunc) BlendFunc;
    decltype(&::glGenTextures) GenTextures;
    decltype(&::glBindTexture) BindTexture;
    decltype(&::glTexImage2D) TexImage2D;
    decltype(&::glTexParameteri) TexParameteri;
    decltype(&::glTexEnvi) TexEnvi;
    decltype(&::glBegin) Begin;
    decltype(&::glEnd) End;
    decltype(&::glColor4ub) Color4ub;
    decltype(&::glTexCoord2f) TexCoord2f;
    decltype(&::glVertex2f) Vertex2f;
    decltype(&::glFinish) Finish;
  };

  void Post(std::function<void()> job) {
    std::unique_lock hold(Lock);
    Job = std::move(job);
    Stop = !Job;
    Pending = true;
    Changed.notify_all();
    Changed.wait(hold, [this] { return !Pending || Stop; });
  }
  template <typename T>
  static void Load(T& entry, const char* name) {
    entry = reinterpret_cast<T>(eglGetProcAddress(name));
  }
  bool Make(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
    X = XOpenDisplay(nullptr);
    if (!X) return false;
    Window = XCreateSimpleWindow(X, DefaultRootWindow(X), 0, 0, kWidth, kHeight, 0, 0, 0);
    XSelectInput(X, Window, StructureNotifyMask);
    XMapWindow(X, Window);
    for (XEvent event;;) {
      XNextEvent(X, &event);
      if (event.type == MapNotify) break;
    }
    Display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, X, nullptr);
    if (Display == EGL_NO_DISPLAY || !eglInitialize(Display, nullptr, nullptr)) return false;
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_WINDOW_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(Display, attributes, &config, 1, &count) || count < 1) return false;
    eglBindAPI(EGL_OPENGL_API);
    Context = eglCreateContext(Display, config, EGL_NO_CONTEXT, nullptr);
    ::Window window = Window;
    Surface = eglCreatePlatformWindowSurface(Display, config, &window, nullptr);
    if (!Context || Surface == EGL_NO_SURFACE) return false;
    if (!eglMakeCurrent(Display, Surface, Surface, Context)) return false;
    Load(Gl.Viewport, "glViewport");
    Load(Gl.Enable, "glEnable");
    Load(Gl.Disable, "glDisable");
    Load(Gl.BlendFunc, "glBlendFunc");
    Load(Gl.GenTextures, "glGenTextures");
    Load(Gl.BindTexture, "glBindTexture");
    Load(Gl.TexImage2D, "glTexImage2D");
    Load(Gl.TexParameteri, "glTexParameteri");
    Load(Gl.TexEnvi, "glTexEnvi");
    Load(Gl.Begin, "glBegin");
    Load(Gl.End, "glEnd");
    Load(Gl.Color4ub, "glColor4ub");
    Load(Gl.TexCoord2f, "glTexCoord2f");
    Load(Gl.Vertex2f, "glVertex2f");
    Load(Gl.Finish, "glFinish");
    Gl.GenTextures(2, Textures);
    const std::vector<uint8_t>* jpegs[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
      int32_t width = 0, height = 0;
      const std::vector<uint8_t> pixels = DecodeJpeg(*jpegs[i], width, height);
      Gl.BindTexture(GL_TEXTURE_2D, Textures[i]);
      Gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.data());
      Gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      Gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    Gl.Viewport(0, 0, kWidth, kHeight);
    Gl.Enable(GL_TEXTURE_2D);
    Gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    Gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
  }
  void Quad(GLuint texture, uint8_t alpha) {
    Gl.BindTexture(GL_TEXTURE_2D, texture);
    Gl.Begin(GL_TRIANGLE_STRIP);
    Gl.Color4ub(255, 255, 255, alpha);
    // The rows run top-down in the texture, bottom-up on the screen.
    Gl.TexCoord2f(0, 1);
    Gl.Vertex2f(-1, -1);
    Gl.TexCoord2f(1, 1);
    Gl.Vertex2f(1, -1);
    Gl.TexCoord2f(0, 0);
    Gl.Vertex2f(-1, 1);
    Gl.TexCoord2f(1, 0);
    Gl.Vertex2f(1, 1);
    Gl.End();
  }
  // The first picture covers the window, so nothing is cleared; the second is blended over it.
  void Frame() {
    Phase = Phase >= 254 ? 1 : Phase + 1;
    Gl.Disable(GL_BLEND);
    Quad(Textures[0], 255);
    Gl.Enable(GL_BLEND);
    Quad(Textures[1], uint8_t(Phase));
    eglSwapBuffers(Display, Surface);
    Gl.Finish();
  }
  void Run(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
    const bool made = Make(first, second);
    std::unique_lock hold(Lock);
    Made = made;
    Ready = true;
    Changed.notify_all();
    for (;;) {
      Changed.wait(hold, [this] { return Pending; });
      if (Stop) break;
      if (Made && Job) Job();
      Pending = false;
      Changed.notify_all();
    }
    if (Display != EGL_NO_DISPLAY) {
      eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      if (Surface != EGL_NO_SURFACE) eglDestroySurface(Display, Surface);
      if (Context) eglDestroyContext(Display, Context);
      eglTerminate(Display);
      eglReleaseThread();
    }
    if (X) {
      XDestroyWindow(X, Window);
      XCloseDisplay(X);
    }
    Pending = false;
    Changed.notify_all();
  }

  std::mutex Lock;
  std::condition_variable Changed;
  std::function<void()> Job;
  bool Ready = false, Made = false, Pending = false, Stop = false;
  ::Display* X = nullptr;
  ::Window Window = 0;
  EGLDisplay Display = EGL_NO_DISPLAY;
  EGLContext Context = nullptr;
  EGLSurface Surface = EGL_NO_SURFACE;
  TGl Gl{};
  GLuint Textures[2] = {};
  int Phase = 0;
  std::thread Thread;
};

// --- The player's window

// Two slides, each a 4:3 photograph fitted on a coloured background with a caption below it,
// the second dissolving in.
std::string FittedProject() {
  test::ProjectTextBuilder b;
  bench::TwoSlideProjectHead(b, {kWidth, kHeight});
  const char* colours[2] = {"3947580", "6303792"};
  for (int n = 1; n <= 2; ++n) {
    const std::string id = std::to_string(n);
    b.Section("Slide" + id).Key("bstyle", "1").Key("bcolor", colours[n - 1]);
    bench::SlideTransition(b, n == 1 ? "quick" : "dissolve", 2000);
    b.Object("Root", "Container")
        .Object("Photo", "Image")
        .Key("GUID", "{6F1C2A40-D3E0-4B7A-9C15-00000000001" + id + "}")
        .Key("ImageName", "photo" + id + ".jpg")
        .Object("kf", "KeyPoint")
        .Key("Time", "0")
        .Key("ScaleX", "90")
        .Key("ScaleY", "90")
        .Key("Position", "0,-5")
        .End()
        .End()
        .Object("Caption", "Text")
        .Key("GUID", "{6F1C2A40-D3E0-4B7A-9C15-00000000002" + id + "}")
        .Key("FontName", "DejaVu Sans")
        .Key("TextAlign", "Center")
        .Key("TextColor", "255,255,255")
        .EscapedKey("Text", "A caption under photograph " + id)
        .Object("kf", "KeyPoint")
        .Key("Time", "0")
        .Key("Position", "0,92")
        .Key("ScaleX", "4")
        .Key("ScaleY", "4")
        .End()
        .End()
        .End();
  }
  return b.Text();
}

// The show's two slides, the second dissolving in, a frame's phase further on each frame.
struct TSlidePair {
  TSlidePair(const std::string& path, T3DDrawer* drawer)
      : Slides(path, drawer, {kWidth, kHeight}), Ok(Slides.Ok) {}
  // Composes the next frame of the dissolve.
  TRootItem* Next() {
    Phase = Phase + 7 >= Slides.Length ? 1 : Phase + 7;
    return Slides.At(Phase);
  }

  bench::TShowSlidePair Slides;
  bool Ok;
  double Phase = 0;
};

struct TPlayerWindow {
  TPlayerWindow(const std::string& path, const std::string& fittedPath) {
    Form.Reset(new TMvForm(ALLOCMACOPENGLCONTROLLER));
    Form->SETBOUNDSRECT({0, 0, kWidth, kHeight});
    Form->SETVISIBLE(true);
    test::RunMainLoopUntil(
        [this] {
          const TRect client = Form->GETCLIENTRECT();
          return Form->GETHANDLE() != 0 && client.Width() == kWidth && client.Height() == kHeight;
        },
        10000);
    test::RunMainLoopFor(300);
    auto* device = new TMvFormDevice(Form.get());
    device->SETPARAMS(Form->GETCLIENTRECT(), Form->CLIENTTOSCREEN({0, 0}), false);
    Controller.Reset(new TTesDrawController(device, true));
    Controller->INIT();
    Photos = std::make_unique<TSlidePair>(path, Controller->DRAWER());
    Fitted = std::make_unique<TSlidePair>(fittedPath, Controller->DRAWER());
    Ok = Photos->Ok && Fitted->Ok;
  }
  ~TPlayerWindow() {
    Photos.reset();
    Fitted.reset();
    Controller.Reset();
    Form.Reset();
    test::RunMainLoopFor(30);
  }
  void Frame(TSlidePair& pair) {
    Controller->PAINT(pair.Next());
    if (auto* renderer =
            dynamic_cast<TOpenGLRenderer*>(Controller->DRAWER()->SCREEN()->RENDERER())) {
      renderer->MAKECURRENT();
      GL.Finish();
    }
  }
  void Frames(int count, bool fitted = false) {
    for (int i = 0; i < count; ++i) Frame(fitted ? *Fitted : *Photos);
    // The window's own events (exposure, configuration) are the main loop's.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  bool Ok = false;
  TRef<TMvForm> Form;
  TRef<TTesDrawController> Controller;
  std::unique_ptr<TSlidePair> Photos, Fitted;
};

// CPU time of the calling thread: of a player frame, the part its own thread spends (building the
// frame, binning its triangles, handing the picture to the X server), apart from the waits.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

TPlayerWindow* gPlayer = nullptr;
TBareLoop* gBare = nullptr;

// Rounds of kRound frames of each, alternating: the player drawing the incoming photo straight
// with the dissolve's alpha, the player sending it through the off-screen pass (as every
// dissolve went before), and the bare loop. The figures are the medians of the rounds.
void BM_WindowDissolve1080p(benchmark::State& state) {
  if (!gPlayer || !gPlayer->Ok || !gBare || !gBare->Ok()) {
    state.SkipWithError("no player window or bare loop (an X server of 1920 x 1080 is needed)");
    return;
  }
  using TClock = std::chrono::steady_clock;
  auto timed = [](const std::function<void()>& frames) {
    const auto start = TClock::now();
    frames();
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count() / kRound;
  };
  auto player = [](bool straight) {
    return [straight] {
      gPlayer->Controller->DRAWER()->StraightTransitions = straight;
      gPlayer->Frames(kRound);
    };
  };
  auto fitted = [](bool still) {
    return [still] {
      gPlayer->Controller->DRAWER()->StillTransitions = still;
      gPlayer->Frames(kRound, true);
    };
  };
  // Warm: the first frames upload the tiles and make the transition's buffers.
  player(false)();
  player(true)();
  fitted(false)();
  fitted(true)();
  gBare->Frames(kRound);
  const bench::TCoreSpinners spinners;
  std::vector<double> straight, offScreen, bare, straightCpu, kept, live;
  for (auto _ : state) {
    const double cpuBefore = ThreadCpuMs();
    straight.push_back(timed(player(true)));
    straightCpu.push_back((ThreadCpuMs() - cpuBefore) / kRound);
    offScreen.push_back(timed(player(false)));
    gPlayer->Controller->DRAWER()->StraightTransitions = true;
    kept.push_back(timed(fitted(true)));
    live.push_back(timed(fitted(false)));
    gPlayer->Controller->DRAWER()->StillTransitions = true;
    bare.push_back(timed([] { gBare->Frames(kRound); }));
  }
  gPlayer->Controller->DRAWER()->StraightTransitions = true;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const double s = median(straight), o = median(offScreen), b = median(bare);
  const double k = median(kept), l = median(live);
  auto fps = [](double ms) { return ms > 0 ? 1000 / ms : 0; };
  state.counters["player_ms"] = s;
  state.counters["player_fps"] = fps(s);
  state.counters["offscreen_ms"] = o;
  state.counters["offscreen_fps"] = fps(o);
  state.counters["bare_ms"] = b;
  state.counters["bare_fps"] = fps(b);
  state.counters["ratio"] = b > 0 ? s / b : 0;
  state.counters["offscreen_ratio"] = b > 0 ? o / b : 0;
  state.counters["fitted_ms"] = k;
  state.counters["fitted_ratio"] = b > 0 ? k / b : 0;
  state.counters["fitted_live_ms"] = l;
  state.counters["fitted_live_ratio"] = b > 0 ? l / b : 0;
  state.counters["spinners"] = spinners.Count();
  state.counters["player_cpu_ms"] = median(straightCpu);
}

BENCHMARK(BM_WindowDissolve1080p)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  sp::bench::UseSoftwareGl(false);
  sp::bench::TEngineUnits units;
  int result = 1;
  if (const sp::bench::TWindowedApp app(sp::kWidth, sp::kHeight); app) {
    char folder[] = "/tmp/window_dissolve_benchXXXXXX";
    const std::string path = mkdtemp(folder) ? std::string(folder) + "/Show.app" : "";
    const std::vector<uint8_t> first = sp::bench::MakePhotoJpeg(sp::kWidth, sp::kHeight);
    const std::vector<uint8_t> second = sp::bench::MakePhotoJpeg(sp::kWidth, sp::kHeight, 11);
    sp::test::ContainerWriter writer;
    writer
        .Add("Project.tes", sp::bench::PictureSlidesProject({sp::kWidth, sp::kHeight}, "first.jpg",
                                                            "second.jpg", 2000))
        .Add("first.jpg", std::string(first.begin(), first.end()))
        .Add("second.jpg", std::string(second.begin(), second.end()));
    writer.WriteFile(path);
    // 4:3 photographs a little smaller than the screen's height, fitted into it.
    const std::vector<uint8_t> photo1 = sp::bench::MakePhotoJpeg(1280, 960, 13);
    const std::vector<uint8_t> photo2 = sp::bench::MakePhotoJpeg(1280, 960, 17);
    const std::string fittedPath =
        path.empty() ? "" : std::filesystem::path(path).parent_path().string() + "/Fitted.app";
    sp::test::ContainerWriter fittedWriter;
    fittedWriter.Add("Project.tes", sp::FittedProject())
        .Add("photo1.jpg", std::string(photo1.begin(), photo1.end()))
        .Add("photo2.jpg", std::string(photo2.begin(), photo2.end()));
    fittedWriter.WriteFile(fittedPath);
    sp::gPlayer = new sp::TPlayerWindow(path, fittedPath);
    sp::gBare = new sp::TBareLoop(first, second);
    result = sp::bench::RunBenchmarks(argc, argv);
    delete sp::gBare;
    delete sp::gPlayer;
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
  }
  return result;
}
