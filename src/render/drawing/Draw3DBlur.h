// The arithmetic of the drawer's blur: how many doubling pass pairs a radius needs and the
// fraction of the last pair, and the kernel weights of one pass. The passes themselves are
// T3DDrawer's (MAKE_BLUR_LEVELS, GAUSSBLURPASS, GAUSSBLURMIX, STARTUNSHARPING, ENDUNSHARPING).
//
// Threads: pure functions, callable anywhere.
#pragma once

#include <cstdint>

namespace sp {

// The 7-tap kernel, centre last: w0 + w1 + w2 + w3 + w2 + w1 + w0 = 1.
inline constexpr float GAUSSWEIGHTS[4] = {0.065722f, 0.108356f, 0.17865f, 0.294544f};
// A half-size radius up to this is blurred by one pass pair.
inline constexpr double BLURDIRECTRANGE = 7.0;
inline constexpr double BLURFRACTIONSTEP = 6.0;
inline constexpr double BLURSMALLEST = 0.00001;
inline constexpr double BLURSMALLSCALE = 0.99999;

struct TBlurPlan {
  // True for the small-radius mix of the sharp and the half-size picture.
  bool Mix = false;
  // Full pass pairs of step 1, 2, 4, ... before the last pair.
  int32_t Levels = 0;
  // Strength of the last pair (Gaussian path) or of the mix: 0 none, 1 full.
  double Fraction = 0;
  // Step of the last pair: 2 to the power Levels.
  int32_t FinalStep = 1;
};

// The plan for a radius in screen pixels; the passes run at half size, so h = radius / 2.
TBlurPlan BLURPLAN(double radius);
// The pass constants for a fraction: the kernel scaled by it, the centre keeping the rest.
void GAUSSPASSWEIGHTS(double fraction, float (&weights)[4]);

}  // namespace sp
