/*
 * Writes small BMP files in memory with the fixture writers, sends them through LOADBITMAP and
 * compares the decoded rows byte by byte with expected values. The tests move from palettes, row
 * order and the 32-bit and 16-bit layouts to run-length data, bad headers and the image loader
 * built on top. Nearly all go through Load, which can also report where the stream stood
 * afterwards. A refused file must give no bitmap, and where the position is checked it must be
 * back where the load began.
 */
#include "imaging/loaders/bmp/mvBitmapLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "BmpWriter.h"
#include "ChildProcess.h"
#include "imaging/images/SysImage.h"
#include "imaging/loaders/bmp/SysBitmapLoader.h"

namespace sp {
namespace {

using test::PackBmpRows;
using test::TBmpFixture;
using test::TRleWriter;
using test::WriteBmp;
using Bytes = std::vector<uint8_t>;

// All twelve colour values differ and none is zero, so a swapped channel, a wrong index or a pixel
// left black shows up in a comparison. The fourth value is zero in each entry, and Bgr leaves it
// out.
const std::vector<TFColorA> kPalette4 = {
    {1, 2, 3, 0}, {10, 20, 30, 0}, {100, 110, 120, 0}, {200, 210, 220, 0}};

// The position is read after the load whether or not a bitmap came back, so a test can check that
// a refusal rewound the stream.
TRef<TDirectBitmap> Load(const std::string& file, int64_t* endPosition = nullptr) {
  TRef<TStream> s(new TStringStream(file));
  TRef<TDirectBitmap> b(LOADBITMAP(s.get(), true));
  if (endPosition) *endPosition = s->GETPOSITION();
  return b;
}

// B, G, R of each palette index in turn.
Bytes Bgr(const std::vector<TFColorA>& palette, const std::vector<int>& indices) {
  Bytes out;
  for (int i : indices) {
    // An index past the palette gives black, which lets a test write any such index, for example 9
    // with four entries, to expect black. The cast turns a negative index into a huge one, so it
    // takes the same branch.
    TFColorA c = size_t(i) < palette.size() ? palette[size_t(i)] : CLA_TRANSPARENT;
    out.insert(out.end(), {c.B, c.G, c.R});
  }
  return out;
}

TEST(BmpLoader, PaletteDepthsMapIndicesThroughThePalette) {
  // 1 bit, width 9: two bytes of indices per row, padded to four.
  TBmpFixture one(9, 2, 1);
  one.Palette = {kPalette4[0], kPalette4[1]};
  one.Pixels = PackBmpRows(1, {{1, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 1, 1, 1, 1, 1, 1, 1, 0}});
  ASSERT_EQ(one.Pixels.size(), 8u);
  TRef<TDirectBitmap> b = Load(WriteBmp(one));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->PixelFormat, PF_BGR8);
  // Bottom-up: the first file row is the last picture row.
  EXPECT_EQ(test::RowBytes(b.get(), 1), Bgr(kPalette4, {1, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(test::RowBytes(b.get(), 0), Bgr(kPalette4, {0, 1, 1, 1, 1, 1, 1, 1, 0}));

  TBmpFixture four(3, 1, 4);
  four.Palette = kPalette4;
  four.Pixels = PackBmpRows(4, {{3, 2, 15}});
  b = Load(WriteBmp(four));
  ASSERT_TRUE(b);
  // Index 15 lies past the four entries written: black.
  EXPECT_EQ(test::RowBytes(b.get(), 0), Bgr(kPalette4, {3, 2, 15}));

  // Colours used = 2 of an 8-bit palette: indices above 1 are black even with entries present.
  TBmpFixture eight(4, 1, 8);
  eight.ColorsUsed = 2;
  eight.Palette = kPalette4;
  eight.Pixels = PackBmpRows(8, {{0, 1, 2, 3}});
  b = Load(WriteBmp(eight));
  ASSERT_TRUE(b);
  // The file's third and fourth pixels hold 2 and 3, and it has colours for both, but the expected
  // row uses 9 to ask Bgr for black.
  EXPECT_EQ(test::RowBytes(b.get(), 0), Bgr(kPalette4, {0, 1, 9, 9}));
}

TEST(BmpLoader, RowOrderFollowsTheSignOfTheHeight) {
  const std::vector<std::vector<uint32_t>> rows = {{0x010203, 0x040506}, {0x0A0B0C, 0x0D0E0F}};
  // A negative height marks a top-down file, so the first row written is picture row 0. Two 24-bit
  // pixels take six bytes and the stored row is padded to eight; RowBytes is expected to give the
  // six only.
  TBmpFixture f(2, -2, 24);
  f.Pixels = PackBmpRows(24, rows);
  TRef<TDirectBitmap> topDown = Load(WriteBmp(f));
  ASSERT_TRUE(topDown);
  EXPECT_EQ(test::RowBytes(topDown.get(), 0), (Bytes{3, 2, 1, 6, 5, 4}));
  // Only the sign changes and the pixel data stays the same, so the two rows must trade places.
  // 0x0A0B0C is stored low byte first and reads as 12, 11, 10.
  f.Height = 2;
  TRef<TDirectBitmap> bottomUp = Load(WriteBmp(f));
  EXPECT_EQ(test::RowBytes(bottomUp.get(), 1), (Bytes{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(test::RowBytes(bottomUp.get(), 0), (Bytes{12, 11, 10, 15, 14, 13}));
}

TEST(BmpLoader, ThirtyTwoBitsKeepTheFourthByteAsAlpha) {
  TBmpFixture f(2, 1, 32);
  // The first pixel has a zero fourth byte and the second 0x80. Both must come through unchanged:
  // zero is not turned into opaque, even in an uncompressed file.
  f.Pixels = PackBmpRows(32, {{0x00112233, 0x80445566}});
  TRef<TDirectBitmap> b = Load(WriteBmp(f));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->PixelFormat, PF_BGRA8);
  EXPECT_EQ(test::RowBytes(b.get(), 0), (Bytes{0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0x80}));
  f.Compression = BI_BITFIELDS;
  // Three masks after the plain header name the same layout without mentioning alpha, and the file
  // must still load.
  f.Masks = {0xFF0000, 0xFF00, 0xFF};
  EXPECT_TRUE(Load(WriteBmp(f)));
}

// Converts the one pixel of a 16-bit file to 24 bits.
Bytes SixteenBitPixel(uint32_t compression, std::vector<uint32_t> masks, uint16_t value,
                      TPixelFormat** format) {
  TBmpFixture f(1, 1, 16, compression);
  f.Masks = masks;
  f.Pixels = PackBmpRows(16, {{value}});
  TRef<TDirectBitmap> b = Load(WriteBmp(f));
  // A refused file gives an empty result and leaves *format as it was, so format means something
  // only after a non-empty one.
  if (!b) return {};
  *format = b->PixelFormat;
  // Converting to 24 bits shows which bits went to which channel. The expected values are shifted
  // up with zeros below: a full five-bit channel gives 31 * 8 = 248, a full six-bit green 63 * 4 =
  // 252.
  TRef<TBitmap> bgr(CONVERTBITMAP(b.get(), PF_BGR8, nullptr));
  return test::RowBytes(bgr.get(), 0);
}

TEST(BmpLoader, SixteenBitLayoutsKeepBlueInTheLowBits) {
  TPixelFormat* format = nullptr;
  // Uncompressed: X1R5G5B5.
  EXPECT_EQ(SixteenBitPixel(BI_RGB, {}, 0x7C00, &format), (Bytes{0, 0, 248}));
  EXPECT_EQ(format, GETPIXELFORMAT("X1R5G5B5"));
  EXPECT_EQ(SixteenBitPixel(BI_RGB, {}, 0x001F, &format), (Bytes{248, 0, 0}));
  // Bit fields with the 555 green mask.
  EXPECT_EQ(SixteenBitPixel(BI_BITFIELDS, {0x7C00, 0x3E0, 0x1F}, 0x03E0, &format),
            (Bytes{0, 248, 0}));
  EXPECT_EQ(format, GETPIXELFORMAT("X1R5G5B5"));
  // The 565 green mask: R5G6B5.
  EXPECT_EQ(SixteenBitPixel(BI_BITFIELDS, {0xF800, 0x7E0, 0x1F}, 0xF800, &format),
            (Bytes{0, 0, 248}));
  EXPECT_EQ(format, GETPIXELFORMAT("R5G6B5"));
  EXPECT_EQ(SixteenBitPixel(BI_BITFIELDS, {0xF800, 0x7E0, 0x1F}, 0x07E0, &format),
            (Bytes{0, 252, 0}));
  EXPECT_EQ(SixteenBitPixel(BI_BITFIELDS, {0xF800, 0x7E0, 0x1F}, 0x001F, &format),
            (Bytes{248, 0, 0}));
  // Any other green mask is refused.
  EXPECT_TRUE(SixteenBitPixel(BI_BITFIELDS, {0xF00, 0xF0, 0xF}, 0x0F0, &format).empty());
}

TEST(BmpLoader, Rle8RunsDeltasAndAbsoluteRuns) {
  TBmpFixture f(6, 3, 8, BI_RLE8);
  f.Palette = kPalette4;
  TRleWriter rle(false);
  // Two pixels of index 1 and three listed ones fill five of the six columns. The last is never
  // written and must show index 0, which is the palette's first colour and not black.
  rle.Run(2, 1).Absolute({2, 3, 1}).EndOfLine();  // file row 0 (picture row 2)
  // The delta counts from the start of file row 1, so it lands on row 2 at x = 2 and the run
  // covers columns 2 to 4.
  rle.Delta(2, 1).Run(3, 3).EndOfBitmap();        // skips row 1, then row 2 from x = 2
  f.Pixels = rle.Bytes;
  TRef<TDirectBitmap> b = Load(WriteBmp(f));
  ASSERT_TRUE(b);
  EXPECT_EQ(test::RowBytes(b.get(), 2), Bgr(kPalette4, {1, 1, 2, 3, 1, 0}));
  EXPECT_EQ(test::RowBytes(b.get(), 1), Bgr(kPalette4, {0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(test::RowBytes(b.get(), 0), Bgr(kPalette4, {0, 0, 3, 3, 3, 0}));
  // A delta from the start moves down one file row.
  f.Pixels = TRleWriter(false).Delta(2, 1).Run(3, 3).EndOfBitmap().Bytes;
  b = Load(WriteBmp(f));
  // File row 1 is the middle of three rows, so it is picture row 1 counted from either end.
  EXPECT_EQ(test::RowBytes(b.get(), 1), Bgr(kPalette4, {0, 0, 3, 3, 3, 0}));
  // Data that simply runs out of rows is a complete picture too.
  f.Pixels = TRleWriter(false).Run(6, 2).EndOfLine().Run(6, 2).EndOfLine().Run(6, 2).EndOfLine().Bytes;
  b = Load(WriteBmp(f));
  ASSERT_TRUE(b);
  EXPECT_EQ(test::RowBytes(b.get(), 0), Bgr(kPalette4, {2, 2, 2, 2, 2, 2}));
}

TEST(BmpLoader, Rle4AlternatesNibbles) {
  TBmpFixture f(7, -1, 4, BI_RLE4);
  f.Palette = kPalette4;
  // A run repeats its two nibbles high one first, so three pixels of 0x12 are 1, 2, 1. The listed
  // 3, 2, 1 follow, then one pixel from the high nibble of 0x30, which makes 3 + 3 + 1 = 7, the
  // full width.
  f.Pixels = TRleWriter(true).Run(3, 0x12).Absolute({3, 2, 1}).Run(1, 0x30).EndOfBitmap().Bytes;
  TRef<TDirectBitmap> b = Load(WriteBmp(f));
  ASSERT_TRUE(b);
  EXPECT_EQ(test::RowBytes(b.get(), 0), Bgr(kPalette4, {1, 2, 1, 3, 2, 1, 3}));
}

TEST(BmpLoader, RunLengthOverrunsAndShortDataFailTheFile) {
  // Rows are 8 bytes wide in the index buffer (width 6 padded); 2 rows hold 16.
  struct Case {
    const char* What;
    bool FourBit;
    // Offsets in the buffer are row * 8 + x. The nine-pixel run starts at 8 and would end at 17,
    // one past the 16 available; the twelve listed pixels start at 13 and would end at 25. In the
    // last case the code announces five indices but two follow.
    std::string Data;
  } cases[] = {
      {"run past the buffer", false, TRleWriter(false).Delta(0, 1).Run(9, 1).EndOfBitmap().Bytes},
      {"absolute past the buffer", false,
       TRleWriter(false).Delta(5, 1).Absolute({1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}).Bytes},
      {"delta far away, then a run", false, TRleWriter(false).Delta(200, 0).Run(1, 1).Bytes},
      {"rle4 run past the buffer", true, TRleWriter(true).Delta(0, 1).Run(17, 0x11).Bytes},
      {"ends without end codes", false, TRleWriter(false).Run(2, 1).Bytes},
      {"absolute run cut short", false, std::string("\0\5\1\2", 4)},
  };
  for (const Case& c : cases) {
    TBmpFixture f(6, 2, uint16_t(c.FourBit ? 4 : 8), c.FourBit ? BI_RLE4 : BI_RLE8);
  f.Palette = kPalette4;
    f.Pixels = c.Data;
    // Starts at -1 so that the check for 0 passes only if Load really stored a position.
    int64_t end = -1;
    EXPECT_FALSE(Load(WriteBmp(f), &end)) << c.What;
    EXPECT_EQ(end, 0) << c.What;
  }
}

TEST(BmpLoader, BadHeadersAreRefusedBeforeAnyAllocation) {
  TBmpFixture good(2, 2, 24);
  good.Pixels = PackBmpRows(24, {{1, 2}, {3, 4}});
  // Shows that the unchanged fixture loads, so each refusal below is due to the fields its case
  // alters.
  ASSERT_TRUE(Load(WriteBmp(good)));
  struct Case {
    const char* What;
    TBmpFixture F;
  } cases[] = {
      {"file size past the end", [&] { auto f = good; f.FileSizeDelta = 1; return f; }()},
      {"zero width", [&] { auto f = good; f.Width = 0; return f; }()},
      {"zero height", [&] { auto f = good; f.Height = 0; return f; }()},
      {"two planes", [&] { auto f = good; f.Planes = 2; return f; }()},
      {"7 bits", [&] { auto f = good; f.Bits = 7; return f; }()},
      {"compression 6", [&] { auto f = good; f.Compression = 6; return f; }()},
      {"0 bits, compression 4", [&] { auto f = good; f.Bits = 0; f.Compression = 4; return f; }()},
      {"24 bits run-length", [&] { auto f = good; f.Compression = BI_RLE8; return f; }()},
      {"8 bits with RLE4", [&] { auto f = good; f.Bits = 8; f.Compression = BI_RLE4; return f; }()},
      {"rows missing", [&] { auto f = good; f.Height = 3; return f; }()},
      {"huge rows missing", [&] { auto f = good; f.Width = 30000; f.Height = 8000; return f; }()},
      {"too many pixels", [&] { auto f = good; f.Width = 32768; f.Height = -8193; return f; }()},
      {"too wide", [&] { auto f = good; f.Width = 32769; return f; }()},
      {"height of -2^31", [&] { auto f = good; f.Height = INT32_MIN; return f; }()},
      {"rle too big", [&] {
         auto f = good; f.Bits = 8; f.Compression = BI_RLE8; f.Width = 32768; f.Height = 32768;
         f.Palette = {kPalette4[0], kPalette4[1]};
         // A run of two pixels and an end-of-bitmap code are complete run-length data for 2^30
         // announced pixels. Short data is normal here, so the file's length cannot give the
         // excess away; the dimensions must.
         f.Pixels = std::string("\x02\x01\x00\x01", 4);
         return f; }()},
  };
  // With 64 MiB to spare, any picture these headers announce fails to allocate, and that ends
  // the child: a check that came after the allocation would fail the test.
  const auto refuseAll = [&] {
    for (const Case& c : cases) {
      int64_t end = -1;
      // The file is written under the memory limit too, which works because it carries only a few
      // pixel bytes whatever its header announces.
      EXPECT_FALSE(Load(WriteBmp(c.F), &end)) << c.What;
      EXPECT_EQ(end, 0) << c.What;
    }
  };
  EXPECT_EQ(test::RunWithAddressSpaceLimit(64 << 20, refuseAll), 0);
  EXPECT_FALSE(Load("BM"));
  // Everything but the two magic letters is still sound.
  EXPECT_FALSE(Load(WriteBmp(good).replace(0, 2, "MB")));
}

TEST(BmpLoader, ImageLoaderWrapsThePictureAndHandsBackFailures) {
  TBmpFixture f(2, 1, 24);
  f.Pixels = PackBmpRows(24, {{0xFF0000, 0x00FF00}});
  // The two leading bytes make the picture start at offset 2, so a loader that counted from the
  // start of the stream would fail.
  TRef<TStream> s(new TStringStream("xx" + WriteBmp(f)));
  s->SETPOSITION(2);
  // This extra reference is for LOADIMAGEEX to give up. The count of 1 checked below, with the
  // image still alive, shows that it was released and that the image keeps no hold on the stream.
  _ADDREF(s.get());
  TRef<TImage> image(LOADIMAGEEX(s.get(), u"picture.DIB", true));
  ASSERT_TRUE(image);
  EXPECT_EQ(s->GetRefCount(), 1);
  TBitmap* level0 = image->GETORIGINALBITMAP();
  EXPECT_TRUE(INHERITSFROM(level0->CLASSTYPE(), TSysBitmap::CLASS()));
  EXPECT_EQ(test::RowBytes(level0, 0), (Bytes{0, 0, 255, 0, 255, 0}));
  TBitmap* level1 = image->Store->GETBITMAP(1, PF_BGRA8, nullptr);
  ASSERT_NE(level1, nullptr);
  EXPECT_EQ(level1->Width, 1);

  TRef<TStream> bad(new TStringStream("xxBMnothing"));
  bad->SETPOSITION(2);
  EXPECT_EQ(LOADBMP(bad.get(), u"a.bmp", false, DEFLOADFILTER), nullptr);
  // The failed load goes back to where it began, 2, and not to the start of the stream.
  EXPECT_EQ(bad->GETPOSITION(), 2);
}

}  // namespace
}  // namespace sp
