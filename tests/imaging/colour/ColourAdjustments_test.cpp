/*
 * Checks colour conversion and adjustment, the resampling filters with the stretch built on them,
 * and tone curves loaded from streams or presets. Conversions and filter weights are compared with
 * values worked by hand; adjustments and stretches run on bitmaps of a few pixels, so single
 * pixels show what was touched. Curve tests write a small binary stream, load it and look at the
 * resulting 256-entry table. The load callback is global, so its fixture clears it after each
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "base/streams/mvStream.h"
#include "imaging/bitmaps/resample.h"
#include "imaging/colour/CurvesUnit.h"
#include "imaging/colour/SPREADS.h"
#include "imaging/colour/TES_HSL_RGBUNIT.h"
#include "imaging/images/LoadCallback.h"

namespace sp {
namespace {

// Stands for RGB as well as HSL values; the defaulted comparison lets EXPECT_EQ check all three at
// once.
struct Triple {
  int32_t a, b, c;
  bool operator==(const Triple&) const = default;
};

Triple ToHsl(Triple rgb) {
  // The conversion overwrites its arguments, so it works on the by-value copy and the caller's
  // colour stays as it was.
  RGBTOHSLINT(rgb.a, rgb.b, rgb.c);
  return rgb;
}
Triple ToRgb(Triple hsl) {
  HSLTORGBINT(hsl.a, hsl.b, hsl.c);
  return hsl;
}

TEST(HslConversion, HandWorkedColours) {
  struct Case {
    Triple rgb, hsl, back;
  };
  const Case cases[] = {
      // L = 127.5 rounds to the even 128, so pure red comes back with 1 in green and blue.
      {{255, 0, 0}, {0, 255, 128}, {255, 1, 1}},
      {{0, 255, 0}, {85, 255, 128}, {1, 255, 1}},
      {{100, 100, 100}, {0, 0, 100}, {100, 100, 100}},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{255, 255, 255}, {0, 0, 255}, {255, 255, 255}},
  };
  // Lightness 128 at full saturation gives a top of 255 and a floor of 2 × 128 - 255 = 1, which is
  // where the 1 in the way back comes from. Greys have no hue or saturation and return exactly.
  for (const auto& c : cases) {
    EXPECT_EQ(ToHsl(c.rgb), c.hsl) << c.rgb.a << "," << c.rgb.b << "," << c.rgb.c;
    EXPECT_EQ(ToRgb(c.hsl), c.back) << c.rgb.a << "," << c.rgb.b << "," << c.rgb.c;
  }
  // The hue circle has 255 steps: 300 - 255 = 45 and -40 + 255 = 215. The other two arguments are
  // the top and the floor of the curve.
  EXPECT_EQ(HSLVALUEINT(300, 1, 0), 255);  // wraps to 45: on the flat top
  EXPECT_EQ(HSLVALUEINT(-40, 1, 0), 0);    // wraps to 215: on the floor
}

class AdjustColours : public ::testing::Test {
 protected:
  void SetUp() override {
    bitmap = TRef<TSysBitmap>(ALLOCSYSBITMAP(2, 2, PF_BGRA8));
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2; ++x)
        reinterpret_cast<TFColorA*>(bitmap->SCANLINE(y))[x] = FCOLORA(200, 40, 40, 77);
  }
  // The callback set in a test captures a local variable by reference, so it must not stay in
  // place once that test has ended.
  void TearDown() override { LOADCALLBACK = nullptr; }
  TFColorA At(int32_t x, int32_t y) { return test::PixelA(bitmap.get(), x, y); }
  TRef<TSysBitmap> bitmap;
};

TEST_F(AdjustColours, ShiftsLightnessAndSaturationKeepingAlpha) {
  // The last three amounts are hue, saturation and lightness. The rectangle's right and bottom are
  // exclusive, so only (0, 0) turns black.
  ADJUSTCOLORS32(bitmap.get(), {0, 0, 1, 1}, nullptr, 0, 0, -100);
  EXPECT_EQ(At(0, 0), FCOLORA(0, 0, 0, 77));
  EXPECT_EQ(At(1, 0), FCOLORA(200, 40, 40, 77));  // outside the rectangle
  ADJUSTCOLORS32(bitmap.get(), {1, 0, 2, 1}, nullptr, 0, -100, 0);
  const TFColorA grey = At(1, 0);
  EXPECT_EQ(grey.R, grey.G);
  EXPECT_EQ(grey.G, grey.B);
  EXPECT_EQ(grey.A, 77);
}

TEST_F(AdjustColours, HueTurnMovesRedTowardsGreen) {
  // The rectangle reaches past all four sides and has to be cut to the bitmap.
  ADJUSTCOLORS32(bitmap.get(), {-5, -5, 50, 50}, nullptr, 120, 0, 0);
  const TFColorA p = At(1, 1);
  EXPECT_GT(p.G, p.R);
  EXPECT_GT(p.G, p.B);
}

TEST_F(AdjustColours, NothingForZeroAmountsOrOtherFormats) {
  ADJUSTCOLORS32(bitmap.get(), {0, 0, 2, 2}, nullptr, 0, 0, 0);
  EXPECT_EQ(At(0, 0), FCOLORA(200, 40, 40, 77));
  TRef<TSysBitmap> rgb(ALLOCSYSBITMAP(2, 2, PF_BGR8));
  rgb->SCANLINE(0)[0] = 9;
  // A lightness of -100 would turn the 9 into 0 if the 24-bit format were accepted.
  ADJUSTCOLORS32(rgb.get(), {0, 0, 2, 2}, nullptr, 0, 0, -100);
  EXPECT_EQ(rgb->SCANLINE(0)[0], 9);
}

TEST_F(AdjustColours, LoadCallbackStopsAfterTheFirstRow) {
  TObject* seen = nullptr;
  LOADCALLBACK = [&](TObject* sender) {
    seen = sender;
    return false;
  };
  // The object given as sender is passed on to the callback. Returning false ends the work after
  // row 0, which is already black by then, while row 1 keeps its colour.
  ADJUSTCOLORS32(bitmap.get(), {0, 0, 2, 2}, bitmap.get(), 0, 0, -100);
  EXPECT_EQ(seen, bitmap.get());
  EXPECT_EQ(At(1, 0), FCOLORA(0, 0, 0, 77));
  EXPECT_EQ(At(0, 1), FCOLORA(200, 40, 40, 77));
}

TEST(ResampleFilters, HandWorkedWeights) {
  struct Case {
    TResampleFilter f;
    float x, w;
  };
  const Case cases[] = {
      {BOXFILTER, 0.5f, 1},         {BOXFILTER, -0.5f, 0},      {TRIANGLEFILTER, 0.25f, 0.75f},
      {TRIANGLEFILTER, -1, 0},      {HERMITEFILTER, 0.5f, 0.5f}, {BELLFILTER, 0, 0.75f},
      {BELLFILTER, 1, 0.125f},      {SPLINEFILTER, 0, 2.0f / 3}, {SPLINEFILTER, -1, 1.0f / 6},
      {SPLINEFILTER, 2, 0},         {LANCZOS3FILTER, 0, 1},      {LANCZOS3FILTER, 2, 0},
      {MITCHELLFILTER, 0, 16.0f / 18}, {MITCHELLFILTER, 1, 1.0f / 18}, {MITCHELLFILTER, 2, 0},
  };
  // The box counts +0.5 but not -0.5, so a sample midway between two pixels goes to one of them.
  // The tolerance is needed because a float sine at a multiple of pi is not exactly 0.
  for (const auto& c : cases) EXPECT_NEAR(c.f(c.x), c.w, 1e-6) << c.x;
  EXPECT_EQ(RESAMPLEFILTERS[4].Name, "B-Spline");
  EXPECT_EQ(RESAMPLEFILTERS[5].Width, 3);
}

// An empty list stands for an all-zero picture; otherwise w × h values are needed, row by row.
TRef<TSysBitmap> Gray(int32_t w, int32_t h, std::vector<uint8_t> values = {}) {
  TRef<TSysBitmap> b(ALLOCSYSBITMAP(w, h, PF_GRAY8));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b->SCANLINE(y)[x] = values.empty() ? 0 : values[static_cast<size_t>(y * w + x)];
  return b;
}

TEST(Stretch, BoxAtScaleOneCopiesThroughSixteenBits) {
  auto src = Gray(3, 2, {0, 128, 255, 7, 1, 254});
  auto dst = Gray(3, 2);
  STRETCH(src.get(), dst.get(), BOXFILTER, 0.5f, 1, nullptr, {}, {});
  EXPECT_EQ(test::AllBytes(dst.get()), test::AllBytes(src.get()));
}

TEST(Stretch, TriangleDoublingInterpolatesAndMirrorsTheEdge) {
  auto src = Gray(2, 2, {0, 255, 0, 255});
  auto dst = Gray(4, 2);
  STRETCH(src.get(), dst.get(), TRIANGLEFILTER, 1, 2, nullptr, {}, {});
  // Destination x samples the source at x / 2: column 1 is halfway, 127.5 cut to 127. Column 3
  // falls at 1.5, and its missing right neighbour is folded back onto the last pixel, giving 255
  // rather than a fade.
  EXPECT_EQ(test::RowBytes(dst.get(), 0), (std::vector<uint8_t>{0, 127, 255, 255}));
  EXPECT_EQ(test::RowBytes(dst.get(), 1), (std::vector<uint8_t>{0, 127, 255, 255}));
}

TEST(Stretch, FilterWiderThanTheSourceStaysInside) {
  auto src = Gray(2, 2, {200, 200, 200, 200});
  auto dst = Gray(1, 1);
  // At scale 0.125 a filter of radius 2 covers 2 / 0.125 = 16 source pixels on each side of a
  // source only two wide, so sample positions must be folded back inside. The many rounded weights
  // explain the tolerance of 2.
  STRETCH(src.get(), dst.get(), SPLINEFILTER, 2, 0.125f, nullptr, {}, {});
  EXPECT_NEAR(dst->SCANLINE(0)[0], 200, 2);
  auto big = Gray(9, 9);
  STRETCH(src.get(), big.get(), LANCZOS3FILTER, 3, 4, nullptr, {}, {});
}

TEST(Stretch, LookupTableMapsTheSixteenBitResult) {
  auto src = Gray(2, 2, {0, 255, 10, 200});
  auto dst = Gray(2, 2);
  std::vector<uint8_t> invert(4096);
  // Integer division makes entry 4094 equal 255 - 254 = 1, while entry 4095 is 0. The white pixel
  // below can therefore tell the two apart.
  for (size_t i = 0; i < invert.size(); ++i) invert[i] = static_cast<uint8_t>(255 - i * 255 / 4095);
  STRETCH(src.get(), dst.get(), BOXFILTER, 0.5f, 1, nullptr, invert, {});
  EXPECT_EQ(dst->SCANLINE(0)[0], 255);
  // White is 65525 in the 16-bit stage, so it lands on entry 4094, not 4095.
  EXPECT_EQ(dst->SCANLINE(0)[1], 1);
}

TEST(Stretch, TooSmallSourceAndStopRequest) {
  auto thin = Gray(1, 5);
  auto dst = Gray(2, 2);
  try {
    // The source is only one pixel wide, which is refused with an exception; FAIL is reached only
    // if none comes.
    STRETCH(thin.get(), dst.get(), BOXFILTER, 0.5f, 1, nullptr, {}, {});
    FAIL() << "no error";
  } catch (const EResampleError& e) {
    EXPECT_STREQ(e.what(), "Source bitmap too small");
  }
  auto src = Gray(2, 2, {9, 9, 9, 9});
  int calls = 0;
  STRETCH(src.get(), dst.get(), BOXFILTER, 0.5f, 1, nullptr, {}, [&](TObject*, bool& stop) {
    ++calls;
    stop = true;
  });
  EXPECT_EQ(calls, 1);
  // The stop comes with the first call, before any result reaches dst, which still holds the zeros
  // it started with.
  EXPECT_EQ(test::AllBytes(dst.get()), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// A curve stream: count then (X, Y) pairs, all big-endian 16-bit.
TRef<TStringStream> CurveStream(const std::vector<std::pair<int, int>>& points, int count = -1) {
  std::string s;
  auto word = [&](int v) {
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
  };
  // A non-negative count replaces the real number of points, which lets a test write a header that
  // does not match the data.
  word(count < 0 ? static_cast<int>(points.size()) : count);
  for (auto [x, y] : points) word(x), word(y);
  return MakeRef<TStringStream>(s);
}

bool IsIdentity(const TCurvesData& c) {
  for (int i = 0; i < 256; ++i)
    if (c.GETDATAITEM(i) != i) return false;
  return true;
}

TEST(Curves, LoadsStreamsAndFillsOutsideTheEnds) {
  TCurvesData c;
  EXPECT_TRUE(IsIdentity(c));
  EXPECT_TRUE(c.LOADACV(CurveStream({{0, 0}, {255, 255}}).get()));
  EXPECT_TRUE(IsIdentity(c));
  // The first and last points are ends, and only the one between them lands in Points. Left of x =
  // 10 the table holds 30, and from x = 200 on it holds 220.
  EXPECT_TRUE(c.LOADACV(CurveStream({{10, 30}, {128, 128}, {200, 220}}).get()));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(c.GETDATAITEM(i), 30);
  for (int i = 200; i < 256; ++i) EXPECT_EQ(c.GETDATAITEM(i), 220);
  EXPECT_EQ(c.GETDATAITEM(128), 128);
  EXPECT_EQ(c.Points.size(), 1u);
}

TEST(Curves, InnerPointWithRepeatedXIsDropped) {
  TCurvesData c;
  ASSERT_TRUE(c.LOADACV(CurveStream({{0, 0}, {100, 50}, {100, 200}, {255, 255}}).get()));
  EXPECT_EQ(c.GETDATAITEM(100), 50);
  EXPECT_EQ(c.Points.size(), 2u);  // both kept as points, only the first drawn
}

TEST(Curves, BadStreamsLeaveTheDefault) {
  TCurvesData c;
  const std::vector<TRef<TStringStream>> bad = {
      CurveStream({{0, 0}}),                               // count 1
      CurveStream({{0, 0}, {255, 255}}, 256),              // count 256
      CurveStream({{0, 0}, {256, 3}, {255, 255}}),         // inner point outside
      CurveStream({{0, 0}, {255, 300}}),                   // end point outside
      CurveStream({{0, 0}, {255, 255}}, 3),                // ends early
  };
  for (const auto& s : bad) {
    // Loading a falling curve first makes the table differ from the default, so the identity found
    // afterwards shows that the failed load reset it.
    ASSERT_TRUE(c.LOADACV(CurveStream({{0, 50}, {255, 0}}).get()));
    EXPECT_FALSE(c.LOADACV(s.get()));
    EXPECT_TRUE(IsIdentity(c));
    EXPECT_TRUE(c.Points.empty());
  }
}

TEST(Curves, PresetsByIndex) {
  TCurvesData c;
  c.SETSPREADINDEX(CONE);
  EXPECT_EQ(c.Name, u"Cone");
  EXPECT_EQ(c.GETDATAITEM(0), 0);
  EXPECT_EQ(c.GETDATAITEM(128), 255);
  EXPECT_EQ(c.GETDATAITEM(255), 0);
  EXPECT_GT(c.GETDATAITEM(64), 100);
  c.SETSPREADINDEX(RINGDOUBLE);
  EXPECT_EQ(c.Name, u"Ring - Double");
  EXPECT_EQ(c.GETDATAITEM(105), 0);
  EXPECT_EQ(c.GETDATAITEM(158), 253);
  const auto table = c.Table;
  // Index 10 names no preset: the index becomes -1 and the name is cleared, but the table is
  // expected to stay that of the double ring.
  c.SETSPREADINDEX(10);
  EXPECT_EQ(c.SpreadIndex, -1);
  EXPECT_TRUE(c.Name.empty());
  EXPECT_EQ(c.Table, table);
  c.SETSPREADINDEX(LINEAR);
  EXPECT_EQ(c.Name, u"Linear");
  EXPECT_TRUE(IsIdentity(c));
}

TEST(Curves, UnitHelpers) {
  EXPECT_EQ(SWAPWORD(0x1234), 0x3412);
  EXPECT_EQ(BYTECONTROL(-3), 0);
  EXPECT_EQ(BYTECONTROL(300), 255);
  EXPECT_FALSE(ISPOINTRIGHT({0, 256}));
  std::u16string text = u"x";
  // The four bytes are a little-endian length, 0x000F4240 = 1000000, with no text after it. The
  // size must be given explicitly, or the string would end before the zero byte. The load fails
  // and also clears the old text.
  auto s = MakeRef<TStringStream>(std::string("\x40\x42\x0F\x00", 4));  // 1000000
  EXPECT_FALSE(STRINGLOADFROMSTREAM(text, s.get()));
  EXPECT_TRUE(text.empty());
  TRMatrix id{}, out;
  // Composing with the identity only multiplies by 1 and adds zeros, both exact in floating point,
  // so plain equality is enough.
  for (size_t i = 0; i < 4; ++i) id[i][i] = 1;
  RCOMPOSE(CR_BASIS, id, out);
  EXPECT_EQ(out, CR_BASIS);
}

}  // namespace
}  // namespace sp
