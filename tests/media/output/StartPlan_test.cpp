// How far into its sound a start begins: the lateness at the ask and up to the first data, on the
// mixer's clock where there is one, the choice between seeking and skipping into the first data,
// and the catch-up with a mixer that moved on before the stream started.
#include "media/output/StartPlan.h"

#include <gtest/gtest.h>

#include <optional>

namespace sp {
namespace {

constexpr uint32_t kRate = 44100;
constexpr int32_t kFrameBytes = 4;
// The first data: four buffers of 16384 bytes, some 372 ms.
constexpr int32_t kFirstData = 4 * 16384;
constexpr int64_t kReachMs = 372;
constexpr double kMixerStep = 1024 * 1000.0 / kRate;

struct Case {
  const char* What;
  double AskedLate;          // how far the show clock was past the sound's start at the ask, ms
  bool Mixer;                // the device has a mixer clock
  double MixerToFirstData;   // how far the mixer moved from the ask to the first data, ms
  uint32_t TickToFirstData;  // how far the wall clock moved meanwhile, ms
  double MixerToStart;       // how far the mixer moved from the first data to the start, ms
  int32_t Seek;              // ms the sound is positioned further in before it plays
  int32_t Pending;           // how much further in it will start, as told before the first data
  int32_t SkipMs;            // ms of the first data skipped
  int32_t StartFrames;       // frames the stream starts into its first data
};

TEST(StartPlan, AStartBeginsAsFarInAsItIsLate) {
  const Case cases[] = {
      {"on time", 0, true, 0, 0, 0, 0, 0, 0, 0},
      {"late by less than the fade-in hides", 3, true, 1, 1, 0, 0, 0, 0, 0},
      {"first start 100 ms late", 100, true, 0, 0, 0, 0, 100, 100, 0},
      {"first start over 250 ms late seeks", 1500, true, 0, 0, 0, 1500, 0, 0, 0},
      {"a seek counts the mixer steps it took", 300, true, 2 * kMixerStep, 46, 0, 300, 46, 46, 0},
      {"restart after a hold counts only its making", 0, true, 2 * kMixerStep, 46, 0, 0, 46, 46, 0},
      {"the mixer on the ask, not the wall clock", 7, true, 40, 30, 0, 0, 37, 47, 0},
      {"the mixer moved before the start", 0, true, 0, 0, kMixerStep, 0, 0, 0, 1024},
      {"no further than the first data reaches", 200, true, 300, 300, 0, 0, 372, 372, 0},
      {"without a mixer clock the wall clock counts", 100, false, 0, 40, 10, 0, 140, 140, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    constexpr uint32_t kStamp = 1'000'000;
    constexpr double kMixerAtAsk = 5000;
    const auto mixer = [&](double at) {
      return c.Mixer ? std::optional<double>(kMixerAtAsk + at) : std::nullopt;
    };
    TStartPlan plan;
    EXPECT_EQ(plan.ASK(kStamp, c.AskedLate, mixer(0)), c.Seek);
    const uint32_t firstData = kStamp + c.TickToFirstData;
    EXPECT_EQ(plan.PENDING(firstData, kReachMs), c.Pending);
    const TStartPlan::TSkip skip =
        plan.FIRSTDATA(mixer(c.MixerToFirstData), firstData, kRate, kFrameBytes, kFirstData);
    EXPECT_EQ(skip.Ms, c.SkipMs);
    EXPECT_EQ(skip.Bytes % kFrameBytes, 0);
    EXPECT_NEAR(skip.Bytes / kFrameBytes, c.SkipMs * 44.1, 44.1);
    EXPECT_LE(skip.Bytes, kFirstData);
    EXPECT_EQ(plan.STARTFRAMES(mixer(c.MixerToFirstData + c.MixerToStart), kRate), c.StartFrames);
  }
}

// A stream whose maker never asked for a late start starts at its beginning.
TEST(StartPlan, WithoutAnAskNothingIsSkipped) {
  TStartPlan plan;
  EXPECT_EQ(plan.PENDING(500, kReachMs), 0);
  const TStartPlan::TSkip skip = plan.FIRSTDATA(5000.0, 500, kRate, kFrameBytes, kFirstData);
  EXPECT_EQ(skip.Bytes, 0);
  EXPECT_EQ(plan.STARTFRAMES(5100.0, kRate), 0);
}

}  // namespace
}  // namespace sp
