// The reference side's resize in the picture-road benchmarks: a plain separable bilinear resize,
// as a program using a decoder alone would write it. Each output row mixes two source rows into
// a temporary row of 4-byte pixels, which is then sampled across through a column map; weights
// are in 1/256.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sp::bench {

struct TPlainPicture {
  const uint8_t* Pixels = nullptr;
  int32_t Width = 0, Height = 0;
  size_t Stride = 0;
};

// Source pixels of SrcBytes bytes (3: B, G, R or R, G, B as given; 4: as given) to 4-byte
// destination pixels, the fourth byte 255 for 3-byte sources; swap exchanges bytes 0 and 2.
template <int SrcBytes, bool Swap>
void PlainBilinearResize(const TPlainPicture& src, uint8_t* dst, int32_t dstWidth,
                         int32_t dstHeight) {
  struct TColumn {
    int32_t Index, Weight;
  };
  std::vector<TColumn> columns(static_cast<size_t>(dstWidth));
  const double xStep = dstWidth < 2 ? 0 : double(src.Width - 1) / double(dstWidth - 1);
  for (int32_t x = 0; x < dstWidth; ++x) {
    const double s = x * xStep;
    int32_t i = int32_t(s), w = int32_t((s - i) * 256 + 0.5);
    if (i >= src.Width - 1) i = src.Width - 2, w = 256;
    columns[size_t(x)] = {i, w};
  }
  std::vector<uint8_t> temp(size_t(src.Width) * 4);
  const double yStep = dstHeight < 2 ? 0 : double(src.Height - 1) / double(dstHeight - 1);
  constexpr int first = Swap ? 2 : 0;
  for (int32_t y = 0; y < dstHeight; ++y) {
    const double s = y * yStep;
    const int32_t row = std::min(int32_t(s), src.Height - 1);
    const int32_t next = std::min(row + 1, src.Height - 1);
    const int32_t w = int32_t((s - row) * 256);
    const uint8_t* a = src.Pixels + size_t(row) * src.Stride;
    const uint8_t* b = src.Pixels + size_t(next) * src.Stride;
    for (int32_t x = 0; x < src.Width; ++x) {
      const uint8_t* pa = a + size_t(x) * SrcBytes;
      const uint8_t* pb = b + size_t(x) * SrcBytes;
      uint8_t* t = temp.data() + size_t(x) * 4;
      t[0] = uint8_t(pa[first] + (((pb[first] - pa[first]) * w) >> 8));
      t[1] = uint8_t(pa[1] + (((pb[1] - pa[1]) * w) >> 8));
      t[2] = uint8_t(pa[2 - first] + (((pb[2 - first] - pa[2 - first]) * w) >> 8));
      t[3] = SrcBytes == 4 ? uint8_t(pa[3] + (((pb[3] - pa[3]) * w) >> 8)) : 255;
    }
    uint8_t* out = dst + size_t(y) * size_t(dstWidth) * 4;
    for (int32_t x = 0; x < dstWidth; ++x) {
      const TColumn c = columns[size_t(x)];
      const uint8_t* p = temp.data() + size_t(c.Index) * 4;
      for (int k = 0; k < 4; ++k)
        out[size_t(x) * 4 + size_t(k)] = uint8_t(p[k] + (((p[k + 4] - p[k]) * c.Weight) >> 8));
    }
  }
}

}  // namespace sp::bench
