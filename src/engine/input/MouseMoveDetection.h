// Tells a real mouse move from jitter, and whether the mouse has rested long enough. The input
// mapping ends a show on the first real move with it; the overlay hides its navigation panel
// once the mouse rests. Only a move of more than 5 pixels (across plus down) counts.
//
// Threads: one owner thread (the main thread for the input mapping, the engine thread for the
// overlay); no lock.
#pragma once

#include <cstdint>

#include "base/core/SysObj2.h"

namespace sp {

class TMouseMoveDetector : public TRefObject {
 public:
  // The program's millisecond clock (32 bits, wraps).
  virtual uint32_t GETTIME();
  // Whether (x, y) is a move away from the last counted position; the first call only stores it.
  bool MOVEDETECT(int32_t x, int32_t y);
  // True: the mouse counts as idle at once. False: the rest clock restarts at the next ISHIDDEN.
  void RESET(bool hidden);
  // Whether the mouse has rested longer than HideInterval, across a wrap of the clock.
  bool ISHIDDEN();

  int32_t Samples = 0;
  bool RestartPending = false;
  int32_t LastX = 0;
  int32_t LastY = 0;
  uint32_t LastMoveTime = 0;
  // Set by the owner.
  uint32_t HideInterval = 0;
};

}  // namespace sp
