/*
 * Checks the bilinear resizers and the drawing helpers against small hand-computed results, mainly
 * to pin down rounding and edge columns. The 32-bit tests build pictures over byte vectors, resize
 * from one to the other and compare the blue bytes, while the 24-bit and drawing tests work on
 * allocated bitmaps. Exact values matter here: these routines drop fractions toward zero, so a
 * rounding or shifting variant would differ by one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BitmapFixtures.h"
#include "CaptureStdout.h"
#include "imaging/bitmaps/SysBilinearUtils.h"
#include "imaging/bitmaps/SysBitmapAlphaUtils.h"
#include "imaging/bitmaps/SysBitmapResize.h"
#include "imaging/bitmaps/mvBitmapUtils.h"

namespace sp {
namespace {

using Bytes = std::vector<uint8_t>;
using SysBilinearUtils::TMAP;

// A 32-bit picture over a byte buffer whose blue bytes are the given values.
TBITMAPPARAMS Picture(int32_t w, int32_t h, const Bytes& blue, std::vector<uint8_t>& buffer) {
  // The allocation sizes the buffer, so it comes before the fill. The returned parameters refer to
  // that memory, so the buffer must outlive them.
  TBITMAPPARAMS p = ALLOCMEMBITMAP(w, h, 32, buffer);
  for (size_t i = 0; i < blue.size(); ++i) buffer[4 * i] = blue[i], buffer[4 * i + 3] = 255;
  return p;
}

// Steps by four bytes, which relies on 32-bit pixels without padding between rows.
Bytes Blue(const std::vector<uint8_t>& buffer) {
  Bytes out;
  for (size_t i = 0; i < buffer.size(); i += 4) out.push_back(buffer[i]);
  return out;
}

TEST(TwoPassResampler, MapsNeverReadPastTheLastColumn) {
  TBILINEARPARAMS p;
  UPDATEMAPS(p, 3, 5);
  EXPECT_EQ(p.LineProc, &XRESIZEFCOLORSA);
  // The step is (3 - 1) / (5 - 1) = 0.5, or 128 of 256. The last column sits at exactly 2.0 but is
  // stored as {1, 256}, not {2, 0}, because the mixer also reads the column after the index.
  EXPECT_EQ(p.Maps, (std::vector<TMAP>{{0, 0}, {0, 128}, {1, 0}, {1, 128}, {1, 256}}));
  UPDATEMAPS(p, 4, 4);
  EXPECT_EQ(p.LineProc, &XCOPYFCOLORSA);
  // A single column on either side leaves nothing to interpolate, so the line is filled from one
  // pixel.
  UPDATEMAPS(p, 4, 1);
  EXPECT_EQ(p.LineProc, &XFILLFCOLORSA);
  UPDATEMAPS(p, 1, 4);
  EXPECT_EQ(p.LineProc, &XFILLFCOLORSA);
  TMAP m;
  // Whole part 2, and 0.75 x 256 = 192 as the weight of the next column.
  SETMAP(m, 2.75);
  EXPECT_EQ(m, (TMAP{2, 192}));
}

TEST(TwoPassResampler, ResizesRowsAndColumns) {
  // In the 2 x 2 to 3 x 3 case the centre mixes 50 from the top row and 100 from the bottom to 75.
  // Reducing to one pixel takes the first source pixel, not an average.
  struct Case {
    int32_t SrcW, SrcH;
    Bytes Src;
    int32_t DstW, DstH;
    Bytes Expected;
  } cases[] = {
      {3, 1, {0, 100, 200}, 5, 1, {0, 50, 100, 150, 200}},
      {3, 1, {200, 100, 0}, 5, 1, {200, 150, 100, 50, 0}},
      // Vertical mixing drops the fraction toward zero.
      {1, 3, {200, 100, 0}, 1, 5, {200, 150, 100, 50, 0}},
      {2, 2, {0, 100, 200, 0}, 3, 3, {0, 50, 100, 100, 75, 50, 200, 100, 0}},
      {3, 2, {1, 2, 3, 4, 5, 6}, 1, 1, {1}},
      {2, 2, {9, 8, 7, 6}, 2, 2, {9, 8, 7, 6}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> srcBuf, dstBuf;
    TBITMAPPARAMS src = Picture(c.SrcW, c.SrcH, c.Src, srcBuf);
    TBITMAPPARAMS dst = ALLOCMEMBITMAP(c.DstW, c.DstH, 32, dstBuf);
    BILINEARRESIZE32(src, dst);
    EXPECT_EQ(Blue(dstBuf), c.Expected)
        << c.SrcW << "x" << c.SrcH << " to " << c.DstW << "x" << c.DstH;
  }
}

TEST(TwoPassResampler, RefusesOtherDepthsAndEmptySides) {
  std::vector<uint8_t> a, b;
  TBITMAPPARAMS src = ALLOCMEMBITMAP(2, 2, 24, a);
  TBITMAPPARAMS dst = ALLOCMEMBITMAP(2, 2, 32, b);
  EXPECT_EQ(BPP2BYTES(24), 3);
  // 2 x 2 x 3 bytes: rows are packed without padding.
  EXPECT_EQ(a.size(), 12u);
  test::CaptureStdout capture;
  BILINEARRESIZE32(src, dst);
  EXPECT_EQ(test::CountLines(capture.Finish()), 1u);
  // A negative width becomes 0 and a depth of 0 becomes 1.
  TBITMAPPARAMS none = ALLOCMEMBITMAP(-3, 2, 0, a);
  EXPECT_EQ(none.Width, 0);
  EXPECT_EQ(none.Bits, 1);
  BILINEARRESIZE32(none, dst);  // nothing to do, nothing reported
}

TEST(RowMixer, DropsTheFractionTowardZero) {
  const Bytes a{0, 255, 100, 10, 0, 255, 7}, b{255, 0, 100, 20, 255, 0, 9};
  Bytes out(7);
  // At weight 1, 255 + (-255 x 1) / 256 stays 255 because the quotient is cut to 0. An arithmetic
  // shift would round down to -1 and give 254.
  MIXBYTESALPHA(out.data(), a.data(), b.data(), 1, 7);
  EXPECT_EQ(out, (Bytes{0, 255, 100, 10, 0, 255, 7}));
  // 0 + 127 = 127 but 255 - 127 = 128: the result depends on which row is the base.
  MIXBYTESALPHA(out.data(), a.data(), b.data(), 128, 7);
  EXPECT_EQ(out, (Bytes{127, 128, 100, 15, 127, 128, 8}));
}

TEST(Copy24Bilinear, StretchesARectangle) {
  TRef<TSysBitmap> src(ALLOCSYSBITMAP(2, 1, PF_BGR8));
  // Byte 3 is the blue of the second pixel, so the source runs from 0 to 200.
  src->SCANLINE(0)[3] = 200;
  TRef<TSysBitmap> dst(ALLOCSYSBITMAP(5, 2, PF_BGR8));
  COPY24BILINEAR(dst.get(), src.get(), {0, 0, 5, 2}, src->BOUNDS());
  // Inner values come out one below the exact 50, 100 and 150, while both end pixels are exact.
  const Bytes ramp{0, 49, 99, 149, 200};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(dst->SCANLINE(y)[3 * x], ramp[size_t(x)]) << x;
  // A destination rectangle reaching outside keeps its mapping and writes only inside.
  TRef<TSysBitmap> part(ALLOCSYSBITMAP(3, 1, PF_BGR8));
  // The rectangle is still five wide, so the three visible columns show the ramp from its third
  // value on.
  COPY24BILINEAR(part.get(), src.get(), {-2, 0, 3, 1}, src->BOUNDS());
  EXPECT_EQ((Bytes{part->SCANLINE(0)[0], part->SCANLINE(0)[3], part->SCANLINE(0)[6]}),
            (Bytes{99, 149, 200}));
  // Mixes columns 0 and 1 with 32768 of 65536, which is half of 200.
  SysBitmapResize::TMAP m{0, 1, 32768};
  EXPECT_EQ(MAPMIX24(src->SCANLINE(0), m).B, 100);
}

TEST(DrawHelpers, AlphaDrawFillAndFrame) {
  TRef<TSysBitmap> dst(ALLOCSYSBITMAP(3, 1, PF_BGR8));
  dst->FILLRECT(dst->BOUNDS(), {100, 100, 100, 255});
  TRef<TSysBitmap> src(ALLOCSYSBITMAP(2, 1, PF_BGRA8));
  test::SetPixelA(src.get(), 0, 0, {200, 0, 101, 128});
  test::SetPixelA(src.get(), 1, 0, {0, 0, 0, 255});
  DIRECTBITMAP_BGRA8_TO_BRG8_ALPHADRAW(dst.get(), src.get(), src->BOUNDS(), {1, 0});
  // 100 + (-100 × 128) / 256 = 50 and 100 + (1 × 128) / 256 = 100; alpha 255 over 100 leaves
  // 100 - 99, the quotient rounding toward zero.
  EXPECT_EQ(test::AllBytes(dst.get()), (Bytes{100, 100, 100, 150, 50, 100, 1, 1, 1}));

  TRef<TSysBitmap> frame(ALLOCSYSBITMAP(4, 3, PF_GRAY8));
  // The first colour draws the top and left sides, the second the right and bottom. The second
  // wins the two shared corners, and the inside stays 0.
  DRAWFRAME(frame.get(), {0, 0, 4, 3}, {0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 99, 99});
  EXPECT_EQ(test::AllBytes(frame.get()), (Bytes{1, 1, 1, 2, 1, 0, 0, 2, 2, 2, 2, 2}));
  // The last rectangle limits the fill to the single pixel (1, 1). The one in the next call lies
  // outside the bitmap, so nothing changes.
  FILLRECTEX(frame.get(), 0, 0, 4, 3, {0, 0, 0, 7}, {1, 1, 2, 2});
  EXPECT_EQ(frame->SCANLINE(1)[1], 7);
  FILLRECTEX(frame.get(), 0, 0, 4, 3, {0, 0, 0, 9}, {5, 5, 6, 6});
  EXPECT_EQ(test::AllBytes(frame.get()), (Bytes{1, 1, 1, 2, 1, 7, 0, 2, 2, 2, 2, 2}));
}

}  // namespace
}  // namespace sp
