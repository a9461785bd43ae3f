// The program's clock and sleep.
#pragma once

#include <cstdint>

namespace sp {

// Timer-resolution requests: nothing to do on this system; always 0.
uint32_t TIMEBEGINPERIOD(uint32_t ms);
uint32_t TIMEENDPERIOD(uint32_t ms);

namespace WPTIMEUTILS {

// Milliseconds since system start, truncated to 32 bits: wraps after about 49.7 days.
constexpr uint32_t MillisecondsOfUpTime(uint64_t microseconds) {
  return static_cast<uint32_t>(microseconds / 1000);
}
// The program's clock.
uint32_t TIMEGETTIME();

// 0 yields and returns 0; otherwise blocks until the up-time now plus ms and returns 0, or the
// system's error code when the wait failed.
uint32_t SLEEP(uint32_t ms);

}  // namespace WPTIMEUTILS
}  // namespace sp
