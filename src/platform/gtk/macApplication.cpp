// Stands on GLib: the default main context, idle sources for the messages, g_unix_signal_add for
// the quit signals, and GTK for the display.
#include "platform/gtk/macApplication.h"

#include <X11/Xlib.h>
#include <glib-unix.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <utility>

#include "base/containers/mvLists.h"
#include "base/files/macFileAPI.h"
#include "base/threads/QuitRequest.h"
#include "base/threads/SysLock.h"
#include "platform/gtk/SwallowedExceptions.h"
#include "platform/gtk/wpScreen.h"

namespace sp {
namespace {

constexpr int kQuitSignals[3] = {SIGTERM, SIGINT, SIGHUP};

// Innermost running modal loop; main thread only.
TModalLoop* gModalLoops = nullptr;

// A quit signal that came while there was no application object; main thread only.
bool gQuitBeforeApplication = false;

// GDK's handler, which says so on standard error and ends the process.
XIOErrorHandler gGdkIOErrorHandler = nullptr;

// Xlib calls this on whichever thread finds a connection broken, and ends the process when it
// returns: the program is told first, once, and GDK's handler ends it as before.
int DisplayLostHandler(Display* display) {
  static std::atomic<bool> told{false};
  if (told.exchange(true)) {
    // Another thread is telling the program and ending the process.
    for (;;) pause();
  }
  if (auto tell = ONDISPLAYLOST.load()) tell(display ? DisplayString(display) : "");
  std::fflush(nullptr);
  if (gGdkIOErrorHandler) gGdkIOErrorHandler(display);
  _exit(1);
}

gboolean PerformPostedProc(gpointer) {
  try {
    if (MACAPP) MACAPP->PERFORMNEXT();
  } catch (...) {
    LOGSWALLOWEDEXCEPTION("TmacApplication", "a posted message");
  }
  return G_SOURCE_REMOVE;
}

// GLib's own handlers of the quit signals, which the program's handlers call on.
struct sigaction gGlibQuitActions[3];

// Marks the quit at once, for loads that keep the main loop from running, then lets GLib wake the
// loop.
void QuitSignalHandler(int signal, siginfo_t* info, void* context) {
  REQUESTQUIT();
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
    if (kQuitSignals[i] != signal) continue;
    const struct sigaction& glib = gGlibQuitActions[i];
    if (glib.sa_flags & SA_SIGINFO)
      glib.sa_sigaction(signal, info, context);
    else if (glib.sa_handler != SIG_DFL && glib.sa_handler != SIG_IGN)
      glib.sa_handler(signal);
  }
}

gboolean QuitSignalProc(gpointer) {
  try {
    if (MACAPP)
      MACAPP->DOQUIT();
    else
      gQuitBeforeApplication = true;
  } catch (...) {
    LOGSWALLOWEDEXCEPTION("TmacApplication", "the quit signal");
  }
  return G_SOURCE_CONTINUE;
}

// One default-priority idle source a message, the same wake-up that g_main_context_invoke gives
// a thread that does not own the context. The invoke itself is not used: it runs the callback on
// the calling thread whenever that thread can take the context.
void WakeMainLoop() {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, PerformPostedProc, nullptr, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace

TmacApplication::TmacApplication()
    : MainThread(std::this_thread::get_id()), PendingLock(new TMutex), ExitLocks(new TList) {
  MACAPP = this;
  CATCHQUITSIGNALS();
  // A quit asked during start-up is carried out once the loop runs, through the quit handler
  // that is set by then.
  if (std::exchange(gQuitBeforeApplication, false))
    QuitIdle = g_idle_add_full(G_PRIORITY_DEFAULT, QuitIdleProc, nullptr, nullptr);
}

void TmacApplication::Enqueue(TMacAppEvent* Message) {
  LOCK();
  Pending.push_back(Message);
  UNLOCK();
  WakeMainLoop();
}

TMacAppEvent* TmacApplication::TakeOldest() {
  LOCK();
  TMacAppEvent* message = nullptr;
  if (!Pending.empty()) {
    message = Pending.front();
    Pending.pop_front();
  }
  UNLOCK();
  return message;
}

void TmacApplication::PerformMessage(TMacAppEvent* Message) {
  try {
    PERFORM(this, Message->EventId, Message->Data);
  } catch (...) {
    // Complete it first: its sender must not wait for ever, nor its data leak.
    Message->MESSAGEDONE();
    throw;
  }
  Message->MESSAGEDONE();
}

void TmacApplication::POST(uint32_t EventId, TRefObject* Data) {
  Enqueue(new TMacAppEvent(EventId, Data, false));
}

void TmacApplication::SEND(uint32_t EventId, TRefObject* Data) {
  if (OnMainThread()) {
    PERFORM(this, EventId, Data);
    return;
  }
  TRef<TMacAppEvent> message(new TMacAppEvent(EventId, Data, true));
  message->_ADDREF();  // the pending list's reference
  Enqueue(message.get());
  message->Semaphore->WAIT();
  // The data was only lent to the message.
  message->Data = nullptr;
}

void TmacApplication::PERFORMNEXT() {
  if (Terminated.load()) return;
  if (TMacAppEvent* message = TakeOldest()) PerformMessage(message);
}

void TmacApplication::FINALIZE() {
  while (TMacAppEvent* message = TakeOldest()) PerformMessage(message);
}

void TmacApplication::RUN() {
  if (!Terminated.load()) {
    Loop = g_main_loop_new(g_main_context_default(), FALSE);
    g_main_loop_run(Loop);
    g_main_loop_unref(std::exchange(Loop, nullptr));
  }
  // Listeners learn that the loop has ended.
  PERFORM(this, 0, nullptr);
  FINALIZE();
}

void TmacApplication::TERMINATE() {
  Terminated = true;
  if (Loop) g_main_loop_quit(Loop);
}

void TmacApplication::LOCKEXIT(TRefObject* Object) {
  LOCK();
  ExitLocks->ADD(Object);
  UNLOCK();
}

void TmacApplication::UNLOCKEXIT(TRefObject* Object) {
  LOCK();
  ExitLocks->REMOVE(Object);
  UNLOCK();
}

std::u16string TmacApplication::GETBUNDLENAME() { return GETAPPBUNDLENAME(); }

void TmacApplication::LOCK() { PendingLock->TAKEOWNERSHIP(); }

void TmacApplication::UNLOCK() { PendingLock->RELEASE(); }

bool TmacApplication::ISPENDINGEMPTY() {
  LOCK();
  bool empty = Pending.empty();
  UNLOCK();
  return empty;
}

void TmacApplication::DOQUIT() {
  if (QuitIdle != 0) return;
  if (!TModalLoop::CANCELALL()) {
    RunQuitHandler();
    return;
  }
  // The handler may free what the modal windows' callers still use: it waits until they unwound.
  QuitIdle = g_idle_add_full(G_PRIORITY_DEFAULT, QuitIdleProc, nullptr, nullptr);
}

int TmacApplication::QuitIdleProc(void*) {
  try {
    if (MACAPP) {
      MACAPP->QuitIdle = 0;
      MACAPP->RunQuitHandler();
    }
  } catch (...) {
    LOGSWALLOWEDEXCEPTION("TmacApplication", "the quit handler");
  }
  return G_SOURCE_REMOVE;
}

void TmacApplication::RunQuitHandler() {
  if (QuitHandler)
    QuitHandler(this);
  else
    TERMINATE();
}

void TmacApplication::DISPOSE() {
  if (QuitIdle != 0) g_source_remove(std::exchange(QuitIdle, 0));
  if (MACAPP == this) MACAPP = nullptr;
  std::deque<TMacAppEvent*> left;
  LOCK();
  left.swap(Pending);
  UNLOCK();
  // A sender wakes and keeps its data; a posted message releases its own.
  for (TMacAppEvent* message : left) message->MESSAGEDONE();
  ExitLocks.Reset();
  PendingLock.Reset();
  TApplication::DISPOSE();
}

bool TModalLoop::RUN() {
  if (Ended) return true;
  if (MACAPP && MACAPP->GETQUITPENDING()) return false;
  Cancelled = false;
  Loop = g_main_loop_new(g_main_context_default(), FALSE);
  Outer = std::exchange(gModalLoops, this);
  g_main_loop_run(Loop);
  gModalLoops = Outer;
  g_main_loop_unref(std::exchange(Loop, nullptr));
  return !Cancelled;
}

void TModalLoop::END() {
  Ended = true;
  if (Loop) g_main_loop_quit(Loop);
}

bool TModalLoop::CANCELALL() {
  bool any = false;
  for (TModalLoop* loop = gModalLoops; loop; loop = loop->Outer) {
    loop->Cancelled = true;
    g_main_loop_quit(loop->Loop);
    any = true;
  }
  return any;
}

void CATCHQUITSIGNALS() {
  // Never removed: removing the last source puts the signal's default action back, and a quit
  // during the units' finalisation would then end the program half-way.
  static const bool caught = [] {
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
      const int signal = kQuitSignals[i];
      g_unix_signal_add(signal, QuitSignalProc, nullptr);
      struct sigaction own = {};
      sigaction(signal, nullptr, &gGlibQuitActions[i]);
      own.sa_sigaction = QuitSignalHandler;
      own.sa_mask = gGlibQuitActions[i].sa_mask;
      own.sa_flags = (gGlibQuitActions[i].sa_flags & ~SA_RESETHAND) | SA_SIGINFO;
      sigaction(signal, &own, nullptr);
    }
    return true;
  }();
  (void)caught;
}

void CREATEMVAPPLICATION() {
  if (!MACAPP) new TmacApplication;
}

bool STARTGTK() {
  // GDK keeps only the last list it was given: once is enough.
  static bool backendChosen = false;
  if (!std::exchange(backendChosen, true)) gdk_set_allowed_backends("x11");
  // The render layer brings up its own EGL context on the window: GDK's probing of GLX for
  // visuals (a whole software renderer started on the main thread) only delays the first frame.
  g_setenv("GDK_GL", "disable", FALSE);
  return gtk_init_check(nullptr, nullptr);
}

bool INITIALIZEGTK() {
  if (STARTGTK()) {
    if (!gGdkIOErrorHandler) gGdkIOErrorHandler = XSetIOErrorHandler(DisplayLostHandler);
    // The displays are read here, on the main thread, for the threads that may not call GDK.
    SCREEN()->UPDATEINFO();
    return true;
  }
  const char* display = g_getenv("DISPLAY");
  std::fprintf(stderr, "Cannot open the X display %s: the player needs a graphical desktop.\n",
               display && *display ? display : "(DISPLAY is not set)");
  return false;
}

namespace macApplication {

void InitUnit() { APPTIME = SysLock::TIMEGETTIME(); }

void DoneUnit() {
  if (MACAPP) Free(MACAPP);
}

}  // namespace macApplication
}  // namespace sp
