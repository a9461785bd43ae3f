// How long a frame takes from the clock's reading to its presentation (its buffer swap
// returned): a frame is drawn for the time it will be shown at, not for the time it was begun.
// The estimate is the median of the last frames' delays, so that one slow frame (a loader's
// upload) does not push the next ones ahead; it never exceeds kLimitMs.
//
// Threads: engine thread only.
#pragma once

#include <array>
#include <cstdint>

namespace sp {

class TPresentationDelay {
 public:
  static constexpr int32_t kFrames = 15;
  // A frame slower than this is not a frame the show's pictures can keep pace with.
  static constexpr double kLimitMs = 100;

  // The delay of the frame just presented, ms.
  void ADD(double ms);
  // The median of the recorded delays; 0 before the first.
  double GET() const { return Median; }

 private:
  std::array<double, kFrames> Delays{};
  int32_t Count = 0;
  int32_t Next = 0;
  double Median = 0;
};

}  // namespace sp
