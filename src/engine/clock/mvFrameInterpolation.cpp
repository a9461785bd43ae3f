/*
 * Passes the clock reading straight through while paused, warming up or filling the ring, and
 * predicts from the mean interval after that.
 */
#include "engine/clock/mvFrameInterpolation.h"

namespace sp {

void TFrameInterpolator::RESET() {
  WarmUp = WARMUPPASSES;
  SampleCount = 0;
  RingIndex = 0;
  IntervalSum = 0;
}

void TFrameInterpolator::SETPAUSED(bool value) {
  if (value) {
    Paused = true;
    ResumePending = false;
  } else if (Paused) {
    // Deferred so that the next reading still passes unsmoothed and becomes PreviousInput;
    // otherwise the first interval could span the whole pause.
    ResumePending = true;
  }
}

double TFrameInterpolator::PULSE(double t) {
  if (Paused || WarmUp > 0) {
    Output = t;
    if (!Paused) --WarmUp;
  } else {
    // A kiosk loop runs for weeks: the count must not wrap, and nothing needs more than "full".
    if (SampleCount <= RINGSIZE) ++SampleCount;
    if (SampleCount > RINGSIZE) IntervalSum -= Intervals[RingIndex];
    const double d = t - PreviousInput;
    IntervalSum += d;
    Intervals[RingIndex] = d;
    RingIndex = (RingIndex + 1) % RINGSIZE;
    if (SampleCount <= RINGSIZE) {
      Output = t;
    } else {
      // The factor is 1/32. From output 1000 with a mean interval of 16 and t = 1022, 1016 is
      // pulled to 1017.
      Output += IntervalSum * 0.03125;
      Output += (t - Output) * 0.16666666666666666;
    }
  }
  PreviousInput = t;
  if (ResumePending) {
    ResumePending = false;
    Paused = false;
  }
  return Output;
}

}  // namespace sp
