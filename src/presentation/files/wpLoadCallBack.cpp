/*
 * Gives long loads one function to poll that, depending on the current mode, lets them go on,
 * gives up a little processor time or tells them to stop. InitUnit installs DispatchLoadCallback
 * into LOADCALLBACK, and each poll reads MODE afresh, so a change made by SETPRELOADMODE also
 * reaches loads already running. The two yielding modes share LASTTIME, so yields are rationed
 * over all polling threads together and not per thread.
 */
#include "presentation/files/wpLoadCallBack.h"

#include "base/time/WPTIMEUTILS.h"
#include "imaging/images/LoadCallback.h"

namespace sp {

namespace wpLoadCallBack {
std::atomic<TPreloadMode> MODE{PM_REALTIME};
std::atomic<uint32_t> LASTTIME{0};
uint32_t (*CLOCK)() = WPTIMEUTILS::TIMEGETTIME;
void (*YIELD)(int32_t ms) = [](int32_t ms) { WPTIMEUTILS::SLEEP(static_cast<uint32_t>(ms)); };
}  // namespace wpLoadCallBack

namespace {

constexpr uint32_t kYieldInterval = 5;

bool YieldEvery5ms(int32_t sleepMs) {
  using namespace wpLoadCallBack;
  const uint32_t now = CLOCK();
  // With last at 0xFFFFFFFE, a reading of 3 gives a difference of 5 and no yield, while 4 gives 6
  // and yields.
  uint32_t last = LASTTIME.load(std::memory_order_relaxed);
  // The difference of two 32-bit readings stays right across a wrap of the clock; of several
  // threads that see the time come, one yields.
  if (now - last > kYieldInterval &&
      LASTTIME.compare_exchange_strong(last, now, std::memory_order_relaxed))
    YIELD(sleepMs);
  return true;
}

bool DispatchLoadCallback(TObject* sender) {
  switch (wpLoadCallBack::MODE.load(std::memory_order_relaxed)) {
    case PM_NORMAL:
      return TDefCallBack::NORMALCALLBACK(sender);
    case PM_HIGH:
      return TDefCallBack::HIGHCALLBACK(sender);
    case PM_ABORT:
      return TDefCallBack::ABORTCALLBACK(sender);
    default:
      return TDefCallBack::REALTIMECALLBACK(sender);
  }
}

}  // namespace

bool TDefCallBack::REALTIMECALLBACK(TObject*) { return true; }
bool TDefCallBack::NORMALCALLBACK(TObject*) { return YieldEvery5ms(0); }
bool TDefCallBack::HIGHCALLBACK(TObject*) { return YieldEvery5ms(1); }
bool TDefCallBack::ABORTCALLBACK(TObject*) { return false; }

void SETPRELOADMODE(TPreloadMode mode) {
  using namespace wpLoadCallBack;
  if (mode < PM_REALTIME || mode > PM_ABORT || mode == MODE.load()) return;
  LASTTIME.store(CLOCK());
  MODE.store(mode);
}

namespace wpLoadCallBack {

void InitUnit() {
  MODE.store(PM_REALTIME);
  LASTTIME.store(CLOCK());
  LOADCALLBACK = DispatchLoadCallback;
}

void DoneUnit() { LOADCALLBACK = nullptr; }

}  // namespace wpLoadCallBack
}  // namespace sp
