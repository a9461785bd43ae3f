// The private events by which the OpenGL context and the main thread tell each other about full
// screen changes, release and restore of the screen, and changes of a window's OpenGL
// sub-rectangle. Posting to the main thread goes through POSTOPENGLEVENT, which the platform layer
// fills (the main loop runs the event there); the sub-rectangle is kept here per window, and its
// change is sent synchronously to the handlers installed for that window.
//
// Threads: every routine may be called from any thread; the sub-rectangle table and the handler
// list are guarded by one lock of the unit, never held while a handler runs.
#pragma once

#include <cstdint>
#include <functional>

#include "base/core/Types.h"
#include "render/device/Dev3DCore.h"

namespace sp {

class TGLContext;

enum TOpenGLEventKind : int32_t {
  OGLEV_FULLSCREENCHANGED = 1,
  OGLEV_RELEASESCREEN = 2,
  OGLEV_RESTORESCREEN = 3,
  OGLEV_SUBRECTCHANGED = 4,
};

struct TOpenGLEvent {
  TOpenGLEventKind Kind = OGLEV_FULLSCREENCHANGED;
  // The direct object: the window, where the kind has one.
  TNativeWindow Window = 0;
  // Kind 1: the context whose full-screen state changed.
  TGLContext* Context = nullptr;
  bool HasUntilRestore = false;
  bool UntilRestore = false;
};

// Hands the event to the main thread; false when it could not be posted. Empty: nothing posted.
using TPostOpenGLEventProc = std::function<bool(const TOpenGLEvent& event)>;
TPostOpenGLEventProc& POSTOPENGLEVENT();

bool SENDFULLSCREENCHANGENOTIFY(TGLContext* context, TNativeWindow window);
bool SENDAPPRELEASESCREENREQUEST(bool untilRestore);
bool SENDAPPRESTORESCREENREQUEST();
// False (and flag False) when the event carries no such parameter.
bool ISRELEASEUNTILRESTORE(const TOpenGLEvent& event, bool& flag);
TGLContext* GETGLCONTEXT(const TOpenGLEvent& event);

void SETSUBRECTDATA(TNativeWindow window, bool inUse, const TRect& rect);
// True when the window has the data; rect is read only when it is in use.
bool GETSUBRECTDATA(TNativeWindow window, bool& inUse, TRect& rect);
void SETOPENGLSUBRECT(TNativeWindow window, const TRect& rect);
// Runs the window's sub-rectangle handlers on the calling thread.
void SENDWINDOWSUBRECTCHANGENOTIFY(TNativeWindow window);

// Handlers of the sub-rectangle change, one per owner; an owner removes its handler before it goes.
void INSTALLSUBRECTHANDLER(TNativeWindow window, const void* owner, std::function<void()> handler);
void REMOVESUBRECTHANDLER(const void* owner);

namespace MACOPENGLEVENTS {
void InitUnit();
void DoneUnit();
}  // namespace MACOPENGLEVENTS

}  // namespace sp
