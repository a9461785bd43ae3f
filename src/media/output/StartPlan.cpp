#include "media/output/StartPlan.h"

#include <algorithm>
#include <cmath>

namespace sp {

int32_t TStartPlan::ASK(uint32_t stamp, double lateMs, std::optional<double> mixerAtStamp) {
  int32_t seek = 0;
  // Later than the first data reaches (a sound that took long to open), the start moves to its
  // place in the sound; the time that takes counts from the ask like any other lateness.
  if (lateMs > kSeekWhenLateMs) {
    seek = static_cast<int32_t>(std::lround(lateMs));
    lateMs = 0;
  }
  const auto late = static_cast<uint32_t>(std::lround(std::clamp(lateMs, 0.0, double{kLimitMs})));
  AskedAt = stamp - late;
  AskedMixerAt = (mixerAtStamp ? *mixerAtStamp : std::numeric_limits<double>::quiet_NaN()) - late;
  Asked = true;
  return seek;
}

int32_t TStartPlan::PENDING(uint32_t now, int64_t reachMs) const {
  if (!Asked) return 0;
  const uint32_t late = now - AskedAt.load();
  if (late < kUnnoticedMs || late >= kLimitMs) return 0;
  // No further than the first data reaches, as the start itself.
  return static_cast<int32_t>(std::min<int64_t>(late, reachMs));
}

TStartPlan::TSkip TStartPlan::FIRSTDATA(std::optional<double> mixerNow, uint32_t now, uint32_t rate,
                                        int32_t frameBytes, int32_t size) {
  FirstDataMixer.reset();
  if (!Asked) return {};
  uint32_t late;
  const double askedMixer = AskedMixerAt.load();
  if (!std::isnan(askedMixer) && mixerNow) {
    // The stream starts as much further in as the mixer moves on before it plays.
    FirstDataMixer = *mixerNow;
    late = static_cast<uint32_t>(std::lround(std::clamp(*mixerNow - askedMixer, 0.0, double{kLimitMs})));
  } else {
    late = now - AskedAt.load();
  }
  if (late < kUnnoticedMs || late >= kLimitMs || frameBytes <= 0) return {};
  const int64_t frames = int64_t{rate} * late / 1000;
  const int64_t whole = size / frameBytes * frameBytes;
  TSkip skip;
  skip.Bytes = static_cast<int32_t>(std::min<int64_t>(frames * frameBytes, whole));
  skip.Ms = static_cast<int32_t>(
      std::lround(1000.0 * (skip.Bytes / frameBytes) / std::max<uint32_t>(rate, 1)));
  return skip;
}

int32_t TStartPlan::STARTFRAMES(std::optional<double> mixerNow, uint32_t rate) const {
  if (!FirstDataMixer || !mixerNow || *mixerNow <= *FirstDataMixer) return 0;
  return static_cast<int32_t>(std::lround((*mixerNow - *FirstDataMixer) * rate / 1000.0));
}

}  // namespace sp
