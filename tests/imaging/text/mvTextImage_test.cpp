/*
 * Checks the path of a text from its identifier string to a rendered bitmap. A test builds an
 * identifier, hands it to a store together with an accessor over an in-memory set of files, and
 * then reads sizes, boxes and pixels back. The vector text comes either from a stream put there
 * beforehand or from a scripted vectoriser in scope while the store is used. Pixels are compared
 * byte for byte with those the text producer gives directly for the same parameters. Glyph storage
 * is shared by all these tests, so the fixture empties it around each one.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "RasterFixtures.h"
#include "TextFixtures.h"
#include "imaging/pixels/SysPixelFormat.h"
#include "imaging/text/mvTextImage.h"
#include "imaging/text/mvTextProducer2.h"

namespace sp {
namespace {

using namespace test;

// The files of a show, by name.
struct Show {
  std::map<std::u16string, std::vector<uint8_t>> Files;
  // Names in the order requested, misses included, because the name is logged before the lookup.
  std::vector<std::u16string> Asked;

  // Copies the whole stream whatever its position, so a stream just written can be passed as it
  // is. The caller keeps the stream, and a second call with the same name replaces the bytes.
  void Put(const std::u16string& name, TStream* s) {
    std::vector<uint8_t> bytes(size_t(s->GETSIZE()));
    s->SETPOSITION(0);
    s->READ(bytes, int32_t(bytes.size()));
    Files[name] = bytes;
  }
  // The function holds a pointer to this Show, which must outlive it. Each hit gives a new stream
  // that the receiver has to release; an unknown name gives null.
  TGetShowStream Accessor() {
    return [this](const std::u16string& name) -> TStream* {
      Asked.push_back(name);
      auto it = Files.find(name);
      if (it == Files.end()) return nullptr;
      auto* s = new TMemoryStream;
      s->WRITE(it->second, int32_t(it->second.size()));
      // Writing leaves the position at the end, where a reader would find nothing.
      s->SETPOSITION(0);
      return s;
    };
  }
};

// Lines are marked for upper case before they are joined with the parameters, so "AB" goes into
// the name as "<AB>".
std::u16string Identifier(std::initializer_list<std::u16string> lines, const TTextParams& p) {
  TRef<TStringList> l(new TStringList);
  for (const auto& s : lines) l->ADD(s);
  TRef<TStringList> marked(MARKUPPERCASE(l.get()));
  return TXTPARAMSTOSTRING(marked.get(), p);
}

TTextParams TestParams() {
  TTextParams p = DEFTEXTPARAMS;
  p.FontName = kTestFont;
  p.Scale = 0.1;
  p.Alignment = 2;
  p.LineSpacing = 100;
  // ProducedBytes passes true for both underline and strike-out, so the pixel comparisons hold
  // only while both styles are set here.
  p.Style = fsUnderline | fsStrikeOut;
  return p;
}

class TextImage : public ::testing::Test {
 protected:
  void SetUp() override { GLYPHSTORAGE->CLEAR(); }
  void TearDown() override { GLYPHSTORAGE->CLEAR(); }
};

std::vector<uint8_t> Bytes(TBitmap* b) {
  std::vector<uint8_t> bytes;
  // Goes row by row through SCANLINE, so the result runs from row 0 down at four bytes a pixel,
  // however the rows lie in memory.
  for (int32_t y = 0; y < b->Height; ++y)
    bytes.insert(bytes.end(), b->SCANLINE(y), b->SCANLINE(y) + b->Width * 4);
  return bytes;
}

// The same text drawn by the producer directly, for comparison.
std::vector<uint8_t> ProducedBytes(const TTextParams& p, const std::vector<std::u16string>& lines) {
  TRef<TTextProducer> producer(new TTextProducer);
  producer->SETTEXT(TestText(lines).Detach(), true);
  producer->Alignment = p.Alignment;
  producer->LineSpacing = float(p.LineSpacing);
  TRef<TImage> image(producer->GETBITMAP(true, true, u"", ZERROPOINT, p.Scale, CLA_TRANSPARENT,
                                         CLA_WHITE));
  return Bytes(image->GETORIGINALBITMAP());
}

TEST_F(TextImage, StoredTextRendersFromIdentifierToBitmap) {
  const TTextParams params = TestParams();
  const std::u16string id = Identifier({u"AB", u"A"}, params);
  Show show;
  TRef<TCachedVectorText> text = TestText({u"AB", u"A"});
  TRef<TStream> textStream(new TMemoryStream);
  WRITETOSTREAM(text.get(), textStream.get());
  show.Put(TEXTSTREAMNAME(id), textStream.get());
  show.Put(u"VectTextCache: TestFont", TestFontCacheStream().get());

  TRef<TTextBitmapStore> store(TTextBitmapStore::CREATE(id, show.Accessor(), DEFLOADFILTER));
  EXPECT_EQ(store->GetParams().Name, id);
  // Two glyphs advance 7 pixels each and the margin adds one on either side: 14 + 2. The height
  // likewise is 10 + 5 + 10 + 2.
  EXPECT_EQ(store->GETSIZE().Width, 16);
  EXPECT_EQ(store->GETSIZE().Height, 27);  // two lines of 10 and half a line between
  EXPECT_EQ(store->GetParams().Width, 16);
  EXPECT_EQ(store->GETFONTHEIGHT(), 10);
  // Scale 0 means the store's own scale of 0.1. The box leaves out margin and underline: it ends
  // at the second baseline, 15 + 8 = 23, and doubles to 46 at scale 0.2.
  const TFloatRect box = store->GETBLACKBOX(0);
  EXPECT_EQ(box.Top, 1);
  EXPECT_EQ(box.Bottom, 23);
  EXPECT_EQ(store->GETBLACKBOX(0.2).Bottom, 46);
  // The glyph cache was read once, from the show.
  EXPECT_EQ(std::count(show.Asked.begin(), show.Asked.end(), u"VectTextCache: TestFont"), 1);

  TBitmap* level0 = store->GETBITMAP(0, PF_BGRA8, nullptr);
  ASSERT_TRUE(level0);
  EXPECT_EQ(level0->Width, 16);
  EXPECT_EQ(Bytes(level0), ProducedBytes(params, {u"AB", u"A"}));
  // Two blank bitmaps would also compare equal. The two "A" squares of 5 × 7 alone cover 70
  // pixels.
  EXPECT_GT(CoveredArea(level0), 60);
  int32_t index = 0;
  EXPECT_TRUE(store->GETTAGS()->FINDFIRSTCLASS<TRectListWrapper>(index));
}

TEST_F(TextImage, WithoutAStoredStreamThePlatformVectorises) {
  ScriptedVectorizerScope scope;
  const std::u16string id = Identifier({u"AB", u"A"}, TestParams());
  Show show;
  TRef<TTextBitmapStore> store(TTextBitmapStore::CREATE(id, show.Accessor(), DEFLOADFILTER));
  ASSERT_GE(show.Asked.size(), 1u);
  // The stored stream is asked for first; the vectoriser serves only after that miss.
  EXPECT_EQ(show.Asked[0], TEXTSTREAMNAME(id));
  EXPECT_EQ(store->GetVectorText()->LineCount, 2);
  // Asking for level 1 first renders level 0 and halves it.
  TBitmap* level1 = store->GETBITMAP(1, PF_BGRA8, nullptr);
  ASSERT_TRUE(level1);
  EXPECT_EQ(level1->Width, 8);
  TBitmap* level0 = store->GETBITMAP(0, PF_BGRA8, nullptr);
  // Level 0 must still hold the full-size pixels after level 1 was made from it.
  EXPECT_EQ(Bytes(level0), ProducedBytes(TestParams(), {u"AB", u"A"}));
}

TEST_F(TextImage, CaseMakesDifferentStreamsAndImages) {
  const std::u16string upper = Identifier({u"AB"}, TestParams());
  const std::u16string lower = Identifier({u"aB"}, TestParams());
  EXPECT_NE(TEXTSTREAMNAME(upper), TEXTSTREAMNAME(lower));
  EXPECT_NE(TEXTSTREAMNAME(upper).find(u"<AB>"), std::u16string::npos);
}

TEST_F(TextImage, HugeTextsAreMeasuredButNotAllocated) {
  ScriptedVectorizerScope scope;
  TTextParams p = TestParams();
  p.Scale = 1e6;
  Show show;
  TRef<TTextBitmapStore> store(
      TTextBitmapStore::CREATE(Identifier({u"AB"}, p), show.Accessor(), DEFLOADFILTER));
  // "AB" is 140 units wide, so a scale of 1e6 gives about 1.4e8 pixels. The size is still
  // reported, while the bitmap request returns null.
  EXPECT_GT(store->GETSIZE().Width, 1e7);
  EXPECT_EQ(store->GETBITMAP(0, PF_BGRA8, nullptr), nullptr);
}

TEST_F(TextImage, ATextThatCannotBeMadeRaises) {
  Show show;  // no stored text and no vectoriser
  EXPECT_THROW(TTextBitmapStore::CREATE(Identifier({u"A"}, TestParams()), show.Accessor(),
                                        DEFLOADFILTER),
               TCommonException);
  // A stream that exists but ends too early raises its own read error, unlike the missing one
  // above.
  show.Files[TEXTSTREAMNAME(Identifier({u"A"}, TestParams()))] = {1, 0, 0};
  EXPECT_THROW(TTextBitmapStore::CREATE(Identifier({u"A"}, TestParams()), show.Accessor(),
                                        DEFLOADFILTER),
               EStreamReadError);
}

}  // namespace
}  // namespace sp
