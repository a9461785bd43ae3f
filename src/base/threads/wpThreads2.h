// Lock classes of the system (recursive critical sections, a mutex with a timed take, a
// manual-reset event, an interlocked counter) and the thread object.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/core/SysObj2.h"

namespace sp {

// The infinite milliseconds value of every time-out argument.
constexpr uint32_t kInfinite = 0xFFFFFFFF;
// The duration that waits for ever.
constexpr uint32_t kDurationForever = 0x7FFFFFFF;

// A time-out in milliseconds as a wait duration: kInfinite waits for ever, 0 tries once.
uint32_t DURATIONTIMEOUT(uint32_t ms);

// A lock the owning thread may enter again; it is free once every entry has been left. A leave by
// a thread that does not hold it is reported and refused.
class TCriticalSection : public TRefObject {
public:
  void ENTER();
  void LEAVE();
  bool OwnedByCurrentThread() const {
    return Owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

private:
  std::mutex Region;
  // Written only by the thread that holds Region; others read it to learn they are not the owner.
  std::atomic<std::thread::id> Owner{};
  uint32_t Depth = 0;
};

// The same lock; queues, caches and monitors use this one.
class TSafeCriticalSection : public TCriticalSection {};

// Holds a critical section for a scope.
class TCriticalSectionHold {
public:
  explicit TCriticalSectionHold(TCriticalSection& section) : Section(section) { Section.ENTER(); }
  ~TCriticalSectionHold() { Section.LEAVE(); }
  TCriticalSectionHold(const TCriticalSectionHold&) = delete;
  TCriticalSectionHold& operator=(const TCriticalSectionHold&) = delete;

private:
  TCriticalSection& Section;
};

// A recursive lock with a timed take, and a release that refuses a thread that does not own it.
class TMutex : public TRefObject {
public:
  // Waits at most DURATIONTIMEOUT(ms); true when the caller now owns the mutex. Abandoned is
  // always false: an owner that ends keeps its mutex.
  bool TAKEOWNERSHIP(uint32_t ms, bool& Abandoned);
  bool TAKEOWNERSHIP();
  bool RELEASE();

private:
  std::mutex Guard;
  std::condition_variable Freed;
  std::thread::id Owner;
  uint32_t Depth = 0;
};

// A manual-reset event: once set, every wait passes until it is reset.
class TEventMPSemaphore : public TRefObject {
public:
  bool SETEVENT();
  bool RESETEVENT();
  // Waits at most DURATIONTIMEOUT(ms) for the event to be set; true when it is.
  bool WAIT(uint32_t ms);
  bool WAIT();

private:
  std::mutex Guard;
  std::condition_variable Changed;
  bool Signaled = false;
};

class TInterlockedCounter : public TRefObject {
public:
  explicit TInterlockedCounter(int32_t Start) : Value(Start) {}
  // The incremented value: unique to the caller.
  int32_t INCREMENT();

private:
  std::atomic<int32_t> Value;
};

// Runs its THREADPROC on a new operating-system thread. The object keeps the thread's state itself
// and waits for its end by joining, so a wait right after EXECUTE can never miss the start.
// While a run is on, hooks may not change (base/core/Hooks.h).
class TThread : public TRefObject {
public:
  // False while the thread is running; otherwise starts it (again) and answers whether it started.
  bool EXECUTE();
  // True from a successful EXECUTE until THREADPROC has returned.
  bool GETBUSY() const;
  virtual void ABORT();
  void TERMINATE() {}
  // True when the thread has ended (or never started) within DURATIONTIMEOUT(ms). A thread
  // cannot wait for its own end: from the thread itself the answer is false.
  bool WAITTHREADEXIT(uint32_t ms);
  bool WAITTHREADEXIT();
  bool GETTERMINATED() const { return Terminated.load(); }
  // Whether the caller is this object's thread.
  bool IsCurrentThread() const;

protected:
  virtual void THREADPROC() = 0;
  // Owners end the thread before freeing the object; a thread still running is waited for here.
  void DISPOSE() override;

  std::atomic<bool> Terminated{false};

private:
  enum class TRunState { NeverStarted, Running, Ended };
  static void THREADSTARTER(TThread* Thread);
  void JoinEnded();

  mutable std::mutex StateLock;
  std::condition_variable StateChanged;
  TRunState State = TRunState::NeverStarted;
  std::thread Handle;
};

}  // namespace sp
