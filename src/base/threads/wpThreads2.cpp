#include "base/threads/wpThreads2.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "base/core/Hooks.h"
#include "base/threads/SysLock.h"
#include "base/threads/ThreadExit.h"

namespace sp {
namespace {

// Waits on the condition until ready() holds or the duration (from DURATIONTIMEOUT) has passed.
template <class Ready>
bool WaitDuration(std::condition_variable& cv, std::unique_lock<std::mutex>& hold,
                  uint32_t duration, Ready ready) {
  if (duration == kDurationForever) {
    cv.wait(hold, ready);
    return true;
  }
  return cv.wait_for(hold, std::chrono::milliseconds(duration), ready);
}

// Set when a thread object was freed by its own thread: the starter must not touch it afterwards.
thread_local bool tOwnObjectFreed = false;

}  // namespace

constinit THook<TThreadExitProc> THREADEXITPROC;

uint32_t DURATIONTIMEOUT(uint32_t ms) { return ms == kInfinite ? kDurationForever : ms; }

void TCriticalSection::ENTER() {
  std::thread::id self = std::this_thread::get_id();
  if (Owner.load(std::memory_order_relaxed) != self) {
    Region.lock();
    Owner.store(self, std::memory_order_relaxed);
  }
  ++Depth;
}

void TCriticalSection::LEAVE() {
  if (!SP_ASSERT(OwnedByCurrentThread(), "")) return;
  if (--Depth > 0) return;
  Owner.store(std::thread::id(), std::memory_order_relaxed);
  Region.unlock();
}

bool TMutex::TAKEOWNERSHIP(uint32_t ms, bool& Abandoned) {
  Abandoned = false;
  std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> hold(Guard);
  bool free = WaitDuration(Freed, hold, DURATIONTIMEOUT(ms),
                           [&] { return Depth == 0 || Owner == self; });
  if (!free) return false;
  Owner = self;
  ++Depth;
  return true;
}

bool TMutex::TAKEOWNERSHIP() {
  bool abandoned;
  return TAKEOWNERSHIP(kInfinite, abandoned);
}

bool TMutex::RELEASE() {
  std::lock_guard<std::mutex> hold(Guard);
  if (Depth == 0 || Owner != std::this_thread::get_id()) return false;
  if (--Depth == 0) {
    Owner = {};
    Freed.notify_one();
  }
  return true;
}

bool TEventMPSemaphore::SETEVENT() {
  std::lock_guard<std::mutex> hold(Guard);
  if (!Signaled) {
    Signaled = true;
    Changed.notify_all();
  }
  return true;
}

bool TEventMPSemaphore::RESETEVENT() {
  std::lock_guard<std::mutex> hold(Guard);
  Signaled = false;
  return true;
}

bool TEventMPSemaphore::WAIT(uint32_t ms) {
  std::unique_lock<std::mutex> hold(Guard);
  return WaitDuration(Changed, hold, DURATIONTIMEOUT(ms), [this] { return Signaled; });
}

bool TEventMPSemaphore::WAIT() { return WAIT(kInfinite); }

int32_t TInterlockedCounter::INCREMENT() { return INTERLOCKEDINCREMENT(Value); }

bool TThread::EXECUTE() {
  std::unique_lock<std::mutex> hold(StateLock);
  if (State == TRunState::Running) return false;
  JoinEnded();
  Terminated.store(false);
  // Running before the thread exists: whoever waits from now on waits for this run.
  State = TRunState::Running;
  HOOKSTHREADSTARTED();
  try {
    Handle = std::thread(THREADSTARTER, this);
  } catch (const std::exception&) {
    // No memory for the stack (a system error) or for the thread's own state (bad_alloc).
    HOOKSTHREADENDED();
    State = TRunState::Ended;
    return false;
  }
  return true;
}

bool TThread::GETBUSY() const {
  std::lock_guard<std::mutex> hold(StateLock);
  return State == TRunState::Running;
}

void TThread::ABORT() { Terminated.store(true); }

bool TThread::WAITTHREADEXIT(uint32_t ms) {
  if (IsCurrentThread()) return false;
  std::unique_lock<std::mutex> hold(StateLock);
  bool ended = WaitDuration(StateChanged, hold, DURATIONTIMEOUT(ms),
                            [this] { return State != TRunState::Running; });
  if (ended) JoinEnded();
  return ended;
}

bool TThread::WAITTHREADEXIT() { return WAITTHREADEXIT(kInfinite); }

bool TThread::IsCurrentThread() const {
  std::lock_guard<std::mutex> hold(StateLock);
  return Handle.get_id() == std::this_thread::get_id();
}

// Called with StateLock held once THREADPROC has returned: the thread is about to end.
void TThread::JoinEnded() {
  if (Handle.joinable()) Handle.join();
}

void TThread::DISPOSE() {
  if (IsCurrentThread()) {
    // Freed by its own thread: nothing can wait for it any more.
    SP_ASSERT(false, "");
    std::lock_guard<std::mutex> hold(StateLock);
    Handle.detach();
    tOwnObjectFreed = true;
  } else {
    SP_ASSERT(!GETBUSY(), "");
    WAITTHREADEXIT();
  }
  TRefObject::DISPOSE();
}

void TThread::THREADSTARTER(TThread* Thread) {
  try {
    Thread->THREADPROC();
  } catch (...) {
    char line[40];
    std::snprintf(line, sizeof line, "exception at thread %08X\n",
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Thread)));
    WriteStdOut(line);
  }
  if (THREADEXITPROC) {
    try {
      THREADEXITPROC();
    } catch (...) {
    }
  }
  // Before the end is announced, so that a waiter may change hooks as soon as it wakes.
  HOOKSTHREADENDED();
  if (tOwnObjectFreed) return;
  std::lock_guard<std::mutex> hold(Thread->StateLock);
  Thread->State = TRunState::Ended;
  Thread->StateChanged.notify_all();
}

}  // namespace sp
