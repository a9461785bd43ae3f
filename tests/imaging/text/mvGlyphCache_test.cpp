/*
 * Checks the store of glyph outlines shared by font, the texts that refer to it, and the stream
 * forms of both. A text keeps codes, font names, positions and sizes, and looks up outlines in
 * GLYPHSTORAGE when asked, so most tests load the test font first. Other tests build a text
 * through a scripted vectoriser, which fills the storage on the way. The last test feeds damaged
 * streams to both readers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TextFixtures.h"
#include "imaging/text/mvGlyphCache.h"

namespace sp {
namespace {

using namespace test;

class GlyphCache : public ::testing::Test {
 protected:
  // The storage is global, so each test must start with it empty. SETGUID alone is not enough,
  // because setting the GUID already in force keeps the fonts.
  void SetUp() override { GLYPHSTORAGE->SETGUID(u"{glyph-cache-test}"); GLYPHSTORAGE->CLEAR(); }
  void TearDown() override { GLYPHSTORAGE->CLEAR(); }
};

TEST_F(GlyphCache, ReadsTheGlyphCacheStream) {
  TGlyphCache* cache = LoadTestFont();
  EXPECT_EQ(cache->FontName, kTestFont);
  ASSERT_EQ(cache->GETCOUNT(), 2);
  int32_t index = 0;
  TGlyphData* b = cache->FINDGLYPH(66, index);
  ASSERT_TRUE(b);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(b->Info.Body, 50);
  EXPECT_EQ(b->Info.Metrics[0], 70);
  EXPECT_EQ(b->Info.RefSize, 100);
  EXPECT_EQ(b->Info.Position, 0);  // not stored
  ASSERT_EQ(b->Path.Count, 4);
  EXPECT_EQ(b->Path.Items[1], (TPathItem{35, -140, PK_QUADRATIC}));
  // A miss returns null and also sets the index to -1, so an earlier hit cannot linger in it.
  EXPECT_FALSE(cache->FINDGLYPH(67, index));
  EXPECT_EQ(index, -1);
}

TEST_F(GlyphCache, VectorTextStreamRoundTrip) {
  TRef<TCachedVectorText> text = TestText({u"AB", u"", u"BBA"}, 50);
  TRef<TStream> stream(new TMemoryStream);
  WRITETOSTREAM(text.get(), stream.get());
  std::vector<std::u16string> asked;
  TCachedVectorText* read = nullptr;
  // Returning null for the font does not stop the reading: the text keeps the font names and needs
  // no cached glyphs to load.
  READFROMSTREAM(read, stream.get(), [&](const std::u16string& font) {
    asked.push_back(font);
    return nullptr;
  });
  TRef<TCachedVectorText> back(read);
  ASSERT_TRUE(back);
  // "AB", the empty line and "BBA" hold 2 + 0 + 3 glyphs, and the callback is asked again even
  // when the font repeats.
  EXPECT_EQ(asked.size(), 5u);  // once a glyph
  ASSERT_EQ(back->LineCount, 3);
  EXPECT_EQ(back->Metrics.Ascent, 80);
  EXPECT_EQ(back->Metrics.StrikeOutPos, 30);
  for (int32_t i = 0; i < 3; ++i) {
    TGlyphLine *a = text->GETLINE(i), *b = back->GETLINE(i);
    ASSERT_EQ(a->GETCOUNT(), b->GETCOUNT());
    for (int32_t j = 0; j < a->GETCOUNT(); ++j) {
      EXPECT_EQ(a->GETGLYPH(j)->Code, b->GETGLYPH(j)->Code);
      EXPECT_EQ(a->GETGLYPH(j)->FontId, b->GETGLYPH(j)->FontId);
      EXPECT_EQ(a->GETGLYPH(j)->Position, b->GETGLYPH(j)->Position);
      EXPECT_EQ(a->GETGLYPH(j)->Size, b->GETGLYPH(j)->Size);
    }
  }
}

// The outlines are stored for size 100, so at size 200 each coordinate doubles and (35, -140)
// becomes (70, -280). The glyph info is not scaled: Body stays 50 as stored, while Position comes
// from the text and not from the cache.
TEST_F(GlyphCache, GlyphsAreScaledFromTheReferenceSize) {
  LoadTestFont();
  TRef<TCachedVectorText> text = TestText({u"AB"}, 200);
  const TPath a = text->GETGLYPHDATA(0, 0);
  ASSERT_EQ(a.Count, 5);
  EXPECT_EQ(a.Items[0], (TPathItem{20, -140, PK_MOVETO}));
  EXPECT_EQ(a.Items[2], (TPathItem{120, 0, PK_LINETO}));
  EXPECT_EQ(a.Items[4].Kind, PK_CLOSE);
  EXPECT_EQ(text->GETGLYPHDATA(0, 1).Items[1], (TPathItem{70, -280, PK_QUADRATIC}));
  const TSmallGlyphInfo info = text->GETGLYPHINFO(0, 1);
  EXPECT_EQ(info.Position, 70);
  EXPECT_EQ(info.Body, 50);
  // A glyph that is not cached draws nothing and measures nothing.
  TRef<TCachedVectorText> unknown = TestText({u"Z"});
  EXPECT_EQ(unknown->GETGLYPHDATA(0, 0).Count, 0);
  EXPECT_EQ(unknown->GETGLYPHINFO(0, 0).Body, 0);
  // A line index past the end gives an empty path instead of an error.
  EXPECT_EQ(unknown->GETGLYPHDATA(5, 0).Count, 0);
}

// A line with ink takes its height from the ink, here 70. The empty line and the line whose only
// glyph is not cached have no ink, so they have no width and use the font metrics instead: 80
// above and 20 below make 100.
TEST_F(GlyphCache, ItemSizeOfALine) {
  LoadTestFont();
  TRef<TCachedVectorText> text = TestText({u"AB", u"", u"Z"});
  const TTextItemSize ab = text->GETITEMSIZE(0);
  EXPECT_EQ(ab.Total, 140);
  EXPECT_EQ(ab.Leading, 0);  // the positions reach further left than the ink
  EXPECT_EQ(ab.Trailing, 0);
  EXPECT_EQ(ab.Body, 140);
  EXPECT_EQ(ab.Ascent, 70);
  EXPECT_EQ(ab.Height, 70);
  for (int32_t line : {1, 2}) {
    const TTextItemSize empty = text->GETITEMSIZE(line);
    EXPECT_EQ(empty.Total, 0);
    EXPECT_EQ(empty.Body, 0);
    EXPECT_EQ(empty.Ascent, 80);
    EXPECT_EQ(empty.Descent, 20);
    EXPECT_EQ(empty.Height, 100);
  }
}

// Names that differ only in case are separate fonts with separate indexes. Setting the same GUID
// again keeps both fonts, while a new GUID empties the storage.
TEST_F(GlyphCache, FontsAreFoundByExactNameAndKeptPerShow) {
  int32_t i1 = 0, i2 = 0, found = 0;
  GLYPHSTORAGE->ADD(u"Serif", i1);
  GLYPHSTORAGE->ADD(u"serif", i2);
  EXPECT_NE(i1, i2);
  EXPECT_EQ(GLYPHSTORAGE->FINDFONT(u"serif", found)->FontName, u"serif");
  EXPECT_EQ(found, i2);
  EXPECT_FALSE(GLYPHSTORAGE->FINDFONT(u"SERIF", found));
  EXPECT_EQ(found, -1);
  GLYPHSTORAGE->SETGUID(u"{glyph-cache-test}");
  EXPECT_EQ(GLYPHSTORAGE->GETCOUNT(), 2);
  GLYPHSTORAGE->SETGUID(u"{another show}");
  EXPECT_EQ(GLYPHSTORAGE->GETCOUNT(), 0);
}

TEST_F(GlyphCache, VectorisedTextAddsMissingGlyphsOnce) {
  ScriptedVectorizerScope scope;
  TRef<TStringList> lines(new TStringList);
  lines->ADD(u"ABA");
  lines->ADD(u"B");
  TFontParams font = DEFFONTPARAMS;
  font.Name = kTestFont;
  // The counter is static and keeps its value between uses, so it is reset right before the call
  // being measured.
  TScriptedVectorizer::GlyphRequests = 0;
  TRef<TCachedVectorText> text(ALLOCCACHEDVECTORTEXT(font, lines.get()));
  ASSERT_TRUE(text);
  // The two lines hold four glyphs but only two different ones, and the storage starts empty, so A
  // and B are requested once each.
  EXPECT_EQ(TScriptedVectorizer::GlyphRequests, 2);
  EXPECT_EQ(text->LineCount, 2);
  EXPECT_EQ(text->GETGLYPHSCOUNT(0), 3);
  // The third glyph starts after two advances of 70.
  EXPECT_EQ(text->GETLINE(0)->GETGLYPH(2)->Position, 140);
  EXPECT_EQ(text->Metrics.Descent, 20);
  EXPECT_EQ(text->GETGLYPHDATA(1, 0).Items[1].Y, -140);

  // A font the vectoriser cannot use falls back to Arial.
  font.Name = u"Missing";
  TRef<TCachedVectorText> fallback(ALLOCCACHEDVECTORTEXT(font, lines.get()));
  EXPECT_EQ(fallback->GETLINE(0)->GETGLYPH(0)->FontId, u"Arial");
  // Without a platform vectoriser there is no text.
  ALLOCVECTORIZER = DEFALLOCVECTORIZER;
  EXPECT_EQ(ALLOCCACHEDVECTORTEXT(font, lines.get()), nullptr);
}

// Streams with damaged counts: each must raise the stream read error before allocating.
TEST_F(GlyphCache, DamagedStreamsAreRefused) {
  // Builds a stream from 32-bit integers followed by extraBytes zero words. For a text these are
  // the line count, six further header values, then a glyph count for the line and the glyphs
  // themselves.
  const auto vectorText = [](std::initializer_list<int32_t> ints, int32_t extraBytes = 0) {
    TRef<TStream> s(new TMemoryStream);
    for (int32_t v : ints) s->WRITEINTEGER(v);
    for (int32_t i = 0; i < extraBytes; ++i) s->WRITEWORD(0);
    return s;
  };
  const std::vector<TRef<TStream>> texts = {
      vectorText({-1}),                                       // negative line count
      vectorText({0x7FFFFFFF, 0, 0, 0, 0, 0, 0}),             // more lines than bytes
      vectorText({1, 0, 0, 0, 0, 0, 0, -5}),                  // negative glyph count
      vectorText({1, 0, 0, 0, 0, 0, 0, 100000000}),           // more glyphs than bytes
      vectorText({1, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 1),          // glyph cut short
      vectorText({1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x7FFFFFF0}), // font name longer than the rest
      vectorText({1, 0, 0}),                                  // header cut short
  };
  // With 64 MiB to spare, any count these streams announce fails to allocate, and that ends the
  // child: a check that came after the allocation would fail the test.
  constexpr size_t kHeadroom = 64 << 20;
  // The streams are built before the limited run, so their own memory does not draw on the
  // headroom.
  const auto refuseTexts = [&] {
    for (const TRef<TStream>& s : texts) {
      // The pointer starts as a non-null dummy to show that the reader sets it to null before it
      // throws; a caller then never holds a stale pointer.
      TCachedVectorText* text = reinterpret_cast<TCachedVectorText*>(1);
      EXPECT_THROW(READFROMSTREAM(text, s.get(), nullptr), EStreamReadError);
      EXPECT_EQ(text, nullptr);
    }
  };
  EXPECT_EQ(test::RunWithAddressSpaceLimit(kHeadroom, refuseTexts), 0);

  // The glyph-cache stream: counts of glyphs, name units and path items.
  const std::vector<TRef<TStream>> caches = {
      vectorText({-3, 0}),
      vectorText({0x40000000, 0}),
      vectorText({0, -1}),
      vectorText({0, 0x40000000}),
      vectorText({1, 0, 0, 0, 0, 0, 0, 0, 0x10000000}, 1),
      vectorText({1, 0, 0, 0, 0, 0, 0, 0, -1}, 1),
  };
  const auto refuseCaches = [&] {
    for (const TRef<TStream>& s : caches) {
      // Writing left the position at the end. Without the rewind the read could fail for lack of
      // bytes alone and would not test the counts.
      s->SETPOSITION(0);
      TRef<TGlyphCache> cache(new TGlyphCache);
      EXPECT_THROW(READCACHEFROMSTREAM(cache.get(), s.get()), EStreamReadError);
    }
  };
  EXPECT_EQ(test::RunWithAddressSpaceLimit(kHeadroom, refuseCaches), 0);
}

}  // namespace
}  // namespace sp
