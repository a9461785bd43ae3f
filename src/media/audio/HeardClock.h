// The position heard between the mixer's steps. OpenAL moves a source's offset only when its
// mixer renders the next period (some 20 ms), so a reading taken at any moment is up to a period
// old, never ahead. The heard position keeps pace with real time: of the recent readings, the one
// furthest ahead of the monotonic clock, carried forward on that clock, is the best estimate of
// the position now. Only the readings of the last window count, so that a position that stops
// (a stalled device) is followed within a window; the estimate never goes backwards.
//
// Threads: one caller at a time.
#pragma once

#include <deque>

namespace sp {

class THeardClock {
 public:
  // Longer than any mixer period OpenAL is set up with, so that a step is always in view.
  static constexpr double kWindowMs = 150;

  // position: the position read (ms); now: the monotonic clock at the reading (ms). Returns the
  // estimate of the position heard now.
  double READ(double position, double now);

 private:
  struct TLead {
    double At;
    // The position less the monotonic clock.
    double Lead;
  };
  // The window's readings whose lead no later reading beat, oldest (and furthest ahead) first.
  std::deque<TLead> Leads;
  double Last = 0;
  bool HasLast = false;
};

}  // namespace sp
