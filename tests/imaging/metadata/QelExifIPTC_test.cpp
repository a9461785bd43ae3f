/*
 * Builds small JPEG files or bare dataset streams in memory, loads them into a TIPTCData and
 * compares what its getters return. Data reaches the object by two routes that treat bad input
 * differently: LOADFROMSTREAM raises EInvalidIPTCData, while LOADFROMJPEG, used through Load,
 * returns normally and leaves the object empty. Datasets are addressed by record and number; the
 * envelope getters read record 1 and the application getters record 2. The last test skips loading
 * and edits a section directly.
 */
#include "imaging/metadata/QelExifIPTC.h"

#include <gtest/gtest.h>

#include "JpegFixtures.h"
#include "imaging/metadata/QelExifJpegUtils.h"

namespace sp {
namespace {

using namespace test;

// The datasets go into the second APP13 segment; the first holds a 0x0404 block with no data.
// Tests that read values back through this helper therefore also check that an empty IPTC block
// does not end the search.
TBytes JpegWithIptc(const std::vector<TBytes>& datasets) {
  return WithSegments(MakeJpeg({}), {{JM_APP13, App13({AdobeBlock(0x0404, Concat({}))})},
                                     {JM_APP13, App13({AdobeBlock(0x0404, [&] {
                                        TBytes all;
                                        for (const TBytes& d : datasets)
                                          all.insert(all.end(), d.begin(), d.end());
                                        return all;
                                      }())})}});
}

TRef<TIPTCData> Load(const TBytes& jpeg) {
  auto data = MakeRef<TIPTCData>();
  auto s = StreamOf(jpeg);
  data->LOADFROMJPEG(s.get());
  return data;
}

std::vector<std::u16string> Lines(TStringList* list) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < list->GETCOUNT(); ++i) out.push_back(list->GETSTRING(i));
  return out;
}

TEST(Iptc, ReadsRepeatedAndExtendedDatasetsFromTheFirstIptcBlock) {
  // The optional last argument of IptcDataset picks an extended size of that many bytes, so the
  // caption's length is written as a separate two-byte number.
  const TBytes first = Concat({IptcDataset(2, 5, "Title"), IptcDataset(2, 25, "lake"),
                               IptcDataset(2, 25, "boat"), IptcDataset(2, 25, "sun"),
                               IptcDataset(2, 120, "A long caption", 2),
                               IptcDataset(2, 80, "Ann"), IptcDataset(2, 85, "Photographer"),
                               IptcDataset(2, 80, "Bob"), IptcDataset(2, 85, "Editor"),
                               IptcDataset(2, 10, "3"), IptcDataset(1, 60, "5"),
                               IptcDataset(2, 42, "02"), IptcDataset(2, 131, "P"),
                               IptcDataset(1, 20, std::string("\x01\x02", 2)),
                               IptcDataset(1, 22, std::string("\x01\x02\x03", 3))});
  // The IPTC block sits behind a segment without one and behind another resource block in its own
  // segment. The third segment has a second IPTC block, whose "Second" must neither replace
  // "Title" nor be added to it.
  const TBytes jpeg = WithSegments(
      MakeJpeg({}),
      {{JM_APP13, App13({AdobeBlock(0x03ED, BytesOf("xx"))})},
       {JM_APP13, App13({AdobeBlock(0x03ED, BytesOf("yy")), AdobeBlock(0x0404, first)})},
       {JM_APP13, App13({AdobeBlock(0x0404, IptcDataset(2, 5, "Second"))})}});
  auto d = Load(jpeg);
  EXPECT_FALSE(d->GETEMPTY());
  EXPECT_EQ(d->GETAPPLICATIONSTRING(5), u"Title");
  EXPECT_EQ(d->GETAPPLICATIONSTRING(120), u"A long caption");
  EXPECT_EQ(d->GETAPPLICATIONSTRINGS(80), (std::vector<std::u16string>{u"Ann", u"Bob"}));
  EXPECT_EQ(d->GETAPPLICATIONSTRING(116), u"");
  auto list = MakeRef<TStringList>();
  d->GETKEYWORDS(list.get());
  EXPECT_EQ(Lines(list.get()), (std::vector<std::u16string>{u"lake", u"boat", u"sun"}));
  // Names and titles are paired by position: the first dataset 80 with the first 85, and so on.
  // The list still holds the keywords, so the call has to replace its lines, not append to them.
  d->GETBYLINEVALUES(list.get());
  EXPECT_EQ(Lines(list.get()),
            (std::vector<std::u16string>{u"Ann=Photographer", u"Bob=Editor"}));
  EXPECT_EQ(d->GETURGENCY(), TIPTCPriority::ipHigherThanNormal);
  EXPECT_EQ(d->GETENVELOPEPRIORITY(), TIPTCPriority::ipLowerThanNormal);
  EXPECT_EQ(d->GETACTIONADVISED(), TIPTCActionAdvised::iaReplace);
  EXPECT_EQ(d->GETIMAGEORIENTATION(), TIPTCImageOrientation::ioPortrait);
  // Dataset 20 is read as a big-endian number, 1 × 256 + 2 = 258, while the three bytes of dataset
  // 22 come back as hex digits.
  EXPECT_EQ(d->GETENVELOPESTRING(20), u"258");
  EXPECT_EQ(d->GETENVELOPESTRING(22), u"010203");
}

TEST(Iptc, ExtendedSizes) {
  for (int32_t bytes : {1, 2, 4}) {
    auto d = Load(JpegWithIptc({IptcDataset(2, 105, "Head", bytes)}));
    EXPECT_EQ(d->GETAPPLICATIONSTRING(105), u"Head") << bytes;
  }
  // Size field -2 followed by 00 05: five data bytes.
  auto s = StreamOf({0x1C, 2, 5, 0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c', 'd', 'e'});
  auto d = MakeRef<TIPTCData>();
  d->LOADFROMSTREAM(s.get());
  EXPECT_EQ(d->GETAPPLICATIONSTRING(5), u"abcde");
}

TEST(Iptc, MalformedDataLeavesTheDataEmpty) {
  // The number in each message is the value that was refused. Size field 0xFFFD is -3 as a signed
  // 16-bit number and is reported as 3; 0x8004 announces four size bytes, and these give
  // 0x7FFFFFFF = 2147483647.
  struct TCase {
    const char* Name;
    TBytes Data;
    const char* Message;
  } cases[] = {
      {"size field -3", {0x1C, 2, 5, 0xFF, 0xFD, 0, 0, 1, 'a'}, "Invalid IPTC tag size field (3)"},
      {"record 0", {0x1C, 0, 5, 0x00, 0x01, 'a'}, "Invalid IPTC record number (0)"},
      {"record 10", {0x1C, 10, 5, 0x00, 0x01, 'a'}, "Invalid IPTC record number (10)"},
      {"extended size beyond the data",
       {0x1C, 2, 5, 0x80, 0x04, 0x7F, 0xFF, 0xFF, 0xFF, 'a'},
       "Invalid IPTC tag size field (2147483647)"},
      {"size beyond the data", {0x1C, 2, 5, 0x00, 0x09, 'a', 'b'},
       "Invalid IPTC tag size field (9)"},
  };
  for (const TCase& c : cases) {
    auto d = MakeRef<TIPTCData>();
    // A valid dataset comes first, so the error strikes after something has already been read.
    auto s = StreamOf(Concat({IptcDataset(2, 5, "ok"), c.Data}));
    try {
      d->LOADFROMSTREAM(s.get());
      ADD_FAILURE() << c.Name;
    } catch (const EInvalidIPTCData& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.Name;
    }
    // Through the JPEG route no exception gets out, and the good "ok" dataset is dropped too:
    // loading is all or nothing.
    auto loaded = Load(JpegWithIptc({IptcDataset(2, 5, "ok"), c.Data}));
    EXPECT_TRUE(loaded->GETEMPTY()) << c.Name;
  }
}

TEST(Iptc, StopsAtAByteThatIsNoTagMarker) {
  // The first dataset takes 6 bytes: marker, record, number, two size bytes and "T". The zero
  // after it ends the reading without an error, the dataset behind it is ignored, and the stream
  // is left on the zero at position 6, not past it.
  auto s = StreamOf(Concat({IptcDataset(2, 5, "T"), {0x00, 0x1C, 2, 6, 0, 1, 'x'}}));
  auto d = MakeRef<TIPTCData>();
  d->LOADFROMSTREAM(s.get());
  EXPECT_EQ(d->GETAPPLICATIONSTRING(5), u"T");
  EXPECT_EQ(d->GETAPPLICATIONSTRING(6), u"");
  EXPECT_EQ(s->GETPOSITION(), 6);
}

TEST(Iptc, Utf8TextIsDecodedAndOtherTextIsLatin1) {
  // Dataset 90 of record 1 holds ESC % G, the ISO 2022 escape for UTF-8. Without it, as in the
  // second load, each byte becomes the character of the same code, so 0xE9 gives U+00E9.
  auto d = Load(JpegWithIptc({IptcDataset(1, 90, "\x1B%G"),
                              IptcDataset(2, 120, "\xD0\x9C\xD0\xB8\xD1\x80 \xE6\x97\xA5")}));
  EXPECT_EQ(d->GETAPPLICATIONSTRING(120), u"\u041C\u0438\u0440 \u65E5");
  d = Load(JpegWithIptc({IptcDataset(2, 120, "Caf\xE9")}));
  EXPECT_EQ(d->GETAPPLICATIONSTRING(120), u"Caf\u00E9");
}

// A date needs eight digits that form a real day; otherwise year, month and day are all zero, with
// no partial result. 1900 is divisible by 100 but not by 400, so it has no 29 February, while 2000
// has one.
TEST(Iptc, Dates) {
  struct TCase {
    std::string Text;
    uint16_t Year, Month, Day;
  } cases[] = {{"20110230", 0, 0, 0}, {"20120229", 2012, 2, 29}, {"19000229", 0, 0, 0},
               {"20000229", 2000, 2, 29}, {"2012AB01", 0, 0, 0}, {"201201", 0, 0, 0}};
  for (const TCase& c : cases) {
    auto d = Load(JpegWithIptc({IptcDataset(2, 55, c.Text)}));
    TDATECOMPONENTS date = d->GETDATE(55);
    EXPECT_EQ(date.Year, c.Year) << c.Text;
    EXPECT_EQ(date.Month, c.Month) << c.Text;
    EXPECT_EQ(date.Day, c.Day) << c.Text;
  }
  // A missing dataset gives the same zero date as an unreadable one.
  EXPECT_EQ(MakeRef<TIPTCData>()->GETDATE(55).Year, 0);
}

TEST(Iptc, SectionEditing) {
  auto d = MakeRef<TIPTCData>();
  TIPTCSection& s = d->Section(2);
  s.APPEND(5)->Data = BytesOf("b");
  // INSERT takes the position first and the dataset number second, so "a" lands ahead of the "b"
  // appended before it.
  s.INSERT(0, 5)->Data = BytesOf("a");
  EXPECT_EQ(s.GETREPEATABLEVALUE(5), (std::vector<std::u16string>{u"a", u"b"}));
  s.DELETE(0);
  EXPECT_EQ(s.GETSTRINGVALUE(5), u"b");
  // The value left is "b", which is no priority digit, so the result is ipNone and not an error.
  EXPECT_EQ(s.GETPRIORITYVALUE(5), TIPTCPriority::ipNone);
  d->CLEAR();
  EXPECT_TRUE(d->GETEMPTY());
}

}  // namespace
}  // namespace sp
