// The abstract OpenGL context that renderers draw through, and the hooks by which the context unit
// makes and releases them. One context object serves one window and every renderer of it; it keeps
// a context per thread, all sharing objects, so that any thread using the renderer may call GL.
//
// Threads: every operation may be called from any thread and acts for the calling thread; the
// implementation guards its own state.
#pragma once

#include "base/core/Hooks.h"

#include <cstdint>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "render/device/Dev3DCore.h"

namespace sp {

class TGLContext : public TRefObject {
 public:
  // Makes this window's context of the calling thread current, creating it on first use.
  virtual bool STARTTHREAD() { return false; }
  // The calling thread is done with the context: nothing current, its entry removed (the first
  // context, which the others share with, waits in a free entry for the next thread to start).
  // Every thread that started calls this before it ends.
  virtual void RELEASETHREAD() {}
  // Attaches the calling thread's context to the window: this thread now draws.
  virtual void SETDRAWINGTHREAD() {}
  virtual bool SWAPBUFFERS() { return false; }
  virtual int32_t GETERROR() { return 0; }
  virtual TSize GETDEVICESIZE() { return {}; }
  // Renders into texture name of target on this thread; target 0 returns to the window.
  virtual bool SETTEXTURETARGET(int32_t /*target*/, int32_t /*name*/) { return false; }
  virtual bool STARTFULLSCREEN(int32_t /*width*/, int32_t /*height*/, int32_t /*rate*/,
                               int32_t /*display*/) {
    return false;
  }
  virtual void STOPFULLSCREEN(bool /*restoreWindow*/) {}
  // The window is in full screen now.
  virtual bool ISFULLSCREEN() { return false; }
  virtual void PERFORMPRELOAD(int32_t /*width*/, int32_t /*height*/, int32_t /*name*/,
                              int32_t /*target*/) {}
};

// Hooks filled by the context unit. size is the device's size, which a device without a window
// (window 0) draws at.
using TAllocGLContextProc = TGLContext* (*)(TNativeWindow window, TSize size);
using TReleaseGLContextProc = void (*)(TGLContext*& context);
extern THook<TAllocGLContextProc> ALLOCGLCONTEXT;
extern THook<TReleaseGLContextProc> RELEASEGLCONTEXT;

namespace oglContext {
using TGetDisplayModeProc = bool (*)(TDisplayMode& mode, int32_t display);
extern THook<TGetDisplayModeProc> GETDISPLAYMODE;
void InitUnit();
void DoneUnit();
}  // namespace oglContext

}  // namespace sp
