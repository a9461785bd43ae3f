/*
 * Lets a filled hook answer in place of the system, whose seconds and nanoseconds are otherwise
 * joined into milliseconds.
 */
#include "base/time/ProcessorClock.h"

#include <time.h>

namespace sp {

THook<TProcessorClockProc> PROCESSORCLOCK;

double PROCESSORMS() {
  if (PROCESSORCLOCK) return PROCESSORCLOCK();
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return double(used.tv_sec) * 1000.0 + double(used.tv_nsec) / 1.0e6;
}

}  // namespace sp
