/*
 * Joins seconds and nanoseconds into one double: 2 s and 500000 ns give 2000.5.
 */
#include "base/time/MonotonicClock.h"

#include <time.h>

namespace sp {

double MONOTONICMS() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

}  // namespace sp
