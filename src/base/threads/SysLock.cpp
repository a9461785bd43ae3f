#include "base/threads/SysLock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

#include "base/core/AssertHook.h"

namespace sp {

std::atomic<int32_t> THREADCOUNT{0};
int32_t WAITTHREADSTIMEOUT = 5000;
std::atomic<bool> ISFINALIZATION{false};

namespace {

// One step of the short-range timer: it wraps when the 32-bit microsecond count does.
constexpr uint64_t kShortRangeMicroseconds = uint64_t{1} << 32;

void ReportOnError(int rc) { SP_ASSERT(rc == 0, ""); }

}  // namespace

void LOCKINIT(TSysLock& Lock) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  ReportOnError(pthread_mutex_init(&Lock.Mutex, &attr));
  pthread_mutexattr_destroy(&attr);
}

void LOCKENTER(TSysLock& Lock) { ReportOnError(pthread_mutex_lock(&Lock.Mutex)); }

void LOCKLEAVE(TSysLock& Lock) { ReportOnError(pthread_mutex_unlock(&Lock.Mutex)); }

int32_t INTERLOCKEDINCREMENT(std::atomic<int32_t>& Target) { return ++Target; }

int32_t INTERLOCKEDDECREMENT(std::atomic<int32_t>& Target) { return --Target; }

int32_t INTERLOCKEDCOMPAREEXCHANGE(std::atomic<int32_t>& Target, int32_t NewValue,
                                   int32_t Comparand) {
  // On failure the expected value is replaced by the current one: the previous value either way.
  Target.compare_exchange_strong(Comparand, NewValue);
  return Comparand;
}

bool JOIN_THREADS(int32_t ms) {
  uint32_t start = SysLock::TIMEGETTIME();
  while (THREADCOUNT.load() > 0) {
    if (static_cast<int64_t>(SysLock::ElapsedMilliseconds(start, SysLock::TIMEGETTIME())) > ms)
      return false;
    sched_yield();
  }
  return true;
}

uint64_t UpTimeMicroseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

namespace SysLock {

uint32_t TIMEGETTIME() { return MillisecondsOfLowMicroseconds(UpTimeMicroseconds()); }

uint32_t ElapsedMilliseconds(uint32_t start, uint32_t now) {
  if (now >= start) return now - start;
  // The timer wrapped: count up to its end, then on from 0.
  return static_cast<uint32_t>(kShortRangeMicroseconds / 1000) - start + now;
}

void SLEEP(int32_t ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec rest{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

void InitUnit() { ISFINALIZATION.store(false); }

void DoneUnit() {
  ISFINALIZATION.store(true);
  // Locks are destroyed by their owners; the wait only keeps exit from racing library threads.
  JOIN_THREADS(WAITTHREADSTIMEOUT);
}

}  // namespace SysLock
}  // namespace sp
