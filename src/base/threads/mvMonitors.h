// A re-entrant monitor with a wait for the next lock, and a monitor that runs one activity on a
// thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "base/threads/wpThreads2.h"

namespace sp {

class TMonitor : public TRefObject {
public:
  TMonitor();
  virtual void LOCK();
  void UNLOCK();
  // Owner only: gives the monitor up until another thread has locked it and released it again.
  void AWAIT();
  // Owner only: gives the monitor up for ms milliseconds.
  void AWAITEX(int32_t ms);
  bool HeldByCurrentThread() const { return MonitorLock->OwnedByCurrentThread(); }
  int32_t GETLOCKCOUNT() const { return LockCount; }

protected:
  void LOCKINT();

private:
  // Enters the region again after a wait and restores the owner's recursion count.
  void Reenter(int32_t savedCount);

  TRef<TSafeCriticalSection> MonitorLock;
  TRef<TCriticalSection> AwaitLock;
  // The owner's recursion count; the region itself is held once per owner.
  int32_t LockCount = 0;
  TRef<TEventMPSemaphore> Pulse;
};

class TActiveThread;
using TActivityProc = std::function<void()>;

// Runs at most one activity in its life, on its own thread.
class TActiveMonitor : public TMonitor {
public:
  enum : uint8_t { STATE_IDLE = 0, STATE_STARTING = 1, STATE_RUNNING = 2, STATE_FINISHED = 3 };

  // A locked start makes the activity take the monitor before Proc runs; lockers wait for that.
  bool STARTACTIVITY(TActivityProc Proc, bool LockedStart);
  void LOCK() override;
  virtual void ABORT();
  // Aborts the activity and waits until its thread has ended, so that what the activity made for
  // its thread is gone when this returns. From the activity's own thread it only aborts. Not
  // with the monitor held: the activity takes it on its way out.
  void STOPACTIVITY();
  bool GETABORTED() const { return Aborted.load(); }
  uint8_t GETSTATE() const { return State.load(); }

protected:
  void DISPOSE() override;

private:
  friend class TActiveThread;
  TActiveThread* ActiveThread = nullptr;
  std::atomic<uint8_t> State{STATE_IDLE};
  std::atomic<bool> Aborted{false};
};

class TActiveThread : public TThread {
public:
  explicit TActiveThread(TActivityProc proc) : Proc(std::move(proc)) {}
  bool START(TActiveMonitor* Monitor);

protected:
  void THREADPROC() override;

private:
  friend class TActiveMonitor;
  // Held with one reference from START until the activity has ended.
  TActiveMonitor* Monitor = nullptr;
  TActivityProc Proc;
};

// Started activities whose monitor has not been disposed.
int32_t ACTIVITIES();
// Waits, sleeping 10 ms at a time, for every activity to end or ms to pass; answers the count left.
int32_t WAITACTIVITIES(uint32_t ms);

namespace mvMonitors {
void InitUnit();
void DoneUnit();
}  // namespace mvMonitors

}  // namespace sp
