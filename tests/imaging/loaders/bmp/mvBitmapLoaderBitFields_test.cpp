// 32-bit pictures with bit fields: the usual B, G, R, A layout loads as it stands, any other
// layout is refused so that the next loader reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "BmpHeaderWriter.h"
#include "BmpWriter.h"
#include "imaging/loaders/bmp/mvBitmapLoader.h"

namespace sp {
namespace {

using Bytes = std::vector<uint8_t>;
using test::PutLE;

constexpr uint32_t kR = 0x00FF0000, kG = 0x0000FF00, kB = 0x000000FF, kA = 0xFF000000;

// A 2 × 1 32-bit file with the given information header size. Masks go after a 40-byte header,
// inside a larger one.
std::string BitFieldsFile(uint32_t headerSize, const std::vector<uint32_t>& masks,
                          uint32_t compression = BI_BITFIELDS) {
  test::TBmpFixture f(2, 1, 32, compression);
  f.Pixels = test::PackBmpRows(32, {{0x80112233, 0x00445566}});
  if (headerSize > 40) return test::WriteBmpWithLargeHeader(f, headerSize, masks);
  f.Masks = masks;
  return test::WriteBmp(f);
}

TEST(BmpBitFields, UsualLayoutLoadsAsStoredInEveryHeaderSize) {
  struct Case {
    uint32_t HeaderSize;
    std::vector<uint32_t> Masks;
    uint32_t Compression;
  } cases[] = {
      {40, {kR, kG, kB}, BI_BITFIELDS},
      {52, {kR, kG, kB}, BI_BITFIELDS},
      {56, {kR, kG, kB, kA}, BI_BITFIELDS},
      {108, {kR, kG, kB, kA}, BI_BITFIELDS},
      {124, {kR, kG, kB, kA}, BI_BITFIELDS},
      // Without bit fields the masks are never looked at.
      {124, {kA, kB, kG, kR}, BI_RGB},
  };
  for (const Case& c : cases) {
    TRef<TStream> s(new TStringStream(BitFieldsFile(c.HeaderSize, c.Masks, c.Compression)));
    TRef<TDirectBitmap> b(LOADBITMAP(s.get(), true));
    ASSERT_TRUE(b) << c.HeaderSize;
    EXPECT_EQ(b->PixelFormat, PF_BGRA8);
    EXPECT_EQ(test::RowBytes(b.get(), 0), (Bytes{0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0x00}))
        << c.HeaderSize;
  }
}

TEST(BmpBitFields, OtherLayoutsAreLeftToTheNextLoader) {
  struct Case {
    const char* Name;
    uint32_t HeaderSize;
    std::vector<uint32_t> Masks;
  } cases[] = {
      {"red in the top byte, alpha in the low byte", 124, {kA, kR, kG, 0xFF}},
      {"red and blue swapped", 40, {kB, kG, kR}},
      {"channels one byte up", 40, {kA, kR, kG}},
      {"no alpha in a header that has an alpha mask", 124, {kR, kG, kB, 0}},
      {"alpha mask not in the top byte", 56, {kR, kG, kB, 0x00FF0000}},
      {"ten-bit channels", 124, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
      {"masks cut off", 40, {kR, kG}},
  };
  for (const Case& c : cases) {
    std::string file = BitFieldsFile(c.HeaderSize, c.Masks);
    // The masks cut off: the file, as its header says, ends after two of them.
    if (c.Masks.size() == 2) {
      file.resize(54 + 8);
      std::string size;
      PutLE(size, file.size(), 4);
      file.replace(2, 4, size);
    }
    TRef<TStream> s(new TStringStream(file));
    s->SETPOSITION(0);
    EXPECT_EQ(LOADBITMAP(s.get(), true), nullptr) << c.Name;
    EXPECT_EQ(s->GETPOSITION(), 0) << c.Name;
  }
}

}  // namespace
}  // namespace sp
