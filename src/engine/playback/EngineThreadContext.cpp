/*
 * Finds the OpenGL renderer behind a drawer anew on each call and passes the request to it,
 * keeping no state here.
 */
#include "engine/playback/EngineThreadContext.h"

#include "render/drawing/DrawManager3D2.h"
#include "render/gl/OGLUTILS.h"
#include "render/gl/oglBinding.h"
#include "render/gl/oglContext.h"
#include "render/gl/oglWrapper.h"
#include "render/screen/Dev3DApp2.h"

namespace sp {

namespace {

// Null for a missing drawer, a missing screen or another kind of renderer, so callers test one
// pointer.
TOpenGLRenderer* RendererOf(T3DDrawer* drawer) {
  T3DScreen* screen = drawer ? drawer->SCREEN() : nullptr;
  return screen ? dynamic_cast<TOpenGLRenderer*>(screen->RENDERER()) : nullptr;
}

}  // namespace

bool STARTDRAWTHREAD(T3DDrawer* drawer) {
  TOpenGLRenderer* renderer = RendererOf(drawer);
  return renderer && renderer->MAKECURRENT();
}

void FINISHTHREADUPLOADS(T3DDrawer* drawer) {
  TOpenGLRenderer* renderer = RendererOf(drawer);
  // glFinish waits only for the current context's commands, so this thread's must be made current
  // first.
  if (!renderer || !renderer->MAKECURRENT() || !GL.Finish) return;
  GL.Finish();
  LOGGLERROR("TTesEngine.OnPreload: glFinish");
}

void RELEASEDRAWTHREAD(T3DDrawer* drawer) {
  TOpenGLRenderer* renderer = RendererOf(drawer);
  if (TGLContext* context = renderer ? renderer->GETCONTEXT() : nullptr) context->RELEASETHREAD();
}

}  // namespace sp
