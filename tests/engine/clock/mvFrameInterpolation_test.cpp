// The frame interpolator against values worked out by hand from its rules: 16 warm-up passes,
// 32 passes that fill the ring, then a prediction from the mean interval pulled a sixth of the
// way toward the clock.
#include "engine/clock/mvFrameInterpolation.h"

#include <gtest/gtest.h>

namespace sp::test {
namespace {

// Feeds t = 10 ms × n for n = 0 .. count-1 and expects each to come back unchanged.
void FeedSteadyUnchanged(TFrameInterpolator& f, int count) {
  for (int n = 0; n < count; ++n) ASSERT_DOUBLE_EQ(f.PULSE(10.0 * n), 10.0 * n) << "pulse " << n;
}

TEST(FrameInterpolator, FirstFortyEightPulsesPassTheClockThrough) {
  TFrameInterpolator f;
  // Uneven steps: any smoothing would show.
  const double inputs[] = {0, 7, 23, 24, 50, 51, 90, 91, 92, 140, 141, 142, 180, 200, 201, 260};
  for (double t : inputs) EXPECT_EQ(f.PULSE(t), t);
  double t = 260;
  for (int n = 0; n < 32; ++n) {
    t += (n % 3 == 0) ? 23 : 1;
    EXPECT_EQ(f.PULSE(t), t) << "ring pass " << n;
  }
  EXPECT_EQ(f.GETSAMPLECOUNT(), 32);
  // The 49th predicts: the ring holds 32 intervals of this loop plus the new one replacing the
  // oldest (23): mean = (11 × 23 + 21 × 1 - 23 + 5) / 32 = 256 / 32 = 8.
  const double previous = t;
  const double predicted = previous + 8.0;
  const double expected = predicted + (previous + 5 - predicted) / 6.0;
  EXPECT_DOUBLE_EQ(f.PULSE(previous + 5), expected);
}

TEST(FrameInterpolator, SteadyClockStaysOnTheClock) {
  TFrameInterpolator f;
  FeedSteadyUnchanged(f, 48);
  // Mean 10, prediction = previous output + 10 = the input: nothing to pull.
  for (int n = 48; n < 200; ++n) EXPECT_DOUBLE_EQ(f.PULSE(10.0 * n), 10.0 * n);
}

TEST(FrameInterpolator, JumpIsFollowedASixthAtATime) {
  TFrameInterpolator f;
  FeedSteadyUnchanged(f, 48);  // last output 470
  // A seek of 600 ms at the 49th pulse: the ring loses one 10 and gains 610.
  double sum = 320 - 10 + 610;
  double out = 470 + sum / 32;  // 498.75
  out += (1080 - out) / 6;      // 595.625
  EXPECT_DOUBLE_EQ(f.PULSE(1080), out);
  EXPECT_DOUBLE_EQ(out, 595.625);
  // Then steady 10 ms steps again; each pass adds the mean and closes a sixth of the rest.
  double t = 1080;
  for (int n = 0; n < 31; ++n) {
    t += 10;
    out += sum / 32;  // the 610 stays in the ring for 31 more passes
    out += (t - out) / 6;
    EXPECT_DOUBLE_EQ(f.PULSE(t), out) << "pass " << n;
  }
  // While the big interval is in the ring the prediction overshoots the clock.
  EXPECT_GT(out, t);
  // After it left, the prediction is 10 again and the overshoot shrinks by a sixth each pass.
  t += 10;
  sum = 320;
  out += sum / 32;
  out += (t - out) / 6;
  EXPECT_DOUBLE_EQ(f.PULSE(t), out);
  double before = out - t;
  for (int n = 0; n < 20; ++n) {
    t += 10;
    const double next = f.PULSE(t);
    EXPECT_NEAR(next - t, before * 5 / 6, 1e-9);
    before = next - t;
  }
}

TEST(FrameInterpolator, PausedPassesThroughAndResumesAfterTheNextPulse) {
  TFrameInterpolator f;
  FeedSteadyUnchanged(f, 60);
  f.SETPAUSED(true);
  EXPECT_DOUBLE_EQ(f.PULSE(5000), 5000);
  EXPECT_DOUBLE_EQ(f.PULSE(5000), 5000);
  f.SETPAUSED(false);
  EXPECT_TRUE(f.GETPAUSED()) << "resuming waits for the next pulse";
  EXPECT_TRUE(f.GETRESUMEPENDING());
  // The first pass after resuming still passes the input through.
  EXPECT_DOUBLE_EQ(f.PULSE(5010), 5010);
  EXPECT_FALSE(f.GETPAUSED());
  // The ring was kept: smoothing resumes at once. It held 32 tens; the pulses while paused
  // recorded nothing; now 10 replaces 10.
  const double out = 5010 + 10 + (5020 - 5020) / 6.0;
  EXPECT_DOUBLE_EQ(f.PULSE(5020), out);
}

TEST(FrameInterpolator, PausingDuringWarmUpDoesNotUseItUp) {
  TFrameInterpolator f;
  FeedSteadyUnchanged(f, 10);
  f.SETPAUSED(true);
  for (int n = 0; n < 100; ++n) f.PULSE(100);
  f.SETPAUSED(false);
  f.PULSE(100);  // leaves the pause
  // 6 warm-up passes and 32 ring passes still go through.
  for (int n = 1; n <= 38; ++n) EXPECT_EQ(f.PULSE(100 + 3.0 * n * n), 100 + 3.0 * n * n);
  EXPECT_EQ(f.GETSAMPLECOUNT(), 32);
}

TEST(FrameInterpolator, ResumeWhileNotPausedDoesNothing) {
  TFrameInterpolator f;
  f.SETPAUSED(false);
  EXPECT_FALSE(f.GETPAUSED());
  EXPECT_FALSE(f.GETRESUMEPENDING());
  f.SETPAUSED(true);
  f.SETPAUSED(false);
  f.SETPAUSED(true);  // pausing again cancels the pending resume
  EXPECT_FALSE(f.GETRESUMEPENDING());
  f.PULSE(1);
  EXPECT_TRUE(f.GETPAUSED());
}

TEST(FrameInterpolator, SampleCountStopsPastTheRing) {
  // Weeks of a kiosk loop: the counter must not run toward overflow, smoothing stays right.
  TFrameInterpolator f;
  for (int n = 0; n < 100000; ++n) f.PULSE(10.0 * n);
  EXPECT_EQ(f.GETSAMPLECOUNT(), 33);
  EXPECT_DOUBLE_EQ(f.PULSE(1000000), 1000000);
}

TEST(FrameInterpolator, ResetStartsTheWarmUpAgain) {
  TFrameInterpolator f;
  FeedSteadyUnchanged(f, 100);
  f.RESET();
  EXPECT_EQ(f.GETSAMPLECOUNT(), 0);
  for (int n = 0; n < 48; ++n) EXPECT_EQ(f.PULSE(7.0 * n * n), 7.0 * n * n);
}

}  // namespace
}  // namespace sp::test
