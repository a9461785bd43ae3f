/*
 * Pins down how colours are stored, converted, blended, parsed from text and compared, and how
 * font settings carry them. Each test feeds literal values to the functions and keeps its results
 * in locals, so the tests do not depend on each other. The expected numbers fix byte order and
 * rounding, so a change to either shows up here.
 */
#include "imaging/pixels/mvColorTypes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sp {
namespace {

// Memory holds blue first and red last, while the integer form keeps red in its low byte.
// MIXFCOLORSA halves each sum rounding down, alpha included: 10 and 11 give 10, alphas 3 and 0
// give 1.
TEST(Colour, LayoutAndIntegerForm) {
  TFColor red = FCOLOR(255, 0, 0);
  uint8_t bytes[3];
  std::memcpy(bytes, &red, 3);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(FCOLORTOINT(red), 255u);
  EXPECT_EQ(INTTOFCOLOR(0xFF0000), FCOLOR(0, 0, 255));
  uint32_t v;
  TFColorA c = FCOLORA(0x11, 0x22, 0x33, 0x44);
  std::memcpy(&v, &c, 4);
  EXPECT_EQ(v, 0x44112233u);
  EXPECT_EQ(FCOLORTOFCOLORA(red, 7), FCOLORA(255, 0, 0, 7));
  EXPECT_EQ(MIXFCOLORSA({0, 10, 255, 3}, {255, 11, 255, 0}), (TFColorA{127, 10, 255, 1}));
}

// Source alpha 255 must copy the source outright, since scaling by 255 / 256 would take 1 only to
// 8 instead of 9. With both colours partly transparent, 200 * 341 / 512 is 133.2, so the first
// channel rises to 133 and the third falls by 134 to 66.
TEST(Colour, CompositingOverADestination) {
  struct Case {
    TFColorA D, S, Expected;
  } cases[] = {
      {{100, 100, 100, 255}, {200, 200, 200, 128}, {150, 150, 150, 255}},
      // Differences round down: 200 + floor(-100 / 256) = 199, 201 + floor(-1 / 256) = 200.
      {{200, 201, 0, 255}, {100, 200, 0, 1}, {199, 200, 0, 255}},
      {{1, 2, 3, 40}, {9, 9, 9, 0}, {1, 2, 3, 40}},
      {{1, 2, 3, 40}, {9, 8, 7, 255}, {9, 8, 7, 255}},
      {{1, 2, 3, 0}, {9, 8, 7, 6}, {9, 8, 7, 6}},
      // Both partly transparent: a = 128 + 128 - 64 = 192, k = 341.
      {{0, 0, 200, 128}, {200, 0, 0, 128}, {133, 0, 66, 192}},
      {{255, 255, 255, 1}, {255, 255, 255, 1}, {255, 255, 255, 2}},
  };
  for (const Case& c : cases) {
    TFColorA d = c.D;
    DRAWFCOLORATOFCOLORA(d, c.S);
    EXPECT_EQ(d, c.Expected) << int(c.S.A) << " over " << int(c.D.A);
  }
}

// The field count picks the meaning: a colour, a colour with alpha, three or four channels,
// otherwise the fallback. Decimal 32768 is 0x8000, hence green 128. An out-of-range alpha after a
// colour becomes 255, but a channel keeps its low byte, so 256 gives 0.
TEST(Colour, ColourTexts) {
  const TFColorA fallback = FCOLORA(1, 1, 1, 1);
  const struct {
    std::u16string_view text;
    TFColorA expected;
  } cases[] = {
      {u"#00FF00", FCOLORA(0, 255, 0, 255)},
      {u"#FF8000,#80", FCOLORA(255, 128, 0, 128)},
      {u"#00FF00,300", FCOLORA(0, 255, 0, 255)},
      {u"#00FF00,#40", FCOLORA(0, 255, 0, 64)},
      {u"#00FF00,-1", FCOLORA(0, 255, 0, 255)},
      {u"#zz", FCOLORA(0, 0, 0, 255)},
      {u"32768", FCOLORA(0, 128, 0, 255)},
      {u"1,2", FCOLORA(1, 0, 0, 2)},
      {u"10,20,30", FCOLORA(10, 20, 30, 255)},
      {u"10,20,x", FCOLORA(10, 20, 0, 255)},
      {u"255,128,0,255", FCOLORA(255, 128, 0, 255)},
      {u"256,-1,0,7", FCOLORA(0, 255, 0, 7)},
      {u"", fallback},
      {u"1,2,3,4,5", fallback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(BYTESTRTOFCOLORA(STRINGTOBYTESTRING(c.text, 1, int32_t(c.text.size())), fallback),
              c.expected);
  }
  EXPECT_EQ(STRINGTOFCOLORA(u""), CLA_TRANSPARENT);
}

TEST(Colour, Equality) {
  EXPECT_TRUE(ISEQUALCOLORSA(true, {1, 2, 3, 0}, {9, 9, 9, 0}));
  EXPECT_FALSE(ISEQUALCOLORSA(false, {1, 2, 3, 0}, {9, 9, 9, 0}));
  EXPECT_TRUE(ISEQUALCOLORSA(false, {1, 2, 3, 4}, {1, 2, 3, 4}));
  EXPECT_TRUE(ISEQUALCOLORS({1, 2, 3}, {1, 2, 3}));
  TFontColors a{{1, 1, 1}, {2, 2, 2}, 2}, b{{1, 1, 1}, {3, 3, 3}, 2};
  // Under BackMode 2 the differing second colour is ignored; under mode 0 it counts.
  EXPECT_TRUE(ISEQUALFONTCOLORS(a, b));
  a.BackMode = b.BackMode = 0;
  EXPECT_FALSE(ISEQUALFONTCOLORS(a, b));
  b.BackMode = 1;
  EXPECT_FALSE(ISEQUALFONTCOLORS(a, b));
}

TEST(Colour, FontParams) {
  TFontParams p;
  p.SETTRANSPARENT(true);
  EXPECT_EQ(p.Colors.BackMode, 2);
  // Mode 5 already counts as transparent, so asking for transparency again must not reset it to 2.
  p.Colors.BackMode = 5;
  p.SETTRANSPARENT(true);
  EXPECT_EQ(p.Colors.BackMode, 5);
  EXPECT_TRUE(p.GETTRANSPARENT());
  p.SETTRANSPARENT(false);
  EXPECT_FALSE(p.GETTRANSPARENT());

  TFontParams src{u"Serif", 12.5f, fsBold | fsItalic, {{1, 2, 3}, {4, 5, 6}, 0}};
  TFontParams dst;
  EXPECT_TRUE(ASSIGNFONTPARAMS(dst, src, fpName | fpStyle));
  EXPECT_EQ(dst.Name, u"Serif");
  EXPECT_EQ(dst.Style, fsBold | fsItalic);
  EXPECT_EQ(dst.Size, 0.0f);
  // The result tells whether a selected field changed, so repeating the same assignment gives
  // false.
  EXPECT_FALSE(ASSIGNFONTPARAMS(dst, src, fpName | fpStyle));
  EXPECT_TRUE(ASSIGNFONTPARAMS(dst, src, fpSize | fpColors));
  EXPECT_TRUE(ISEQUALFONTCOLORS(dst.Colors, src.Colors));
  EXPECT_EQ(dst.Size, 12.5f);
}

}  // namespace
}  // namespace sp
