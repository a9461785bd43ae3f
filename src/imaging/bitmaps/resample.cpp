/*
 * Resizes bitmaps of one byte per pixel with a chosen filter in two passes. BuildContributors
 * lists the source indices and weights for each destination column, later for each row, and
 * STRETCH sums them: first into a 16-bit work buffer, then from there into dst, through a lookup
 * table when one is given. Progress is polled throughout, and a stop ends the work where it
 * stands.
 */
#include "imaging/bitmaps/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/core/AssertHook.h"

namespace sp {

float BOXFILTER(float x) { return x > -0.5f && x <= 0.5f ? 1.0f : 0.0f; }

float TRIANGLEFILTER(float x) {
  const float a = std::fabs(x);
  return a < 1 ? 1 - a : 0;
}

float HERMITEFILTER(float x) {
  const float a = std::fabs(x);
  return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
}

float BELLFILTER(float x) {
  const float a = std::fabs(x);
  if (a < 0.5f) return 0.75f - a * a;
  if (a < 1.5f) return 0.5f * (a - 1.5f) * (a - 1.5f);
  return 0;
}

// The weight is 2/3 at 0 and 1/6 at 1, so the picture is softened even at scale 1.
float SPLINEFILTER(float x) {
  const float a = std::fabs(x);
  if (a < 1) return 0.5f * a * a * a - a * a + 2.0f / 3.0f;
  if (a < 2) return (2 - a) * (2 - a) * (2 - a) / 6;
  return 0;
}

namespace {
float Sinc(float t) {
  if (t == 0) return 1;
  const float p = std::numbers::pi_v<float> * t;
  return std::sin(p) / p;
}
}  // namespace

float LANCZOS3FILTER(float x) {
  const float a = std::fabs(x);
  return a < 3 ? Sinc(a) * Sinc(a / 3) : 0;
}

// Turns negative before it reaches 0 at 2, so sums can leave the pixel range; STRETCH clamps them.
float MITCHELLFILTER(float x) {
  constexpr float B = 1.0f / 3, C = 1.0f / 3;
  const float a = std::fabs(x);
  const float a2 = a * a;
  if (a < 1)
    return ((12 - 9 * B - 6 * C) * a * a2 + (-18 + 12 * B + 6 * C) * a2 + (6 - 2 * B)) / 6;
  if (a < 2)
    return ((-B - 6 * C) * a * a2 + (6 * B + 30 * C) * a2 + (-12 * B - 48 * C) * a +
            (8 * B + 24 * C)) /
           6;
  return 0;
}

// The number is the distance past which the filter gives 0, the meaning fwidth has in
// BuildContributors; a smaller one would cut weights off.
const TResampleFilterInfo RESAMPLEFILTERS[7] = {
    {"Box", BOXFILTER, 0.5f},        {"Triangle", TRIANGLEFILTER, 1},
    {"Hermite", HERMITEFILTER, 1},   {"Bell", BELLFILTER, 1.5f},
    {"B-Spline", SPLINEFILTER, 2},   {"Lanczos3", LANCZOS3FILTER, 3},
    {"Mitchell", MITCHELLFILTER, 2},
};

namespace {

struct TContributor {
  int32_t Index;
  float Weight;
};
using TContributorList = std::vector<TContributor>;

// The source index for j: mirrored once at each edge, then clamped, since a filter wider than the
// source would otherwise still reach outside it.
int32_t SourceIndex(int32_t j, int32_t size) {
  // With size 10, -1 becomes 1, 10 becomes 9 and 11 becomes 8.
  if (j < 0)
    j = -j;
  else if (j >= size)
    j = 2 * size - j - 1;
  return std::clamp(j, 0, size - 1);
}

bool Poll(const TResampleProgress& onProgress, TObject* sender) {
  bool stop = false;
  if (onProgress) onProgress(sender, stop);
  return !stop;
}

// One list per destination index; false when the progress method stopped the work.
bool BuildContributors(std::vector<TContributorList>& lists, int32_t dstSize, int32_t srcSize,
                       TResampleFilter filter, float fwidth, float scale,
                       const TResampleProgress& onProgress, TObject* sender) {
  // When reducing, the filter is widened by 1 / scale and its weights lowered by as much, so that
  // pixels between the centres still count. The triangle at scale 0.5 has w = 2 and f = 2: index 3
  // has centre 6 and takes sources 5, 6 and 7 at 0.25, 0.5 and 0.25.
  const bool reduce = scale < 1;
  const float w = reduce ? fwidth / scale : fwidth;
  const float f = reduce ? 1 / scale : 1;
  lists.assign(static_cast<size_t>(std::max(dstSize, 0)), {});
  for (int32_t i = 0; i < dstSize; ++i) {
    const float center = static_cast<float>(i) / scale;
    auto& list = lists[static_cast<size_t>(i)];
    list.reserve(static_cast<size_t>(2 * w + 1));
    const auto left = static_cast<int64_t>(std::floor(center - w));
    const auto right = static_cast<int64_t>(std::ceil(center + w));
    for (int64_t j = left; j <= right; ++j) {
      const float weight = reduce ? filter((center - static_cast<float>(j)) / f) / f
                                  : filter(center - static_cast<float>(j));
      if (weight == 0) continue;
      // Limiting j first keeps the narrowing cast in range. A mirrored index may be listed twice;
      // its weights then add up.
      list.push_back({SourceIndex(static_cast<int32_t>(std::clamp<int64_t>(j, -srcSize, 2 * srcSize)),
                                  srcSize),
                      weight});
    }
    if (!Poll(onProgress, sender)) return false;
  }
  return true;
}

}  // namespace

void STRETCH(TBitmap* src, TBitmap* dst, TResampleFilter filter, float fwidth, float scale,
             TObject* sender, std::span<const uint8_t> lut, const TResampleProgress& onProgress) {
  if (src->Width < 2 || src->Height < 2) throw EResampleError("Source bitmap too small");
  SP_ASSERT(src->PIXELSIZE() == 1 && dst->PIXELSIZE() == 1, "");
  // The negated test refuses a NaN scale too.
  if (src->PIXELSIZE() != 1 || dst->PIXELSIZE() != 1 || !(scale > 0)) return;
  const int32_t dstW = dst->Width, dstH = dst->Height, srcW = src->Width, srcH = src->Height;
  // 65525 / 255 and 1 / 257 in single precision: full white comes back as 255 through 16 bits.
  constexpr float kToWord = 65525.0f / 255.0f;
  constexpr float kToByte = 1.0f / 257.0f;

  std::vector<TContributorList> lists;
  if (!BuildContributors(lists, dstW, srcW, filter, fwidth, scale, onProgress, sender)) return;
  // Indexed by destination column, then source row.
  std::vector<uint16_t> work(static_cast<size_t>(dstW) * static_cast<size_t>(srcH));
  for (int32_t r = 0; r < srcH; ++r) {
    const uint8_t* row = src->SCANLINE(r);
    for (int32_t i = 0; row && i < dstW; ++i) {
      float s = 0;
      for (const auto& c : lists[static_cast<size_t>(i)]) s += row[c.Index] * c.Weight;
      s = std::clamp(s, 0.0f, 255.0f);
      // Stored column by column, so the second pass reads each column as one run; a nil row leaves
      // its zeros.
      work[static_cast<size_t>(i) * srcH + r] = static_cast<uint16_t>(std::nearbyint(s * kToWord));
    }
    if (!Poll(onProgress, sender)) return;
  }

  if (!BuildContributors(lists, dstH, srcH, filter, fwidth, scale, onProgress, sender)) return;
  // s is at most 65535, so the table index runs from 0 to 4095; a shorter table is ignored.
  const bool useLut = lut.size() >= 4096;
  for (int32_t x = 0; x < dstW; ++x) {
    const uint16_t* column = &work[static_cast<size_t>(x) * srcH];
    for (int32_t y = 0; y < dstH; ++y) {
      float s = 0;
      for (const auto& c : lists[static_cast<size_t>(y)]) s += column[c.Index] * c.Weight;
      s = std::clamp(s, 0.0f, 65535.0f);
      uint8_t* out = dst->SCANLINE(y);
      if (!out) continue;
      out[x] = useLut ? lut[static_cast<size_t>(std::nearbyint(4095 * s / 65535))]
                      : static_cast<uint8_t>(static_cast<uint32_t>(std::nearbyint(s * kToByte)) & 0xFF);
    }
    // A stop here leaves the columns up to x written and the rest of dst untouched.
    if (!Poll(onProgress, sender)) return;
  }
}

}  // namespace sp
