#include <gtest/gtest.h>

#include <vector>

#include "RasterFixtures.h"
#include "TextFixtures.h"
#include "imaging/text/MVBIDIUTILS.h"
#include "imaging/text/mvTextProducer2.h"

namespace sp {
namespace {

using namespace test;

class TextProducer : public ::testing::Test {
 protected:
  void SetUp() override { LoadTestFont(); }
  void TearDown() override { GLYPHSTORAGE->CLEAR(); }

  // Renders lines of the test font at scale 0.1: a glyph square is 5 × 7 pixels, a line 10 high.
  TRef<TBitmap> Render(const std::vector<std::u16string>& lines, uint8_t alignment = 0,
                       float spacing = 0, bool underline = false, bool strikeOut = false,
                       TFColorA background = FCOLORA(255, 255, 255, 0)) {
    Producer.Reset(new TTextProducer);
    Producer->SETTEXT(TestText(lines).Detach(), true);
    Producer->Alignment = alignment;
    Producer->LineSpacing = spacing;
    TRef<TImage> image(Producer->GETBITMAP(underline, strikeOut, u"t", ZERROPOINT, 0.1,
                                           background, CLA_WHITE));
    return TRef<TBitmap>::Share(image->GETORIGINALBITMAP());
  }
  static uint8_t A(TBitmap* b, int32_t x, int32_t y) { return b->SCANLINE(y)[x * 4 + 3]; }

  TRef<TTextProducer> Producer;
};

TEST_F(TextProducer, GlyphsLandOnTheBaselineOfTheirLine) {
  TRef<TBitmap> b = Render({u"A"});
  ASSERT_EQ(b->Width, 9);   // the line box (7) and a pixel either side
  ASSERT_EQ(b->Height, 12);
  // The square spans 1..6 of the line and 7 pixels up from the baseline at 1 + 8.
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 9; ++x)
      EXPECT_EQ(A(b.get(), x, y), (x >= 2 && x <= 6 && y >= 2 && y <= 8) ? 255 : 0) << x << "," << y;

  // The curved top of "B" peaks at the square's height, narrowing upwards.
  TRef<TBitmap> ab = Render({u"AB"});
  EXPECT_EQ(A(ab.get(), 11, 8), 255);
  EXPECT_GT(A(ab.get(), 11, 3), 100);
  EXPECT_EQ(A(ab.get(), 9, 3), 0);
}

TEST_F(TextProducer, SpacingAndAlignment) {
  struct Case {
    float Spacing;
    int32_t Height;
    int32_t SecondTop;  // first row of the second line's square
  } cases[] = {{0, 22, 12}, {200, 32, 22}, {100, 27, 17}};
  for (const Case& c : cases) {
    TRef<TBitmap> b = Render({u"A", u"A"}, 0, c.Spacing);
    EXPECT_EQ(b->Height, c.Height);
    EXPECT_EQ(A(b.get(), 3, c.SecondTop), 255);
    EXPECT_EQ(A(b.get(), 3, c.SecondTop - 1), 0);
  }
  // Right alignment: every line's box ends at the same x; centring: around the middle.
  Render({u"AB", u"A", u"ABA"}, 2);
  ASSERT_EQ(Producer->InvalidateRects.Count, 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(Producer->InvalidateRects.Rects[i].Right, Producer->InvalidateRects.Rects[0].Right);
  TRef<TBitmap> centred = Render({u"ABA", u"A"}, 1);
  const TRect& second = Producer->InvalidateRects.Rects[1];
  EXPECT_EQ(second.Left + second.Right, centred->Width + 2);  // the margin moves both lines
}

TEST_F(TextProducer, UnderlineStrikeOutAndBackground) {
  // The underline lies 1 to 1.5 pixels below the baseline (row 10, half covered); the strike-out
  // 2.5 to 3 above it (row 6), both as long as the line's body and trailing part.
  TRef<TBitmap> b = Render({u"A"}, 0, 0, true, true);
  for (int32_t x = 1; x <= 7; ++x) EXPECT_EQ(A(b.get(), x, 10), 127) << x;
  EXPECT_EQ(A(b.get(), 0, 10), 0);
  EXPECT_EQ(A(b.get(), 8, 10), 0);
  EXPECT_EQ(A(b.get(), 1, 6), 127);
  EXPECT_EQ(A(b.get(), 4, 6), 255);

  // Any other background than the text colour made transparent fills every pixel.
  TRef<TBitmap> onBlack = Render({u"A"}, 0, 0, true, false, CLA_BLACK);
  for (int32_t y = 0; y < onBlack->Height; ++y)
    for (int32_t x = 0; x < onBlack->Width; ++x) EXPECT_EQ(A(onBlack.get(), x, y), 255);
  const uint8_t* half = onBlack->SCANLINE(10) + 4 * 4;
  EXPECT_EQ(half[0], (255 * 127) >> 8);  // white at alpha 127 over black
  EXPECT_EQ(onBlack->SCANLINE(0)[0], 0);
}

TEST_F(TextProducer, EmptyTextGivesASmallBitmap) {
  TRef<TBitmap> b = Render({});
  EXPECT_GE(b->Width, 1);
  EXPECT_GE(b->Height, 1);
  TRef<TTextProducer> none(new TTextProducer);
  EXPECT_EQ(none->GETBITMAP(CLA_WHITE, CLA_TRANSPARENT, 1), nullptr);
}

TEST(TextElement, LineBreaksAlwaysMakeProgress) {
  TFontParams font = DEFFONTPARAMS;
  TRef<TScriptedElement> e(new TScriptedElement(font, u"AAAAA"));
  int32_t asked = 0;
  // A callback that never shortens the count still ends, one character at a time.
  EXPECT_EQ(e->GETLINEBREAKCOUNT(1, 150, [&](int32_t, int32_t n) {
    ++asked;
    return n;
  }), 2);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(e->GETLINEBREAKCOUNT(2, 150, [](int32_t, int32_t n) { return n - 2; }), 2);
  EXPECT_EQ(e->GETLINEBREAKCOUNT(1, 10, [](int32_t, int32_t n) { return n + 5; }), 0);
  asked = 0;
  EXPECT_EQ(e->GETLINEBREAKCOUNT(3, 1000, [&](int32_t, int32_t n) { return ++asked, n; }), 3);
  EXPECT_EQ(asked, 0);
}

TEST(TextElement, SubstringWidthsAreCached) {
  TRef<TScriptedElement> e(new TScriptedElement(DEFFONTPARAMS, u"ABCD"));
  EXPECT_EQ(e->GETSUBSTRINGWIDTH(1, 2), 140);
  EXPECT_EQ(e->GETSUBSTRINGWIDTH(1, 2), 140);
  EXPECT_EQ(e->GETSUBSTRINGWIDTH(3, 2), 140);
  EXPECT_EQ(e->GETSUBSTRINGWIDTH(3, 2), 140);
  EXPECT_EQ(e->Measured, 2);
  EXPECT_EQ(e->GETSUBSTRINGWIDTH(2, 2), 140);
  EXPECT_EQ(e->GETSUBSTRINGWIDTH(2, 2), 140);
  EXPECT_EQ(e->Measured, 4);  // a middle part is measured each time
  EXPECT_EQ(e->GETSUBSTRINGWIDTH(1, 4), 280);
  EXPECT_EQ(e->Measured, 4);
}

TEST(TextElement, InvalidateRectangles) {
  TFontParams font = DEFFONTPARAMS;
  font.SETTRANSPARENT(true);
  TRef<TScriptedElement> plain(new TScriptedElement(font, u"AB"));
  EXPECT_EQ(plain->GETINVALIDATERECT({5, 7}), (TRect{15, 7, 136, 107}));
  font.Style = fsUnderline;
  TRef<TScriptedElement> underlined(new TScriptedElement(font, u"AB"));
  EXPECT_EQ(underlined->GETINVALIDATERECT({5, 7}), (TRect{5, 7, 146, 107}));
  EXPECT_EQ(plain->GETBACKGROUNDRECT({5, 7}), (TRect{5, 7, 145, 107}));
}

TEST(Bidi, BaseLevelFollowsTheFirstStrongCharacter) {
  struct Case {
    std::u16string Text;
    int32_t Level;
  } cases[] = {{u"12\u05D0", 1}, {u"123", 0}, {u"abc\u05D0", 0}, {u", \u0627", 1}, {u"", 0}};
  for (const Case& c : cases) EXPECT_EQ(GETSTRINGBASELEVEL(c.Text, 1, int32_t(c.Text.size())), c.Level);
  EXPECT_EQ(GETSTRINGBASELEVEL(u"a\u05D0", 2, 1), 1);
  EXPECT_EQ(GETSTRINGBASELEVEL(u"a\u05D0", 2, 100), 1);
}

}  // namespace
}  // namespace sp
