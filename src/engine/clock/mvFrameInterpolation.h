// Smooths the show clock. The music player's clock moves in steps of audio buffers; read once a
// pass it would make the pictures stutter. The interpolator predicts each frame's time from the
// mean interval of the last 32 frames and pulls the prediction a sixth of the way toward the
// clock, so a jump (a seek) is followed within a few frames.
//
// Threads: engine thread only.
#pragma once

#include <array>
#include <cstdint>

namespace sp {

class TFrameInterpolator {
 public:
  static constexpr int32_t RINGSIZE = 32;
  // Passes after RESET that go through unsmoothed before the ring starts filling.
  static constexpr int32_t WARMUPPASSES = 16;

  TFrameInterpolator() { RESET(); }

  void RESET();
  // True pauses at once; false leaves the paused state after the next PULSE.
  void SETPAUSED(bool value);
  // The smoothed time for the clock reading t (ms).
  double PULSE(double t);

  bool GETPAUSED() const { return Paused; }
  bool GETRESUMEPENDING() const { return ResumePending; }
  int32_t GETSAMPLECOUNT() const { return SampleCount; }

 private:
  double Output = 0;
  int32_t WarmUp = 0;
  double PreviousInput = 0;
  std::array<double, RINGSIZE> Intervals{};
  // Intervals recorded since RESET; it stops one past the ring size, which is all that is read.
  int32_t SampleCount = 0;
  int32_t RingIndex = 0;
  double IntervalSum = 0;
  bool Paused = false;
  bool ResumePending = false;
};

}  // namespace sp
