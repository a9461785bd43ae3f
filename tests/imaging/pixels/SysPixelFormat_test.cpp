/*
 * Checks how format strings become pixel formats and how pixels are converted between them. A
 * string is parsed into channels, from which sizes and flags are derived, and asking for the same
 * string again returns the same object. GETCONVERTOPERATOR chooses a converter for a destination
 * and source pair and keeps it, so later calls, from other tests too, get that same converter. The
 * conversion tests compare its output with bytes worked out by hand, with a per-pixel rule or with
 * the general byte converter.
 */
#include "imaging/pixels/SysPixelFormat.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "CaptureStdout.h"
#include "imaging/pixels/PixelKernels.h"

namespace sp {
namespace {

using Bytes = std::vector<uint8_t>;

// Also checks, for each string parsed here, that the stored count agrees with the list of
// channels.
std::vector<TPixValue> Channels(std::string_view s) {
  TConvertFormat f;
  STRTOCONVERT(s, f);
  EXPECT_EQ(f.Count, int32_t(f.Channels.size()));
  return f.Channels;
}

// Converts count pixels from the start of the input. The destination format comes first, as in
// GETCONVERTOPERATOR, and the 0xEE filling shows up any output byte the converter did not write.
Bytes Convert(TPixelFormat* dst, TPixelFormat* src, const Bytes& in, int32_t count = 1) {
  Bytes out(size_t(dst->BytesPerPixel) * count, 0xEE);
  GETCONVERTOPERATOR(dst, src)->CONVERT(out, in, 0, 0, count);
  return out;
}

// The last channel in the text takes the lowest bits. A8R8G8B8 therefore starts with blue, and on
// a little-endian machine its bytes lie in memory as B, G, R, A.
TEST(PixelFormat, ParsesChannelsFromTheLowBitsUp) {
  using V = std::vector<TPixValue>;
  // Letters may be lower case and separators are skipped, but a space still ends a number, so "R8
  // 8" has two channels. An unknown letter such as Q leaves a filler of its width, letters without
  // digits yield nothing, and Y is stored as an alpha channel.
  struct Case {
    const char* Text;
    V Expected;
  } cases[] = {
      {"A8R8G8B8", V{{PK_BLUE, 8}, {PK_GREEN, 8}, {PK_RED, 8}, {PK_ALPHA, 8}}},
      {"B5G5R5X1", V{{PK_FILLER, 1}, {PK_RED, 5}, {PK_GREEN, 5}, {PK_BLUE, 5}}},
      {"a8 r8-g8_b8", V{{PK_BLUE, 8}, {PK_GREEN, 8}, {PK_RED, 8}, {PK_ALPHA, 8}}},
      {"Y8", V{{PK_ALPHA, 8}}},
      // A later letter replaces an earlier one; digits without a letter make a filler.
      {"AR8", V{{PK_RED, 8}}},
      {"8R4", V{{PK_RED, 4}, {PK_FILLER, 8}}},
      {"R8 8", V{{PK_FILLER, 8}, {PK_RED, 8}}},
      {"R5Q6", V{{PK_FILLER, 6}, {PK_RED, 5}}},
      {"", V{}},
      {"ARGB", V{}},
  };
  for (const Case& c : cases) EXPECT_EQ(Channels(c.Text), c.Expected) << c.Text;
}

TEST(PixelFormat, DerivesSizesAndFlags) {
  // Bits are rounded up to whole bytes, so 25 bits take 4. The empty format has 0 bits but still 1
  // byte per pixel. Y8 counts as having alpha and no colour, because its one channel is stored as
  // alpha.
  struct Case {
    const char* Text;
    int32_t Bytes, Bits;
    bool HasAlpha, NonByteAligned;
    TColorType Type;
  } cases[] = {
      {"A8R8G8B8", 4, 32, true, false, ctColorAlpha},
      {"R8G8B8", 3, 24, false, false, ctColor},
      {"B5G5R5X1", 2, 16, false, true, ctColor},
      {"B5G6R5", 2, 16, false, true, ctColor},
      {"Y8", 1, 8, true, false, ctNoColor},
      {"A8", 1, 8, true, false, ctNoColor},
      // Filler widths do not make a format non-aligned.
      {"X1R8G8B8", 4, 25, false, false, ctColor},
      {"", 1, 0, false, false, ctNoColor},
  };
  for (const Case& c : cases) {
    TCommonPixelFormat* f = GETCOMMONPIXELFORMAT(c.Text);
    EXPECT_EQ(f->Name, c.Text);
    EXPECT_EQ(f->BytesPerPixel, c.Bytes) << c.Text;
    EXPECT_EQ(f->BitsPerPixel, c.Bits) << c.Text;
    EXPECT_EQ(f->HasAlpha, c.HasAlpha) << c.Text;
    EXPECT_EQ(f->NonByteAligned, c.NonByteAligned) << c.Text;
    EXPECT_EQ(f->ColorType, c.Type) << c.Text;
    EXPECT_FALSE(f->Premultiplied) << c.Text;
  }
}

TEST(PixelFormat, OneObjectPerStringAndSharedConstants) {
  EXPECT_EQ(GETCOMMONPIXELFORMAT("A8R8G8B8"), PF_BGRA8);
  EXPECT_EQ(GETPIXELFORMAT("R8G8B8"), PF_BGR8);
  // The premultiplied format has the same channels as the straight one but is a separate object.
  // The string A8R8G8B8 leads to the straight one, so the premultiplied format has to be named by
  // its constant.
  auto* premul = static_cast<TCommonPixelFormat*>(PF_PREMULBGRA8);
  auto* straight = static_cast<TCommonPixelFormat*>(PF_BGRA8);
  EXPECT_NE(premul, straight);
  EXPECT_EQ(premul->Format.Channels, straight->Format.Channels);
  EXPECT_TRUE(PF_PREMULBGRA8->Premultiplied);
  EXPECT_TRUE(PF_PREMULRGBA8->Premultiplied);
  for (TPixelFormat* f :
       {PF_GRAY8, PF_ALPHA8, PF_BGR8, PF_BGRA8, PF_RGB8, PF_RGBA8, PF_RGB565, PF_RGB555, PF_BGRX8})
    EXPECT_FALSE(f->Premultiplied) << f->Name;
}

TEST(PixelFormat, AFormatStringNeverFindsAConverter) {
  // Creates the converter first, so that its key exists when the same text is asked for as a
  // format. The text must then be parsed like any other string: 24 bits from R8G8B8 and 32 from
  // A8R8G8B8 make 56.
  GETCONVERTOPERATOR(PF_BGRA8, PF_BGR8);
  TPixelFormat* f = GETPIXELFORMAT(GETCONVERTSTR(PF_BGRA8, PF_BGR8));
  ASSERT_NE(dynamic_cast<TCommonPixelFormat*>(f), nullptr);
  EXPECT_EQ(f->BitsPerPixel, 56);
}

TEST(PixelConverter, SharedLayoutsFromBGRA) {
  // Blue 0x10, green 0x20, red 0x30, alpha 0x40. For PF_RGB565 these shrink to blue 2, green 8 and
  // red 6, and 6 + (8 << 5) + (2 << 11) = 0x1106, stored low byte first. The grey format receives
  // the alpha byte, not a brightness worked out from the colours, and a filler byte is written as
  // zero. Premultiplied blue is 0x10 × 0x40 >> 8 = 4.
  const Bytes bgra{0x10, 0x20, 0x30, 0x40};
  struct Case {
    TPixelFormat* Dst;
    Bytes Expected;
  } cases[] = {
      {PF_BGRA8, {0x10, 0x20, 0x30, 0x40}},
      {PF_BGR8, {0x10, 0x20, 0x30}},
      {PF_RGB8, {0x30, 0x20, 0x10}},
      {PF_RGBA8, {0x30, 0x20, 0x10, 0x40}},
      {PF_BGRX8, {0x30, 0x20, 0x10, 0x00}},
      {PF_ALPHA8, {0x40}},
      {PF_GRAY8, {0x40}},
      // R bits 0-4, G bits 5-10, B bits 11-15.
      {PF_RGB565, {0x06, 0x11}},
      // Filler bit 0, R bits 1-5, G bits 6-10, B bits 11-15.
      {PF_RGB555, {0x0C, 0x11}},
      {PF_PREMULBGRA8, {0x04, 0x08, 0x0C, 0x40}},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.Dst, PF_BGRA8, bgra), c.Expected) << c.Dst->Name;
}

TEST(PixelConverter, SharedLayoutsToBGRA) {
  // Here blue has the low five bits, the reverse of PF_RGB565, so 0x1F becomes full blue. Among
  // the widening cases below, zero stays zero and gets no ones: a 5-bit red of 1 becomes 8 + 7 =
  // 15, but 0 remains 0. A source without alpha comes out opaque.
  TPixelFormat* r565 = GETPIXELFORMAT("R5G6B5");
  struct Case {
    TPixelFormat* Src;
    Bytes In;
    Bytes Expected;
  } cases[] = {
      {PF_BGR8, {1, 2, 3}, {1, 2, 3, 255}},
      {PF_RGB8, {1, 2, 3}, {3, 2, 1, 255}},
      {PF_RGBA8, {1, 2, 3, 4}, {3, 2, 1, 4}},
      {PF_BGRX8, {1, 2, 3, 4}, {3, 2, 1, 255}},
      {PF_ALPHA8, {77}, {0, 0, 0, 77}},
      // Widening through the bit converter fills the new low bits with ones.
      {PF_RGB565, {0xFF, 0xFF}, {255, 255, 255, 255}},
      {PF_RGB565, {0x00, 0x00}, {0, 0, 0, 255}},
      {PF_RGB555, {0x02, 0x00}, {0, 0, 15, 255}},
      {r565, {0x1F, 0x00}, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(PF_BGRA8, c.Src, c.In), c.Expected) << c.Src->Name;
}

TEST(PixelConverter, SixteenBitSpecialsLeaveLowBitsZero) {
  TPixelFormat* r565 = GETPIXELFORMAT("R5G6B5");
  TPixelFormat* x555 = GETPIXELFORMAT("X1R5G5B5");
  EXPECT_NE(dynamic_cast<TR5G6B5ToBGR8*>(GETCONVERTOPERATOR(PF_BGR8, r565)), nullptr);
  // This converter only shifts, so full channels stop short of 255: 31 << 3 = 248 for red and
  // blue, 63 << 2 = 252 for green.
  EXPECT_EQ(Convert(PF_BGR8, r565, {0xFF, 0xFF}), (Bytes{248, 252, 248}));
  EXPECT_EQ(Convert(PF_BGR8, r565, {0x1F, 0x00}), (Bytes{248, 0, 0}));
  EXPECT_EQ(Convert(PF_BGR8, x555, {0x00, 0x7C}), (Bytes{0, 0, 248}));
  EXPECT_EQ(Convert(PF_BGR8, x555, {0xE0, 0x03}), (Bytes{0, 248, 0}));
  // The shared 16-bit formats go through the bit converter and widen with ones.
  EXPECT_EQ(Convert(PF_BGR8, PF_RGB565, {0x1F, 0x00}), (Bytes{0, 0, 255}));
}

TEST(PixelConverter, GreyAndAlphaToColour) {
  // Both formats store one alpha channel. When the destination has no alpha, the byte is copied to
  // all three colours, whereas PF_ALPHA8 to PF_BGRA8 sets alpha alone and leaves the colours
  // black.
  for (TPixelFormat* src : {PF_ALPHA8, PF_GRAY8}) {
    EXPECT_EQ(Convert(PF_BGR8, src, {0x9C}), (Bytes{0x9C, 0x9C, 0x9C}));
    EXPECT_EQ(Convert(PF_RGB8, src, {0x9C}), (Bytes{0x9C, 0x9C, 0x9C}));
    // 0x9C: 5 top bits 19, 6 top bits 39.
    EXPECT_EQ(Convert(PF_RGB565, src, {0x9C}), (Bytes{0xF3, 0x9C}));
    // Each colour is 19 and bit 0 stays clear for the filler: (19 << 1) + (19 << 6) + (19 << 11) =
    // 0x9CE6, low byte first.
    EXPECT_EQ(Convert(PF_RGB555, src, {0x9C}), (Bytes{0xE6, 0x9C}));
  }
}

TEST(PixelConverter, ChoosesByLayoutAndCaches) {
  TConvertOperator* same = GETCONVERTOPERATOR(PF_BGRA8, PF_BGRA8);
  EXPECT_NE(dynamic_cast<TDirectConvertor*>(same), nullptr);
  EXPECT_EQ(GETCONVERTOPERATOR(PF_BGRA8, PF_BGRA8), same);
  // Formats with whole-byte channels can use the byte converter; one with 5 or 6 bit channels, as
  // in the next check, needs the bit converter.
  EXPECT_NE(dynamic_cast<TByteConvertor*>(GETCONVERTOPERATOR(PF_RGB8, PF_BGRX8)), nullptr);
  EXPECT_NE(dynamic_cast<TBitConvertor*>(GETCONVERTOPERATOR(PF_BGRA8, PF_RGB565)), nullptr);
  // A source without alpha becomes opaque, and premultiplying by full alpha changes nothing, so
  // the plain expansion also serves the premultiplied destination.
  EXPECT_NE(dynamic_cast<TRGBToRGBA*>(GETCONVERTOPERATOR(PF_PREMULBGRA8, PF_BGR8)), nullptr);
  // One class serves both BGRA and RGBA order: the three colours are scaled alike, and source and
  // destination agree on their order.
  EXPECT_NE(dynamic_cast<TBGRAToPremulBGRA*>(GETCONVERTOPERATOR(PF_PREMULRGBA8, PF_RGBA8)),
            nullptr);
  EXPECT_EQ(GETCONVERTER(PF_BGR8, PF_BGRA8), GETCONVERTOPERATOR(PF_BGR8, PF_BGRA8));
  // The text names the source first, although the arguments give the destination first.
  EXPECT_EQ(GETCONVERTSTR(PF_BGRA8, PF_BGR8), "R8G8B8->A8R8G8B8");
}

TEST(PixelConverter, BitConverterSharesTablesBetweenKindsOfEqualWidths) {
  auto* c = dynamic_cast<TBitConvertor*>(GETCONVERTOPERATOR(PF_BGRA8, PF_RGB565));
  ASSERT_NE(c, nullptr);
  const TBitConvert& plan = c->Plan();
  // Red and blue both widen from 5 to 8 bits and so use one table, while green, from 6 bits, needs
  // its own. Alpha has no source channel: its offset is -1 and the default 255 is written instead.
  EXPECT_EQ(plan.TableOffset[PK_RED], plan.TableOffset[PK_BLUE]);
  EXPECT_NE(plan.TableOffset[PK_RED], plan.TableOffset[PK_GREEN]);
  EXPECT_EQ(plan.TableOffset[PK_ALPHA], -1);
  EXPECT_EQ(plan.DefValue[PK_ALPHA], 255u);
  EXPECT_EQ(plan.SrcBytes, 2);
  EXPECT_EQ(plan.DstBytes, 4);
}

TEST(PixelConverter, PremultipliesWithAShiftBy8) {
  // The four pixels cover half, zero, full and lowest alpha. 100 × 128 >> 8 = 50, and 255 × 1 >> 8
  // = 0. Full alpha has to be a plain copy, since the shift would turn 3 into 3 × 255 >> 8 = 2.
  Bytes in{100, 50, 200, 128, 9, 9, 9, 0, 1, 2, 3, 255, 255, 255, 255, 1};
  EXPECT_EQ(Convert(PF_PREMULBGRA8, PF_BGRA8, in, 4),
            (Bytes{50, 25, 100, 128, 0, 0, 0, 0, 1, 2, 3, 255, 0, 0, 0, 1}));
}

// Runs of every length check the vector loops (and the portable ones) against the per-pixel rule.
TEST(PixelConverter, FastRunsMatchThePerPixelRule) {
  std::mt19937 random(7);
  for (int32_t count = 1; count <= 140; ++count) {
    // Lengths 1 to 70 ask for the vector loops, and 71 to 140 run the portable ones.
    PixelKernels::SetVectorised(count <= 70);
    Bytes rgb(3 * count), rgba(4 * count);
    for (auto& b : rgb) b = uint8_t(random());
    // About a third of the bytes are 0 or 255, so pixels that must be cleared or copied unchanged
    // turn up among the blended ones.
    for (auto& b : rgba) b = uint8_t(random() % 3 == 0 ? (random() % 2) * 255 : random());
    Bytes expandRef, premulRef, dropRef;
    for (int32_t i = 0; i < count; ++i) {
      expandRef.insert(expandRef.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255});
      const uint8_t* p = &rgba[4 * i];
      dropRef.insert(dropRef.end(), {p[0], p[1], p[2]});
      if (p[3] == 255)
        premulRef.insert(premulRef.end(), p, p + 4);
      else if (p[3] == 0)
        premulRef.insert(premulRef.end(), {0, 0, 0, 0});
      else
        premulRef.insert(premulRef.end(), {uint8_t(p[0] * p[3] >> 8), uint8_t(p[1] * p[3] >> 8),
                                           uint8_t(p[2] * p[3] >> 8), p[3]});
    }
    EXPECT_EQ(Convert(PF_BGRA8, PF_BGR8, rgb, count), expandRef) << count;
    EXPECT_EQ(Convert(PF_BGR8, PF_BGRA8, rgba, count), dropRef) << count;
    EXPECT_EQ(Convert(PF_PREMULBGRA8, PF_BGRA8, rgba, count), premulRef) << count;
  }
  PixelKernels::SetVectorised(true);
}

// The pairs with vector loops of their own must give what the byte converter gives, on both
// loops, row by row over odd sizes, with alpha and grey bytes at their edge values, and must not
// write past a row.
TEST(PixelConverter, VectorPairsGiveWhatTheByteConverterGives) {
  // Each pair is destination, then source.
  const std::pair<TPixelFormat*, TPixelFormat*> pairs[] = {
      {PF_BGRA8, PF_RGB8},        {PF_PREMULBGRA8, PF_RGB8},  {PF_RGBA8, PF_BGR8},
      {PF_PREMULRGBA8, PF_BGR8},  {PF_BGR8, PF_RGB8},         {PF_RGB8, PF_BGR8},
      {PF_BGRA8, PF_RGBA8},       {PF_PREMULBGRA8, PF_RGBA8}, {PF_RGBA8, PF_BGRA8},
      {PF_PREMULRGBA8, PF_BGRA8}, {PF_BGRA8, PF_GRAY8},       {PF_PREMULBGRA8, PF_GRAY8},
      {PF_RGBA8, PF_GRAY8},       {PF_PREMULRGBA8, PF_GRAY8}, {PF_BGRA8, PF_ALPHA8},
      {PF_PREMULBGRA8, PF_ALPHA8}, {PF_RGBA8, PF_ALPHA8},     {PF_PREMULRGBA8, PF_ALPHA8},
  };
  const uint8_t edges[] = {0, 1, 254, 255};
  const int32_t widths[] = {1, 3, 7, 9, 11, 13, 21, 31, 33, 101, 1001};
  std::mt19937 random(19);
  for (auto [dst, src] : pairs) {
    TConvertOperator* fast = GETCONVERTOPERATOR(dst, src);
    // If the general converter had been chosen for a pair, the comparison below would test it
    // against itself and prove nothing.
    EXPECT_EQ(dynamic_cast<TByteConvertor*>(fast), nullptr) << GETCONVERTSTR(dst, src);
    // Built directly, because a lookup would return the fast converter. This constructor takes the
    // source format first, the reverse of the lookup functions.
    TRef<TByteConvertor> generic(new TByteConvertor(*static_cast<TCommonPixelFormat*>(src),
                                                    *static_cast<TCommonPixelFormat*>(dst)));
    const int32_t sb = src->BytesPerPixel, db = dst->BytesPerPixel;
    for (bool vectorised : {true, false}) {
      PixelKernels::SetVectorised(vectorised);
      for (int32_t width : widths) {
        for (int32_t y = 0; y < 5; ++y) {
          Bytes row(size_t(width * sb));
          for (size_t i = 0; i < row.size(); ++i) {
            // One-byte sources are alpha or grey, and four-byte ones have alpha last. Roughly half
            // of these bytes get an edge value, where rounding and special cases show.
            const bool alphaByte = sb == 1 || (sb == 4 && i % 4 == 3);
            row[i] = alphaByte && random() % 2 ? edges[random() % 4] : uint8_t(random());
          }
          // Eight spare bytes after the row must still hold 0xEE in both buffers afterwards.
          Bytes want(size_t(width * db) + 8, 0xEE), got(want);
          generic->COPYPIXELS(want.data(), row.data(), width);
          fast->COPYPIXELS(got.data(), row.data(), width);
          ASSERT_EQ(got, want) << GETCONVERTSTR(dst, src) << " width " << width << " row " << y
                               << " vectorised " << vectorised;
        }
      }
    }
  }
  PixelKernels::SetVectorised(true);
}

TEST(PixelConverter, ConvertsAtIndexAndOffsetWithinBounds) {
  TConvertOperator* c = GETCONVERTOPERATOR(PF_BGRA8, PF_BGR8);
  Bytes src{9, 9, 1, 2, 3, 4, 5, 6};
  std::vector<TFColorA> dst(3);
  // The arguments after the buffers are the destination index in pixels, the source offset in
  // bytes and the pixel count. Two pixels of 3 bytes from offset 2 end exactly at byte 8, so this
  // call just fits, and dst[0] stays untouched.
  c->CONVERTTOFCOLORA(dst, src, 1, 2, 2);
  EXPECT_EQ(dst[0], CLA_TRANSPARENT);
  EXPECT_EQ(dst[1], (TFColorA{1, 2, 3, 255}));
  EXPECT_EQ(dst[2], (TFColorA{4, 5, 6, 255}));

  test::CaptureStdout capture;
  // Index 2 plus 2 pixels needs four entries where three exist. In the next call, offset 3 plus 6
  // bytes goes one byte past the source.
  c->CONVERTTOFCOLORA(dst, src, 2, 2, 2);  // destination too short
  c->CONVERTTOFCOLORA(dst, src, 0, 3, 2);  // source too short
  c->CONVERTTOFCOLORA(dst, src, -1, 0, 1);
  c->CONVERTTOFCOLORA(dst, src, 0, 0, 0);  // nothing to do, nothing reported
  std::string out = capture.Finish();
  // One line for each of the three refused calls and none for the empty one.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
  EXPECT_NE(out.find("Assertion: TRGBToRGBA.Convert - Out of Bounds at "), std::string::npos);
  EXPECT_EQ(dst[0], CLA_TRANSPARENT);
  // The first refused call had room for one pixel at index 2. The old value is still there, so a
  // call that does not fit writes nothing at all, not even the part that would.
  EXPECT_EQ(dst[2], (TFColorA{4, 5, 6, 255}));
}

// Counts its disposals in a variable outside the object, since the count is read after the
// converter has been freed.
struct TrackedConverter : TDirectConvertor {
  explicit TrackedConverter(int* disposals) : TDirectConvertor(1), Disposals(disposals) {}
  int* Disposals;

 protected:
  void DISPOSE() override {
    ++*Disposals;
    TDirectConvertor::DISPOSE();
  }
};

TEST(PixelConverter, SettingAConverterFreesTheOneItReplaces) {
  // Unusual strings are used because the converters set here stay in the shared table after the
  // test and must not displace those of the real formats.
  TPixelFormat* a = GETPIXELFORMAT("X8");
  TPixelFormat* b = GETPIXELFORMAT("Y8X0");
  int firstDisposals = 0, secondDisposals = 0;
  auto* first = new TrackedConverter(&firstDisposals);
  auto* second = new TrackedConverter(&secondDisposals);
  // The table takes over the converter, which is why nothing here deletes it.
  SETCONVERTOPERATOR(b, a, first);
  EXPECT_EQ(GETCONVERTOPERATOR(b, a), first);
  SETCONVERTOPERATOR(b, a, second);
  EXPECT_EQ(firstDisposals, 1);
  EXPECT_EQ(secondDisposals, 0);
  EXPECT_EQ(GETCONVERTOPERATOR(b, a), second);
  // Ends with an untracked converter in the table. A tracked one left there would count its later
  // disposal into a local variable that no longer exists.
  SETCONVERTOPERATOR(b, a, new TDirectConvertor(1));
  EXPECT_EQ(secondDisposals, 1);
}

TEST(PixelConverter, NilFormatsAreReported) {
  test::CaptureStdout capture;
  EXPECT_EQ(GETCONVERTOPERATOR(nullptr, PF_BGR8), nullptr);
  // rfind from position 0 tests whether the text starts this way; the line number that follows is
  // left open because it changes with edits.
  EXPECT_EQ(capture.Finish().rfind("Assertion:  at SysPixelFormat.cpp line:", 0), 0u);
}

}  // namespace
}  // namespace sp
