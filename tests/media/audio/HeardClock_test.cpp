// The heard position between mixer steps: a mixer that renders 23.2 ms periods, each late by a
// varying few ms, read every few ms as the show clock is; the estimate must keep to the real-time
// position where the readings lag by up to a period, follow a stall and a jump, and never go back.
#include "media/audio/HeardClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace sp {
namespace {

constexpr double kPeriod = 1024 / 44.1;

// The position a mixer reports at `now`: whole periods of real time since `start`, each period
// rendered some ms after it was due (up to half a period), every fourth one on time.
double Mixed(double now, double start) {
  if (now < start) return 0;
  const double due = std::floor((now - start) / kPeriod);
  const double late = std::fmod(due, 4) == 0 ? 0 : std::fmod(due * 7.3, kPeriod / 2);
  const double rendered = now - start - due * kPeriod >= late ? due : due - 1;
  return std::max(0.0, rendered * kPeriod);
}

TEST(HeardClock, KeepsToRealTimeBetweenMixerSteps) {
  struct Case {
    const char* Name;
    double ReadEvery;
    double Tolerance;
  };
  // The music player reads every 5 ms, a frame loop every 16.7 ms; the estimate is as old as the
  // newest reading that saw a step, so its error stays within the reading interval.
  const Case cases[] = {{"music pass", 5, 5.5}, {"frame", 16.7, 17.2}, {"often", 1, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    THeardClock clock;
    double worstRaw = 0, worstEstimate = 0, last = 0;
    for (double now = 1000; now < 6000; now += c.ReadEvery) {
      const double raw = Mixed(now, 1000);
      const double estimate = clock.READ(raw, now);
      ASSERT_GE(estimate, last) << "went back at " << now;
      last = estimate;
      if (now < 1000 + THeardClock::kWindowMs) continue;
      const double heard = now - 1000;
      worstRaw = std::max(worstRaw, std::abs(raw - heard));
      worstEstimate = std::max(worstEstimate, std::abs(estimate - heard));
    }
    EXPECT_GT(worstRaw, kPeriod) << "the mixer must lag by more than a period at times";
    EXPECT_LE(worstEstimate, c.Tolerance);
  }
}

TEST(HeardClock, FollowsAStallWithinTheWindowAndAJumpAtOnce) {
  THeardClock clock;
  double now = 0;
  for (; now < 500; now += 5) clock.READ(now, now);
  // The device stalls at 500: the estimate runs on for at most a window, then holds.
  double held = 0;
  for (; now < 1000; now += 5) held = clock.READ(500, now);
  EXPECT_LE(held, 500 + THeardClock::kWindowMs);
  EXPECT_EQ(clock.READ(500, now), held);
  // It plays on from where it stopped; the estimate waits for the position to pass it.
  EXPECT_EQ(clock.READ(510, now + 10), held);
  // A position far ahead (the mixer caught up at once) is taken as it is.
  EXPECT_DOUBLE_EQ(clock.READ(2000, now + 20), 2000);
  EXPECT_DOUBLE_EQ(clock.READ(2000, now + 30), 2010);
}

}  // namespace
}  // namespace sp
