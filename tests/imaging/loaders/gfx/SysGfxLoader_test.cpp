/*
 * Builds packed picture files, a header of named text fields followed by a deflated BMP file, and
 * checks what the loader makes of them. Load places each file behind a short prefix and uses
 * either the loader it is handed or, without one, the choice made from the registered loaders. Two
 * kinds of failure are kept apart. A bad header is refused with the stream put back, while a good
 * header with a bad payload still gives a picture of the declared size, all green.
 */
#include "imaging/loaders/gfx/SysGfxLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "GfxWriter.h"
#include "LoaderFixtures.h"

namespace sp {
namespace {

using test::GfxFields;
using test::TGfxFields;
using test::RawDeflateText;
using test::WriteGfx;

// The colour expected in each pixel when the header is good but the payload cannot be used.
constexpr TFColorA kGreenPixel = CLA_GREEN;

// A 2 × 2 32-bit bitmap file, top-down, with distinct pixels.
std::string Bmp2x2() {
  // The negative height keeps the rows in the order written. The alpha bytes 0x80, 0xFF, 0x00 and
  // 0x11 all differ, so a lost or forced alpha shows.
  test::TBmpFixture f(2, -2, 32);
  f.Pixels = test::PackBmpRows(32, {{0x80102030, 0xFF405060}, {0x00708090, 0x11A0B0C0}});
  return test::WriteBmp(f);
}

// The file follows three other bytes, so that a loader must keep to the position it was given.
test::TLoaded Load(const std::string& file, const std::u16string& name = u"a.mvgfx",
                   TImageLoadFunc loader = nullptr) {
  return test::LoadPicture(file, name, loader, "pre");
}

TEST(GfxLoader, DecodesThePackedBitmapUnderEveryRegisteredName) {
  // The same bytes are loaded under each name, so a packed file has to be recognised by its
  // content even when it is called .png or .bmp.
  const std::string file = WriteGfx(GfxFields(2, 2), RawDeflateText(Bmp2x2()));
  for (const char16_t* name : {u"a.mvgfx", u"a.bmp", u"a.DIB", u"a.png", u"a.gif|framesatlas"}) {
    test::TLoaded r = Load(file, name);
    ASSERT_NE(r.Picture, nullptr);
    EXPECT_EQ(r.Store->GetParams().PixelFormat, PF_BGRA8);
    EXPECT_EQ(r.Store->GetParams().Width, 2);
    // Pixels are stored low byte first: 0x80102030 becomes 0x30, 0x20, 0x10 with alpha 0x80.
    EXPECT_EQ(test::PixelsA(r.Picture), (std::vector<TFColorA>{{0x30, 0x20, 0x10, 0x80},
                                                         {0x60, 0x50, 0x40, 0xFF},
                                                         {0x90, 0x80, 0x70, 0x00},
                                                         {0xC0, 0xB0, 0xA0, 0x11}}));
    // Smaller levels come from the store base.
    TBitmap* level1 = r.Store->GETBITMAP(1, nullptr, nullptr);
    ASSERT_NE(level1, nullptr);
    EXPECT_EQ(level1->Width, 1);
  }
}

TEST(GfxLoader, PlainBitmapFilesAreLeftToTheBitmapLoader) {
  test::TLoaded declined = Load(Bmp2x2(), u"a.bmp", LOADGFX);
  EXPECT_FALSE(declined.Store);
  // Three is the length of the prefix, so the stream is back at the file's first byte and another
  // loader can read it.
  EXPECT_EQ(declined.Position, 3);
  test::TLoaded taken = Load(Bmp2x2(), u"a.bmp");
  ASSERT_NE(taken.Picture, nullptr);
  // With no loader named the same file does load, and the null cast shows that the store came from
  // somewhere other than the packed format.
  EXPECT_EQ(dynamic_cast<TGfxBitmapStore*>(taken.Store.get()), nullptr);
}

TEST(GfxLoader, HeadersWithoutSoundRequiredFieldsAreRefused) {
  // The payload is sound in all cases, so a refusal must come from the header.
  const std::string payload = RawDeflateText(Bmp2x2());
  struct Case {
    const char* What;
    // A number must be digits to its end, so "2x" is no width. 30000 by 30000 has shorter sides
    // than the 40000 case but makes 900 million pixels. In the bad name, 0xC3 opens a two-byte
    // UTF-8 sequence that "(" cannot finish.
    std::string File;
  } cases[] = {
      {"no fields", WriteGfx({}, payload)},
      {"width with trailing letters",
       WriteGfx({{"File", "f"}, {"Width", "2x"}, {"Height", "2"}, {"OriginalSize", "1"}}, payload)},
      {"height missing", WriteGfx({{"File", "f"}, {"Width", "2"}, {"OriginalSize", "1"}}, payload)},
      {"zero width", WriteGfx(GfxFields(0, 2), payload)},
      {"width past the size limit", WriteGfx(GfxFields(40000, 2), payload)},
      {"too many pixels", WriteGfx(GfxFields(30000, 30000), payload)},
      {"name not UTF-8", WriteGfx({{"\xC3(", "x"}}, payload)},
      {"ends inside the field count", std::string("MVGF\x01", 5)},
      {"wrong magic", "MVGX" + WriteGfx(GfxFields(2, 2), payload).substr(4)},
  };
  for (const Case& c : cases) {
    test::TLoaded r = Load(c.File, u"a.mvgfx", LOADGFX);
    EXPECT_FALSE(r.Store) << c.What;
    EXPECT_EQ(r.Position, 3) << c.What;
  }
}

TEST(GfxLoader, FirstOfRepeatedFieldsAndUnknownFieldsKept) {
  // The extra fields come after the standard ones, so Width appears as 2 and then as 7, and the
  // first must win.
  TGfxFields fields = GfxFields(2, 2, {{"Width", "7"}, {"Comment", "kept, not read"}});
  TRef<TGfxImage> image(new TGfxImage);
  TRef<TStream> s(new TStringStream(WriteGfx(fields, "")));
  // The payload is empty, yet this succeeds: reading the header does not depend on a picture that
  // decodes.
  ASSERT_TRUE(image->LOADFROMSTREAM(s.get(), u"n", true));
  EXPECT_EQ(image->Width, 2);
  EXPECT_EQ(image->File, u"picture.png");
  EXPECT_EQ(image->StoredSize, 1234);
  std::u16string comment;
  EXPECT_TRUE(image->READSTRING(u"Comment", comment));
  EXPECT_EQ(comment, u"kept, not read");
  int32_t value = -1;
  // A field that exists but holds no number fails in the same way as one that is absent.
  EXPECT_FALSE(image->READINTEGER(u"Comment", value));
  EXPECT_FALSE(image->READINTEGER(u"Absent", value));
}

TEST(GfxLoader, UndecodablePayloadsGiveAGreenPictureOfTheDeclaredSize) {
  // A bitmap far bigger than the header declares is cut off while inflating.
  test::TBmpFixture big(300, 300, 32);
  // That is 360,000 bytes of pixels, where a 3 by 2 picture at 32 bits needs 24.
  big.Pixels.assign(300 * 300 * 4, '\x55');
  // The file ends inside the last (optional) field's value: it reads as empty, leaving no payload.
  std::string cutInValue = WriteGfx(GfxFields(3, 2, {{"Note", "abcdef"}}), "");
  // Removes half of "abcdef". The field is last, so the required ones before it stay whole and the
  // header is still accepted.
  cutInValue.resize(cutInValue.size() - 3);
  // A sound bitmap of another size than the header's would make level 0 disagree with the store.
  test::TBmpFixture sixByOne(6, 1, 32);
  // Six by one has the same six pixels as three by two, so comparing pixel counts would let it
  // through; width and height must each match.
  sixByOne.Pixels = test::PackBmpRows(32, {{1, 2, 3, 4, 5, 6}});
  struct Case {
    const char* What;
    std::string File;
  } cases[] = {
      {"empty payload", WriteGfx(GfxFields(3, 2), "")},
      {"corrupt deflate data", WriteGfx(GfxFields(3, 2), "\xFF\xFF\xFF\xFF garbage")},
      {"truncated deflate data", WriteGfx(GfxFields(3, 2), RawDeflateText(Bmp2x2()).substr(0, 10))},
      {"not a bitmap file", WriteGfx(GfxFields(3, 2), RawDeflateText("not a bitmap"))},
      {"inflates past the declared size", WriteGfx(GfxFields(3, 2), RawDeflateText(test::WriteBmp(big)))},
      {"ends inside a field value", cutInValue},
      {"a smaller bitmap", WriteGfx(GfxFields(3, 2), RawDeflateText(Bmp2x2()))},
      {"as many pixels in another shape",
       WriteGfx(GfxFields(3, 2), RawDeflateText(test::WriteBmp(sixByOne)))},
  };
  for (const Case& c : cases) {
    test::TLoaded r = Load(c.File);
    // Unlike a refused header, each of these must still give a picture, so that a damaged payload
    // shows as green and not as a failed load.
    ASSERT_NE(r.Picture, nullptr) << c.What;
    EXPECT_EQ(r.Picture->Width, 3) << c.What;
    EXPECT_EQ(r.Picture->Height, 2) << c.What;
    EXPECT_EQ(test::PixelsA(r.Picture), std::vector<TFColorA>(6, kGreenPixel)) << c.What;
    // The store's own size must agree with the picture it hands out, whatever size the payload's
    // bitmap had.
    EXPECT_EQ(r.Store->GetParams().Width, 3) << c.What;
    EXPECT_EQ(r.Store->GetParams().Height, 2) << c.What;
  }
}

}  // namespace
}  // namespace sp
