#include <X11/Xlib.h>
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XWindowPixels.h"
#include "render/device/Dev3DCore.h"
#include "render/egl/oglmacContext.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglWrapper.h"

namespace sp {
class TCarbonGLContext;
namespace {

// While armed, each window attributes request of the watched thread (the drawing thread asking
// whether its window is shown) has another thread take the context's table meanwhile; whether it
// got through within two seconds is noted. The other threads are kept, to end once the request's
// thread lets the table go.
struct TTableDuringRoundTrips {
  static inline std::atomic<TCarbonGLContext*> Context{nullptr};
  static inline std::thread::id Watched;
  static inline std::mutex Lock;
  static inline int Requests = 0, Waited = 0;
  static inline std::vector<std::future<int32_t>> Others;
  static void Check();
};

}  // namespace
}  // namespace sp

extern "C" Status XGetWindowAttributes(::Display* x, Window window, XWindowAttributes* attributes) {
  using TGet = Status (*)(::Display*, Window, XWindowAttributes*);
  static const auto get = reinterpret_cast<TGet>(dlsym(RTLD_NEXT, "XGetWindowAttributes"));
  if (sp::TTableDuringRoundTrips::Context.load() &&
      std::this_thread::get_id() == sp::TTableDuringRoundTrips::Watched)
    sp::TTableDuringRoundTrips::Check();
  return get(x, window, attributes);
}

namespace sp {
namespace {

constexpr TFColorA kRed{0, 0, 255, 255};
constexpr TFColorA kGreen{0, 255, 0, 255};
constexpr TFColorA kBlue{255, 0, 0, 255};

// Leaves the pixels of the native area to OpenGL.
gboolean KeepGlPixels(GtkWidget*, cairo_t*, gpointer) { return TRUE; }

// A shown GTK window whose drawing area of width x height has a native X window of its own.
struct TNativeArea {
  TNativeArea(int32_t width, int32_t height) {
    gdk_set_allowed_backends("x11");
    Ok = gtk_init_check(nullptr, nullptr);
    if (!Ok) return;
    Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_resizable(GTK_WINDOW(Window), FALSE);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, width, height);
    g_signal_connect(area, "draw", G_CALLBACK(KeepGlPixels), nullptr);
    gtk_container_add(GTK_CONTAINER(Window), area);
    gtk_widget_realize(area);
    Ok = gdk_window_ensure_native(gtk_widget_get_window(area));
    gtk_widget_show_all(Window);
    // Mapped and laid out at its size; a busy X server may take a while.
    auto ready = [&] {
      return gtk_widget_get_mapped(area) && gtk_widget_get_allocated_width(area) == width &&
             gtk_widget_get_allocated_height(area) == height;
    };
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!ready() && g_get_monotonic_time() < deadline)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    gdk_display_sync(gdk_display_get_default());
    Xid = static_cast<TNativeWindow>(gdk_x11_window_get_xid(gtk_widget_get_window(area)));
    Ok = Ok && ready();
  }
  ~TNativeArea() {
    if (Window) gtk_widget_destroy(Window);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }
  bool Ok = false;
  GtkWidget* Window = nullptr;
  TNativeWindow Xid = 0;
};

// Bytes the process has handed to write calls so far, sockets included.
int64_t BytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (io >> name >> value)
    if (name == "wchar:") return value;
  return -1;
}

TEST(WindowRendering, ThreadDrawsIntoTheFormsNativeAreaAndTheScreenShowsIt) {
  constexpr int32_t kWidth = 96, kHeight = 64;
  const TNativeArea native(kWidth, kHeight);
  ASSERT_TRUE(native.Ok);
  const TNativeWindow xid = native.Xid;

  TRef<TDrawDevice> device(new TDrawDevice(xid));
  device->SETPARAMS({0, 0, kWidth, kHeight}, {}, false);
  std::vector<TFColorA> shown;
  bool released = false;
  std::thread engine([&] {
    TRef<T3DEngine> gl(ALLOCENGINE());
    TRef<T3DRenderer> renderer(gl->CREATERENDERER(device.get(), {{0, 0, kWidth, kHeight}, 60, 0}));
    ASSERT_TRUE(renderer);
    TGLContext* context = dynamic_cast<TOpenGLRenderer*>(renderer.get())->GETCONTEXT();
    // A band along the top and a block at the bottom left: wrong either way up.
    const TRect band{0, 0, kWidth, 10}, block{0, 40, 30, kHeight};
    renderer->BEGINSCENE();
    renderer->CLEAR(nullptr, 0, kBlue, 1, CF_COLOR);
    renderer->CLEAR(&band, 1, kRed, 1, CF_COLOR);
    renderer->CLEAR(&block, 1, kGreen, 1, CF_COLOR);
    renderer->ENDSCENE();
    EXPECT_TRUE(renderer->PRESENT(nullptr, nullptr, 0));
    // The picture travels to the X server on the context's own connection: wait until it lands.
    for (int attempt = 0; attempt < 100; ++attempt) {
      shown = test::ReadXWindowPixels(xid, kWidth, kHeight);
      if (!shown.empty() && shown.front() == kRed && shown.back() == kBlue) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    renderer.Reset();
    auto* carbon = dynamic_cast<TCarbonGLContext*>(context);
    context->RELEASETHREAD();
    released = carbon->THREADCONTEXT() == nullptr;
  });
  engine.join();
  EXPECT_TRUE(released);
  ASSERT_EQ(shown.size(), static_cast<size_t>(kWidth * kHeight));
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      TFColorA want = y < 10 ? kRed : (x < 30 && y >= 40) ? kGreen : kBlue;
      ASSERT_EQ(shown[y * kWidth + x], want) << "at " << x << ", " << y;
    }
}

// The software renderer would send each frame to the X server as one request through the
// connection's socket (a megabyte here, 8 MB at 1080p), which a busy server takes slowly; the
// frame goes through shared memory instead, and only a few bytes of requests cross the socket.
TEST(WindowRendering, AFrameReachesTheWindowWithoutCrossingTheSocket) {
  constexpr int32_t kWidth = 512, kHeight = 512;
  constexpr int64_t kFrameBytes = int64_t{kWidth} * kHeight * 4;
  const TNativeArea native(kWidth, kHeight);
  ASSERT_TRUE(native.Ok);
  TRef<TDrawDevice> device(new TDrawDevice(native.Xid));
  device->SETPARAMS({0, 0, kWidth, kHeight}, {}, false);
  std::vector<int64_t> written;
  std::vector<TFColorA> shown;
  std::thread engine([&] {
    TRef<T3DEngine> gl(ALLOCENGINE());
    TRef<T3DRenderer> renderer(gl->CREATERENDERER(device.get(), {{0, 0, kWidth, kHeight}, 60, 0}));
    ASSERT_TRUE(renderer);
    const TRect top{0, 0, kWidth, 100};
    // The first frames make the connection and the segment; the last ones are measured.
    for (int32_t frame = 0; frame < 4; ++frame) {
      renderer->BEGINSCENE();
      renderer->CLEAR(nullptr, 0, kBlue, 1, CF_COLOR);
      renderer->CLEAR(&top, 1, frame % 2 ? kGreen : kRed, 1, CF_COLOR);
      renderer->ENDSCENE();
      const int64_t before = BytesWritten();
      EXPECT_TRUE(renderer->PRESENT(nullptr, nullptr, 0));
      written.push_back(BytesWritten() - before);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      shown = test::ReadXWindowPixels(native.Xid, kWidth, kHeight);
      if (!shown.empty() && shown.front() == kGreen && shown.back() == kBlue) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    TGLContext* context = dynamic_cast<TOpenGLRenderer*>(renderer.get())->GETCONTEXT();
    renderer.Reset();
    context->RELEASETHREAD();
  });
  engine.join();
  ASSERT_EQ(written.size(), 4u);
  for (size_t frame = 2; frame < written.size(); ++frame)
    EXPECT_LT(written[frame], kFrameBytes / 16) << "frame " << frame;
  ASSERT_EQ(shown.size(), static_cast<size_t>(kWidth * kHeight));
  EXPECT_EQ(shown.front(), kGreen);
  EXPECT_EQ(shown[size_t(kWidth) * 99 + kWidth - 1], kGreen);
  EXPECT_EQ(shown[size_t(kWidth) * 100], kBlue);
  EXPECT_EQ(shown.back(), kBlue);
}

// Reads the window until its top-left width x height show the red band along the top and blue
// below it, or 2 s have passed; gives the last reading.
std::vector<TFColorA> WaitBandOnBlue(TNativeWindow xid, int32_t width, int32_t height) {
  std::vector<TFColorA> shown;
  for (int attempt = 0; attempt < 100; ++attempt) {
    shown = test::ReadXWindowPixels(xid, width, height);
    if (!shown.empty() && shown.front() == kRed && shown.back() == kBlue) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return shown;
}

// A window that grew ahead of the device drawing into it (whose form hears of the resize a
// moment later) goes on getting frames of the device's size, whole at its top-left; once a
// renderer is made for the new size, the frames take the whole window.
TEST(WindowRendering, AWindowThatGrewAheadOfItsDeviceGetsFramesOfTheDevicesSizeUntilItFollows) {
  constexpr int32_t kWidth = 96, kHeight = 64, kGrownWidth = 160, kGrownHeight = 100;
  const TNativeArea native(kWidth, kHeight);
  ASSERT_TRUE(native.Ok);
  TRef<TDrawDevice> device(new TDrawDevice(native.Xid));
  device->SETPARAMS({0, 0, kWidth, kHeight}, {}, false);
  std::vector<TFColorA> grownAhead, followed;
  const ::Window topLevel = gdk_x11_window_get_xid(gtk_widget_get_window(native.Window));
  std::thread engine([&] {
    TRef<T3DEngine> gl(ALLOCENGINE());
    // A red band along the top, blue below it.
    const auto present = [](T3DRenderer* renderer, int32_t width) {
      const TRect band{0, 0, width, 10};
      renderer->BEGINSCENE();
      renderer->CLEAR(nullptr, 0, kBlue, 1, CF_COLOR);
      renderer->CLEAR(&band, 1, kRed, 1, CF_COLOR);
      renderer->ENDSCENE();
      return renderer->PRESENT(nullptr, nullptr, 0);
    };
    TRef<T3DRenderer> renderer(gl->CREATERENDERER(device.get(), {{0, 0, kWidth, kHeight}, 60, 0}));
    ASSERT_TRUE(renderer);
    EXPECT_TRUE(present(renderer.get(), kWidth));
    // The window and its area grow, as the toolkit grows them, behind the device's back.
    ::Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    for (const ::Window w : {topLevel, ::Window(native.Xid)})
      XResizeWindow(x, w, kGrownWidth, kGrownHeight);
    XSync(x, False);
    XCloseDisplay(x);
    EXPECT_TRUE(present(renderer.get(), kWidth));
    grownAhead = WaitBandOnBlue(native.Xid, kWidth, kHeight);
    device->SETPARAMS({0, 0, kGrownWidth, kGrownHeight}, {}, false);
    renderer.Reset(gl->CREATERENDERER(device.get(), {{0, 0, kGrownWidth, kGrownHeight}, 60, 0}));
    ASSERT_TRUE(renderer);
    EXPECT_TRUE(present(renderer.get(), kGrownWidth));
    followed = WaitBandOnBlue(native.Xid, kGrownWidth, kGrownHeight);
    TGLContext* context = dynamic_cast<TOpenGLRenderer*>(renderer.get())->GETCONTEXT();
    renderer.Reset();
    context->RELEASETHREAD();
  });
  engine.join();
  const auto expect = [](const std::vector<TFColorA>& shown, int32_t width, int32_t height,
                         const char* when) {
    ASSERT_EQ(shown.size(), size_t(width) * size_t(height)) << when;
    for (int32_t y : {0, 9, 10, height - 1})
      for (int32_t x : {0, width - 1})
        EXPECT_EQ(shown[size_t(y) * size_t(width) + size_t(x)], y < 10 ? kRed : kBlue)
            << when << " at " << x << ", " << y;
  };
  expect(grownAhead, kWidth, kHeight, "the window grown, the device not yet");
  expect(followed, kGrownWidth, kGrownHeight, "the device grown too");
}

// The window's back buffer keeps four bytes a pixel with alpha, as the window's pixels are: the
// software renderer reads such a frame back with one copy, and converts every pixel of one
// without alpha (twice the time at 1080p, for every frame presented through shared memory).
TEST(WindowRendering, TheWindowsFramesAreReadBackWithoutConvertingThem) {
  constexpr int32_t kWidth = 64, kHeight = 64;
  const TNativeArea native(kWidth, kHeight);
  ASSERT_TRUE(native.Ok);
  TRef<TDrawDevice> device(new TDrawDevice(native.Xid));
  device->SETPARAMS({0, 0, kWidth, kHeight}, {}, false);
  GLint alphaBits = -1, redBits = -1;
  std::thread engine([&] {
    TRef<T3DEngine> gl(ALLOCENGINE());
    TRef<T3DRenderer> renderer(gl->CREATERENDERER(device.get(), {{0, 0, kWidth, kHeight}, 60, 0}));
    ASSERT_TRUE(renderer);
    renderer->BEGINSCENE();
    GL.GetIntegerv(GL_RED_BITS, &redBits);
    GL.GetIntegerv(GL_ALPHA_BITS, &alphaBits);
    renderer->ENDSCENE();
    TGLContext* context = dynamic_cast<TOpenGLRenderer*>(renderer.get())->GETCONTEXT();
    renderer.Reset();
    context->RELEASETHREAD();
  });
  engine.join();
  EXPECT_EQ(redBits, 8);
  EXPECT_EQ(alphaBits, 8);
}

// A black top-level window of its own X connection, not shown; both go with the object.
struct TBlackWindow {
  TBlackWindow(int32_t width, int32_t height) : X(XOpenDisplay(nullptr)) {
    if (!X) return;
    Id = XCreateSimpleWindow(X, DefaultRootWindow(X), 0, 0, width, height, 0, 0,
                             BlackPixel(X, DefaultScreen(X)));
    XSync(X, False);
  }
  ~TBlackWindow() {
    if (!X) return;
    XDestroyWindow(X, Id);
    XCloseDisplay(X);
  }
  TBlackWindow(const TBlackWindow&) = delete;
  TBlackWindow& operator=(const TBlackWindow&) = delete;

  ::Display* X;
  Window Id = 0;
};

// Draws one frame of colour with a context of its own into window and swaps it, on a thread of
// its own; the context is deleted after.
void SwapOneFrameWithAContextOfItsOwn(Window window, TSize size, TFColorA colour) {
  std::thread([&] {
    auto* context = new TCarbonGLContext;
    if (context->CREATECONTEXT(TNativeWindow(window), size) && context->STARTTHREAD()) {
      context->SETDRAWINGTHREAD();
      ASSERT_TRUE(LOAD_GL_VERSION_1_4());
      GL.ClearColor(colour.R / 255.f, colour.G / 255.f, colour.B / 255.f, 1);
      GL.Clear(GL_COLOR_BUFFER_BIT);
      EXPECT_TRUE(context->SWAPBUFFERS());
      context->RELEASETHREAD();
    } else {
      ADD_FAILURE() << "no context for the window";
    }
    Free(context);
  }).join();
}

// A context deleted once it covered its window with a frame, before the window was shown, takes
// the cover along: the window's next context shows its own frames.
TEST(WindowRendering, AContextDeletedBeforeItsWindowShowedTakesItsCoverAlong) {
  constexpr int32_t kWidth = 64, kHeight = 48;
  TBlackWindow window(kWidth, kHeight);
  ASSERT_NE(window.X, nullptr);
  SwapOneFrameWithAContextOfItsOwn(window.Id, {kWidth, kHeight}, kRed);
  XMapWindow(window.X, window.Id);
  XSync(window.X, False);
  SwapOneFrameWithAContextOfItsOwn(window.Id, {kWidth, kHeight}, kGreen);
  std::vector<TFColorA> shown;
  for (int attempt = 0; attempt < 100; ++attempt) {
    shown = test::ReadXWindowPixels(window.Id, kWidth, kHeight);
    if (!shown.empty() && shown.front() == kGreen && shown.back() == kGreen) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(shown.size(), static_cast<size_t>(kWidth * kHeight));
  EXPECT_EQ(shown.front(), kGreen);
  EXPECT_EQ(shown.back(), kGreen);
}

void TTableDuringRoundTrips::Check() {
  std::future<int32_t> other =
      std::async(std::launch::async, [] { return Context.load()->ENTRYCOUNT(); });
  const bool through = other.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  std::lock_guard hold(Lock);
  ++Requests;
  if (!through) ++Waited;
  Others.push_back(std::move(other));
}

// Until its window is shown, the drawing thread asks the X server at each scene whether it is,
// and covers it with its first frame: the loader's uploads and the main thread, which take the
// context's table, do not wait behind the server meanwhile.
TEST(WindowRendering, TheDrawingThreadsRoundTripsLeaveTheContextToOtherThreads) {
  constexpr int32_t kWidth = 64, kHeight = 48;
  TBlackWindow window(kWidth, kHeight);
  ASSERT_NE(window.X, nullptr);
  std::thread([&] {
    auto* context = new TCarbonGLContext;
    ASSERT_TRUE(context->CREATECONTEXT(TNativeWindow(window.Id), {kWidth, kHeight}));
    ASSERT_TRUE(context->STARTTHREAD());
    TTableDuringRoundTrips::Watched = std::this_thread::get_id();
    TTableDuringRoundTrips::Context = context;
    context->SETDRAWINGTHREAD();
    ASSERT_TRUE(LOAD_GL_VERSION_1_4());
    GL.ClearColor(1, 0, 0, 1);
    GL.Clear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(context->SWAPBUFFERS());
    TTableDuringRoundTrips::Context = nullptr;
    for (auto& other : TTableDuringRoundTrips::Others) other.get();
    TTableDuringRoundTrips::Others.clear();
    context->RELEASETHREAD();
    Free(context);
  }).join();
  EXPECT_GT(TTableDuringRoundTrips::Requests, 0);
  EXPECT_EQ(TTableDuringRoundTrips::Waited, 0);
}

// A window's size is its toolkit's: the render layer leaves it alone, also while the window is not
// shown and its device has another size. A window the toolkit resized before it shows gets its
// first frame at its new size once the renderer is made again for it, and maps with that frame.
TEST(WindowRendering, AWindowNotShownYetKeepsTheSizeItsToolkitGivesAndIsDrawnAtIt) {
  constexpr int32_t kWidth = 80, kHeight = 60;
  TBlackWindow window(16, 16);
  ASSERT_NE(window.X, nullptr);
  TRef<TDrawDevice> device(new TDrawDevice(TNativeWindow(window.Id)));
  device->SETPARAMS({0, 0, 64, 48}, {}, false);
  XWindowAttributes drawn{};
  std::vector<TFColorA> shown;
  std::thread engine([&] {
    TRef<T3DEngine> gl(ALLOCENGINE());
    TRef<T3DRenderer> first(gl->CREATERENDERER(device.get(), {{0, 0, 64, 48}, 60, 0}));
    ASSERT_TRUE(first);
    first->BEGINSCENE();
    first->ENDSCENE();
    XGetWindowAttributes(window.X, window.Id, &drawn);
    // The toolkit sizes the window before its first frame; the device follows.
    first.Reset();
    XResizeWindow(window.X, window.Id, kWidth, kHeight);
    XSync(window.X, False);
    device->SETPARAMS({0, 0, kWidth, kHeight}, {}, false);
    TRef<T3DRenderer> renderer(gl->CREATERENDERER(device.get(), {{0, 0, kWidth, kHeight}, 60, 0}));
    ASSERT_TRUE(renderer);
    const auto present = [&] {
      renderer->BEGINSCENE();
      renderer->CLEAR(nullptr, 0, kRed, 1, CF_COLOR);
      renderer->ENDSCENE();
      return renderer->PRESENT(nullptr, nullptr, 0);
    };
    EXPECT_TRUE(present());
    XMapWindow(window.X, window.Id);
    XSync(window.X, False);
    shown = test::ReadXWindowPixels(window.Id, kWidth, kHeight);
    // The next frame goes into the shown window and takes the cover along.
    EXPECT_TRUE(present());
    TGLContext* context = dynamic_cast<TOpenGLRenderer*>(renderer.get())->GETCONTEXT();
    renderer.Reset();
    context->RELEASETHREAD();
  });
  engine.join();
  EXPECT_EQ(drawn.width, 16);
  EXPECT_EQ(drawn.height, 16);
  ASSERT_EQ(shown.size(), static_cast<size_t>(kWidth * kHeight));
  EXPECT_EQ(shown.front(), kRed);
  EXPECT_EQ(shown.back(), kRed);
}

}  // namespace
}  // namespace sp
