// How far into its sound a start begins, given how late it is. A start keeps to the clock it was
// started by: when that clock is already past the sound's start, or the sound's first data goes
// out some time after the ask (opening and positioning a sound takes time), the sound starts that
// much further in. The plan measures the lateness, chooses between seeking and skipping into the
// first data, and tells the stream how far into its first data it starts; the instance and the
// output buffer only apply what it says.
//
// Threads: ASK on the channel's thread before the play thread starts; PENDING on the channel's
// thread; FIRSTDATA and STARTFRAMES on the play thread, in that order.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>

namespace sp {

class TStartPlan {
 public:
  // A start later than this seeks to its place in the sound instead of skipping into its first
  // data, which reaches some 370 ms, ms.
  static constexpr double kSeekWhenLateMs = 250;
  // A few milliseconds go unnoticed under the fade-in: the sound then starts where asked, ms.
  static constexpr uint32_t kUnnoticedMs = 5;
  // Lateness from here on is taken for a broken clock and ignored, ms.
  static constexpr uint32_t kLimitMs = 10000;

  // The first data's bytes a start skips, and the ms of sound they hold.
  struct TSkip {
    int32_t Bytes = 0;
    int32_t Ms = 0;
  };

  // A start asked for at `stamp` (TIMEGETTIME) when the clock was already `lateMs` past the
  // sound's start; mixerAtStamp: the mixer's clock read at `stamp`, none where the device has
  // none. Returns how far (ms) the sound is to be positioned further in before it plays: a start
  // later than the first data reaches seeks there, and only the time from the ask on is skipped.
  int32_t ASK(uint32_t stamp, double lateMs, std::optional<double> mixerAtStamp);
  bool GetAsked() const { return Asked.load(); }

  // Asked to play and not yet started: how much further in the start will be at `now`
  // (TIMEGETTIME), no further than the first data reaches (reachMs).
  int32_t PENDING(uint32_t now, int64_t reachMs) const;

  // As the first data (size bytes of frameBytes-byte frames at rate) is made: how much of it the
  // start skips. The lateness is counted on the mixer's clock (mixerNow) where the device has one:
  // it tells where a stream started now is first heard, which the wall clock (now) would miss by
  // up to a mixer period.
  TSkip FIRSTDATA(std::optional<double> mixerNow, uint32_t now, uint32_t rate, int32_t frameBytes,
                  int32_t size);

  // Just before the stream starts: the frames it starts further into its first data, because the
  // mixer's clock moved on from the reading the first data was made for.
  int32_t STARTFRAMES(std::optional<double> mixerNow, uint32_t rate) const;

 private:
  // When the sound should have started: TIMEGETTIME, and the mixer's clock (NaN without one).
  std::atomic<uint32_t> AskedAt{0};
  std::atomic<double> AskedMixerAt{std::numeric_limits<double>::quiet_NaN()};
  std::atomic<bool> Asked{false};
  // Play thread only: the mixer's clock the first data was made for.
  std::optional<double> FirstDataMixer;
};

}  // namespace sp
