/*
 * Writes Exif segments with TExifWriter, places them in a small JPEG and reads them back through a
 * new TExif, comparing its fields. The first test covers a full set of tags in both byte orders.
 * The others cover named values, ratios, text encodings and the search among other segments.
 * Damaged data must raise nothing: what was read before the damage stays, and the remaining fields
 * keep their empty values.
 */
#include "imaging/metadata/JpegExif.h"

#include <gtest/gtest.h>

#include "JpegFixtures.h"
#include "imaging/metadata/QelExifJpegUtils.h"

namespace sp {
namespace {

using namespace test;

// The last argument, true, puts an entry into the Exif IFD; without it the entry goes into IFD0.
// Several values are chosen so that reading has to convert them.
TBytes FullExif(bool bigEndian) {
  TExifWriter w(bigEndian);
  w.Ascii(270, "A lake");
  w.Ascii(271, "Maker");
  w.Ascii(272, "Model 7");
  w.Short(274, 6);
  w.Rational(282, 300, 1);
  // The horizontal resolution is a rational and the vertical one a long, and both must end up as
  // plain numbers. The pixel dimensions below mix short and long for the same reason.
  w.Long(283, 72);
  w.Ascii(305, "Tool");
  w.Ascii(306, "2011:02:03 10:11:12");
  w.Ascii(315, "Ann");
  w.Ascii(33432, "(c) Ann");
  w.Rational(33434, 10, 1000, true);
  w.Rational(33437, 28, 10, true);
  w.Short(34850, 1, true);
  w.Short(34855, 400, true);
  w.Ascii(36867, "2011:02:03 09:00:00", true);
  w.Ascii(36868, "2011:02:04 09:00:00", true);
  w.Rational(37122, 4, 1, true);
  // Shutter speed is stored as a power of two: a value of 6 means 2^-6 seconds, which is shown as
  // 1/64.
  w.SRational(37377, 6, 1, true);
  w.Rational(37378, 297, 100, true);
  w.Rational(37381, 3, 1, true);
  w.Short(37383, 5, true);
  w.Short(37384, 2, true);
  w.Short(37385, 16, true);
  w.Rational(37386, 50, 1, true);
  // A user comment begins with eight bytes that name its character set. They must not appear in
  // the text, and the two trailing spaces are cut off.
  w.Undefined(37510, Concat({BytesOf(std::string("ASCII\0\0\0", 8)), BytesOf("Nice day  ")}),
              true);
  w.Short(40962, 640, true);
  w.Long(40963, 480, true);
  return w.Payload();
}

// A new object for each call keeps values of an earlier picture from hiding a field that was not
// read.
TRef<TExif> Read(const TBytes& jpeg) {
  auto exif = MakeRef<TExif>();
  auto s = StreamOf(jpeg);
  exif->READFROMSTREAM(s.get());
  return exif;
}

TEST(Exif, ReadsIfd0AndExifIfdInBothByteOrders) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "MM" : "II");
    auto e = Read(WithSegments(MakeJpeg({}), {{JM_APP1, FullExif(bigEndian)}}));
    EXPECT_EQ(e->BigEndian, bigEndian);
    EXPECT_EQ(e->ImageDescription, u"A lake");
    EXPECT_EQ(e->Make, u"Maker");
    EXPECT_EQ(e->Model, u"Model 7");
    EXPECT_EQ(e->Orientation, 6);
    EXPECT_EQ(e->OrientationText, u"Rotated 90 right");
    EXPECT_EQ(e->XResolution, 300);
    EXPECT_EQ(e->YResolution, 72);
    EXPECT_EQ(e->Software, u"Tool");
    EXPECT_EQ(e->DateTime, u"2011:02:03 10:11:12");
    EXPECT_EQ(e->Artist, u"Ann");
    EXPECT_EQ(e->Copyright, u"(c) Ann");
    EXPECT_EQ(e->ExposureTime, u"1/100 seconds");
    // The f-number is worked out as a decimal, 28/10 = 2.8, while the focal length below keeps its
    // ratio as written, 50/1.
    EXPECT_EQ(e->FNumber, u"2.8");
    EXPECT_EQ(e->ExposureProgram, 1);
    EXPECT_EQ(e->ExposureProgramText, u"Manual Control");
    EXPECT_EQ(e->ISOSpeedRatings, 400);
    EXPECT_EQ(e->DateTimeOriginal, u"2011:02:03 09:00:00");
    EXPECT_EQ(e->DateTimeDigitized, u"2011:02:04 09:00:00");
    EXPECT_EQ(e->CompressedBitsPerPixel, u"4");
    EXPECT_EQ(e->ShutterSpeed, u"1/64 seconds");
    EXPECT_EQ(e->ApertureValue, u"2.97");
    EXPECT_EQ(e->MaxApertureValue, u"3");
    EXPECT_EQ(e->MeteringModeText, u"Pattern");
    EXPECT_EQ(e->LightSourceText, u"Flourescent");
    EXPECT_EQ(e->Flash, 16);
    EXPECT_EQ(e->FlashText, u"No Flash");
    EXPECT_EQ(e->FocalLength, u"50/1 mm");
    EXPECT_EQ(e->UserComment, u"Nice day");
    EXPECT_EQ(e->PixelXDimension, 640);
    EXPECT_EQ(e->PixelYDimension, 480);
  }
}

TEST(Exif, NamedValuesAndRatios) {
  struct TCase {
    uint16_t Tag;
    uint16_t Value;
    // A pointer to a member lets one loop check different text fields, each case naming the field
    // its tag should fill.
    std::u16string TExif::*Field;
    std::u16string Expected;
  } cases[] = {
      {34850, 0, &TExif::ExposureProgramText, u"Unknown"},
      {34850, 8, &TExif::ExposureProgramText, u"Landscape Mode"},
      {34850, 9, &TExif::ExposureProgramText, u"Unknown"},
      {37383, 2, &TExif::MeteringModeText, u"Center Weighted Average"},
      {37383, 9, &TExif::MeteringModeText, u"Unknown"},
      {37384, 255, &TExif::LightSourceText, u"Other"},
      {37384, 4, &TExif::LightSourceText, u"Unknown"},
      {37385, 25, &TExif::FlashText, u"Flash (Auto)"},
  };
  for (const TCase& c : cases) {
    TExifWriter w(false);
    w.Short(c.Tag, c.Value, true);
    auto e = Read(WithSegments(MakeJpeg({}), {{JM_APP1, w.Payload()}}));
    EXPECT_EQ((*e).*c.Field, c.Expected) << c.Tag << " " << c.Value;
  }
  // 10/1000 is reduced to 1/100, 3/7 stays as it is, and 5/1000000 comes out as 0. The same ratio
  // is also written as the f-number, which is compared just for the zero denominator, where the
  // text must be empty.
  struct TRatio {
    uint32_t Num, Den;
    std::u16string Exposure;
  } ratios[] = {
      {3, 7, u"3/7 seconds"},
      {10, 1000, u"1/100 seconds"},
      {0, 5, u"0/5 seconds"},
      {5, 1000000, u"0 seconds"},
      {1, 0, u" seconds"},  // a zero denominator gives no number
  };
  for (const TRatio& r : ratios) {
    TExifWriter w(true);
    w.Rational(33434, r.Num, r.Den, true);
    w.Rational(33437, r.Num, r.Den, true);
    auto e = Read(WithSegments(MakeJpeg({}), {{JM_APP1, w.Payload()}}));
    EXPECT_EQ(e->ExposureTime, r.Exposure);
    if (r.Den == 0) {
      EXPECT_EQ(e->FNumber, u"");
    }
  }
  // The text follows 2^-n: 0 gives 1 second, -1 gives 2 seconds and 10 gives 1/1024. A zero
  // denominator leaves the whole text empty, unlike the exposure time, which keeps its unit.
  struct TShutter {
    int32_t Num, Den;
    std::u16string Text;
  } shutters[] = {{0, 1, u"1 seconds"}, {-1, 1, u"2 seconds"}, {10, 1, u"1/1024 seconds"},
                  {1, 0, u""}};
  for (const TShutter& s : shutters) {
    TExifWriter w(false);
    w.SRational(37377, s.Num, s.Den, true);
    EXPECT_EQ(Read(WithSegments(MakeJpeg({}), {{JM_APP1, w.Payload()}}))->ShutterSpeed, s.Text);
  }
}

TEST(Exif, FindsTheExifSegmentBehindOthersAndXmp) {
  TExifWriter w(false);
  w.Ascii(270, "Found");
  // XMP uses the same APP1 marker as Exif, so the reader has to look at the start of the payload
  // and go on to the next segment. The length 41 is needed because of the zero byte between the
  // 28-character header and the 12-character text.
  const TBytes xmp = BytesOf(std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
  auto e = Read(WithSegments(MakeJpeg({}), {{JM_APP0, BytesOf("JFIF")},
                                            {JM_APP2, BytesOf("ICC_PROFILE")},
                                            {JM_APP1, xmp},
                                            {JM_APP1, w.Payload()}}));
  EXPECT_EQ(e->ImageDescription, u"Found");
}

TEST(Exif, TextsInUtf8UnicodeAndEightBit) {
  TExifWriter w(true);
  w.Ascii(270, "Caf\xC3\xA9");
  // 0xE9 alone is not valid UTF-8, so the text is taken as one byte per character and gives the
  // same word as the UTF-8 form above.
  w.Ascii(271, "Caf\xE9");
  // The two-byte characters follow the byte order of the segment, here big-endian: 04 1C is
  // U+041C. Read the other way round, it would be U+1C04.
  w.Undefined(37510, Concat({BytesOf(std::string("UNICODE\0", 8)), {0x04, 0x1C, 0x00, 'A'}}));
  auto e = Read(WithSegments(MakeJpeg({}), {{JM_APP1, w.Payload()}}));
  EXPECT_EQ(e->ImageDescription, u"Caf\u00E9");
  EXPECT_EQ(e->Make, u"Caf\u00E9");
  EXPECT_EQ(e->UserComment, u"\u041CA");
}

TEST(Exif, BrokenDataKeepsWhatWasReadAndNeverReadsOutside) {
  TExifWriter w(false);
  w.Ascii(270, "Before");
  w.Raw(271, 2, 0x7FFFFFFF, 20);  // ASCII count far beyond the segment
  w.Ascii(272, "After");
  auto e = Read(WithSegments(MakeJpeg({}), {{JM_APP1, w.Payload()}}));
  EXPECT_EQ(e->ImageDescription, u"Before");
  EXPECT_EQ(e->Make, u"");
  // An impossible count ends the reading of the directory, so the intact entry after it is lost as
  // well, while the one before it stays.
  EXPECT_EQ(e->Model, u"");

  TExifWriter bad(false);
  // The offset would be -256 as a signed 32-bit number and could slip past a check against the end
  // alone. A bad pointer to the Exif IFD costs just that directory; the entries of IFD0 are still
  // read.
  bad.Raw(34665, 4, 1, 0xFFFFFF00);  // Exif IFD outside
  bad.Ascii(270, "Still");
  e = Read(WithSegments(MakeJpeg({}), {{JM_APP1, bad.Payload()}}));
  EXPECT_EQ(e->ImageDescription, u"Still");

  const TBytes notJpeg = BytesOf("GIF89a........");
  EXPECT_EQ(Read(notJpeg)->ImageDescription, u"");
  EXPECT_EQ(Read(MakeJpeg({}))->ImageDescription, u"");
  TBytes cut = WithSegments(MakeJpeg({}), {{JM_APP1, FullExif(false)}});
  // The ten IFD0 entries alone take 120 bytes at 12 bytes each, so 60 bytes end inside the
  // directory, before the text of the maker.
  cut.resize(60);
  EXPECT_EQ(Read(cut)->Make, u"");
}

// Four different bytes tell a full reversal from a swap within each half, which would give
// 0x22114433.
TEST(Exif, SwapLong) { EXPECT_EQ(TExif::SWAPLONG(0x11223344), 0x44332211u); }

}  // namespace
}  // namespace sp
