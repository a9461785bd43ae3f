/*
 * Compares each reported position with the last counted one, and measures the rest since then by
 * unsigned 32-bit subtraction, which stays right when the clock wraps.
 */
#include "engine/input/MouseMoveDetection.h"

#include <cstdlib>

#include "base/time/WPTIMEUTILS.h"

namespace sp {

uint32_t TMouseMoveDetector::GETTIME() { return WPTIMEUTILS::TIMEGETTIME(); }

bool TMouseMoveDetector::MOVEDETECT(int32_t x, int32_t y) {
  if (Samples == 0) {
    LastX = x;
    LastY = y;
    Samples = 1;
    return false;
  }
  // 64 bits: a mouse that left the window is reported at (2147483647, 2147483647).
  const int64_t distance = std::llabs(int64_t{LastX} - x) + std::llabs(int64_t{LastY} - y);
  // The stored position stays, so slow drift adds up: 3 across and 2 down is ignored, one pixel
  // further counts.
  if (distance <= 5) return false;
  LastX = x;
  LastY = y;
  LastMoveTime = GETTIME();
  if (Samples < INT32_MAX) ++Samples;
  return true;
}

void TMouseMoveDetector::RESET(bool hidden) {
  RestartPending = !hidden;
  // One millisecond past the interval, because ISHIDDEN compares strictly.
  if (hidden) LastMoveTime = GETTIME() - HideInterval - 1;
}

bool TMouseMoveDetector::ISHIDDEN() {
  const uint32_t now = GETTIME();
  if (RestartPending) {
    RestartPending = false;
    LastMoveTime = now;
  }
  return now - LastMoveTime > HideInterval;
}

}  // namespace sp
