// The lowest synchronisation layer: a plain operating-system mutex used in place inside records,
// the interlocked operations, a short-range millisecond timer and a sleep for the library's own
// shutdown waits.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace sp {

// A non-recursive mutex embedded where it is used. It is ready from program load, so even a
// global one works before any unit is initialised. Taking it twice on one thread, or leaving it
// without holding it, is reported instead of hanging or corrupting it.
struct TSysLock {
  pthread_mutex_t Mutex = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;

  constexpr TSysLock() = default;
  TSysLock(const TSysLock&) = delete;
  TSysLock& operator=(const TSysLock&) = delete;
  ~TSysLock() { pthread_mutex_destroy(&Mutex); }
};

// Brings the record back to a fresh, unheld mutex.
void LOCKINIT(TSysLock& Lock);
void LOCKENTER(TSysLock& Lock);
void LOCKLEAVE(TSysLock& Lock);

// Holds a TSysLock for a scope.
class TSysLockHold {
public:
  explicit TSysLockHold(TSysLock& lock) : Lock(lock) { LOCKENTER(Lock); }
  ~TSysLockHold() { LOCKLEAVE(Lock); }
  TSysLockHold(const TSysLockHold&) = delete;
  TSysLockHold& operator=(const TSysLockHold&) = delete;

private:
  TSysLock& Lock;
};

// Each returns the new value.
int32_t INTERLOCKEDINCREMENT(std::atomic<int32_t>& Target);
int32_t INTERLOCKEDDECREMENT(std::atomic<int32_t>& Target);
// Stores NewValue only when Target equals Comparand; returns the value Target had.
int32_t INTERLOCKEDCOMPAREEXCHANGE(std::atomic<int32_t>& Target, int32_t NewValue,
                                   int32_t Comparand);

// Library threads the shutdown wait waits for.
extern std::atomic<int32_t> THREADCOUNT;
extern int32_t WAITTHREADSTIMEOUT;
extern std::atomic<bool> ISFINALIZATION;

// Waits, yielding, until THREADCOUNT is 0; false when ms milliseconds pass first.
bool JOIN_THREADS(int32_t ms);

// The operating system's monotonic microsecond counter: time since system start.
uint64_t UpTimeMicroseconds();

namespace SysLock {

// The short-range reading: the low 32 bits of the microseconds, divided by 1000. It runs from 0
// to 4294967 and wraps about every 71.6 minutes (the program's clock, WPTIMEUTILS, wraps only
// after 49.7 days).
constexpr uint32_t MillisecondsOfLowMicroseconds(uint64_t microseconds) {
  return static_cast<uint32_t>(microseconds) / 1000;
}
uint32_t TIMEGETTIME();
// Milliseconds from one TIMEGETTIME reading to a later one, across one wrap of the timer.
uint32_t ElapsedMilliseconds(uint32_t start, uint32_t now);

// Sleeps ms milliseconds; 0 or less only yields the processor.
void SLEEP(int32_t ms);

void InitUnit();
void DoneUnit();

}  // namespace SysLock
}  // namespace sp
