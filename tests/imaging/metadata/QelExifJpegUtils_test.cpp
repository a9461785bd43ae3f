/*
 * Checks two layers of JPEG parsing on streams built in memory. JPEGHEADER returns a parser that
 * walks the segments of a stream with MOVENEXT and GETCURRENT and stops on the wanted markers. For
 * an APP13 segment, ISADOBEAPP13 recognises the Adobe header, and the segment's enumerator then
 * walks the resource blocks behind it. Broken segment structure quietly ends the walk, whereas a
 * resource block that is cut short raises EStreamReadError when read.
 */
#include "imaging/metadata/QelExifJpegUtils.h"

#include <gtest/gtest.h>

#include "JpegFixtures.h"

namespace sp {
namespace {

using namespace test;

TBytes SmallJpeg() { return MakeJpeg({.Width = 9, .Height = 7}); }

// Collects the markers the parser stops on, in stream order. With soReference the stream stays the
// caller's and can be used again afterwards.
std::vector<uint8_t> Markers(TStream* s, const TJPEGMarkers& wanted) {
  std::vector<uint8_t> found;
  auto parser = JPEGHEADER(s, wanted, TStreamOwnership::soReference);
  while (parser->MOVENEXT()) found.push_back(parser->GETCURRENT()->GETMARKERNUM());
  return found;
}

TEST(JpegSegments, FindsWantedSegmentsWithOffsetsAndPayload) {
  const TBytes jpeg = WithSegments(SmallJpeg(), {{JM_APP1, BytesOf("first")},
                                                 {0xEB, BytesOf("skip")},
                                                 {JM_APP1, BytesOf("second!")}});
  auto s = StreamOf(jpeg);
  auto parser = JPEGHEADER(s.get(), JPEGMARKERS({JM_APP1}), TStreamOwnership::soReference);
  ASSERT_TRUE(parser->MOVENEXT());
  TFoundJPEGSegment* seg = parser->GETCURRENT();
  // The segment starts right after the two-byte SOI. Marker and length take four bytes, so the
  // data begins at 6 and the total is 4 + 5 = 9.
  EXPECT_EQ(seg->GETOFFSET(), 2);
  EXPECT_EQ(seg->GETOFFSETOFDATA(), 6);
  EXPECT_EQ(seg->GETTOTALSIZE(), 9);
  EXPECT_EQ(seg->GETDATA()->GETSIZE(), 5);
  ASSERT_TRUE(parser->MOVENEXT());
  // 2 bytes of SOI, 9 of the first segment and 4 + 4 of the unwanted one, which is stepped over by
  // its length: offset 19.
  EXPECT_EQ(parser->GETCURRENT()->GETOFFSET(), 2 + 9 + 8);
  EXPECT_EQ(parser->GETCURRENT()->GETDATA()->GETSIZE(), 7);
  EXPECT_FALSE(parser->MOVENEXT());
  // Once the walk has ended, asking again must keep returning false.
  EXPECT_FALSE(parser->MOVENEXT());
}

TEST(JpegSegments, FindsEndOfImageAfterTheEntropyData) {
  const TBytes jpeg = SmallJpeg();
  auto s = StreamOf(jpeg);
  EXPECT_EQ(Markers(s.get(), JPEGMARKERS({JM_SOI, JM_SOS, JM_EOI})),
            (std::vector<uint8_t>{JM_SOI, JM_SOS, JM_EOI}));
  // The first parser has already run through this stream to EOI, so a new parser must not depend
  // on the position it finds the stream at.
  auto parser = JPEGHEADER(s.get(), JPEGMARKERS({JM_EOI}), TStreamOwnership::soReference);
  ASSERT_TRUE(parser->MOVENEXT());
  // EOI has no length field: it is just the last two bytes of the file.
  EXPECT_EQ(parser->GETCURRENT()->GETOFFSET(), int64_t(jpeg.size()) - 2);
  EXPECT_EQ(parser->GETCURRENT()->GETTOTALSIZE(), 2);
}

TEST(JpegSegments, BrokenStreamsEndTheWalk) {
  const TBytes jpeg = SmallJpeg();
  // The two bytes of SOI, so that the cases built on it fail after a valid start.
  const TBytes head(jpeg.begin(), jpeg.begin() + 2);
  // A length counts its own two bytes, so 1 is impossible, and 0x1000 claims 4096 bytes where one
  // follows. Two cases have a well-formed APP1 behind the damage; it must stay unfound, because
  // the walk does not search for a new starting point.
  struct TCase {
    const char* Name;
    TBytes Data;
  } cases[] = {
      {"length below 2", Concat({head, {0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xE1, 0x00, 0x02}})},
      {"length beyond the end", Concat({head, {0xFF, 0xE1, 0x10, 0x00, 'x'}})},
      {"cut inside the length", Concat({head, {0xFF, 0xE1, 0x00}})},
      {"no marker start", Concat({head, {0x12, 0xFF, 0xE1, 0x00, 0x02}})},
      {"fill bytes to the end", Concat({head, {0xFF, 0xFF, 0xFF}})},
      {"empty", {}},
  };
  for (const TCase& c : cases) {
    auto s = StreamOf(c.Data);
    EXPECT_TRUE(Markers(s.get(), JPEGMARKERS({JM_APP1})).empty()) << c.Name;
  }
}

TEST(JpegSegments, OwnedStreamIsFreedWithTheParser) {
  auto s = MakeRef<TMemoryStream>();
  _ADDREF(s.get());  // the parser's reference
  { auto parser = JPEGHEADER(s.get(), JPEGMARKERS({JM_APP1}), TStreamOwnership::soOwned); }
  // The parser gave up exactly the one reference added for it. Without that extra reference the
  // stream would be gone while s still pointed to it.
  EXPECT_EQ(s->GetRefCount(), 1);
}

TEST(AdobeApp13, EnumeratesResourceBlocksWithPadding) {
  const TBytes iptc = IptcDataset(2, 5, "Title");
  // The three data bytes "abc" are followed by a pad byte. It is not part of the block's size, but
  // must be skipped or the second block would be read one byte too early.
  const TBytes payload =
      App13({AdobeBlock(0x03ED, BytesOf("abc"), "n"), AdobeBlock(0x0404, iptc, "")});
  auto seg = MakeRef<TUserJPEGSegment>(JM_APP13);
  seg->Data->WRITE(payload, int32_t(payload.size()));
  ASSERT_TRUE(seg->ISADOBEAPP13());
  // 13 characters and the zero that ends them.
  EXPECT_EQ(seg->AdobeHeaderSize, 14);
  TAdobeApp13Enumerator blocks = seg->GETENUMERATOR();
  ASSERT_TRUE(blocks.MOVENEXT());
  EXPECT_EQ(blocks.GETCURRENT()->GETTYPEID(), 0x03ED);
  EXPECT_EQ(blocks.GETCURRENT()->GETNAME(), "n");
  EXPECT_EQ(blocks.GETCURRENT()->Data->GETSIZE(), 3);
  EXPECT_FALSE(blocks.GETCURRENT()->HASIPTCDATA());
  ASSERT_TRUE(blocks.MOVENEXT());
  EXPECT_TRUE(blocks.GETCURRENT()->HASIPTCDATA());
  EXPECT_EQ(blocks.GETCURRENT()->Data->GETSIZE(), int64_t(iptc.size()));
  EXPECT_FALSE(blocks.MOVENEXT());
}

TEST(AdobeApp13, RecognisesBothHeadersOnly) {
  // The explicit length 14 keeps the terminating zero in the string. The rejected "Photoshop 2.0"
  // payload is 22 bytes long, like the first accepted one, so it fails on its text and not on its
  // size.
  struct TCase {
    TBytes Payload;
    int32_t HeaderSize;
  } cases[] = {
      {Concat({BytesOf(std::string("Photoshop 3.0\0", 14)), TBytes(8, 0)}), 14},
      {Concat({BytesOf("Adobe_Photoshop2.5:"), TBytes(8, 0)}), 19},
      {Concat({BytesOf("Photoshop 2.0"), TBytes(9, 0)}), 0},
      {BytesOf(std::string("Photoshop 3.0\0", 14)), 0},  // too short to hold a block
  };
  for (const TCase& c : cases) {
    auto seg = MakeRef<TUserJPEGSegment>(JM_APP13);
    seg->Data->WRITE(c.Payload, int32_t(c.Payload.size()));
    EXPECT_EQ(seg->ISADOBEAPP13(), c.HeaderSize != 0);
    EXPECT_EQ(seg->AdobeHeaderSize, c.HeaderSize);
  }
  EXPECT_FALSE(MakeRef<TUserJPEGSegment>(JM_APP1)->ISADOBEAPP13());
}

TEST(AdobeApp13, BlockRoundTripsAndCutBlocksRaise) {
  auto block = MakeRef<TAdobeBlock>();
  // A signature is kept at exactly four characters: shorter text is padded with spaces, longer
  // text is cut.
  block->SETSIGNATURE("8B");
  EXPECT_EQ(block->GETSIGNATURE(), "8B  ");
  block->SETSIGNATURE("8BIMX");
  EXPECT_EQ(block->GETSIGNATURE(), "8BIM");
  block->SETTYPEID(0x0404);
  block->SETNAME("ab");
  block->Data->WRITE(BytesOf("xyz"), 3);
  TRef<TMemoryStream> out(new TMemoryStream);
  block->SAVETOSTREAM(out.get());
  // Signature 4, type 2, name length 1, name 2, pad 1, data size 4, data 3, pad 1: 18 bytes. Name
  // and data are each padded to an even length, the name together with its length byte.
  EXPECT_EQ(out->GETSIZE(), 4 + 2 + 1 + 2 + 1 + 4 + 3 + 1);
  // Saving leaves the stream at its end, so it has to be rewound before the block can be read
  // back.
  out->SETPOSITION(0);
  TRef<TAdobeBlock> back(new TAdobeBlock(out.get()));
  EXPECT_EQ(back->GETNAME(), "ab");
  EXPECT_EQ(back->GETTYPEID(), 0x0404);
  EXPECT_EQ(back->Data->GETSIZE(), 3);

  TBytes cut = AdobeBlock(0x0404, BytesOf("0123456789"));
  // The size field still says 10 but 6 data bytes remain. The constructor must raise instead of
  // returning a shortened block.
  cut.resize(cut.size() - 4);
  auto s = StreamOf(cut);
  EXPECT_THROW(MakeRef<TAdobeBlock>(s.get()), EStreamReadError);
}

}  // namespace
}  // namespace sp
