#include "base/time/WPTIMEUTILS.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

#include "base/threads/SysLock.h"

namespace sp {

uint32_t TIMEBEGINPERIOD(uint32_t) { return 0; }

uint32_t TIMEENDPERIOD(uint32_t) { return 0; }

namespace WPTIMEUTILS {

uint32_t TIMEGETTIME() { return MillisecondsOfUpTime(UpTimeMicroseconds()); }

uint32_t SLEEP(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return 0;
  }
  timespec due;
  clock_gettime(CLOCK_MONOTONIC, &due);
  due.tv_sec += ms / 1000;
  due.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (due.tv_nsec >= 1000000000L) {
    due.tv_nsec -= 1000000000L;
    ++due.tv_sec;
  }
  // A wait until a fixed moment: a signal that interrupts it does not lengthen the sleep.
  int rc;
  while ((rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr)) == EINTR) {
  }
  return static_cast<uint32_t>(rc);
}

}  // namespace WPTIMEUTILS
}  // namespace sp
