/*
 * Overwrites the oldest of 15 delays, then selects the median on a copy, so that the partial sort
 * leaves the ring's order alone.
 */
#include "engine/clock/PresentationDelay.h"

#include <algorithm>

namespace sp {

void TPresentationDelay::ADD(double ms) {
  Delays[static_cast<size_t>(Next)] = std::clamp(ms, 0.0, kLimitMs);
  Next = (Next + 1) % kFrames;
  Count = std::min(Count + 1, kFrames);
  std::array<double, kFrames> sorted = Delays;
  // With two delays, 10 and 20, index 1 picks 20.
  std::nth_element(sorted.begin(), sorted.begin() + Count / 2, sorted.begin() + Count);
  Median = sorted[static_cast<size_t>(Count / 2)];
}

}  // namespace sp
