#include "engine/clock/ClockGap.h"

namespace sp {

bool TClockGap::HOLDS(double now, double judgedAt, bool ready) {
  if (LastReadAt >= 0 && now - LastReadAt > GapMs) GapAt = now;
  LastReadAt = now;
  if (GapAt < 0) return false;
  // A verdict from a pass that read its clocks before the gap ended knows nothing of it.
  const bool judged = judgedAt >= GapAt && ready;
  if (judged || now - GapAt > LimitMs) GapAt = -1;
  return GapAt >= 0;
}

bool TClockGap::STOOD(double now, double ran) {
  const double stoodMs = (now - LastReadAt) - (ran - LastRan);
  const bool stood = LastReadAt >= 0 && stoodMs > GapMs;
  if (stood) StoodMs = stoodMs;
  LastReadAt = now;
  LastRan = ran;
  return stood;
}

void TClockGap::IDLE(double now, double ran) {
  LastReadAt = now;
  LastRan = ran;
  GapAt = -1;
}

}  // namespace sp
