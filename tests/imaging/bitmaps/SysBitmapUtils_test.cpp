/*
 * Checks the bitmap routines for mip levels, bilinear resizing, rotation, alpha handling, blending
 * and tiling, mostly against small results worked by hand. The helpers build a bitmap from a list
 * of bytes or from a seeded generator, the routine under test runs on it, and one channel is read
 * back as a flat list to compare. Two of the mip tests instead compare two ways of computing the
 * same pixels, and for that they flip the shared vector switch in PixelKernels, which has to be on
 * again for the tests after them. Refused calls are recognised by the number of lines they print.
 */
#include "imaging/bitmaps/SysBitmapUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "BitmapFixtures.h"
#include "CaptureStdout.h"
#include "imaging/pixels/PixelKernels.h"
#include "imaging/pixels/SysPixelFormat.h"

namespace sp {
namespace {

using test::CaptureStdout;
using Bytes = std::vector<uint8_t>;

// Channel c of every pixel, rows concatenated.
Bytes Channel(TBitmap* b, int32_t c) {
  Bytes out;
  // Stepping by PIXELSIZE up to Width reads the pixels alone, so bytes a row may have after its
  // last pixel do not reach a comparison.
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t x = 0; x < b->Width; ++x) out.push_back(b->SCANLINE(y)[x * b->PIXELSIZE() + c]);
  return out;
}

// Needs at least w × h values, one per pixel, row by row: with w = 3, entry 4 goes to row 4 / 3 =
// 1, column 4 % 3 = 1. Only byte 0 of each pixel is written; the others stay as ALLOCSYSBITMAP
// left them.
TRef<TSysBitmap> FromChannel0(int32_t w, int32_t h, TPixelFormat* f, const Bytes& values) {
  TRef<TSysBitmap> b(ALLOCSYSBITMAP(w, h, f));
  for (int32_t i = 0; i < w * h; ++i) b->SCANLINE(i / w)[(i % w) * f->BytesPerPixel] = values[i];
  return b;
}

TRef<TSysBitmap> RandomBitmap(int32_t w, int32_t h, TPixelFormat* f, uint32_t seed) {
  TRef<TSysBitmap> b(ALLOCSYSBITMAP(w, h, f));
  // std::mt19937 yields the same sequence for the same seed on any platform, so a failing size can
  // be run again with the same pixels.
  std::mt19937 random(seed);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < w * f->BytesPerPixel; ++i) b->SCANLINE(y)[i] = uint8_t(random());
  return b;
}

// 5 × 5 into 3 × 3: B = 10x + y (a linear ramp the filter keeps), G an impulse at the centre,
// alpha 16x; every destination pixel is written, the last row and column from clamped samples.
TEST(MipLevel, HandWorkedFiveByFive) {
  TRef<TSysBitmap> src(ALLOCSYSBITMAP(5, 5, PF_BGRA8));
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x)
      test::SetPixelA(
          src.get(), x, y,
          {uint8_t(10 * x + y), uint8_t(x == 2 && y == 2 ? 16 : 0), 255, uint8_t(16 * x)});
  TRef<TSysBitmap> dst(ALLOCSYSBITMAP(3, 3, PF_BGRA8));
  // 0xEE occurs in none of the expected lists, so a pixel the routine skipped would show up in the
  // comparisons below.
  dst->FILLRECT(dst->BOUNDS(), {0xEE, 0xEE, 0xEE, 0xEE});
  std::vector<float> progress;
  // The comma expression stores the value and still makes the callback return true.
  dst->OnProgress = [&](float f) { return progress.push_back(f), true; };
  BMP32_MAKEMIPLEVEL(src.get(), dst.get());
  // The filter weighs 1-2-1 in both directions, divides by 16 and cuts the fraction. Destination
  // (1, 1) is centred on source (2, 2) and gives 22 exactly. At (0, 0) the missing samples repeat
  // the edge, so the weights per direction become 3 and 1: 10 / 4 + 1 / 4 = 2.75, stored as 2.
  EXPECT_EQ(Channel(dst.get(), 0), (Bytes{2, 20, 37, 4, 22, 39, 6, 23, 41}));
  // The centre weight is 4, so the impulse gives 16 × 4 / 16 = 4. The other destination pixels are
  // centred two source pixels away, beyond the filter's reach.
  EXPECT_EQ(Channel(dst.get(), 1), (Bytes{0, 0, 0, 0, 4, 0, 0, 0, 0}));
  EXPECT_EQ(Channel(dst.get(), 2), Bytes(9, 255));
  EXPECT_EQ(Channel(dst.get(), 3), (Bytes{4, 32, 60, 4, 32, 60, 4, 32, 60}));
  EXPECT_EQ(progress, (std::vector<float>{0, 0.2f, 0.4f, 1}));

  TRef<TBitmap> src24(CONVERTBITMAP(src.get(), PF_BGR8, TSysBitmap::CLASS()));
  TRef<TSysBitmap> dst24(ALLOCSYSBITMAP(3, 3, PF_BGR8));
  BMP24_MAKEMIPLEVEL(src24.get(), dst24.get());
  EXPECT_EQ(Channel(dst24.get(), 0), Channel(dst.get(), 0));
  EXPECT_EQ(Channel(dst24.get(), 1), Channel(dst.get(), 1));
}

// The row loops (vector and portable) against the clamped single-pixel filter, over odd and
// even sizes.
TEST(MipLevel, EveryPixelMatchesTheClampedFilter) {
  for (bool vectorised : {true, false})
    for (TPixelFormat* f : {PF_BGRA8, PF_BGR8}) {
      PixelKernels::SetVectorised(vectorised);
      for (auto [w, h] : {std::pair{37, 9}, {64, 8}, {30, 3}, {2, 2}, {1, 3}, {3, 1}}) {
        TRef<TSysBitmap> src = RandomBitmap(w, h, f, uint32_t(w * 100 + h));
        // Rounding up keeps an odd last column: 37 becomes 19, and the last destination column is
        // centred on source column 36, whose right neighbour must be clamped. With 64 the last
        // centre is 62, and column 63 still exists.
        TRef<TSysBitmap> dst(ALLOCSYSBITMAP((w + 1) / 2, (h + 1) / 2, f));
        if (f == PF_BGRA8)
          BMP32_MAKEMIPLEVEL(src.get(), dst.get());
        else
          BMP24_MAKEMIPLEVEL(src.get(), dst.get());
        for (int32_t j = 0; j < dst->Height; ++j)
          for (int32_t i = 0; i < dst->Width; ++i) {
            const uint8_t* got = dst->SCANLINE(j) + i * f->BytesPerPixel;
            if (f == PF_BGRA8) {
              // Destination (i, j) is the filter centred on source (2i, 2j), computed here one
              // pixel at a time as the reference.
              TFColorA want = MIP32PR(src.get(), 2 * i, 2 * j);
              ASSERT_EQ((TFColorA{got[0], got[1], got[2], got[3]}), want) << w << "x" << h;
            } else {
              TFColor want = MIP24PR(src.get(), 2 * i, 2 * j);
              ASSERT_EQ((TFColor{got[0], got[1], got[2]}), want) << w << "x" << h;
            }
          }
      }
    }
  // The switch outlives the test, so it is turned on again for those that follow.
  PixelKernels::SetVectorised(true);
}

// The vector loop against the portable one on sizes around and well past the width where the
// vector loop starts. Odd widths have a clamped column after the vector ones; even widths end
// with a vector-filled one, where a stray write would leave the row. The taller ones carry each
// row's bottom sums into the next row many times over.
TEST(MipLevel, VectorAndPortableLoopsAgree) {
  // Without a vector loop both passes would run the same code and their agreement would prove
  // nothing.
  if (!PixelKernels::Vectorised()) GTEST_SKIP() << "no vector loop on this processor";
  for (TPixelFormat* f : {PF_BGRA8, PF_BGR8})
    for (auto [w, h] : {std::pair{19, 5}, {21, 3}, {23, 7}, {25, 5}, {39, 9}, {41, 3},
                        {57, 5}, {333, 7}, {1001, 3}, {40, 4}, {338, 6}, {77, 33}, {1003, 21}}) {
      TRef<TSysBitmap> src = RandomBitmap(w, h, f, uint32_t(w * 7 + h));
      Bytes results[2];
      // The bool doubles as the index below: results[0] holds the portable bytes, results[1] the
      // vector ones.
      for (bool vectorised : {false, true}) {
        PixelKernels::SetVectorised(vectorised);
        TRef<TSysBitmap> dst(ALLOCSYSBITMAP((w + 1) / 2, (h + 1) / 2, f));
        if (f == PF_BGRA8)
          BMP32_MAKEMIPLEVEL(src.get(), dst.get());
        else
          BMP24_MAKEMIPLEVEL(src.get(), dst.get());
        results[vectorised] = test::AllBytes(dst.get());
      }
      EXPECT_EQ(results[0], results[1]) << w << "x" << h << ", " << f->BytesPerPixel << " bytes";
    }
  PixelKernels::SetVectorised(true);
}

TEST(MipLevel, SingleFilteredPixels) {
  TRef<TSysBitmap> b = FromChannel0(3, 3, PF_BGR8, {0, 16, 0, 16, 160, 16, 0, 16, 0});
  EXPECT_EQ(MIP24NP(b.get(), 1, 1).B, 48);  // (4 × 2 × 16 + 4 × 160) / 16
  // Clamped: pixel (0, 0) weighs 9, (1, 0) and (0, 1) weigh 3, (1, 1) weighs 1.
  EXPECT_EQ(MIP24PR(b.get(), 0, 0).B, 16);
  // This sum is not divided, so it can exceed a byte: red is 3 + 2 × 30 + 255 = 318.
  EXPECT_EQ(SUM24_121({1, 2, 3}, {10, 20, 30}, {100, 200, 255}).R, 318);
  // (1 + 2 × 2 + 3) / 16 is 0.5, cut to 0.
  EXPECT_EQ(SUM32_121DIV16({1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}).B, 0);
  EXPECT_EQ(SUM32_121DIV16({16, 0, 0, 0}, {16, 0, 0, 0}, {16, 0, 0, 4080}).A, 255);
  CaptureStdout capture;
  // MIP24NP does not clamp: column 0 has no left neighbour, so the call prints one line and gives
  // 0, although the pixel itself holds 16.
  EXPECT_EQ(MIP24NP(b.get(), 0, 1).B, 0);
  EXPECT_EQ(test::CountLines(capture.Finish()), 1u);
}

TEST(BilinearResize, HandWorkedCases) {
  TRef<TSysBitmap> one = FromChannel0(1, 1, PF_BGRA8, {200});
  // A one-pixel source has no neighbours to blend with, so the whole destination must take exactly
  // this colour, 255 included.
  test::SetPixelA(one.get(), 0, 0, {200, 255, 7, 255});
  TRef<TSysBitmap> filled(ALLOCSYSBITMAP(3, 2, PF_BGRA8));
  BMP32_BILINEARRESIZE(one.get(), filled.get());
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x)
      EXPECT_EQ(test::PixelA(filled.get(), x, y), (TFColorA{200, 255, 7, 255}));

  // Row weights 65536 - fy and fy + 1; the half-way pixel rounds down.
  TRef<TSysBitmap> ramp = FromChannel0(2, 1, PF_BGR8, {0, 255});
  TRef<TSysBitmap> wide(ALLOCSYSBITMAP(4, 1, PF_BGR8));
  BMP24_BILINEARRESIZE(ramp.get(), wide.get());
  // The samples fall at source columns 0.5, 0.75 and 1, and the fourth stays on the last column:
  // 255 × 0.75 = 191.25 gives 191.
  EXPECT_EQ(Channel(wide.get(), 0), (Bytes{127, 191, 255, 255}));

  // Equal sizes are not a plain copy, because sampling starts half a pixel in: the first value is
  // the mean of all four, 340 / 4 = 85, and the second is (100 + 40) / 2 = 70.
  TRef<TSysBitmap> square = FromChannel0(2, 2, PF_BGR8, {0, 100, 200, 40});
  TRef<TSysBitmap> same(ALLOCSYSBITMAP(2, 2, PF_BGR8));
  BMP24_BILINEARRESIZE(square.get(), same.get());
  EXPECT_EQ(Channel(same.get(), 0), (Bytes{85, 70, 120, 40}));
}

TEST(Rotation, TurnsAndMirrors) {
  // a b c / d e f in the first byte of each pixel.
  for (TPixelFormat* f : {PF_BGR8, PF_BGRA8}) {
    const bool wide = f == PF_BGRA8;
    TRef<TSysBitmap> src = FromChannel0(3, 2, f, {'a', 'b', 'c', 'd', 'e', 'f'});
    TRef<TSysBitmap> cw(ALLOCSYSBITMAP(2, 3, f)), ccw(ALLOCSYSBITMAP(2, 3, f));
    wide ? BMP32_ROTATE90CW(src.get(), cw.get()) : BMP24_ROTATE90CW(src.get(), cw.get());
    wide ? BMP32_ROTATE90CCW(src.get(), ccw.get()) : BMP24_ROTATE90CCW(src.get(), ccw.get());
    EXPECT_EQ(Channel(cw.get(), 0), (Bytes{'d', 'a', 'e', 'b', 'f', 'c'}));
    EXPECT_EQ(Channel(ccw.get(), 0), (Bytes{'c', 'f', 'b', 'e', 'a', 'd'}));
    // The half turn works in place and changes src, so it has to come after both quarter turns
    // have read it.
    wide ? BMP32_ROTATE180(src.get()) : BMP24_ROTATE180(src.get());
    EXPECT_EQ(Channel(src.get(), 0), (Bytes{'f', 'e', 'd', 'c', 'b', 'a'}));
    // With three rows the middle one has no partner to swap with and must be reversed within
    // itself: 4 5 6 becomes 6 5 4.
    TRef<TSysBitmap> odd = FromChannel0(3, 3, f, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    wide ? BMP32_ROTATE180(odd.get()) : BMP24_ROTATE180(odd.get());
    EXPECT_EQ(Channel(odd.get(), 0), (Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1}));
  }
  // A quarter turn swaps the sides, so a 3 × 2 source needs a 2 × 3 destination; this one has the
  // wrong shape and costs one printed line.
  TRef<TSysBitmap> src(ALLOCSYSBITMAP(3, 2, PF_BGR8)), wrong(ALLOCSYSBITMAP(3, 2, PF_BGR8));
  CaptureStdout capture;
  BMP24_ROTATE90CW(src.get(), wrong.get());
  BMP32_ROTATE180(src.get());  // not 32-bit
  EXPECT_EQ(test::CountLines(capture.Finish()), 2u);
}

TEST(AlphaTools, RestoreAlphaFromColour) {
  // The new alpha is the largest of the three colour bytes, and the old alpha of 9 plays no part.
  // Greys turn white, with their brightness moved into alpha; pure red stays red at alpha 255.
  struct Case {
    TFColorA In, Expected;
  } cases[] = {
      {{128, 128, 128, 9}, {255, 255, 255, 128}},
      {{0, 0, 0, 9}, {255, 255, 255, 0}},
      {{0, 0, 255, 9}, {0, 0, 255, 255}},
      {{100, 50, 0, 9}, {160, 130, 100, 100}},
      // k × (255 - c) needs more than 32 bits here.
      {{1, 0, 0, 9}, {253, 253, 253, 1}},
  };
  TRef<TSysBitmap> b(ALLOCSYSBITMAP(5, 1, PF_BGRA8));
  for (int32_t i = 0; i < 5; ++i) test::SetPixelA(b.get(), i, 0, cases[i].In);
  RESTOREALPHACHANNELBYRGB(b.get());
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(test::PixelA(b.get(), i, 0), cases[i].Expected) << i;
  CaptureStdout capture;
  TRef<TSysBitmap> rgba(ALLOCSYSBITMAP(1, 1, PF_RGBA8));
  RESTOREALPHACHANNELBYRGB(rgba.get());
  EXPECT_EQ(test::CountLines(capture.Finish()), 1u);
}

TEST(AlphaTools, OpacityFillAndDesaturation) {
  EXPECT_TRUE(ISOPAQUEBITMAP(nullptr));
  TRef<TSysBitmap> bgr(ALLOCSYSBITMAP(2, 2, PF_BGR8));
  EXPECT_TRUE(ISOPAQUEBITMAP(bgr.get()));
  TRef<TSysBitmap> b(ALLOCSYSBITMAP(3, 2, PF_BGRA8));
  EXPECT_FALSE(ISOPAQUEBITMAP(b.get()));
  BMP32_FILLALPHA(b.get(), {-4, -4, 10, 10}, 255);
  EXPECT_TRUE(ISOPAQUEBITMAP(b.get()));
  // Right and bottom are exclusive, so this is the single pixel (2, 1); one alpha of 254 is enough
  // to make the bitmap count as not opaque.
  BMP32_FILLALPHA(b.get(), {2, 1, 3, 2}, 254);
  EXPECT_EQ(Channel(b.get(), 3), (Bytes{255, 255, 255, 255, 255, 254}));
  EXPECT_FALSE(ISOPAQUEBITMAP(b.get()));
  TRef<TSysBitmap> alpha = FromChannel0(2, 1, PF_ALPHA8, {255, 255});
  EXPECT_TRUE(ISOPAQUEBITMAP(alpha.get()));

  test::SetPixelA(b.get(), 0, 0, {10, 20, 32, 201});
  DESATURATEALPHABMP(b.get());
  // Grey is the mean of the colour bytes with the fraction cut, (10 + 20 + 32) / 3 = 20, and alpha
  // is kept. Disabling then quarters the alpha: 201 / 4 gives 50.
  EXPECT_EQ(test::PixelA(b.get(), 0, 0), (TFColorA{20, 20, 20, 201}));
  SETDISABLEDALPHABMP(b.get());
  EXPECT_EQ(test::PixelA(b.get(), 0, 0), (TFColorA{20, 20, 20, 50}));
}

TEST(Blending, TableEntries) {
  // The reciprocals are close to 2^20 / alpha. For 255 that is 4112.06, yet the entry is 4113: 255
  // × 255 × 4112 / 2^20 would be cut to 254, while 4113 keeps 255.
  EXPECT_EQ(BLENDENTRY(255, 255).Reciprocal, 4113u);
  EXPECT_EQ(BLENDENTRY(255, 128).ResultAlpha, 255u);
  // The first argument is the destination alpha: under a source of 128, an opaque destination
  // keeps 255 - 128 = 127.
  EXPECT_EQ(BLENDENTRY(255, 128).DstWeight, 127u);
  EXPECT_EQ(BLENDENTRY(128, 128).ResultAlpha, 192u);
  EXPECT_EQ(BLENDENTRY(128, 128).Reciprocal, 5461u);
  EXPECT_FLOAT_EQ(BLENDENTRY(128, 128).InvAlpha, 1.0f / 192);
  EXPECT_EQ(BLENDENTRY(0, 0).ResultAlpha, 0u);
  // Two transparent pixels leave no alpha to divide by, so the reciprocal is 0.
  EXPECT_EQ(BLENDENTRY(0, 0).Reciprocal, 0u);
}

TEST(Blending, BlendsALine) {
  std::vector<TFColorA> dst{
      {1, 2, 3, 40}, {1, 2, 3, 0}, {1, 2, 3, 40}, {0, 0, 0, 255}, {200, 100, 0, 128}};
  const std::vector<TFColorA> src{
      {9, 9, 9, 255}, {9, 8, 7, 6}, {9, 9, 9, 0}, {255, 255, 255, 128}, {0, 100, 200, 128}};
  // In order, the pixels are an opaque source (copied), an empty destination (copied), an empty
  // source (ignored), an opaque destination and two half-transparent pixels. The last fits weights
  // 128 and 63 with reciprocal 5461: 200 × 63 × 5461 / 2^20 = 65.6, stored as 65.
  BLENDLINE32(dst, src, 5);
  EXPECT_EQ(
      dst,
      (std::vector<TFColorA>{
          {9, 9, 9, 255}, {9, 8, 7, 6}, {1, 2, 3, 40}, {128, 128, 128, 255}, {65, 99, 133, 192}}));
  CaptureStdout capture;
  BLENDLINE32(dst, src, 6);
  EXPECT_EQ(test::CountLines(capture.Finish()), 1u);
}

TEST(Blending, BlendsBitmapsClipped) {
  TRef<TSysBitmap> dst(ALLOCSYSBITMAP(3, 2, PF_BGRA8));
  dst->FILLRECT(dst->BOUNDS(), {0, 0, 0, 255});
  TRef<TSysBitmap> src(ALLOCSYSBITMAP(2, 2, PF_BGRA8));
  src->FILLRECT(src->BOUNDS(), {255, 255, 255, 128});
  // Placed at (2, 1), only the source's first pixel lands inside the 3 × 2 destination. At x = 3
  // below, nothing overlaps and the result is false.
  EXPECT_TRUE(ALPHABMPTO32BMP(dst.get(), src.get(), src->BOUNDS(), {2, 1}));
  EXPECT_EQ(Channel(dst.get(), 0), (Bytes{0, 0, 0, 0, 0, 128}));
  EXPECT_FALSE(ALPHABMPTO32BMP(dst.get(), src.get(), src->BOUNDS(), {3, 0}));
}

TEST(Tiling, TilesWithThePhaseOfTheOrigin) {
  TRef<TSysBitmap> texture = FromChannel0(3, 1, PF_BGRA8, {'x', 'A', 'B'});
  // The 'x' lies left of this rectangle, so it would show up in a row if the tiling read outside
  // it. With a period of two, origins 1 and -1 must give the same row, and the clipped case must
  // show the same letters as the unclipped one at columns 2 and 3.
  const TRect tex{1, 0, 3, 1};
  struct Case {
    TPoint Origin;
    TRect Clip;
    const char* Expected;
  } cases[] = {
      {{0, 0}, {0, 0, 99, 99}, "ABABA"},
      {{1, 0}, {0, 0, 99, 99}, "BABAB"},
      {{-1, 0}, {0, 0, 99, 99}, "BABAB"},
      {{1, 0}, {2, 0, 4, 99}, "..BA."},
  };
  for (const Case& c : cases) {
    TRef<TSysBitmap> dst(ALLOCSYSBITMAP(5, 2, PF_BGRA8));
    dst->FILLRECT(dst->BOUNDS(), {'.', 0, 0, 0});
    FILLBYTEXTURE32WITHCLIPRECT(dst.get(), dst->BOUNDS(), texture.get(), tex, c.Origin, c.Clip);
    // Reading row 1 also checks that the one-row texture repeats downwards.
    Bytes row = test::RowBytes(dst.get(), 1);
    std::string got;
    for (int i = 0; i < 5; ++i) got += char(row[4 * i]);
    EXPECT_EQ(got, c.Expected) << c.Origin.X;
  }
  TRef<TSysBitmap> dst(ALLOCSYSBITMAP(4, 1, PF_BGRA8));
  // The phase counts from the rectangle's left edge: column 1 shows A, where a grid starting at
  // column 0 would show B.
  FILLBYTEXTURE32(dst.get(), {1, 0, 3, 1}, texture.get(), tex, {0, 0});
  EXPECT_EQ(Channel(dst.get(), 0), (Bytes{0, 'A', 'B', 0}));
  // An empty texture rectangle tiles nothing.
  FILLBYTEXTURE32(dst.get(), dst->BOUNDS(), texture.get(), {1, 0, 1, 1}, {3, 0});
  EXPECT_EQ(Channel(dst.get(), 0), (Bytes{0, 'A', 'B', 0}));
}

}  // namespace
}  // namespace sp
