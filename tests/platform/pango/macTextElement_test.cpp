/*
 * Tests the measuring and drawing of a text element with real fonts, so DejaVu Sans and DejaVu
 * Serif must be installed. Elements are built from a font, an optional direction override and a
 * text, then asked for widths, carets, ligature flags and glyphs. Expected values mostly come from
 * comparing one measure with another, which keeps the tests free of exact pixel numbers. The
 * drawing tests render into a cairo image and compare the inked pixels with what the element
 * measured. Ranges and insert positions count characters from 1, while carets, ligature flags and
 * glyphs are indexed from 0.
 */
#include "platform/pango/macTextElement.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace sp {
namespace {

TFontParams FontOf(const std::u16string& name, float size, TFontStyleSet style = 0) {
  TFontParams font;
  font.Name = name;
  font.Size = size;
  font.Style = style;
  return font;
}

TRef<TATSUTextElement> Element(const std::u16string& text, const TFontParams& font,
                               TRunDirectionOverride override = 0) {
  TRef<TATSUTextElement> element(new TATSUTextElement(font, override));
  element->SETTEXT(text);
  return element;
}

// There is one caret per boundary, so n code units give n + 1 positions and an empty text still
// gives one.
std::vector<int32_t> Carets(TATSUTextElement* element) {
  std::vector<int32_t> carets;
  for (int32_t i = 0; i <= element->GetLength(); ++i) carets.push_back(element->GETCARETPOS(i));
  return carets;
}

const std::u16string kHebrew = u"\u05E9\u05DC\u05D5\u05DD";  // shalom
const std::u16string kArabic = u"\u0633\u0644\u0627\u0645";  // salam

TEST(TATSUTextElement, FontMetricsOfAnInstalledFontAddUpToTheHeight) {
  TRef<TATSUTextElement> small = Element(u"Hx", FontOf(u"DejaVu Sans", 20));
  const TFontSize size = small->GETFONTSIZE();
  // DejaVu Sans rises 0.93 and falls 0.24 of its size.
  EXPECT_NEAR(size.Ascent, 19, 1);
  // At size 20 the descent is 0.24 × 20 = 4.8 and the ascent 0.93 × 20 = 18.6; the tolerance of 1
  // leaves room for rounding.
  EXPECT_NEAR(size.Descent, 5, 1);
  EXPECT_EQ(size.Height, size.Ascent + size.Descent);
  TRef<TATSUTextElement> large = Element(u"Hx", FontOf(u"DejaVu Sans", 40));
  EXPECT_NEAR(large->GETFONTSIZE().Height, 2 * size.Height, 2);
  EXPECT_GT(large->GETTEXTWIDTH(), small->GETTEXTWIDTH());
}

TEST(TATSUTextElement, SizesTheLayoutCannotUseKeepItsDefaultOf12) {
  const int32_t twelve = Element(u"Sample", FontOf(u"DejaVu Sans", 12))->GETTEXTWIDTH();
  // NaN is listed because it compares false with everything, so a test for size <= 0 alone would
  // let it through.
  for (const float size : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(Element(u"Sample", FontOf(u"DejaVu Sans", size))->GETTEXTWIDTH(), twelve) << size;
  // Far beyond any screen: held at a size the font engine still measures.
  EXPECT_GT(Element(u"Sample", FontOf(u"DejaVu Sans", 1e9f))->GETTEXTWIDTH(), 1000 * twelve);
}

TEST(TATSUTextElement, TabsMeasureLikeSpaces) {
  const TFontParams font = FontOf(u"DejaVu Sans", 16);
  TRef<TATSUTextElement> tabs = Element(u"a\tbc\t\td", font);
  TRef<TATSUTextElement> spaces = Element(u"a bc  d", font);
  EXPECT_EQ(tabs->GETTEXTWIDTH(), spaces->GETTEXTWIDTH());
  EXPECT_EQ(Carets(tabs.get()), Carets(spaces.get()));
  // Only the measuring treats tabs as spaces; the text handed back still has them.
  EXPECT_EQ(tabs->GETTEXT(), u"a\tbc\t\td");
}

TEST(TATSUTextElement, RangeWidths) {
  TRef<TATSUTextElement> e = Element(u"Hello world", FontOf(u"DejaVu Sans", 16));
  const int32_t n = e->GetLength();
  struct Case {
    int32_t start, count;
  };
  // Here n is 11. Position 0 lies before the first character and n + 1 just past the last, and
  // such starts give 0 instead of being moved into the text, as do counts of zero or less.
  for (const Case c : {Case{3, 0}, Case{1, -2}, Case{n + 1, 1}, Case{n + 5, 3}, Case{0, 1}})
    EXPECT_EQ(e->GETWIDTHEX(c.start, c.count), 0) << c.start << "," << c.count;
  EXPECT_EQ(e->GETWIDTHEX(1, n), e->GETTEXTWIDTH());
  // A range running past the end counts up to the end.
  EXPECT_EQ(e->GETWIDTHEX(7, 100), e->GETWIDTHEX(7, n - 6));
  int32_t previous = 0;
  for (int32_t count = 1; count <= n; ++count) {
    const int32_t width = e->GETWIDTHEX(1, count);
    EXPECT_GE(width, previous) << count;
    // In a left-to-right line the caret after count characters stands at their combined width; the
    // two may round differently by one.
    EXPECT_NEAR(width, e->GETCARETPOS(count), 1) << count;
    previous = width;
  }
}

TEST(TATSUTextElement, TextSizeSplitsTheAdvanceAroundTheInk) {
  TRef<TATSUTextElement> empty = Element(u"", FontOf(u"DejaVu Sans", 16));
  const TTextSize none = empty->GETTEXTSIZE();
  EXPECT_EQ(none.Total, 0);
  EXPECT_EQ(none.Body, 0);
  EXPECT_EQ(Carets(empty.get()), std::vector<int32_t>{0});
  TRef<TATSUTextElement> e = Element(u"Wall", FontOf(u"DejaVu Sans", 30));
  const TTextSize size = e->GETTEXTSIZE();
  EXPECT_GT(size.Body, 0);
  EXPECT_GE(size.Leading, 0);
  // The three parts must add up exactly, so rounding may not open a gap between them and the
  // total.
  EXPECT_EQ(size.Leading + size.Body + size.Trailing, size.Total);
}

TEST(TATSUTextElement, AnUnknownFontFallsToTheDefaultFont) {
  TRef<TATSUTextElement> unknown = Element(u"Sample", FontOf(u"No Such Font Anywhere", 18));
  TRef<TATSUTextElement> fallback = Element(u"Sample", FontOf(u"Sans", 18));
  EXPECT_GT(unknown->GETTEXTWIDTH(), 0);
  EXPECT_EQ(unknown->GETTEXTWIDTH(), fallback->GETTEXTWIDTH());
  // Glyphs name the font that drew them, not the one asked for.
  const std::vector<TGlyphInfo> glyphs = unknown->GETGLYPHSINFO();
  // Stops the test before glyphs[0] is read from an empty list; the six letters of "Sample" take
  // one glyph each.
  ASSERT_EQ(glyphs.size(), 6u);
  EXPECT_EQ(glyphs[0].FontId.find(u"No Such Font"), std::u16string::npos);
  // A font that is missing after one that was found does not keep the old one.
  TRef<TATSUTextElement> changed = Element(u"Sample", FontOf(u"DejaVu Serif", 18));
  changed->SETFONT(FontOf(u"No Such Font Anywhere", 18));
  EXPECT_EQ(changed->GETTEXTWIDTH(), fallback->GETTEXTWIDTH());
}

TEST(TATSUTextElement, FullFontNamesPickTheFace) {
  const int32_t regular = Element(u"Sample", FontOf(u"DejaVu Sans", 20))->GETTEXTWIDTH();
  // The full name is in lower case and no style is set, so the name alone has to select the bold
  // face, whatever its case.
  const int32_t boldByName = Element(u"Sample", FontOf(u"dejavu sans bold", 20))->GETTEXTWIDTH();
  const int32_t boldByStyle =
      Element(u"Sample", FontOf(u"DejaVu Sans", 20, fsBold))->GETTEXTWIDTH();
  EXPECT_GT(boldByName, regular);
  EXPECT_EQ(boldByName, boldByStyle);
}

TEST(TATSUTextElement, CaretsRunTheWayOfTheLine) {
  const TFontParams font = FontOf(u"DejaVu Sans", 20);
  struct Case {
    std::u16string text;
    TRunDirectionOverride override;
    bool rightToLeft;
  };
  // An override of 0 leaves the direction to the text. 4 forces right to left, shown on Latin
  // letters, and 3 forces left to right, shown on Hebrew. Digits have no strong direction, so in
  // "12" plus Hebrew the Hebrew decides.
  const Case cases[] = {
      {u"abcd", 0, false},  {kHebrew, 0, true},   {kArabic, 0, true},
      {u"12" + kHebrew, 0, true},  // the first strong character decides
      {u"abcd", 4, true},   {kHebrew, 3, false},  {u"abcd", 1, false},
  };
  for (const Case& c : cases) {
    TRef<TATSUTextElement> e = Element(c.text, font, c.override);
    const std::vector<int32_t> carets = Carets(e.get());
    SCOPED_TRACE(testing::PrintToString(carets));
    // An override makes the text offset 1, yet the carets must still cover the text's own
    // characters only: an extra one without width would show up as two equal neighbours in the
    // last check.
    EXPECT_EQ(e->GetTextOffset(), c.override ? 1 : 0);
    EXPECT_EQ(*std::min_element(carets.begin(), carets.end()), 0);
    const int32_t width = e->GETTEXTWIDTH();
    // Positions are measured from the left edge in both directions, so a right-to-left line starts
    // at its full width and falls to 0. Reading the list backwards turns that into an ascending
    // one.
    if (c.rightToLeft) {
      EXPECT_NEAR(carets.front(), width, 1);
      EXPECT_EQ(carets.back(), 0);
      EXPECT_TRUE(std::is_sorted(carets.rbegin(), carets.rend()));
    } else {
      EXPECT_EQ(carets.front(), 0);
      EXPECT_NEAR(carets.back(), width, 1);
      EXPECT_TRUE(std::is_sorted(carets.begin(), carets.end()));
    }
    // Every character moves the caret (none of these texts has a ligature).
    EXPECT_EQ(std::adjacent_find(carets.begin(), carets.end()), carets.end());
  }
}

TEST(TATSUTextElement, LigaturesAreFlaggedOnTheCharactersThatJoinAnEarlierOne) {
  // DejaVu Serif joins "ff" and "fi".
  const TFontParams font = FontOf(u"DejaVu Serif", 24);
  struct Case {
    std::u16string text;
    std::vector<int32_t> flags;
  };
  // In "office" the second f joins the first, giving a flag at index 2, and the i after them stays
  // separate. In "f it" the space keeps the letters apart. The tab in the last text has its own
  // unflagged place.
  const Case cases[] = {{u"office", {0, 0, 1, 0, 0, 0}},
                        {u"fit", {0, 1, 0}},
                        {u"f it", {0, 0, 0, 0}},
                        {u"fi\tf", {0, 1, 0, 0}}};
  for (const Case& c : cases) {
    TRef<TATSUTextElement> e = Element(c.text, font);
    std::vector<int32_t> flags;
    for (int32_t i = 0; i < e->GetLength(); ++i) flags.push_back(e->GETLIGATURE(i));
    EXPECT_EQ(flags, c.flags);
    // Indexes outside the text answer 0 on either side, so callers may ask about a neighbour that
    // does not exist.
    EXPECT_EQ(e->GETLIGATURE(-1), 0);
    EXPECT_EQ(e->GETLIGATURE(e->GetLength()), 0);
  }
  // One glyph stands for "ff", yet the caret between the two letters still advances.
  TRef<TATSUTextElement> joined = Element(u"office", font);
  EXPECT_EQ(joined->GETGLYPHCOUNT(), 5);
  const std::vector<int32_t> carets = Carets(joined.get());
  EXPECT_TRUE(std::is_sorted(carets.begin(), carets.end()));
  // carets[1] and carets[3] are the edges of the joined glyph and carets[2] lies between its two
  // letters, so it must fall strictly inside.
  EXPECT_LT(carets[1], carets[2]);
  EXPECT_LT(carets[2], carets[3]);
}

TEST(TATSUTextElement, SurrogatePairsCountAsTwoUnitsAndOneCharacter) {
  // U+1D400, a mathematical bold capital A that DejaVu Sans does not have.
  TRef<TATSUTextElement> e = Element(u"a\U0001D400b", FontOf(u"DejaVu Sans", 20));
  ASSERT_EQ(e->GetLength(), 4);
  // Index 2 lies between the two halves of the pair, where no caret can stand, so it answers the
  // position in front of the pair.
  EXPECT_EQ(e->GETCARETPOS(2), e->GETCARETPOS(1));
  EXPECT_LT(e->GETCARETPOS(1), e->GETCARETPOS(3));
  // The second half has no glyph of its own, but that does not make it a ligature.
  EXPECT_EQ(e->GETLIGATURE(2), 0);
  EXPECT_EQ(e->GETGLYPHCOUNT(), 3);
}

TEST(TATSUTextElement, GlyphsOfAMixedScriptTextNameTheirFonts) {
  // DejaVu Serif has no Arabic: those glyphs come from a fallback font.
  const TFontParams font = FontOf(u"DejaVu Serif", 20, fsItalic);
  TRef<TATSUTextElement> e = Element(u"Abc " + kArabic, font);
  const std::vector<TGlyphInfo> glyphs = e->GETGLYPHSINFO();
  ASSERT_EQ(int32_t(glyphs.size()), e->GETGLYPHCOUNT());
  // Four glyphs are for "Abc " and at least two for the Arabic. The exact number is up to the
  // fallback font, since lam and alef usually join into one glyph.
  ASSERT_GE(glyphs.size(), 6u);
  int32_t latin = 0, substituted = 0, previousEnd = 0;
  for (const TGlyphInfo& g : glyphs) {
    SCOPED_TRACE(testing::PrintToString(g.Position));
    // Glyph 0 is what a font draws for a character it lacks, so finding it would mean no fallback
    // font was used.
    EXPECT_NE(g.Code, 0);
    EXPECT_FLOAT_EQ(g.RefSize, 20);
    EXPECT_EQ(g.Leading + g.Body + g.Trailing, g.Width);
    EXPECT_GT(g.Metrics[0], 0);
    // Visual order: each glyph starts where the one before it ended.
    EXPECT_NEAR(g.Position, previousEnd, 1);
    previousEnd = g.Position + g.Width;
    if (g.FontId == u"DejaVu Serif,I") {
      ++latin;
    } else {
      EXPECT_EQ(g.FontId.find(u"DejaVu Serif"), std::u16string::npos) << g.FontId.size();
      EXPECT_NE(g.FontId.find(u' '), std::u16string::npos);
      ++substituted;
    }
  }
  EXPECT_EQ(latin, 4);
  EXPECT_GE(substituted, 2);
  EXPECT_NEAR(previousEnd, e->GETTEXTWIDTH(), 2);
  TGlyphInfo first;
  ASSERT_TRUE(e->GETGLYPHSINFO(0, first));
  EXPECT_EQ(first.Code, glyphs[0].Code);
  EXPECT_FALSE(e->GETGLYPHSINFO(int32_t(glyphs.size()), first));
}

TEST(TATSUTextElement, ChangesRefreshEveryCachedMeasure) {
  TRef<TATSUTextElement> e = Element(u"abcd", FontOf(u"DejaVu Sans", 16));
  // These reads come before the changes on purpose: they give the element measures to cache, which
  // would be stale after the insert.
  EXPECT_EQ(e->GETGLYPHCOUNT(), 4);
  const int32_t prefix = e->GETSUBSTRINGWIDTH(1, 2);
  // Position 2 means in front of the second character, so "abcd" becomes "aWWbcd".
  e->INSERTTEXT(2, u"WW");
  EXPECT_EQ(e->GETTEXT(), u"aWWbcd");
  EXPECT_EQ(e->GETGLYPHCOUNT(), 6);
  EXPECT_GT(e->GETSUBSTRINGWIDTH(1, 2), prefix);
  EXPECT_EQ(e->GETSUBSTRINGWIDTH(1, 2), e->GETWIDTHEX(1, 2));
  // A position beyond the end appends.
  e->INSERTTEXT(99, u"!");
  EXPECT_EQ(e->GETTEXT(), u"aWWbcd!");
  const int32_t width = e->GETTEXTWIDTH();
  e->SETFONT(FontOf(u"DejaVu Sans", 32));
  EXPECT_GT(e->GETTEXTWIDTH(), width);
  EXPECT_FLOAT_EQ(e->GETGLYPHSINFO()[0].RefSize, 32);
}

TEST(TATSUTextElement, CopyKeepsFontAndOverride) {
  const TFontParams font = FontOf(u"DejaVu Sans", 20, fsBold);
  TRef<TATSUTextElement> e = Element(u"xy" + kHebrew, font, 4);
  // Three characters from the second on: the y and the first two Hebrew letters.
  TRef<TATSUTextElement> part(e->COPY(2, 3));
  EXPECT_EQ(part->GETTEXT(), u"y" + kHebrew.substr(0, 2));
  EXPECT_EQ(part->GetFont().Name, font.Name);
  EXPECT_EQ(part->GetFont().Style, fsBold);
  EXPECT_EQ(part->GetTextOffset(), 1);
  // The y comes first and would make this text run left to right by itself, so an end caret at 0
  // proves that the override was copied.
  EXPECT_EQ(part->GETCARETPOS(3), 0);  // still right to left
  TRef<TTextElement> whole(e->COPY());
  EXPECT_EQ(whole->GETTEXTWIDTH(), e->GETTEXTWIDTH());
  // A start past the end gives an empty element, not a null one.
  TRef<TATSUTextElement> beyond(e->COPY(10, 2));
  EXPECT_EQ(beyond->GetLength(), 0);
}

TEST(TATSUTextElement, SubElementOfTheLeadingCharacters) {
  const TFontParams font = FontOf(u"DejaVu Sans", 20, fsItalic);
  TRef<TATSUTextElement> e = Element(u"ab\U0001F600cd", font, 3);
  // The count is in code units: a, b and the two halves of the emoji make 4, so the pair stays
  // whole.
  TRef<TTextElement> part(e->GETSUBELEMENT(4));
  auto* sub = dynamic_cast<TATSUTextElement*>(part.get());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GETTEXT(), u"ab\U0001F600");
  EXPECT_EQ(sub->GetFont().Style, fsItalic);
  EXPECT_EQ(sub->GetTextOffset(), 1) << "the override is kept";
  EXPECT_EQ(sub->GETTEXTWIDTH(), Element(u"ab\U0001F600", font, 3)->GETTEXTWIDTH());
  TRef<TTextElement> none(e->GETSUBELEMENT(0));
  EXPECT_EQ(none->GetLength(), 0);
  // A count past the end is held at the length of the text.
  TRef<TTextElement> all(e->GETSUBELEMENT(99));
  EXPECT_EQ(all->GetLength(), e->GetLength());
}

// The inked rectangle of an ARGB32 surface, as left, top, right, bottom (exclusive); empty when
// nothing was drawn.
struct TInk {
  // The minimums start at the largest value so that the first inked pixel replaces them. Right is
  // exclusive and so at least 1 once something is inked, which leaves 0 to mean empty.
  int32_t Left = INT32_MAX, Top = INT32_MAX, Right = 0, Bottom = 0;
  bool Empty() const { return Right == 0; }
};

TInk InkOf(cairo_surface_t* surface) {
  // Cairo may still hold drawing back, so it has to be flushed before the pixels are read
  // directly.
  cairo_surface_flush(surface);
  TInk ink;
  const int32_t width = cairo_image_surface_get_width(surface);
  const int32_t height = cairo_image_surface_get_height(surface);
  for (int32_t y = 0; y < height; ++y) {
    // The stride is in bytes, so it is applied before the cast to 32-bit pixels.
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                        y * cairo_image_surface_get_stride(surface));
    for (int32_t x = 0; x < width; ++x) {
      // The top byte is alpha; pixels below a quarter of full cover are faint edge smoothing and
      // would widen the rectangle.
      if ((row[x] >> 24) < 64) continue;
      ink = {std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x + 1),
             std::max(ink.Bottom, y + 1)};
    }
  }
  return ink;
}

using TSurface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using TContext = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

TEST(TATSUTextElement, DrawingPutsInkWhereTheMeasuresSay) {
  constexpr int32_t kWidth = 200, kHeight = 80;
  TSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight),
                   cairo_surface_destroy);
  TContext context(cairo_create(surface.get()), cairo_destroy);
  // The y axis points up from the bottom row, as drawing surfaces hand their contexts over.
  cairo_translate(context.get(), 0, kHeight);
  // After both calls a y in the context lands on row 80 - y, so top = 60 becomes row 20, the
  // deviceTop used below.
  cairo_scale(context.get(), 1, -1);
  TFontParams font = FontOf(u"DejaVu Sans", 30);
  // The channels are in the order blue, green, red.
  font.Colors.Text = {0, 0, 255};  // red
  TRef<TATSUTextElement> e = Element(u"Hlk", font);
  const int32_t x = 20, top = 60;
  e->DRAWTOCONTEXT(context.get(), x, top);
  const TInk ink = InkOf(surface.get());
  // Has to stop the test, since without ink Bottom is 0 and the baseline row read below would be
  // row -1.
  ASSERT_FALSE(ink.Empty());
  const TTextSize size = e->GETTEXTSIZE();
  const TFontSize metrics = e->GETFONTSIZE();
  const int32_t deviceTop = kHeight - top;
  EXPECT_NEAR(ink.Left, x + size.Leading, 1);
  EXPECT_NEAR(ink.Right, x + size.Leading + size.Body, 1);
  // "H", "l" and "k" stand on the baseline and reach nearly to the ascent.
  EXPECT_NEAR(ink.Bottom, deviceTop + metrics.Ascent, 1);
  EXPECT_GE(ink.Top, deviceTop);
  EXPECT_LT(ink.Top, deviceTop + metrics.Ascent / 3);
  // Inside the stems the text colour arrives, opaque.
  const auto* baselineRow = reinterpret_cast<const uint32_t*>(
      cairo_image_surface_get_data(surface.get()) +
      (ink.Bottom - 1) * cairo_image_surface_get_stride(surface.get()));
  // Smoothed edge pixels have other values, so only fully covered ones match the exact colour.
  int32_t redPixels = 0;
  for (int32_t i = ink.Left; i < ink.Right; ++i)
    if (baselineRow[i] == 0xFFFF0000u) ++redPixels;
  EXPECT_GT(redPixels, 0);
}

TEST(TATSUTextElement, ReplacedColoursDrawWithoutChangingTheMeasures) {
  constexpr int32_t kWidth = 120, kHeight = 50;
  TSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight),
                   cairo_surface_destroy);
  TContext context(cairo_create(surface.get()), cairo_destroy);
  TFontParams font = FontOf(u"DejaVu Sans", 30);
  font.Colors.Text = {0, 0, 255};  // red
  TRef<TATSUTextElement> e = Element(u"HH", font);
  // Measured before the colours change, so that the same width afterwards shows the layout was not
  // affected.
  const int32_t width = e->GETTEXTWIDTH();
  TFontColors blue = font.Colors;
  blue.Text = {255, 0, 0};
  e->SETFONTCOLORS(blue);
  EXPECT_EQ(e->GetFont().Colors.Text, blue.Text);
  EXPECT_EQ(e->GETTEXTWIDTH(), width);
  cairo_translate(context.get(), 0, kHeight);
  cairo_scale(context.get(), 1, -1);
  e->DRAWTOCONTEXT(context.get(), 5, 45);
  cairo_surface_flush(surface.get());
  int32_t blues = 0, reds = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(
        cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get()));
    for (int32_t x = 0; x < kWidth; ++x) {
      blues += row[x] == 0xFF0000FFu;
      reds += row[x] == 0xFFFF0000u;
    }
  }
  EXPECT_GT(blues, 0);
  EXPECT_EQ(reds, 0);
}

TEST(TATSUTextElement, GlyphsStandUprightInAContextWithYDown) {
  constexpr int32_t kSize = 80;
  TSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize),
                   cairo_surface_destroy);
  TContext context(cairo_create(surface.get()), cairo_destroy);
  TRef<TATSUTextElement> e = Element(u"T", FontOf(u"DejaVu Sans", 60));
  const TFontSize metrics = e->GETFONTSIZE();
  // The baseline lies at y - ascent whichever way y points.
  e->DRAWTOCONTEXT(context.get(), 10, 70 + metrics.Ascent);
  const TInk ink = InkOf(surface.get());
  ASSERT_FALSE(ink.Empty());
  EXPECT_NEAR(ink.Bottom, 70, 1);
  // The bar of the "T" is its widest row and lies at the top.
  const auto rowInk = [&](int32_t y) {
    const auto* row = reinterpret_cast<const uint32_t*>(
        cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get()));
    return std::count_if(row, row + kSize, [](uint32_t p) { return (p >> 24) >= 64; });
  };
  // Bottom is exclusive, so both rows lie one inside the ink, clear of smoothed edges. A "T" drawn
  // upside down would have its wide row at the bottom and fail.
  EXPECT_GT(rowInk(ink.Top + 1), 2 * rowInk(ink.Bottom - 2));
}

}  // namespace
}  // namespace sp
