#include "render/egl/oglmacContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "base/threads/QuitRequest.h"
#include "base/threads/ThreadExit.h"
#include "render/device/DisplayHooks.h"
#include "render/egl/MACOPENGLEVENTS.h"
#include "render/egl/TopRowFirstReader.h"
#include "render/gl/DriverHeadroom.h"
#include "render/gl/OGLFBOUTILS.h"
#include "render/gl/OGLUTILS.h"
#include "render/gl/oglBinding.h"

namespace sp {

namespace {

// Which displays this unit opened: one X connection of its own for windows, one surfaceless
// display for devices without a window. Guarded by DisplaysLock, which every Xlib call on X holds
// too: the drawing thread and the main thread share that connection, and Xlib locks a display for
// its threads only where XInitThreads was called, which nothing here counts on. EGL's driver talks
// through the connection's xcb side, which guards itself.
struct TEglDisplays {
  ::Display* X = nullptr;
  EGLDisplay OnX = EGL_NO_DISPLAY;
  EGLDisplay Surfaceless = EGL_NO_DISPLAY;
};
std::mutex DisplaysLock;
TEglDisplays Displays;
// The thread that initialises EGL on the X connection ahead of its first use; joined under
// WarmUpLock, which is never taken inside DisplaysLock.
std::mutex WarmUpLock;
std::thread WarmUp;
// Set while the thread runs; a process that ends before it finished leaves it behind.
std::atomic<bool> WarmUpRunning{false};
std::atomic<bool> WarmUpLeft{false};
// Told when the thread has finished, to whoever waits for it.
std::mutex WarmUpEndLock;
std::condition_variable WarmUpEnded;

void NoteWarmUpEnded() {
  WarmUpRunning = false;
  { std::lock_guard hold(WarmUpEndLock); }
  WarmUpEnded.notify_all();
}

void FinishWarmUp() {
  {
    // A quit asked for while a show's load waits here for the driver cancels that load at once:
    // on a busy machine the driver took seconds to load.
    std::unique_lock wait(WarmUpEndLock);
    while (WarmUpRunning.load()) {
      WarmUpEnded.wait_for(wait, std::chrono::milliseconds(20));
      POLLQUITREQUEST();
    }
  }
  std::lock_guard hold(WarmUpLock);
  if (WarmUp.joinable()) WarmUp.join();
}

// The context this unit last made current on the calling thread. Every eglMakeCurrent of the
// process goes through this unit, so STARTTHREAD can trust it: asking EGL costs a system call
// per question (the dispatcher's fork check), and video planes ask for every plane they upload.
// Unknown until the thread's first call here, and again after a failed one.
thread_local EGLContext ThreadContext = EGL_NO_CONTEXT;
thread_local bool ThreadContextKnown = false;
// Set once the calling thread has had a context of its own made by STARTTHREAD: its end must
// give them back (RELEASETHREADCONTEXTS).
thread_local bool ThreadStartedContext = false;

EGLBoolean MakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read, EGLContext context) {
  EGLBoolean made;
  {
    // Giving up a context flushes its drawing.
    TGLDriverHold driver(false);
    made = eglMakeCurrent(display, draw, read, context);
  }
  ThreadContext = context;
  ThreadContextKnown = made;
  return made;
}

void DestroyContext(EGLDisplay display, EGLContext context) {
  TGLDriverHold driver(false);
  eglDestroyContext(display, context);
}

EGLContext CurrentContext() {
  if (!ThreadContextKnown) {
    ThreadContext = eglGetCurrentContext();
    ThreadContextKnown = true;
  }
  return ThreadContext;
}

void ReleaseThread() {
  {
    TGLDriverHold driver(false);
    eglReleaseThread();
  }
  ThreadContext = EGL_NO_CONTEXT;
  ThreadContextKnown = true;
}

void LogEglError(const char* label) {
  EGLint error = eglGetError();
  if (error == EGL_SUCCESS) return;
  LOG()->STR(u"!!!ERROR!!! " + UTF8TOWIDESTRING(label) + u", Err = " +
             UTF8TOWIDESTRING(std::to_string(error)));
}

EGLDisplay InitDisplay(EGLenum platform, void* native) {
  EGLDisplay display = eglGetPlatformDisplay(platform, native, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    LogEglError("eglGetPlatformDisplay");
    return EGL_NO_DISPLAY;
  }
  return display;
}

EGLDisplay DisplayForWindow(TNativeWindow window) {
  FinishWarmUp();
  std::lock_guard hold(DisplaysLock);
  if (window == 0) {
    if (Displays.Surfaceless == EGL_NO_DISPLAY)
      Displays.Surfaceless = InitDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
    return Displays.Surfaceless;
  }
  if (!Displays.X) Displays.X = XOpenDisplay(nullptr);
  if (!Displays.X) return EGL_NO_DISPLAY;
  if (Displays.OnX == EGL_NO_DISPLAY) Displays.OnX = InitDisplay(EGL_PLATFORM_X11_KHR, Displays.X);
  return Displays.OnX;
}

void CloseDisplays() {
  {
    // A player that ends before the driver it began loading at launch is in (a show that never
    // opened) does not wait for it: on a busy machine that took seconds. Its displays stay open.
    std::lock_guard hold(WarmUpLock);
    if (WarmUp.joinable() && WarmUpRunning.load()) {
      WarmUp.detach();
      WarmUpLeft = true;
      return;
    }
  }
  FinishWarmUp();
  std::lock_guard hold(DisplaysLock);
  if (Displays.Surfaceless != EGL_NO_DISPLAY) eglTerminate(Displays.Surfaceless);
  if (Displays.OnX != EGL_NO_DISPLAY) eglTerminate(Displays.OnX);
  if (Displays.X) XCloseDisplay(Displays.X);
  Displays = {};
  ReleaseThread();
}

EGLint ConfigAttrib(EGLDisplay display, EGLConfig config, EGLint attribute) {
  EGLint value = 0;
  eglGetConfigAttrib(display, config, attribute, &value);
  return value;
}

// The first of the configurations that fit, one with alpha where there is one: a window's frame
// is then whole 32-bit words, as the window's pixels are, and the software renderer reads it
// back with a copy instead of converting each pixel (half the read's time at 1080p). Nothing
// blends with the destination's alpha, and the server ignores it in a window without one.
template <typename TFits>
EGLConfig FirstWithAlpha(EGLDisplay display, const std::vector<EGLConfig>& configs, TFits fits) {
  EGLConfig first = nullptr;
  for (EGLConfig config : configs) {
    if (!fits(config)) continue;
    if (ConfigAttrib(display, config, EGL_ALPHA_SIZE) == 8) return config;
    if (!first) first = config;
  }
  return first;
}

// A window surface must use the visual of the window it is made on.
EGLConfig ChooseConfig(EGLDisplay display, TNativeWindow window) {
  EGLint surfaceType = window ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT;
  const EGLint attribs[] = {EGL_SURFACE_TYPE, surfaceType, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                            EGL_RED_SIZE,     8,           EGL_GREEN_SIZE,      8,
                            EGL_BLUE_SIZE,    8,           EGL_DEPTH_SIZE,      24,
                            EGL_NONE};
  EGLint count = 0;
  eglChooseConfig(display, attribs, nullptr, 0, &count);
  std::vector<EGLConfig> configs(std::max(count, 1));
  if (!eglChooseConfig(display, attribs, configs.data(), count, &count) || count == 0)
    return nullptr;
  configs.resize(count);
  // Headless pictures keep their alpha, so that blending can be read back whole.
  if (!window) return FirstWithAlpha(display, configs, [](EGLConfig) { return true; });
  XWindowAttributes attributes{};
  {
    std::lock_guard hold(DisplaysLock);
    if (!XGetWindowAttributes(Displays.X, static_cast<Window>(window), &attributes))
      return nullptr;
  }
  const VisualID wanted = XVisualIDFromVisual(attributes.visual);
  if (EGLConfig config = FirstWithAlpha(display, configs, [&](EGLConfig config) {
        return static_cast<VisualID>(ConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID)) ==
               wanted;
      }))
    return config;
  // GDK may pick another visual of the same depth than the ones EGL lists; the pixels fit when
  // the configuration's colours fill the depth, with or without alpha beside them.
  return FirstWithAlpha(display, configs, [&](EGLConfig config) {
    const EGLint colours = ConfigAttrib(display, config, EGL_RED_SIZE) +
                           ConfigAttrib(display, config, EGL_GREEN_SIZE) +
                           ConfigAttrib(display, config, EGL_BLUE_SIZE);
    return ConfigAttrib(display, config, EGL_BUFFER_SIZE) == attributes.depth ||
           colours == attributes.depth;
  });
}

// One entry of the context list: the window (or, for window 0, the size) and its context.
struct TContextBounds {
  bool OwnsContext = true;
  TNativeWindow Window = 0;
  TSize Size;
  TCarbonGLContext* Context = nullptr;
};
// Guards ContextList.
std::mutex LISTLOCK;
std::vector<TContextBounds> ContextList;

// A thread that ends without RELEASETHREAD (a decoder's, a loader's) would leave its context and
// its entry behind for good: its end gives them back here.
void RELEASETHREADCONTEXTS() {
  if (!ThreadStartedContext) return;
  ThreadStartedContext = false;
  std::vector<TCarbonGLContext*> contexts;
  {
    std::lock_guard hold(LISTLOCK);
    for (const TContextBounds& bounds : ContextList) contexts.push_back(bounds.Context);
  }
  // Contexts stay until the unit ends, which no thread outlives.
  for (TCarbonGLContext* context : contexts) context->RELEASETHREAD();
}

void RELEASECONTEXTLIST() {
  std::vector<TContextBounds> list;
  {
    std::lock_guard hold(LISTLOCK);
    list.swap(ContextList);
  }
  for (auto& bounds : list)
    if (bounds.OwnsContext) Free(bounds.Context);
}

void* EglGetProcAddress(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

}  // namespace

bool TCarbonGLContext::CREATECONTEXT(TNativeWindow window, TSize size) {
  std::lock_guard hold(Mutex);
  Window = window;
  Display = DisplayForWindow(window);
  if (Display == EGL_NO_DISPLAY) return false;
  Config = ChooseConfig(Display, window);
  if (!Config) {
    LOG()->STR(u"TCarbonGLContext: no EGL configuration for the window");
    return false;
  }
  if (window) {
    ::Window xwindow = static_cast<::Window>(window);
    Surface = eglCreatePlatformWindowSurface(Display, Config, &xwindow, nullptr);
    BufferSize = WindowSize();
  } else {
    PbufferSize = {std::max(size.cx, 1), std::max(size.cy, 1)};
    const EGLint attribs[] = {EGL_WIDTH, PbufferSize.cx, EGL_HEIGHT, PbufferSize.cy, EGL_NONE};
    Surface = eglCreatePbufferSurface(Display, Config, attribs);
  }
  if (Surface == EGL_NO_SURFACE) {
    LogEglError("eglCreateSurface");
    return false;
  }
  INSTALLSUBRECTHANDLER(window, this, [this] { SUBRECTCHANGED(); });
  Entries.assign(4, {});
  ShareRoot = ALLOCCONTEXT(EGL_NO_CONTEXT);
  if (!ShareRoot) return false;
  Entries[0].Context = ShareRoot;
  Count = 1;
  SUBRECTCHANGED();
  return true;
}

void* TCarbonGLContext::ALLOCCONTEXT(void* share) {
  eglBindAPI(EGL_OPENGL_API);
  EGLContext context;
  {
    TGLDriverHold driver(false);
    context = eglCreateContext(Display, Config, share, nullptr);
  }
  if (context == EGL_NO_CONTEXT) {
    LogEglError("eglCreateContext");
    return nullptr;
  }
  return context;
}

bool TCarbonGLContext::MakeEntryCurrent(const TThreadEntry& entry) {
  eglBindAPI(EGL_OPENGL_API);
  // Only the drawing thread's context is bound to the window; the others draw nowhere.
  EGLSurface surface = entry.Context == DrawingContext ? Surface : EGL_NO_SURFACE;
  if (!MakeCurrent(Display, surface, surface, entry.Context)) {
    LogEglError("eglMakeCurrent");
    return false;
  }
  return true;
}

bool TCarbonGLContext::STARTTHREAD() {
  std::lock_guard hold(Mutex);
  EGLContext current = CurrentContext();
  std::thread::id thread = std::this_thread::get_id();
  int32_t slot = -1;
  for (int32_t i = 0; i < Count; ++i) {
    if (Entries[i].Thread == thread) {
      // The thread may have made another window's context current since.
      return Entries[i].Context == current || MakeEntryCurrent(Entries[i]);
    }
    if (slot < 0 && Entries[i].Thread == std::thread::id()) slot = i;
  }
  if (current != EGL_NO_CONTEXT)
    MakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (slot < 0) {
    if (Count == static_cast<int32_t>(Entries.size()))
      Entries.resize(Entries.empty() ? 4 : Entries.size() * 2);
    slot = Count++;
  }
  TThreadEntry& entry = Entries[slot];
  entry.Thread = thread;
  ThreadStartedContext = true;
  if (!entry.Context) entry.Context = ALLOCCONTEXT(ShareRoot);
  return entry.Context && MakeEntryCurrent(entry);
}

void TCarbonGLContext::RELEASETHREAD() {
  std::lock_guard hold(Mutex);
  std::thread::id thread = std::this_thread::get_id();
  for (int32_t i = 0; i < Count; ++i) {
    if (Entries[i].Thread != thread) continue;
    void* context = Entries[i].Context;
    if (context == eglGetCurrentContext()) ReleaseEntryObjects(Entries[i]);
    MakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context == DrawingContext) {
      DrawingContext = nullptr;
      DrawingThread = {};
    }
    // The share root stays, in a free slot: the next thread that starts takes it over instead
    // of making a context of its own (10 to 20 ms of the driver's, on the way to a first frame).
    // Any other context goes with its thread.
    if (context && context == ShareRoot) {
      Entries[i] = {};
      Entries[i].Context = context;
      break;
    }
    if (context) DestroyContext(Display, context);
    std::move(Entries.begin() + i + 1, Entries.begin() + Count, Entries.begin() + i);
    Entries[Count - 1] = {};
    --Count;
    break;
  }
  ReleaseThread();
}

void TCarbonGLContext::SETDRAWINGTHREAD() {
  EGLContext current = eglGetCurrentContext();
  if (current == EGL_NO_CONTEXT) return;
  bool attached = false;
  {
    std::lock_guard hold(Mutex);
    if (current != DrawingContext || eglGetCurrentSurface(EGL_DRAW) == EGL_NO_SURFACE) {
      if (!AttachDrawingThread(current)) return;
      attached = true;
    }
    if (FullScreenPending) {
      FullScreenPending = false;
      StartFullScreenNow();
    }
  }
  // The window may have changed its size since its surface was made. This and the cover's round
  // trips to the X server keep the drawing thread alone waiting: the loader's uploads and the main
  // thread take the lock meanwhile.
  RenewIfResized(current);
  // The first frame will cover the window before it maps: its memory is made while the frame is
  // still to be drawn.
  if (attached && Window && !SwappedIntoShownWindow.load() && !WindowShown())
    PrepareCover(BufferSize);
}

bool TCarbonGLContext::AttachDrawingThread(void* current) {
  std::thread::id thread = std::this_thread::get_id();
  auto entry = std::find_if(Entries.begin(), Entries.begin() + Count,
                            [&](const TThreadEntry& e) { return e.Thread == thread; });
  if (entry == Entries.begin() + Count || entry->Context != current) return false;
  DrawingThread = thread;
  DrawingContext = entry->Context;
  if (!MakeCurrent(Display, Surface, Surface, DrawingContext)) {
    LogEglError("SetDrawingThread: eglMakeCurrent");
    return false;
  }
  if (Window && !SwapIntervalSet) {
    eglSwapInterval(Display, 1);
    SwapIntervalSet = true;
  }
  return true;
}

bool TCarbonGLContext::SWAPBUFFERS() {
  EGLContext current = eglGetCurrentContext();
  if (current == EGL_NO_CONTEXT) return false;
  EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
  if (surface == EGL_NO_SURFACE) return false;
  if (Window && !SwappedIntoShownWindow.load()) {
    // The cover is the drawing thread's, its X calls under the display's lock alone: the server's
    // answers keep no other thread of the context waiting.
    if (!WindowShown()) return CoverWithFrame();
    SwappedIntoShownWindow = true;
    Uncover();
  }
  // Where the swap holds the driver alone, the frame's drawing is finished first, so that the
  // hold covers the copy of the window's pixels alone.
  if (GLDRIVERQUIRKS().FinishBeforeSwap && GL.Finish) GL.Finish();
  if (PresentThroughSharedMemory()) return true;
  EGLBoolean swapped;
  {
    TGLDriverHold driver(true);
    swapped = eglSwapBuffers(eglGetCurrentDisplay(), surface);
  }
  if (!swapped) {
    LogEglError("eglSwapBuffers");
    return false;
  }
  return true;
}

bool TCarbonGLContext::PresentThroughSharedMemory() {
  if (!Window || !GLDRIVERQUIRKS().PresentThroughSharedMemory) return false;
  if (!PresenterTried) {
    PresenterTried = true;
    Presenter = TSharedMemoryPresenter::OPEN(Window);
  }
  if (!Presenter) return false;
  if (Presenter->PRESENT(BufferSize)) return true;
  // The server no longer takes the segment: the frames go through the socket from now on.
  Presenter.reset();
  return false;
}

int32_t TCarbonGLContext::GETERROR() {
  EGLint error = eglGetError();
  return error == EGL_SUCCESS ? 0 : error;
}

void TCarbonGLContext::RenewSurface(void* current) {
  // A window has one surface at a time: the old one goes first.
  MakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, current);
  {
    TGLDriverHold driver(false);
    eglDestroySurface(Display, Surface);
  }
  ::Window xwindow = static_cast<::Window>(Window);
  Surface = eglCreatePlatformWindowSurface(Display, Config, &xwindow, nullptr);
  if (Surface == EGL_NO_SURFACE) {
    LogEglError("RenewSurface: eglCreateSurface");
    return;
  }
  MakeCurrent(Display, Surface, Surface, current);
  BufferSize = WindowSize();
  eglSwapInterval(Display, 1);
}

void TCarbonGLContext::RenewIfResized(void* current) {
  // The driver keeps a window surface's buffers at the size the window had when the surface was
  // made: after the window changed its size, frames would fill a corner of it or be cut. A new
  // surface takes the window's size. Each round trip to a busy server may wait for it to be
  // scheduled: the presenter asks in one, EGL in two; both without the lock, since only the
  // drawing thread changes the surface.
  const TSize size = Presenter ? Presenter->WINDOWSIZE() : WindowSize();
  if (size == BufferSize || size == TSize{}) return;
  std::lock_guard hold(Mutex);
  // Frames are drawn at the device's size, which follows the window's once the form has heard of
  // the resize: a surface of the new size before that would present a frame of the old size in a
  // corner of it, the rest of it never drawn. Until then the window keeps the old frame and shows
  // its own background where it grew.
  if (SubRectInUse && size != TSize{SubRect.Width(), SubRect.Height()}) return;
  RenewSurface(current);
}

TSize TCarbonGLContext::WindowSize() {
  if (!Window || Surface == EGL_NO_SURFACE) return {};
  EGLint width = 0, height = 0;
  eglQuerySurface(Display, Surface, EGL_WIDTH, &width);
  eglQuerySurface(Display, Surface, EGL_HEIGHT, &height);
  return {width, height};
}

TSize TCarbonGLContext::GETDEVICESIZE() {
  std::lock_guard hold(Mutex);
  if (SubRectInUse) return {SubRect.Width(), SubRect.Height()};
  // The size frames are drawn at: the surface's buffers, which follow the window at the drawing
  // thread's next scene. Asking the server would hold the lock over two round trips.
  return Window ? BufferSize : PbufferSize;
}

bool TCarbonGLContext::WindowShown() {
  XWindowAttributes attributes{};
  std::lock_guard hold(DisplaysLock);
  return XGetWindowAttributes(Displays.X, static_cast<::Window>(Window), &attributes) &&
         attributes.map_state == IsViewable;
}

// The frame the window maps with. Read from the back buffer top row first, straight into the
// cover's memory where the driver can turn the rows itself.
bool TCarbonGLContext::CoverWithFrame() {
  if (FrameCover.SHOWN()) return true;
  const TSize size = BufferSize;
  if (!PrepareCover(size)) return false;
  READBACKBUFFERTOPROWFIRST(size, FrameCover.PIXELS());
  if (LOGGLERROR("CoverWithFrame: glReadPixels")) return false;
  std::lock_guard hold(DisplaysLock);
  return FrameCover.SHOW();
}

bool TCarbonGLContext::PrepareCover(TSize size) {
  if (FrameCover.PREPAREDFOR(Window, size)) return true;
  std::lock_guard hold(DisplaysLock);
  return FrameCover.PREPARE(Displays.X, Window, size);
}

void TCarbonGLContext::Uncover() {
  std::lock_guard hold(DisplaysLock);
  FrameCover.REMOVE();
}

void TCarbonGLContext::SUBRECTCHANGED() {
  bool inUse = false;
  TRect rect;
  if (!GETSUBRECTDATA(Window, inUse, rect)) return;
  std::lock_guard hold(Mutex);
  SubRectInUse = inUse;
  if (inUse) SubRect = rect;
}

bool TCarbonGLContext::STARTFULLSCREEN(int32_t width, int32_t height, int32_t rate,
                                       int32_t display) {
  std::lock_guard hold(Mutex);
  if (FullScreen && FsWidth == width && FsHeight == height && FsRate == rate &&
      FsDisplay == display)
    return true;
  FsWidth = width;
  FsHeight = height;
  FsRate = rate;
  FsDisplay = display;
  if (DrawingContext && eglGetCurrentContext() == DrawingContext) return StartFullScreenNow();
  FullScreenPending = true;
  return true;
}

bool TCarbonGLContext::StartFullScreenNow() {
  std::u16string numbers;
  for (int32_t value : {FsWidth, FsHeight, FsRate, FsDisplay}) {
    if (!numbers.empty()) numbers += u", ";
    numbers += UTF8TOWIDESTRING(std::to_string(value));
  }
  LOG()->STR(u"TCarbonGLContext.StartFullScreen [Width, Height, Rate, Display]: " + numbers);
  auto& setFullScreen = DISPLAYHOOKS().SetFullScreen;
  // The window fills the monitor at the display's own resolution; its surface follows.
  bool outcome = setFullScreen && setFullScreen(Window, FsDisplay, true);
  if (outcome != FullScreen) {
    FullScreen = outcome;
    SENDFULLSCREENCHANGENOTIFY(this, Window);
  }
  return outcome;
}

void TCarbonGLContext::STOPFULLSCREEN(bool /*restoreWindow*/) {
  std::lock_guard hold(Mutex);
  FullScreenPending = false;
  if (!FullScreen) return;
  FullScreen = false;
  auto& setFullScreen = DISPLAYHOOKS().SetFullScreen;
  if (setFullScreen) setFullScreen(Window, FsDisplay, false);
}

TCarbonGLContext::TThreadEntry* TCarbonGLContext::CurrentEntry() {
  EGLContext current = eglGetCurrentContext();
  if (current == EGL_NO_CONTEXT) return nullptr;
  std::thread::id thread = std::this_thread::get_id();
  for (int32_t i = 0; i < Count; ++i)
    if (Entries[i].Thread == thread && Entries[i].Context == current) return &Entries[i];
  return nullptr;
}

void TCarbonGLContext::ReleaseEntryObjects(TThreadEntry& entry) {
  if (entry.Framebuffer) GLFBORELEASE(entry.Framebuffer);
  if (entry.ScratchTexture) {
    GLuint name = entry.ScratchTexture;
    GL.DeleteTextures(1, &name);
    LOGGLERROR("Deleting scratch texture");
    entry.ScratchTexture = 0;
  }
}

bool TCarbonGLContext::SETTEXTURETARGET(int32_t target, int32_t name) {
  std::lock_guard hold(Mutex);
  TThreadEntry* entry = CurrentEntry();
  if (!entry) return false;
  if (target != 0) {
    if (!entry->Framebuffer && (!GLFBOLOAD() || !GLFBOALLOC(entry->Framebuffer))) return false;
    return GLFBORENDERTOTEXTURE(entry->Framebuffer, target, name);
  }
  GL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  // A thread that does not draw has no window buffer to return to.
  if (eglGetCurrentSurface(EGL_DRAW) != EGL_NO_SURFACE) GL.DrawBuffer(GL_BACK);
  TSize size = GETDEVICESIZE();
  GL.Viewport(0, 0, size.cx, size.cy);
  return LOGGLERROR("SetTextureTarget: back to the window") == 0;
}

bool TCarbonGLContext::TargetScratchTexture() {
  std::lock_guard hold(Mutex);
  TThreadEntry* entry = CurrentEntry();
  // The draw below may compile in the driver; a picture not preloaded is uploaded when drawn.
  if (!entry || !LOAD_GL_ARB_SYNC() || !HASADDRESSSPACEFOR(kDriverHeadroom)) return false;
  if (!entry->ScratchTexture) {
    GLuint scratch = 0;
    GL.GenTextures(1, &scratch);
    GL.BindTexture(GL_TEXTURE_2D, scratch);
    GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    GL.BindTexture(GL_TEXTURE_2D, 0);
    LOGGLERROR("PerformPreload: scratch texture");
    entry->ScratchTexture = scratch;
  }
  return SETTEXTURETARGET(GL_TEXTURE_2D, static_cast<int32_t>(entry->ScratchTexture));
}

void TCarbonGLContext::PERFORMPRELOAD(int32_t width, int32_t height, int32_t name, int32_t target) {
  // Only the table needs the lock, and every thread's STARTTHREAD takes it: held over the draw
  // and its fence wait, it would make the engine's frame wait for a loader's upload.
  if (!TargetScratchTexture()) return;
  GL.Viewport(0, 0, 8, 8);
  // One quad in clip space, whatever matrices the renderer has loaded.
  GL.PushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_TRANSFORM_BIT | GL_COLOR_BUFFER_BIT);
  GL.MatrixMode(GL_PROJECTION);
  GL.PushMatrix();
  GL.LoadIdentity();
  GL.MatrixMode(GL_MODELVIEW);
  GL.PushMatrix();
  GL.LoadIdentity();
  GL.Enable(target);
  GL.BindTexture(target, name);
  GL.Begin(GL_QUADS);
  GL.TexCoord2f(0, 0);
  GL.Vertex2f(-1, -1);
  GL.TexCoord2f(static_cast<float>(width), 0);
  GL.Vertex2f(0, -1);
  GL.TexCoord2f(static_cast<float>(width), static_cast<float>(height));
  GL.Vertex2f(0, 0);
  GL.TexCoord2f(0, static_cast<float>(height));
  GL.Vertex2f(-1, 0);
  GL.End();
  GL.BindTexture(target, 0);
  GL.PopMatrix();
  GL.MatrixMode(GL_PROJECTION);
  GL.PopMatrix();
  GL.PopAttrib();
  LOGGLERROR("PerformPreload: draw");
  // Wait until the driver has drawn with the texture, so that its upload is done.
  GLsync fence = GL.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  GL.ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
  GL.DeleteSync(fence);
  LOGGLERROR("PerformPreload: fence");
  SETTEXTURETARGET(0, 0);
}

void* TCarbonGLContext::THREADCONTEXT() {
  std::lock_guard hold(Mutex);
  std::thread::id thread = std::this_thread::get_id();
  for (int32_t i = 0; i < Count; ++i)
    if (Entries[i].Thread == thread) return Entries[i].Context;
  return nullptr;
}

int32_t TCarbonGLContext::ENTRYCOUNT() {
  std::lock_guard hold(Mutex);
  return Count;
}

void* TCarbonGLContext::FIRSTCONTEXT() {
  std::lock_guard hold(Mutex);
  return ShareRoot;
}

void* TCarbonGLContext::DRAWINGCONTEXT() {
  std::lock_guard hold(Mutex);
  return DrawingContext;
}

bool TCarbonGLContext::ISFULLSCREEN() {
  std::lock_guard hold(Mutex);
  return FullScreen;
}

void TCarbonGLContext::DELETECONTEXT() {
  REMOVESUBRECTHANDLER(this);
  std::lock_guard hold(Mutex);
  Presenter.reset();
  // A cover left on the server would hide the frames of the window's next context.
  Uncover();
  if (Display == EGL_NO_DISPLAY) return;
  MakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  bool rootListed = false;
  for (int32_t i = 0; i < Count; ++i) {
    if (!Entries[i].Context) continue;
    rootListed = rootListed || Entries[i].Context == ShareRoot;
    DestroyContext(Display, Entries[i].Context);
  }
  if (ShareRoot && !rootListed) DestroyContext(Display, ShareRoot);
  Entries.clear();
  Count = 0;
  ShareRoot = DrawingContext = nullptr;
  if (Surface != EGL_NO_SURFACE) {
    TGLDriverHold driver(false);
    eglDestroySurface(Display, Surface);
  }
  Surface = EGL_NO_SURFACE;
}

void TCarbonGLContext::DISPOSE() {
  DELETECONTEXT();
  TGLContext::DISPOSE();
}

TGLContext* MACALLOCGLCONTEXT(TNativeWindow window, TSize size) {
  std::lock_guard hold(LISTLOCK);
  for (auto& bounds : ContextList) {
    bool same = bounds.Window == window && (window != 0 || bounds.Size == size);
    if (same) return bounds.Context;
  }
  auto* context = new TCarbonGLContext;
  if (!context->CREATECONTEXT(window, size)) {
    Free(context);
    return nullptr;
  }
  ContextList.push_back({true, window, size, context});
  return context;
}

void MACRELEASEGLCONTEXT(TGLContext*& context) { context = nullptr; }

bool MACGETDISPLAYMODE(TDisplayMode& mode, int32_t display) {
  for (const TMonitorInfo& monitor : GETMONITORS()) {
    if (monitor.DisplayId != display) continue;
    mode.Bounds = monitor.Bounds;
    mode.RefreshRate = monitor.RefreshRate;
    return true;
  }
  return false;
}

void PREPAREWINDOWDISPLAY() {
  std::lock_guard hold(WarmUpLock);
  ::Display* x = nullptr;
  {
    std::lock_guard displays(DisplaysLock);
    if (Displays.X) return;
    // Opened here, on the caller's thread: Xlib's list of connections is not guarded.
    x = Displays.X = XOpenDisplay(nullptr);
  }
  if (!x) return;
  try {
    WarmUpRunning = true;
    WarmUp = std::thread([x] {
      // Nothing is logged here: the log may still be being set up. A failure is left for the
      // first use to retry and report.
      EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, x, nullptr);
      if (display != EGL_NO_DISPLAY && !eglInitialize(display, nullptr, nullptr))
        display = EGL_NO_DISPLAY;
      {
        std::lock_guard displays(DisplaysLock);
        Displays.OnX = display;
      }
      NoteWarmUpEnded();
    });
  } catch (const std::system_error&) {
    WarmUpRunning = false;
    // Without the thread the first window initialises the display itself.
  }
}

bool WINDOWDISPLAYLEFTLOADING() { return WarmUpLeft.load(); }

namespace oglmacContext {

void InitUnit() {
  ALLOCGLCONTEXT = MACALLOCGLCONTEXT;
  RELEASEGLCONTEXT = MACRELEASEGLCONTEXT;
  oglContext::GETDISPLAYMODE = MACGETDISPLAYMODE;
  GLGETPROCADDRESS = EglGetProcAddress;
  THREADEXITPROC = RELEASETHREADCONTEXTS;
}

void DoneUnit() {
  RELEASECONTEXTLIST();
  CloseDisplays();
  ALLOCGLCONTEXT = nullptr;
  RELEASEGLCONTEXT = nullptr;
  oglContext::GETDISPLAYMODE = nullptr;
  GLGETPROCADDRESS = nullptr;
  THREADEXITPROC = nullptr;
}

}  // namespace oglmacContext

}  // namespace sp
