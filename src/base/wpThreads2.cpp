/*
 * Builds recursive ownership from an owner id and a depth. The critical section keeps Region
 * locked for as long as it is owned, whereas TMutex and the event hold Guard just long enough to
 * read or change their fields and block on a condition variable, which makes timed waits possible.
 */
#include "base/wpThreads2.h"

#include <chrono>

#include "base/SysLock.h"

namespace sp {
namespace {

// Waits on the condition until ready() holds or the duration (from DURATIONTIMEOUT) has passed.
template <class Ready>
bool WaitDuration(std::condition_variable& cv, std::unique_lock<std::mutex>& hold,
                  uint32_t duration, Ready ready) {
  // Needs an unbounded wait: taken as milliseconds, this value would run out after about 24.8
  // days.
  if (duration == kDurationForever) {
    cv.wait(hold, ready);
    return true;
  }
  return cv.wait_for(hold, std::chrono::milliseconds(duration), ready);
}

}  // namespace

uint32_t DURATIONTIMEOUT(uint32_t ms) { return ms == kInfinite ? kDurationForever : ms; }

void TCriticalSection::ENTER() {
  std::thread::id self = std::this_thread::get_id();
  // No other thread stores this thread's id, so even a stale value read here correctly means not
  // the owner.
  if (Owner.load(std::memory_order_relaxed) != self) {
    Region.lock();
    Owner.store(self, std::memory_order_relaxed);
  }
  ++Depth;
}

void TCriticalSection::LEAVE() {
  if (!SP_ASSERT(Owner.load(std::memory_order_relaxed) == std::this_thread::get_id(), "")) return;
  if (--Depth > 0) return;
  // Cleared while Region is still held; after the unlock it could erase the next owner's id.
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
    // One waiter is enough, since only one can become the owner.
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
  // A woken waiter that has not yet retaken Guard sees false and goes on waiting.
  Signaled = false;
  return true;
}

bool TEventMPSemaphore::WAIT(uint32_t ms) {
  std::unique_lock<std::mutex> hold(Guard);
  return WaitDuration(Changed, hold, DURATIONTIMEOUT(ms), [this] { return Signaled; });
}

bool TEventMPSemaphore::WAIT() { return WAIT(kInfinite); }

int32_t TInterlockedCounter::INCREMENT() { return INTERLOCKEDINCREMENT(Value); }

}  // namespace sp
