// The process-wide load callback that long loads poll: its mode (real time, normal, high, abort)
// decides whether a loading thread yields the processor now and then, or stops.
//
// Threads: SETPRELOADMODE is called by the engine while loading threads call the callback; the
// mode and the time of the last yield are atomics, and the one dispatcher installed into the
// imaging layer's hook at unit start never changes, so nothing is swapped under a caller.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/core/SysObj2.h"

namespace sp {

using TPreloadMode = int32_t;
inline constexpr TPreloadMode PM_REALTIME = 0;
inline constexpr TPreloadMode PM_NORMAL = 1;
inline constexpr TPreloadMode PM_HIGH = 2;
inline constexpr TPreloadMode PM_ABORT = 3;

// The callbacks of the four modes; true lets the long operation go on.
struct TDefCallBack {
  static bool REALTIMECALLBACK(TObject* sender);
  // Yields (Sleep 0) when more than 5 ms have passed since the last yield.
  static bool NORMALCALLBACK(TObject* sender);
  // The same with Sleep 1.
  static bool HIGHCALLBACK(TObject* sender);
  static bool ABORTCALLBACK(TObject* sender);
};

// Any thread. A mode outside 0 .. 3 is ignored; the same mode again changes nothing.
void SETPRELOADMODE(TPreloadMode mode);

namespace wpLoadCallBack {
extern std::atomic<TPreloadMode> MODE;
// TimeGetTime of the last yield (or of the last mode change).
extern std::atomic<uint32_t> LASTTIME;
// The clock and the yield behind the callbacks; tests replace them to count yields.
extern uint32_t (*CLOCK)();
extern void (*YIELD)(int32_t ms);
void InitUnit();
void DoneUnit();
}  // namespace wpLoadCallBack

}  // namespace sp
