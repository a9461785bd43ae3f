// The OpenGL context of a window, on EGL with Mesa underneath. One context object serves a window
// and all its renderers; it keeps one EGL context per thread that uses it, all sharing objects with
// the first (which a thread that releases it leaves for the next thread to start), and the drawing
// thread's context is the one made current on the window's surface. A window is the X window id of
// the form's native drawing area (its size is the OpenGL sub-rectangle), which its toolkit sizes,
// also before it shows it: the surface takes the window's size and follows it, never the other way
// round. A device without a window draws into a pbuffer of its size on Mesa's surfaceless platform.
// A frame swapped while the window is not yet shown is put over the window, as the background of a
// child window of its own, which the X server paints as it maps the window; the first swap into the
// shown window takes that cover away. Where the driver would send every frame through the X socket,
// the swap puts it through shared memory (TSharedMemoryPresenter).
//
// Threads: every operation acts for the calling thread and may be called from any thread; the
// per-thread table, the flags and the full-screen values are guarded by the context's Mutex. The
// context list is guarded by the unit's list lock. A thread that started must call RELEASETHREAD
// before it ends: EGL forbids one context being current in two threads, and thread ids are
// reused. The end of a TThread does it for every context (the unit's THREADEXITPROC).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/core/Types.h"
#include "render/egl/SharedMemoryPresenter.h"
#include "render/egl/WindowCover.h"
#include "render/gl/oglContext.h"

namespace sp {

class TCarbonGLContext : public TGLContext {
 public:
  bool STARTTHREAD() override;
  void RELEASETHREAD() override;
  void SETDRAWINGTHREAD() override;
  bool SWAPBUFFERS() override;
  int32_t GETERROR() override;
  TSize GETDEVICESIZE() override;
  bool SETTEXTURETARGET(int32_t target, int32_t name) override;
  bool STARTFULLSCREEN(int32_t width, int32_t height, int32_t rate, int32_t display) override;
  void STOPFULLSCREEN(bool restoreWindow) override;
  void PERFORMPRELOAD(int32_t width, int32_t height, int32_t name, int32_t target) override;

  // Makes the EGL side: the surface of the window (or a pbuffer of size for window 0) and the
  // first context, not yet bound to a thread. False when EGL cannot serve the window.
  bool CREATECONTEXT(TNativeWindow window, TSize size);
  // Reads the window's sub-rectangle after a change.
  void SUBRECTCHANGED();

  TNativeWindow GETWINDOW() const { return Window; }
  // What a caller may inspect: the calling thread's EGL context (nil without an entry), the
  // number of entries, the context made with the object (which every other shares with) and the
  // drawing thread's.
  void* THREADCONTEXT();
  int32_t ENTRYCOUNT();
  void* FIRSTCONTEXT();
  void* DRAWINGCONTEXT();
  bool ISFULLSCREEN() override;

 protected:
  void DISPOSE() override;

 private:
  struct TThreadEntry {
    void* Context = nullptr;
    // No thread: a free slot.
    std::thread::id Thread;
    // This thread's frame buffer for rendering into textures and its scratch texture for
    // preloading; 0 until first used.
    uint32_t Framebuffer = 0;
    uint32_t ScratchTexture = 0;
  };

  void* ALLOCCONTEXT(void* share);
  bool MakeEntryCurrent(const TThreadEntry& entry);
  // The calling thread's entry when its context is the current one, else nil.
  TThreadEntry* CurrentEntry();
  void ReleaseEntryObjects(TThreadEntry& entry);
  // Renders into the calling thread's scratch texture, made on first use; false when the thread
  // cannot preload.
  bool TargetScratchTexture();
  bool StartFullScreenNow();
  // Makes the calling thread, whose context is current, the drawing thread, its context current on
  // the window's surface; false when it has no entry. Under Mutex.
  bool AttachDrawingThread(void* current);
  // The window surface's size as the display has it now (round trips); zero without a window.
  // On the drawing thread.
  TSize WindowSize();
  // Replaces the window surface by a new one of the window's size, bound to the calling
  // thread's current context. Under Mutex, on the drawing thread.
  void RenewSurface(void* current);
  // Renews the window surface when the window no longer has its buffers' size and frames are
  // drawn at the window's new size (the sub-rectangle of the renderer made for it); on the
  // drawing thread, without Mutex (it takes it to renew).
  void RenewIfResized(void* current);
  // The window and all its ancestors are mapped.
  bool WindowShown();
  // Covers the window with the back buffer's frame (once); on the drawing thread, without Mutex.
  // Uncover takes the cover away.
  bool CoverWithFrame();
  void Uncover();
  // Puts the back buffer into the window through shared memory, where the driver would send it
  // through the X socket and the server offers a segment; false where the swap must do it. On
  // the drawing thread, without Mutex.
  bool PresentThroughSharedMemory();
  // Makes the cover's memory for a frame of size, unless it is made already. On the drawing
  // thread, without Mutex.
  bool PrepareCover(TSize size);
  void DELETECONTEXT();

  // Guards everything below. The drawing thread, the one that changes the surface and its size,
  // reads them without it. The cover and the presenter are the drawing thread's, used without it
  // while it draws; DELETECONTEXT takes them down under it on the thread that frees the context,
  // once no thread draws with it any more (at the unit's end, or a context that could not be made).
  std::recursive_mutex Mutex;
  TNativeWindow Window = 0;
  void* Display = nullptr;
  void* Config = nullptr;
  void* Surface = nullptr;
  TSize PbufferSize;
  // The context every other shares with; made with the object and kept until it goes.
  void* ShareRoot = nullptr;
  std::thread::id DrawingThread;
  void* DrawingContext = nullptr;
  bool FullScreen = false;
  bool FullScreenPending = false;
  int32_t FsWidth = 0, FsHeight = 0, FsRate = 0, FsDisplay = 0;
  // The size of the window surface's buffers: the window's when the surface was made.
  TSize BufferSize;
  // What covers the window with a frame until one is swapped into the shown window; and whether
  // one was (read without the lock on every swap: once set it stays).
  TWindowCover FrameCover;
  std::atomic<bool> SwappedIntoShownWindow{false};
  // Made at the window's first present on the drawing thread, and used there alone; nil where
  // frames are swapped.
  std::unique_ptr<TSharedMemoryPresenter> Presenter;
  bool PresenterTried = false;
  bool SwapIntervalSet = false;
  std::vector<TThreadEntry> Entries;
  int32_t Count = 0;
  bool SubRectInUse = false;
  TRect SubRect;
};

// The hooks this unit installs.
TGLContext* MACALLOCGLCONTEXT(TNativeWindow window, TSize size);
void MACRELEASEGLCONTEXT(TGLContext*& context);
bool MACGETDISPLAYMODE(TDisplayMode& mode, int32_t display);

// Opens the X connection for windows and initialises EGL on it on a thread of its own, so that
// loading the driver runs beside the toolkit's start instead of before the first window's
// context; the first use of the display waits for it. Once per process, before any window.
void PREPAREWINDOWDISPLAY();
// True once the units' finalisation left that thread still loading the driver: the process must
// then end without running the libraries' exit handlers, which would pull the driver from under it.
bool WINDOWDISPLAYLEFTLOADING();

namespace oglmacContext {
void InitUnit();
void DoneUnit();
}  // namespace oglmacContext

}  // namespace sp
