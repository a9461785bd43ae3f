#include "imaging/bitmaps/AreaReduce.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sp {

namespace {

// The source pixels one destination pixel covers on one axis, with their shares (summing to 1).
struct TCover {
  int32_t First = 0;
  int32_t Count = 0;
  size_t Weights = 0;  // index of the first share in the axis's share list
};

struct TAxis {
  std::vector<TCover> Covers;
  std::vector<float> Shares;
};

// Destination pixel i spans source [i × s, (i + 1) × s) with s = from / to; each source pixel
// counts by the part of it inside that span.
TAxis CoverAxis(int32_t from, int32_t to) {
  TAxis axis;
  axis.Covers.resize(size_t(to));
  const double s = double(from) / to;
  for (int32_t i = 0; i < to; ++i) {
    const double lo = i * s, hi = std::min<double>(from, (i + 1) * s);
    const auto first = static_cast<int32_t>(std::floor(lo));
    const auto last = std::min(from - 1, static_cast<int32_t>(std::ceil(hi)) - 1);
    TCover& cover = axis.Covers[size_t(i)];
    cover.First = first;
    cover.Weights = axis.Shares.size();
    for (int32_t j = first; j <= last; ++j) {
      const double part = std::min<double>(hi, j + 1) - std::max<double>(lo, j);
      if (part <= 0) continue;
      if (cover.Count == 0) cover.First = j;
      axis.Shares.push_back(static_cast<float>(part / s));
      ++cover.Count;
    }
  }
  return axis;
}

// One source row reduced across, as alpha-weighted sums: B·A, G·A, R·A, A per pixel.
void ReduceRow(const uint8_t* row, const TAxis& across, float* out) {
  for (const TCover& cover : across.Covers) {
    float b = 0, g = 0, r = 0, a = 0;
    const uint8_t* p = row + size_t(cover.First) * 4;
    const float* share = &across.Shares[cover.Weights];
    for (int32_t k = 0; k < cover.Count; ++k, p += 4) {
      const float wa = share[k] * p[3];
      b += wa * p[0];
      g += wa * p[1];
      r += wa * p[2];
      a += wa;
    }
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out[3] = a;
    out += 4;
  }
}

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

TSysBitmap* ReduceByArea(TBitmap* source, TSize size) {
  if (!source || source->PIXELSIZE() != 4 || size.cx <= 0 || size.cy <= 0 ||
      size.cx > source->Width || size.cy > source->Height)
    return nullptr;
  TRef<TSysBitmap> result(ALLOCSYSBITMAP(size, PF_BGRA8));
  if (!result || result->Width != size.cx || result->Height != size.cy) return nullptr;
  const TAxis across = CoverAxis(source->Width, size.cx);
  const TAxis down = CoverAxis(source->Height, size.cy);

  const size_t sums = size_t(size.cx) * 4;
  std::vector<float> reduced(sums), total(sums);
  std::vector<TFColorA> copy;
  // A source row belongs to at most two destination rows, one after the other: the last row
  // reduced is kept for the next destination row.
  int32_t reducedIndex = -1;
  auto reducedRow = [&](int32_t y) -> const float* {
    if (y != reducedIndex) {
      const uint8_t* row = source->SCANLINE(y);
      if (!row) {
        copy.resize(size_t(source->Width));
        source->GETPIXELS32(copy, 0, 0, y, source->Width);
        row = reinterpret_cast<const uint8_t*>(copy.data());
      }
      ReduceRow(row, across, reduced.data());
      reducedIndex = y;
    }
    return reduced.data();
  };

  for (int32_t y = 0; y < size.cy; ++y) {
    if (!source->DOPROGRESS(float(y) / float(size.cy))) return nullptr;
    const TCover& cover = down.Covers[size_t(y)];
    std::fill(total.begin(), total.end(), 0.0f);
    for (int32_t k = 0; k < cover.Count; ++k) {
      const float share = down.Shares[cover.Weights + size_t(k)];
      const float* row = reducedRow(cover.First + k);
      for (size_t i = 0; i < sums; ++i) total[i] += share * row[i];
    }
    uint8_t* out = result->SCANLINE(y);
    for (size_t i = 0; i < sums; i += 4, out += 4) {
      const float a = total[i + 3];
      if (!(a > 0)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        continue;
      }
      out[0] = ToByte(total[i] / a);
      out[1] = ToByte(total[i + 1] / a);
      out[2] = ToByte(total[i + 2] / a);
      out[3] = ToByte(a);
    }
  }
  return result.Detach();
}

}  // namespace sp
