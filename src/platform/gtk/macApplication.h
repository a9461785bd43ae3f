// The application object over GLib's default main context, run through GTK 3: the main loop,
// messages from any thread performed on it, the operating system's quit (SIGTERM, SIGINT, SIGHUP)
// and the nested loops of modal windows.
//
// Threads: POST and SEND from any thread; everything else on the main thread, the thread that
// created the object. Each POST and worker SEND attaches one default-priority idle source to the
// main context; its callback performs the oldest pending message, so no source ever refers to a
// message, and posting order holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>

#include "base/containers/mvLists.h"
#include "base/threads/mvApplication.h"

typedef struct _GMainLoop GMainLoop;

namespace sp {

// One pending message: a posted one owns its data, a sent one carries its sender's semaphore.
class TMacAppEvent : public TMessageItem {
 public:
  using TMessageItem::TMessageItem;
};

class TmacApplication : public TApplication {
 public:
  using TQuitHandler = std::function<void(TmacApplication* Sender)>;

  // Becomes APP and MACAPP, and takes the quit signals on the main context; a quit signal that
  // came before it is carried out once the loop runs.
  TmacApplication();

  void POST(uint32_t EventId, TRefObject* Data) override;
  // On the main thread the callbacks run at once, nested in the caller, and what they raise
  // reaches the caller; from a worker it waits until the main loop performed the message.
  void SEND(uint32_t EventId, TRefObject* Data) override;
  // What a callback raises reaches the caller once its message is complete; the messages after
  // it stay pending.
  void FINALIZE() override;
  bool GETTERMINATED() override { return Terminated.load(); }
  std::u16string GETTITLE() override { return Title; }
  void SETTITLE(const std::u16string& Value) override { Title = Value; }
  void INITIALIZE() override { Terminated = false; }
  // Runs the main loop unless terminated; a TERMINATE before RUN makes it return at once.
  void RUN() override;
  // Quits RUN's loop (a modal loop nested in it runs on until it ends); from here on the loop
  // performs no more messages, FINALIZE does.
  void TERMINATE() override;
  void LOCKEXIT(TRefObject* Object) override;
  void UNLOCKEXIT(TRefObject* Object) override;

  std::u16string GETBUNDLENAME();
  void LOCK();
  void UNLOCK();
  bool ISPENDINGEMPTY();

  // The operating system asked the program to quit: running modal loops end as cancelled, then
  // the quit handler runs once they have unwound (TERMINATE when none is set).
  void DOQUIT();
  void SETQUITHANDLER(TQuitHandler Handler) { QuitHandler = std::move(Handler); }
  // True from a quit until its handler ran; a modal loop started meanwhile ends at once.
  bool GETQUITPENDING() const { return QuitIdle != 0; }

  // The callback of the idle sources: performs the oldest pending message unless terminated.
  // What the callbacks raise goes to the log.
  void PERFORMNEXT();

 protected:
  // Releases the data of posted messages still pending and wakes senders still waiting.
  void DISPOSE() override;

 private:
  bool OnMainThread() const { return std::this_thread::get_id() == MainThread; }
  // Appends the message and wakes the main loop.
  void Enqueue(TMacAppEvent* Message);
  // Takes the oldest pending message; nil when none.
  TMacAppEvent* TakeOldest();
  // Performs and completes one message whatever its callbacks raise, then lets that escape.
  void PerformMessage(TMacAppEvent* Message);
  void RunQuitHandler();
  static int QuitIdleProc(void* Data);

  const std::thread::id MainThread;
  std::u16string Title;
  std::atomic<bool> Terminated{false};
  // Guards Pending and ExitLocks.
  TRef<TMutex> PendingLock;
  std::deque<TMacAppEvent*> Pending;  // oldest first
  TRef<TList> ExitLocks;
  GMainLoop* Loop = nullptr;  // RUN's loop while it runs
  TQuitHandler QuitHandler;
  uint32_t QuitIdle = 0;  // the deferred quit handler's idle source
};

// A nested main loop for a modal window; main thread only. A quit of the operating system ends
// every running one, answered as cancelled.
class TModalLoop {
 public:
  TModalLoop() = default;
  TModalLoop(const TModalLoop&) = delete;
  TModalLoop& operator=(const TModalLoop&) = delete;

  // Runs until END (true) or a quit (false); an END that came first, or a pending quit, makes it
  // return at once.
  bool RUN();
  void END();
  bool GETRUNNING() const { return Loop != nullptr; }
  // Ends every running modal loop as cancelled; true when there was one.
  static bool CANCELALL();

 private:
  GMainLoop* Loop = nullptr;
  TModalLoop* Outer = nullptr;
  bool Ended = false;
  bool Cancelled = false;
};

// The same object as APP, as its platform class.
inline TmacApplication* MACAPP = nullptr;
// The clock when the unit came up.
inline uint32_t APPTIME = 0;

// Creates the application object unless one exists.
void CREATEMVAPPLICATION();
// Takes SIGTERM, SIGINT and SIGHUP on the main context from now until the process ends, and
// marks each at once as a quit request (base/threads/QuitRequest.h); once, main thread only. The
// program calls it first, so that a quit during start-up or the units' finalisation is not the
// signal's default end. With no application object a quit is kept for the next one.
void CATCHQUITSIGNALS();

// Told once, on whichever thread found it out, that the connection to the X display is lost;
// the process then ends with status 1. Empty when nobody needs to know.
inline std::atomic<void (*)(const char* displayName)> ONDISPLAYLOST{nullptr};

// Brings GTK up on GDK's X11 back end (the render layer draws into X windows), once; main thread
// only. Without a display it says so on standard error and answers false.
bool INITIALIZEGTK();
// The toolkit alone, quietly: the program calls it before the units' initialisation, so that the
// frame controls' styles read the desktop's theme. False without a display.
bool STARTGTK();

namespace macApplication {
void InitUnit();
// Frees the application object.
void DoneUnit();
}  // namespace macApplication

}  // namespace sp
