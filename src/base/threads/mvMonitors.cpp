/*
 * Implements a re-entrant lock whose acquisitions raise a pulse that AWAIT sleeps on, and above it
 * a monitor that runs one procedure on its own thread. The running activity holds a reference to
 * its monitor; the monitor owns the thread object and joins and frees it when disposed. If
 * disposal happens on the activity's own thread, the thread object is parked under GLOBALCS until
 * a later STARTACTIVITY or WAITACTIVITIES joins it. So InitUnit has to come before the first
 * activity, and DoneUnit waits for activities before it drops GLOBALCS.
 */
#include "base/threads/mvMonitors.h"

#include <utility>
#include <vector>

#include "base/threads/SysLock.h"

namespace sp {
namespace {

std::atomic<int32_t> gActivities{0};
TSafeCriticalSection* GLOBALCS = nullptr;
// Activity threads whose monitor was disposed on the activity's own thread: a thread object is
// never freed by its own thread, so another thread joins and frees them later.
std::vector<TActiveThread*> gParkedThreads;

void ParkThread(TActiveThread* thread) {
  if (!SP_ASSERT(GLOBALCS != nullptr, "")) return;
  TCriticalSectionHold hold(*GLOBALCS);
  gParkedThreads.push_back(thread);
}

void FreeParkedThreads() {
  if (!GLOBALCS) return;
  std::vector<TActiveThread*> parked;
  {
    TCriticalSectionHold hold(*GLOBALCS);
    parked.swap(gParkedThreads);
  }
  for (TActiveThread* thread : parked) {
    thread->WAITTHREADEXIT();
    Free(thread);
  }
}

}  // namespace

TMonitor::TMonitor()
    : MonitorLock(new TSafeCriticalSection),
      AwaitLock(new TCriticalSection),
      Pulse(new TEventMPSemaphore) {}

void TMonitor::LOCK() { LOCKINT(); }

void TMonitor::LOCKINT() {
  MonitorLock->ENTER();
  // A nested lock gives its extra entry back at once: at LockCount 3 the region is still entered
  // once, so a single LEAVE in AWAIT frees it for others.
  if (++LockCount > 1) MonitorLock->LEAVE();
  try {
    Pulse->SETEVENT();
  } catch (...) {
    if (--LockCount == 0) MonitorLock->LEAVE();
    throw;
  }
}

void TMonitor::UNLOCK() {
  if (!SP_ASSERT(HeldByCurrentThread() && LockCount > 0, "")) return;
  if (--LockCount == 0) MonitorLock->LEAVE();
}

void TMonitor::Reenter(int32_t savedCount) {
  MonitorLock->ENTER();
  LockCount = savedCount;
  Pulse->SETEVENT();
}

void TMonitor::AWAIT() {
  AwaitLock->ENTER();
  // Reset while the monitor is still held, so a lock taken right after the LEAVE below cannot have
  // its pulse wiped.
  Pulse->RESETEVENT();
  int32_t saved = std::exchange(LockCount, 0);
  MonitorLock->LEAVE();
  SysLock::SLEEP(0);
  try {
    Pulse->WAIT();
  } catch (...) {
    AwaitLock->LEAVE();
    Reenter(saved);
    throw;
  }
  // Left before the monitor is taken again: its present owner may itself be in AWAIT, blocked on
  // AwaitLock, and the two would wait for each other.
  AwaitLock->LEAVE();
  Reenter(saved);
}

void TMonitor::AWAITEX(int32_t ms) {
  int32_t saved = std::exchange(LockCount, 0);
  MonitorLock->LEAVE();
  SysLock::SLEEP(ms);
  Reenter(saved);
}

bool TActiveMonitor::STARTACTIVITY(TActivityProc Proc, bool LockedStart) {
  SP_ASSERT(static_cast<bool>(Proc), "");
  FreeParkedThreads();
  if (ActiveThread) return false;
  State.store(LockedStart ? STATE_STARTING : STATE_RUNNING);
  auto* thread = new TActiveThread(std::move(Proc));
  if (thread->START(this)) {
    INTERLOCKEDINCREMENT(gActivities);
    return true;
  }
  Free(thread);
  // Nothing will take the monitor: lockers must not wait for a start.
  State.store(STATE_IDLE);
  return false;
}

void TActiveMonitor::LOCK() {
  LOCKINT();
  while (State.load() == STATE_STARTING) AWAIT();
}

void TActiveMonitor::ABORT() {
  // Locking also raises the pulse, so an activity sleeping in AWAIT wakes; it cannot re-enter
  // before UNLOCK, and by then the flag is set.
  LOCK();
  Aborted.store(true);
  UNLOCK();
}

void TActiveMonitor::STOPACTIVITY() {
  ABORT();
  if (ActiveThread && !ActiveThread->IsCurrentThread()) ActiveThread->WAITTHREADEXIT();
}

void TActiveMonitor::DISPOSE() {
  TMonitor::DISPOSE();
  if (!ActiveThread) return;
  TActiveThread* thread = std::exchange(ActiveThread, nullptr);
  SP_ASSERT(thread->Monitor == nullptr, "");
  if (thread->IsCurrentThread()) {
    ParkThread(thread);
  } else {
    thread->WAITTHREADEXIT();
    Free(thread);
  }
  INTERLOCKEDDECREMENT(gActivities);
}

bool TActiveThread::START(TActiveMonitor* monitor) {
  if (!SP_ASSERT(monitor != nullptr && monitor->GetRefCount() > 0, "")) return false;
  if (!Proc) return false;
  Monitor = monitor;
  // The reference and both links must be in place before EXECUTE, because the new thread reads
  // Monitor at once; a failed start undoes them.
  monitor->_ADDREF();
  monitor->ActiveThread = this;
  if (EXECUTE()) return true;
  Monitor = nullptr;
  monitor->ActiveThread = nullptr;
  Free(monitor);
  return false;
}

void TActiveThread::THREADPROC() {
  TActiveMonitor* monitor = Monitor;
  if (!monitor) return;
  if (monitor->State.load() == TActiveMonitor::STATE_STARTING) {
    // LOCK would wait here for the very state change this thread is about to make.
    monitor->LOCKINT();
    monitor->State.store(TActiveMonitor::STATE_RUNNING);
  }
  try {
    Proc();
  } catch (...) {
    // An activity's failure ends the activity and nothing else.
  }
  if (!monitor->HeldByCurrentThread()) monitor->LOCKINT();
  monitor->State.store(TActiveMonitor::STATE_FINISHED);
  Monitor = nullptr;
  monitor->UNLOCK();
  // The last reference may be this one: the monitor then parks this thread object.
  Free(monitor);
}

int32_t ACTIVITIES() { return gActivities.load(); }

int32_t WAITACTIVITIES(uint32_t ms) {
  uint32_t start = SysLock::TIMEGETTIME();
  while (gActivities.load() > 0) {
    SysLock::SLEEP(10);
    // Tested after the sleep, so even an ms of 0 sleeps once while an activity is left.
    if (SysLock::ElapsedMilliseconds(start, SysLock::TIMEGETTIME()) >= ms) break;
  }
  FreeParkedThreads();
  return gActivities.load();
}

namespace mvMonitors {

void InitUnit() { GLOBALCS = new TSafeCriticalSection; }

void DoneUnit() {
  try {
    WAITACTIVITIES(10000);
  } catch (...) {
  }
  FreeAndNil(GLOBALCS);
}

}  // namespace mvMonitors
}  // namespace sp
