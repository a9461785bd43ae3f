#include "imaging/bitmaps/AreaReduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "BitmapFixtures.h"

namespace sp {
namespace {

using test::PixelA;
using test::SetPixelA;

// The reference: each destination pixel integrates the source over its rectangle in doubles,
// pixel by pixel, colours weighted by alpha. Slow and plain, written apart from the unit.
TFColorA ReferencePixel(TBitmap* src, int32_t dstW, int32_t dstH, int32_t x, int32_t y) {
  const double sx = double(src->Width) / dstW, sy = double(src->Height) / dstH;
  const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
  double b = 0, g = 0, r = 0, a = 0;
  const auto last = [](double end, int32_t size) { return std::min(size, int32_t(end) + 1); };
  for (int32_t j = int32_t(y0); j < last(y1, src->Height); ++j)
    for (int32_t i = int32_t(x0); i < last(x1, src->Width); ++i) {
      const double w = std::max(0.0, std::min(x1, i + 1.0) - std::max(x0, double(i))) *
                       std::max(0.0, std::min(y1, j + 1.0) - std::max(y0, double(j)));
      if (w == 0) continue;
      const TFColorA p = PixelA(src, i, j);
      b += w * p.A * p.B;
      g += w * p.A * p.G;
      r += w * p.A * p.R;
      a += w * p.A;
    }
  if (a == 0) return {0, 0, 0, 0};
  auto byte = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
  return {byte(b / a), byte(g / a), byte(r / a), byte(a / (sx * sy))};
}

TRef<TSysBitmap> RandomPicture(int32_t w, int32_t h, bool translucent, uint32_t seed) {
  std::mt19937 random(seed);
  TRef<TSysBitmap> b(ALLOCSYSBITMAP(w, h, PF_BGRA8));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const auto v = random();
      SetPixelA(b.get(), x, y,
                {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                 translucent ? uint8_t(v >> 24) : uint8_t(255)});
    }
  return b;
}

TEST(AreaReduce, EveryPixelIsTheAreaAverageOfWhatItCovers) {
  struct Case {
    int32_t SrcW, SrcH, DstW, DstH;
    bool Translucent;
  } cases[] = {
      {8, 6, 4, 3, false},      // exact halving
      {3000 / 20, 2000 / 20, 2160 / 20, 1440 / 20, false},  // the photo show's ratio
      {37, 23, 11, 7, true},    // uneven, alpha
      {50, 40, 49, 39, true},   // barely smaller
      {9, 9, 1, 1, true},       // to one pixel
      {64, 5, 13, 5, false},    // one axis only
      {10, 10, 10, 10, true},   // no reduction: a copy
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.SrcW << "x" << c.SrcH << " -> " << c.DstW << "x"
                                      << c.DstH);
    TRef<TSysBitmap> src = RandomPicture(c.SrcW, c.SrcH, c.Translucent, seed++);
    TRef<TSysBitmap> dst(ReduceByArea(src.get(), {c.DstW, c.DstH}));
    ASSERT_TRUE(dst);
    ASSERT_EQ(dst->Width, c.DstW);
    ASSERT_EQ(dst->Height, c.DstH);
    int32_t bad = 0;
    for (int32_t y = 0; y < c.DstH; ++y)
      for (int32_t x = 0; x < c.DstW; ++x) {
        const TFColorA got = PixelA(dst.get(), x, y);
        const TFColorA want = ReferencePixel(src.get(), c.DstW, c.DstH, x, y);
        // Colour is undefined where nothing covers; alpha then must be 0.
        const bool near = std::abs(got.A - want.A) <= 1 &&
                          (want.A == 0 || (std::abs(got.B - want.B) <= 1 &&
                                           std::abs(got.G - want.G) <= 1 &&
                                           std::abs(got.R - want.R) <= 1));
        if (!near && ++bad <= 3)
          ADD_FAILURE() << x << ", " << y << ": got " << int(got.B) << " " << int(got.G) << " "
                        << int(got.R) << " " << int(got.A) << ", want " << int(want.B) << " "
                        << int(want.G) << " " << int(want.R) << " " << int(want.A);
      }
    EXPECT_EQ(bad, 0);
  }
}

// One-pixel stripes reduced by the photo show's ratio: every output pixel covers 1.39 stripes,
// so none can stay black or white (at most 1 / 1.39 of it is one stripe). A point or bilinear
// sampler keeps pure stripes at some pixels and shows bands of them (moire).
TEST(AreaReduce, FineStripesBecomeGreyWithoutBands) {
  TRef<TSysBitmap> src(ALLOCSYSBITMAP(300, 4, PF_BGRA8));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 300; ++x) {
      const uint8_t v = x % 2 ? 255 : 0;
      SetPixelA(src.get(), x, y, {v, v, v, 255});
    }
  TRef<TSysBitmap> dst(ReduceByArea(src.get(), {216, 3}));
  ASSERT_TRUE(dst);
  const double most = 255.0 * 216 / 300;
  for (int32_t x = 0; x < 216; ++x) {
    const uint8_t g = PixelA(dst.get(), x, 1).G;
    EXPECT_LE(g, std::ceil(most)) << x;
    EXPECT_GE(g, std::floor(255 - most)) << x;
  }
}

TEST(AreaReduce, TransparentPixelsLendNoColour) {
  TRef<TSysBitmap> src(ALLOCSYSBITMAP(2, 1, PF_BGRA8));
  SetPixelA(src.get(), 0, 0, {0, 0, 255, 0});    // invisible red
  SetPixelA(src.get(), 1, 0, {255, 0, 0, 255});  // blue
  TRef<TSysBitmap> dst(ReduceByArea(src.get(), {1, 1}));
  ASSERT_TRUE(dst);
  const TFColorA p = PixelA(dst.get(), 0, 0);
  EXPECT_EQ(p.B, 255);
  EXPECT_EQ(p.R, 0);
  EXPECT_EQ(p.A, 128);
}

TEST(AreaReduce, RefusesWhatItCannotReduceAndStopsWhenAsked) {
  TRef<TSysBitmap> src = RandomPicture(20, 10, false, 7);
  TRef<TSysBitmap> rgb(ALLOCSYSBITMAP(20, 10, PF_BGR8));
  const struct {
    TBitmap* Source;
    TSize Size;
  } refused[] = {{src.get(), {21, 10}}, {src.get(), {10, 11}}, {src.get(), {0, 5}},
                 {src.get(), {5, -1}},  {rgb.get(), {10, 5}},  {nullptr, {1, 1}}};
  for (const auto& r : refused)
    EXPECT_EQ(ReduceByArea(r.Source, r.Size), nullptr) << r.Size.cx << "x" << r.Size.cy;
  int32_t calls = 0;
  src->OnProgress = [&](float) { return ++calls < 3; };
  EXPECT_EQ(ReduceByArea(src.get(), {10, 5}), nullptr);
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace sp
