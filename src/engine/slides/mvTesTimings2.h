// The show time as the slide loader sees it: the engine writes it once a pass, the loader and the
// slides it builds read it.
//
// Threads: written by the engine thread, read by the loader thread. Both values are atomic, so a
// reader always sees a whole value, at worst one pass old.
#pragma once

#include <atomic>

#include "base/core/SysObj2.h"

namespace sp {

class TTiming : public TRefObject {
 public:
  // Milliseconds: the time the slides follow, held at a stop point.
  double GETTIME() const { return Time.load(std::memory_order_relaxed); }

  // The time the slides follow (clamped at stop points), in ms.
  std::atomic<double> Time{0};
  // The engine's unclamped time of the pass, in ms.
  std::atomic<double> RawTime{0};
  // False until the first frame is on screen: the loader prepares only the slides the time
  // shows, so that the rest of the window does not compete with that frame.
  std::atomic<bool> PrepareAhead{true};
};

}  // namespace sp
