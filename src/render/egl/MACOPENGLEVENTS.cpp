/*
 * Turns screen requests into event values for one installable posting hook, and keeps per-window
 * sub-rectangles and change handlers. Storing a rectangle and announcing it are separate steps:
 * the data is set first, then the notification is sent, so that handlers can read the new value
 * back. The table and the handler list share one lock; the hook lies outside it.
 */
#include "render/egl/MACOPENGLEVENTS.h"

#include <map>
#include <mutex>
#include <vector>

namespace sp {

namespace {

struct TSubRectData {
  bool InUse = false;
  TRect Rect;
};

struct THandler {
  TNativeWindow Window = 0;
  const void* Owner = nullptr;
  std::function<void()> Proc;
};

// Guards SubRects and Handlers.
std::mutex& EventsLock() {
  static std::mutex lock;
  return lock;
}
std::map<TNativeWindow, TSubRectData>& SubRects() {
  static std::map<TNativeWindow, TSubRectData> table;
  return table;
}
std::vector<THandler>& Handlers() {
  static std::vector<THandler> handlers;
  return handlers;
}

// With no hook installed the event is dropped and the answer is false.
bool Post(const TOpenGLEvent& event) {
  TPostOpenGLEventProc post = POSTOPENGLEVENT();
  return post ? post(event) : false;
}

}  // namespace

TPostOpenGLEventProc& POSTOPENGLEVENT() {
  static TPostOpenGLEventProc hook;
  return hook;
}

bool SENDFULLSCREENCHANGENOTIFY(TGLContext* context, TNativeWindow window) {
  return Post({OGLEV_FULLSCREENCHANGED, window, context, false, false});
}

bool SENDAPPRELEASESCREENREQUEST(bool untilRestore) {
  return Post({OGLEV_RELEASESCREEN, 0, nullptr, true, untilRestore});
}

bool SENDAPPRESTORESCREENREQUEST() { return Post({OGLEV_RESTORESCREEN, 0, nullptr, false, false}); }

// A release request sent with untilRestore false gives result true and flag false; a restore
// request gives false for both.
bool ISRELEASEUNTILRESTORE(const TOpenGLEvent& event, bool& flag) {
  flag = event.HasUntilRestore && event.UntilRestore;
  return event.HasUntilRestore;
}

TGLContext* GETGLCONTEXT(const TOpenGLEvent& event) { return event.Context; }

void SETSUBRECTDATA(TNativeWindow window, bool inUse, const TRect& rect) {
  std::lock_guard hold(EventsLock());
  SubRects()[window] = {inUse, rect};
}

// rect keeps the caller's value when the window has no entry or its entry is not in use.
bool GETSUBRECTDATA(TNativeWindow window, bool& inUse, TRect& rect) {
  std::lock_guard hold(EventsLock());
  auto found = SubRects().find(window);
  if (found == SubRects().end()) {
    inUse = false;
    return false;
  }
  inUse = found->second.InUse;
  if (inUse) rect = found->second.Rect;
  return true;
}

void SETOPENGLSUBRECT(TNativeWindow window, const TRect& rect) {
  SETSUBRECTDATA(window, true, rect);
}

void SENDWINDOWSUBRECTCHANGENOTIFY(TNativeWindow window) {
  std::vector<std::function<void()>> procs;
  {
    // The procs are copied under the lock and run after it is released, so a handler may call back
    // into this unit; the mutex is not recursive and would deadlock.
    std::lock_guard hold(EventsLock());
    for (auto& handler : Handlers())
      if (handler.Window == window) procs.push_back(handler.Proc);
  }
  for (auto& proc : procs) proc();
}

void INSTALLSUBRECTHANDLER(TNativeWindow window, const void* owner, std::function<void()> handler) {
  std::lock_guard hold(EventsLock());
  Handlers().push_back({window, owner, std::move(handler)});
}

void REMOVESUBRECTHANDLER(const void* owner) {
  std::lock_guard hold(EventsLock());
  // Matches by owner alone, whatever the window.
  std::erase_if(Handlers(), [owner](const THandler& h) { return h.Owner == owner; });
}

namespace MACOPENGLEVENTS {
void InitUnit() {}
// Empties the table and the list; the posting hook stays installed.
void DoneUnit() {
  std::lock_guard hold(EventsLock());
  SubRects().clear();
  Handlers().clear();
}
}  // namespace MACOPENGLEVENTS

}  // namespace sp
