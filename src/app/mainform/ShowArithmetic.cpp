#include "app/mainform/ShowArithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "presentation/show/mvTesSource2.h"

namespace sp {

namespace {

constexpr int32_t kLastRepeatingIndex = 2147483646;
// Stepping back from closer than this to a slide's start goes one slide further.
constexpr int32_t kPrevSlideGap = 500;

int32_t AddSaturated(int32_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b,
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

TSlideTimes TimesOf(const TTesSource* source, int32_t index) {
  TSlideTimes times;
  source->GETSLIDETIMESWITHREP(index, times);
  return times;
}

}  // namespace

int32_t ROUNDPOSITION(double ms) {
  if (std::isnan(ms)) return 0;
  // nearbyint rounds half to even in the default rounding mode.
  const double rounded = std::nearbyint(ms);
  if (rounded <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (rounded >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded);
}

bool ISLASTSLIDE(const TTesSource* source, int32_t index) {
  return source && source->EndAction != eaRepeat && index == source->SlidesCount;
}

int32_t GETSLIDEPOSITION(const TTesSource* source, int32_t index) {
  if (!source) return 0;
  index = std::max(index, 0);
  const TSlideTimes times = TimesOf(source, index);
  int32_t result = ROUNDPOSITION(times.Start);
  if (times.EffectIn == 0 && !ISLASTSLIDE(source, index)) result = AddSaturated(result, 1);
  return result;
}

int32_t STARTSLIDEINDEX(const TTesSource* source, int32_t index) {
  if (!source || source->SlidesCount <= 0 || index < source->SlidesCount) return index;
  if (source->EndAction != eaRepeat) return source->SlidesCount - 1;
  return TimesOf(source, index).End <= std::numeric_limits<int32_t>::max()
             ? index
             : index % source->SlidesCount;
}

int32_t SLIDEID2INDEX(const TTesSource* source, const std::u16string& id) {
  if (!source) return -1;
  for (size_t i = 0; i < source->SlideInfo.size(); ++i)
    if (source->SlideInfo[i].Name == id) return static_cast<int32_t>(i);
  return -1;
}

int32_t GETNEXTSLIDEBEGIN(const TTesSource* source, int32_t position, bool paused) {
  // Without a slide that ever starts later, the search below would never end in a repeating show.
  if (!source || source->SlidesCount <= 0 || !(source->Duration > 0)) return position;
  const int32_t last =
      source->EndAction != eaRepeat ? source->SlidesCount - 1 : kLastRepeatingIndex;
  int32_t index = std::min(source->GETSLIDEINDEX(position), last);
  // Starts grow by the duration with every pass, so the loop ends within a pass of the position.
  // They are compared unsaturated: a start saturated to the range's end would never pass a
  // position at that end, and the loop would run on to the last index.
  double start = 0;
  do {
    ++index;
    start = std::nearbyint(TimesOf(source, index).Start);
  } while (start <= position && index < last);
  int32_t result = ROUNDPOSITION(start);
  const TSlideTimes times = TimesOf(source, index);
  if (times.EffectIn == 0 && !ISLASTSLIDE(source, index))
    result = AddSaturated(result, 1);
  else if (paused)
    result = AddSaturated(result, ROUNDPOSITION(times.EffectIn));
  return result;
}

int32_t GETPREVSLIDEAFTEREFFECT(const TTesSource* source, int32_t position) {
  if (!source) return 0;
  int32_t index = source->GETSLIDEINDEX(position);
  if (TimesOf(source, index).End > position) {
    --index;
    if (index <= 0) return 0;
  }
  // Before the first slide there is nothing to go back to.
  if (index < 0) return 0;
  TSlideTimes times = TimesOf(source, index);
  int32_t result = ROUNDPOSITION(times.Start + times.EffectIn);
  if (int64_t{position} - result < kPrevSlideGap) {
    --index;
    if (index <= 0) return 0;
    times = TimesOf(source, index);
    result = ROUNDPOSITION(times.Start + times.EffectIn);
  }
  return std::max(result, 0);
}

}  // namespace sp
