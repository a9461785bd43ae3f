/*
 * Checks how text is laid out into glyphs and how their outlines are fetched from installed fonts.
 * A text element gives each character a font id, a code and whole-pixel widths, and the vectoriser
 * turns id and code back into an outline, so the id has to carry name, size and style. Outlines
 * are compared with those taken straight from the font, while widths are compared with numbers
 * worked out from the font's units. The cases need the fonts they name to be installed. Some
 * capture standard output, where the element reports the defaults it falls back to.
 */
#include "platform/text/macTextVectorizer2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "CaptureStdout.h"
#include "imaging/text/mvGlyphCache.h"
#include "platform/text/FontFaces.h"
#include "platform/text/macFontSelector.h"
#include "platform/text/macTextElement2.h"

namespace sp {
namespace {

// Liberation Sans: 2048 units an em, ascender 1854, descender -434, capital height 1409.
const TFontParams kLiberation{u"Liberation Sans", 100, 0, {}};

TFontParams WithStyle(TFontParams p, TFontStyleSet style) {
  p.Style = style;
  return p;
}

struct YRange {
  float Min = 0, Max = 0;
};

// Starts from an inverted range, so the first point sets both ends, and a path without points
// returns that range unchanged. Control points count too, so the range can reach beyond the curve
// itself.
YRange YOf(const TPath& path) {
  YRange r{1e9f, -1e9f};
  for (int32_t i = 0; i < path.Count; ++i) {
    // A close item is not a point, and its Y must not widen the range.
    if (path.Items[size_t(i)].Kind == PK_CLOSE) continue;
    r.Min = std::min(r.Min, path.Items[size_t(i)].Y);
    r.Max = std::max(r.Max, path.Items[size_t(i)].Y);
  }
  return r;
}

// Contours start with a move-to and end with a close; a quadratic segment is two items of its
// kind, a cubic one three. Counts segments.
struct Segments {
  int32_t Quadratic = 0, Cubic = 0, Contours = 0;
  bool WellFormed = true;
};

// Walks the path a segment at a time: a move-to, two quadratic items and a close are visited at 0,
// 1 and 3 and count as one contour with one quadratic segment.
Segments SegmentsOf(const TPath& path) {
  Segments s;
  bool open = false;
  for (int32_t i = 0; i < path.Count;) {
    const int32_t kind = path.Items[size_t(i)].Kind;
    const int32_t run = kind == PK_QUADRATIC ? 2 : kind == PK_CUBIC ? 3 : 1;
    // Each item of a segment must exist and be of its kind, so a path cut off within a curve is
    // caught without reading past Count.
    for (int32_t k = 0; k < run; ++k)
      if (i + k >= path.Count || path.Items[size_t(i + k)].Kind != kind) s.WellFormed = false;
    // A move-to is right only while no contour is open, and any other kind only while one is. The
    // two flags being equal covers both mistakes.
    if ((kind == PK_MOVETO) == open) s.WellFormed = false;
    if (kind == PK_MOVETO) open = true, ++s.Contours;
    if (kind == PK_CLOSE) open = false;
    s.Quadratic += kind == PK_QUADRATIC;
    s.Cubic += kind == PK_CUBIC;
    i += run;
  }
  s.WellFormed = s.WellFormed && !open;
  return s;
}

TPath Glyph(TVectorizer* v, const TGlyphInfo& g) {
  TPath path;
  EXPECT_TRUE(v->GETGLYPH({g.FontId, g.Code}, path)) << char(g.Code);
  return path;
}

// The outline straight from the installed font, turned as the vectoriser turns it.
TPath DirectOutline(const std::u16string& family, TFontStyleSet styles, char16_t ch, float size) {
  TFontRef font = TFontFace::FindByName(family, size, styles);
  TPath path;
  if (font) font->Outline(font->GlyphFor(ch), path);
  // Fonts measure Y upwards from the baseline, while the vectoriser's paths run downwards.
  for (int32_t i = 0; i < path.Count; ++i) path.Items[size_t(i)].Y *= -1;
  return path;
}

// Compares only the first Count items, and the counts first, so the shorter path is never read
// past its end. Two empty paths are equal, which is why Glyph itself checks that an outline was
// found.
bool SamePath(const TPath& a, const TPath& b) {
  return a.Count == b.Count &&
         std::equal(a.Items.begin(), a.Items.begin() + a.Count, b.Items.begin());
}

TEST(MacVectorizer2, TheHookMakesThePlatformVectoriser) {
  TRef<TVectorizer> v(ALLOCVECTORIZER());
  EXPECT_NE(dynamic_cast<TMacVectorizer2*>(v.get()), nullptr);
  // A font that is not installed passes this check too.
  EXPECT_TRUE(v->TRUETYPECHECK({u"No Such Font", 12, 0, {}}));
}

TEST(MacVectorizer2, EveryLaidOutGlyphIsOutlinedInTheNamedFontAndStyle) {
  TRef<TVectorizer> v(ALLOCVECTORIZER());
  struct Case {
    std::u16string family;
    TFontStyleSet style;
  };
  // Not the first fallback name ("Times New Roman", a Liberation Serif twin) for any of them.
  const Case cases[] = {{u"DejaVu Serif", 0},
                        {u"DejaVu Serif", fsBold},
                        {u"Liberation Sans", fsItalic},
                        {u"Liberation Sans", fsBold | fsItalic | fsUnderline},
                        {u"Cantarell", 0}};
  for (const Case& c : cases) {
    TRef<TTextElementEx> line(v->ALLOCTEXT({c.family, 40, c.style, {}}, u"Ag"));
    const std::vector<TGlyphInfo> glyphs = line->GETGLYPHSINFO();
    ASSERT_EQ(glyphs.size(), 2u);
    for (const TGlyphInfo& g : glyphs) {
      EXPECT_EQ(g.RefSize, 40);
      // The match is exact, without a tolerance, so an outline from a fallback font or another
      // style would fail.
      EXPECT_TRUE(SamePath(Glyph(v.get(), g), DirectOutline(c.family, c.style, g.Code, 40)))
          << std::string(c.family.begin(), c.family.end()) << " " << int(c.style);
    }
  }
  // Bold and italic change the outline, underline does not, and the ids tell them apart.
  TRef<TTextElementEx> plain(v->ALLOCTEXT(kLiberation, u"A"));
  TRef<TTextElementEx> bold(v->ALLOCTEXT(WithStyle(kLiberation, fsBold), u"A"));
  TRef<TTextElementEx> underlined(v->ALLOCTEXT(WithStyle(kLiberation, fsUnderline), u"A"));
  const TGlyphInfo p = plain->GETGLYPHSINFO()[0], b = bold->GETGLYPHSINFO()[0],
                   u = underlined->GETGLYPHSINFO()[0];
  EXPECT_NE(p.FontId, b.FontId);
  // The underline stays out of the id, so underlined and plain text share their outlines.
  EXPECT_EQ(p.FontId, u.FontId);
  EXPECT_FALSE(SamePath(Glyph(v.get(), p), Glyph(v.get(), b)));
  EXPECT_GT(b.Width, p.Width);
}

TEST(MacVectorizer2, GlyphIdsRoundTripThroughTheFontIdText) {
  struct Case {
    std::u16string name;
    float size;
    TFontStyleSet styles;
  };
  const Case cases[] = {{u"Helvetica", 12, 0},
                        {u"Liberation Sans", 10.5f, fsBold},
                        {u"My, Font", 0.25f, fsItalic},
                        {u"DejaVu Sans", 1000, fsBold | fsItalic}};
  for (const Case& c : cases) {
    std::u16string name;
    float size = 0;
    // No case expects 0xFF, so a parser that leaves the styles untouched is noticed, even where 0
    // is right.
    TFontStyleSet styles = 0xFF;
    ASSERT_TRUE(PARSEGLYPHFONTID(GLYPHFONTID(c.name, c.size, c.styles), name, size, styles));
    // "My, Font" has to come back whole although commas also separate the parts of an id.
    EXPECT_EQ(name, c.name);
    // The sizes in the table are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(styles, c.styles);
  }
  // Font ids of other origins, such as the names a show's own glyph caches use.
  for (const char16_t* other : {u"Arial", u"Arial,B", u"Arial,X,12", u"Arial,B,", u"Arial,,-3",
                                u"Arial,,12pt", u",,12"}) {
    std::u16string name;
    float size = 0;
    TFontStyleSet styles = 0;
    // Three characters fit within even the shortest id, ",,12".
    EXPECT_FALSE(PARSEGLYPHFONTID(other, name, size, styles)) << std::string(other, other + 3);
    TRef<TVectorizer> v(ALLOCVECTORIZER());
    TPath path;
    EXPECT_FALSE(v->GETGLYPH({other, u'A'}, path));
    EXPECT_EQ(path.Count, 0);
  }
}

TEST(MacVectorizer2, AJapaneseCharacterInALatinTextComesFromTheCjkFallback) {
  TRef<TVectorizer> v(ALLOCVECTORIZER());
  TRef<TTextElementEx> line(v->ALLOCTEXT(kLiberation, u"A\u3042B"));
  const std::vector<TGlyphInfo> glyphs = line->GETGLYPHSINFO();
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_GT(glyphs[1].Width, 50);  // a full-width character at 100
  // The letter after the fallback character starts where that one's own width ends, so both fonts
  // share one line of positions.
  EXPECT_EQ(glyphs[2].Position, glyphs[1].Position + glyphs[1].Width);
  const TPath hiragana = Glyph(v.get(), glyphs[1]);
  EXPECT_GT(hiragana.Count, 10);

  TRef<TFontSelector> selector(new TFontSelector);
  selector->PreferredFont = u"Liberation Sans";
  TFontRef font = selector->GETFONT(u'\u3042', 100, 0);
  ASSERT_TRUE(font);
  EXPECT_NE(font->Family(), u"Liberation Sans");
  // LastGlyph is an index into the font just returned, not into the preferred one, and means
  // nothing with another font.
  EXPECT_EQ(selector->LastGlyph, font->GlyphFor(U'\u3042'));
  // The Latin letters around it stay in the named font.
  EXPECT_EQ(selector->GETFONT(u'B', 100, 0)->Family(), u"Liberation Sans");
  EXPECT_TRUE(SamePath(Glyph(v.get(), glyphs[2]), DirectOutline(u"Liberation Sans", 0, u'B', 100)));
}

TEST(MacVectorizer2, ACharacterNoFontHasGivesNoGlyphAndNoWidth) {
  TRef<TVectorizer> v(ALLOCVECTORIZER());
  // Unassigned, a lone surrogate, a noncharacter.
  TRef<TTextElementEx> line(v->ALLOCTEXT(kLiberation, u"A\u0378\xD800\uFFFFB"));
  const std::vector<TGlyphInfo> glyphs = line->GETGLYPHSINFO();
  // A character without a glyph keeps its place in the list, so indexes into the glyphs and into
  // the text still agree.
  ASSERT_EQ(glyphs.size(), 5u);
  for (size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(glyphs[i].Width, 0) << i;
    TPath path;
    EXPECT_FALSE(v->GETGLYPH({glyphs[i].FontId, glyphs[i].Code}, path)) << i;
    EXPECT_EQ(path.Count, 0);
  }
  // The three missing characters take no room: B starts right where A ends.
  EXPECT_EQ(glyphs[4].Position, glyphs[0].Width);
  TRef<TFontSelector> selector(new TFontSelector);
  EXPECT_FALSE(selector->GETFONT(u'\u0378', 12, 0));
  EXPECT_EQ(selector->LastGlyph, 0);
  // A space has a width but no outline.
  TRef<TTextElementEx> space(v->ALLOCTEXT(kLiberation, u" "));
  EXPECT_GT(space->GETGLYPHSINFO()[0].Width, 0);
  TPath path;
  // A false result therefore also covers a character the font does have but that leaves no ink.
  EXPECT_FALSE(v->GETGLYPH({space->GETGLYPHSINFO()[0].FontId, u' '}, path));
}

TEST(MacVectorizer2, OutlinesAreMirroredWithYDownwards) {
  TRef<TVectorizer> v(ALLOCVECTORIZER());
  TRef<TTextElementEx> line(v->ALLOCTEXT(kLiberation, u"Ag"));
  const std::vector<TGlyphInfo> glyphs = line->GETGLYPHSINFO();
  const YRange a = YOf(Glyph(v.get(), glyphs[0]));
  // With Y downwards the top is the minimum: 1409 / 2048 * 100 is about 68.8, so it lies near
  // -68.8.
  EXPECT_NEAR(a.Min, -1409.0 / 2048 * 100, 0.5);  // the capital's top, above the baseline
  EXPECT_NEAR(a.Max, 0, 0.01);
  // The font's full descender is 434 / 2048 * 100, about 21.2, and the tail of the g reaches most
  // of the way there.
  EXPECT_GT(YOf(Glyph(v.get(), glyphs[1])).Max, 15);  // the descender, below it
}

TEST(MacVectorizer2, QuadraticSegmentsGiveTwoItemsAndCubicOnesThree) {
  TRef<TVectorizer> v(ALLOCVECTORIZER());
  struct Case {
    std::u16string family;  // a TrueType font and a CFF one
    bool cubic;
  };
  for (const Case& c : {Case{u"Liberation Sans", false}, Case{u"Cantarell", true}}) {
    TRef<TTextElementEx> line(v->ALLOCTEXT({c.family, 50, 0, {}}, u"O"));
    const Segments s = SegmentsOf(Glyph(v.get(), line->GETGLYPHSINFO()[0]));
    EXPECT_TRUE(s.WellFormed);
    EXPECT_EQ(s.Contours, 2);  // outside and counter
    // Each font must use its own kind of curve and none of the other.
    EXPECT_EQ(s.Quadratic > 0, !c.cubic);
    EXPECT_EQ(s.Cubic > 0, c.cubic);
  }
}

TEST(MacTextElement2, MetricsAdvancesAndCaretsAreInWholePixels) {
  TRef<TTextElement2> e(new TTextElement2(kLiberation, u"AVA"));
  const TFontSize size = e->GETFONTSIZE();
  EXPECT_EQ(size.Ascent, 91);   // 90.53
  EXPECT_EQ(size.Descent, 21);  // 21.19
  // The sum of the rounded values, 91 + 21.
  EXPECT_EQ(size.Height, 112);
  const std::vector<TGlyphInfo> glyphs = e->GETGLYPHSINFO();
  ASSERT_EQ(glyphs.size(), 3u);
  // No kerning pulls A and V together: each advance is the glyph's own, 1366/2048 em.
  for (int32_t i = 0; i < 3; ++i) {
    const TGlyphInfo& g = glyphs[size_t(i)];
    // 1366 / 2048 * 100 is 66.7, rounded to 67 for each glyph before adding. Three make 201, where
    // rounding the sum of 200.1 would give 200.
    EXPECT_EQ(g.Width, 67);
    EXPECT_EQ(g.Body, 67);
    EXPECT_EQ(g.Leading + g.Trailing, 0);
    EXPECT_EQ(g.Position, 67 * i);
    EXPECT_EQ(g.Metrics[0], 91);
    EXPECT_EQ(g.Metrics[1], 21);
    EXPECT_EQ(e->GETCARETPOS(i), 67 * i);
  }
  EXPECT_EQ(e->GETCARETPOS(3), 201);
  EXPECT_EQ(e->GETTEXTSIZE().Total, 201);
  EXPECT_EQ(e->GETTEXTWIDTH(), 201);
  struct Range {
    int32_t start, count, width;
  };
  // Letters count from 1, and only the part of the range inside the text is measured: {2, 9}
  // covers letters 2 and 3, 134, while {0, 2} covers letter 1 alone, 67. A range wholly outside
  // gives 0.
  for (const Range& r : {Range{1, 3, 201}, Range{2, 1, 67}, Range{2, 9, 134}, Range{0, 2, 67},
                         Range{3, 0, 0}, Range{4, 1, 0}, Range{-5, 3, 0}}) {
    EXPECT_EQ(e->GETWIDTHEX(r.start, r.count), r.width) << r.start << "," << r.count;
  }
  EXPECT_EQ(e->GETLIGATURE(1), 0);
  TRef<TTextElement> copy(e->COPY());
  EXPECT_EQ(copy->GETTEXTWIDTH(), 201);
}

TEST(MacTextElement2, AnEmptyNameAndSizeZeroUseHelveticaAt12) {
  test::CaptureStdout out;
  // The defaults are chosen and reported in the constructor, so the capture has to start before
  // it.
  TRef<TTextElement2> e(new TTextElement2({u"", 0, 0, {}}, u"A"));
  EXPECT_EQ(out.Finish(), "Use default font\nUse default font size\n");
  const TGlyphInfo g = e->GETGLYPHSINFO()[0];
  EXPECT_EQ(g.FontId, GLYPHFONTID(u"Helvetica", 12, 0));
  EXPECT_EQ(g.RefSize, 12);
  // 1854 / 2048 * 12 is 10.86, and the descent of 434 units gives 2.54; they round to 11 and 3.
  EXPECT_EQ(e->GETFONTSIZE().Ascent, 11);  // Liberation Sans at 12
  EXPECT_EQ(e->GETFONTSIZE().Descent, 3);

  test::CaptureStdout negative;
  TRef<TTextElement2> n(new TTextElement2({u"Arial", -20, 0, {}}, u"A"));
  // A negative size is replaced just as zero is, but the given name stays, so only the size is
  // reported.
  EXPECT_EQ(negative.Finish(), "Use default font size\n");
  EXPECT_EQ(n->GETGLYPHSINFO()[0].RefSize, 12);
}

TEST(MacTextElement2, HelveticaAndArialResolveToAMetricTwin) {
  // A twin is whatever installed font has the named one's advances, glyph for glyph: the same
  // text lays out to the same widths, letter by letter, as in Liberation Sans.
  const std::u16string text = u"Metric twins, WAVE 0123";
  TRef<TTextElement2> liberation(new TTextElement2({u"Liberation Sans", 30, 0, {}}, text));
  for (const char16_t* name : {u"Helvetica", u"Arial"}) {
    TFontRef font = TFontFace::FindByName(name, 12, 0);
    ASSERT_TRUE(font);
    EXPECT_NE(font->Family(), u"DejaVu Sans") << "fell back to the default face";
    TRef<TTextElement2> twin(new TTextElement2({name, 30, 0, {}}, text));
    EXPECT_EQ(twin->GETTEXTWIDTH(), liberation->GETTEXTWIDTH());
    // GETWIDTHEX counts letters from 1, so the loop runs up to and including the length. Comparing
    // each letter finds differences that would cancel out in the total.
    for (int32_t i = 1; i <= static_cast<int32_t>(text.size()); ++i) {
      EXPECT_EQ(twin->GETWIDTHEX(i, 1), liberation->GETWIDTHEX(i, 1)) << "letter " << i;
    }
  }
}

TEST(MacTextElement2, AStyleTheFamilyLacksIsReportedAndTheFontStays) {
  test::CaptureStdout out;
  TRef<TTextElement2> e(new TTextElement2({u"VL Gothic", 20, fsBold, {}}, u"A"));
  EXPECT_EQ(out.Finish(), "Font style can't be converted\n");
  // The text is still laid out, with the same advance as in the plain style.
  EXPECT_EQ(e->GETGLYPHSINFO()[0].Width,
            TRef<TTextElement2>(new TTextElement2({u"VL Gothic", 20, 0, {}}, u"A"))
                ->GETGLYPHSINFO()[0]
                .Width);
  // A style the family does have is applied without a message.
  test::CaptureStdout quiet;
  TRef<TTextElement2> b(new TTextElement2({u"Liberation Sans", 20, fsBold, {}}, u"A"));
  EXPECT_EQ(quiet.Finish(), "");
}

TEST(MacVectorizer2, FontMetricsGiveAscentDescentAndTheLineBars) {
  TRef<TVectorizer> v(ALLOCVECTORIZER());
  const TVectorFontMetrics m = v->GETFONTMETRICS(kLiberation);
  EXPECT_EQ(m.Ascent, 91);
  EXPECT_EQ(m.Descent, 21);
  // Underline just below the baseline, strike-out through the lower case.
  EXPECT_LT(m.UnderlinePos, 0);
  // Positions here are measured upwards from the baseline, unlike the outlines: below it is
  // negative, above it positive.
  EXPECT_GT(m.UnderlinePos, -20);
  EXPECT_GT(m.UnderlineThickness, 3);
  EXPECT_GT(m.StrikeOutPos, 20);
  EXPECT_LT(m.StrikeOutPos, 50);
  EXPECT_GT(m.StrikeOutThickness, 3);
}

TEST(MacVectorizer2, CachedTextsOfOneFontAtTwoSizesKeepTheirOwnWidths) {
  // The glyph storage is shared by the whole process. Clearing it before and after keeps glyphs of
  // other cases out of this one, and these out of later ones.
  GLYPHSTORAGE->CLEAR();
  TRef<TStringList> lines(new TStringList);
  lines->ADD(u"Wide words");
  TRef<TCachedVectorText> small(ALLOCCACHEDVECTORTEXT({u"Liberation Sans", 20, 0, {}}, lines.get()));
  TRef<TCachedVectorText> large(ALLOCCACHEDVECTORTEXT({u"Liberation Sans", 80, 0, {}}, lines.get()));
  ASSERT_TRUE(small && large);
  const int32_t smallWidth = small->GETITEMSIZE(0).Total, largeWidth = large->GETITEMSIZE(0).Total;
  // Advances are rounded to whole pixels at each size, so four times the small width is only
  // nearly the large one. The outlines compared next allow a much smaller difference.
  EXPECT_NEAR(largeWidth, 4 * smallWidth, 6);
  EXPECT_NEAR(YOf(large->GETGLYPHDATA(0, 0)).Min, 4 * YOf(small->GETGLYPHDATA(0, 0)).Min, 0.5);
  GLYPHSTORAGE->CLEAR();
}

}  // namespace
}  // namespace sp
