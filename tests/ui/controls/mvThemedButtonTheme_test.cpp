/*
 * Checks the button theme from three sides: how state flags and picture tags map to each other,
 * the sizes and rectangles it computes, and the pictures it draws. For the pictures, the fixture
 * fills the styles from a map of lettered colours, has the theme draw a tag, and turns the pixels
 * back into letters through the same map. Text is measured through the frame tree's MakeText hook,
 * so the test decides how wide the sample is. The styles own the theme made from them, so they
 * must stay alive while it is used, and the tests never free it themselves.
 */
#include "ui/controls/mvThemedButtonTheme.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ControlImageFixtures.h"
#include "FrameTreeFixtures.h"
#include "imaging/bitmaps/SysBitmap.h"

namespace sp {
namespace {

using namespace mvThemedButtonTheme;
using test::ImagePixel;
using test::TFixedTextElement;
using test::TFrameTree;
using test::TMemoryFrame;

// The tags are plain ASCII, so cutting each 16-bit unit down to a char loses nothing, and a failed
// comparison prints readable text.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(ButtonTheme, TagsOfStatesAndStatesOfTags) {
  TRef<TControlStyles> styles(new TControlStyles);
  TButtonTheme* theme = new TButtonTheme(styles.get());
  struct TCase {
    TButtonState State;
    const char16_t* Tag;
    // The state the tag reads back as; -1 for the state itself.
    int64_t Back = -1;
  };
  // The rows show the precedence: animated beats everything, then come disabled, pressed, default
  // and hot. Focus adds a suffix to the winner, except to "Disabled" and "Invalid".
  const TCase cases[] = {
      {0, u"Normal"},
      {BS_FOCUSED, u"NormalFocused"},
      {BS_HOT, u"Hot"},
      {BS_HOT | BS_FOCUSED, u"HotFocused"},
      {BS_DEFAULT, u"Defaulted"},
      {BS_DEFAULT | BS_FOCUSED, u"DefaultedFocused"},
      {BS_DEFAULT | BS_HOT, u"Defaulted", BS_DEFAULT},
      {BS_PRESSED, u"Pressed"},
      {BS_PRESSED | BS_FOCUSED, u"PressedFocused"},
      {BS_PRESSED | BS_HOT | BS_DEFAULT, u"Pressed", BS_PRESSED},
      {BS_DISABLED, u"Disabled"},
      {BS_DISABLED | BS_FOCUSED | BS_PRESSED, u"Disabled", BS_DISABLED},
      {BS_ANIMATED, u"Invalid", 0},
      {BS_ANIMATED | BS_DISABLED | BS_FOCUSED, u"Invalid", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.State);
    EXPECT_EQ(Narrow(theme->GETDRAWIMAGETAG(c.State)), Narrow(c.Tag));
    // A tag keeps only the winning flags, so the way back can lose some: default with hot gives
    // "Defaulted", which reads back as default alone. Zero is a real answer here, so only a
    // negative Back can mean "the same state".
    EXPECT_EQ(theme->GETBUTTONSTATE(c.Tag), c.Back < 0 ? c.State : TButtonState(c.Back));
  }
  // Words are looked for anywhere, case-sensitively; "Disabled" wins at once.
  EXPECT_EQ(theme->GETBUTTONSTATE(u"FocusedDisabled"), BS_DISABLED);
  // Both words are found, but pressed wins over hot, as it does when a tag is made.
  EXPECT_EQ(theme->GETBUTTONSTATE(u"HotPressed"), BS_PRESSED);
  EXPECT_EQ(theme->GETBUTTONSTATE(u"pressed"), 0u);
  EXPECT_EQ(theme->GETBUTTONSTATE(u"Focused"), BS_FOCUSED);

  // The time and the offset start at values other than zero, to show that both calls clear them
  // even when they have nothing to give.
  uint32_t time = 99;
  EXPECT_FALSE(theme->GETANIMATIONTIME(BS_DEFAULT, BS_ANIMATED, time));
  EXPECT_EQ(time, 0u);
  TPoint offset{3, 3};
  EXPECT_EQ(theme->GETHITTESTIMAGE({10, 10}, offset), nullptr);
  EXPECT_EQ(offset, TPoint{});
}

// "Wg" measures as wide as the test asks.
class TSampleElement : public TFixedTextElement {
 public:
  TSampleElement(const TFontParams& font, std::u16string text, int32_t width)
      : TFixedTextElement(font, std::move(text)), Width(width) {}
  TTextSize GETTEXTSIZE() override { return {0, Width, 0, Width}; }
  int32_t Width;
};

TEST(ButtonTheme, SizesAndClientRectangle) {
  TRef<TControlStyles> styles(new TControlStyles);
  styles->ControlFont.Size = 10;
  TButtonTheme* theme = new TButtonTheme(styles.get());
  TFrameTree tree;
  // The lambda captures this by reference. Each GETDEFAULTSIZE call makes a new sample element, so
  // it picks up the width set just before.
  int32_t sampleWidth = 0;
  tree.MakeText = [&](const std::u16string& text, const TFontParams& font) -> TTextElement* {
    EXPECT_EQ(font.Size, 10) << "measured in the styles' control font";
    return new TSampleElement(font, text, sampleWidth);
  };
  TRef<TMemoryFrame> frame(new TMemoryFrame(&tree));
  // Width × 3.8125, halves to even, plus 2 × 9; height 10 plus 2 × 6.
  const std::pair<int32_t, int32_t> widths[] = {{20, 76 + 18}, {8, 30 + 18}, {24, 92 + 18},
                                                {0, 18}};
  // 20 gives 76.25, so 76. 8 gives 30.5 and goes down to 30, while 24 gives 91.5 and goes up to
  // 92; the pair tells halves-to-even from plain rounding. A width of 0 leaves only the margins.
  for (auto [sample, expected] : widths) {
    sampleWidth = sample;
    EXPECT_EQ(theme->GETDEFAULTSIZE(frame.get()), (TSize{expected, 22})) << sample;
  }
  EXPECT_EQ(theme->GETBUTTONWIDTH(20), 38);
  EXPECT_EQ(theme->GETBUTTONHEIGHT(10), 22);
  // 94 by 22 less 9 at each side and 6 above and below leaves (9, 6) to (85, 16). Pressing moves
  // the rectangle by one pixel each way and keeps its size; hot leaves it in place.
  EXPECT_EQ(theme->GETCLIENTRECT(0, {94, 22}), (TRect{9, 6, 85, 16}));
  EXPECT_EQ(theme->GETCLIENTRECT(BS_PRESSED | BS_FOCUSED, {94, 22}), (TRect{10, 7, 86, 17}));
  EXPECT_EQ(theme->GETCLIENTRECT(BS_HOT, {94, 22}), (TRect{9, 6, 85, 16}));
}

// Pictures drawn in colours named by letters: T text, S shadow, D dark shadow, L light,
// H highlight, F face, K the focus pattern's opaque pixel.
class ButtonThemePictures : public testing::Test {
 protected:
  void SetUp() override {
    Styles.Reset(new TControlStyles);
    Styles->TextColor = Colours['T'];
    Styles->ShadowColor = Colours['S'];
    Styles->DarkShadowColor = Colours['D'];
    Styles->LightColor = Colours['L'];
    Styles->HighlightColor = Colours['H'];
    Styles->FaceColor = Colours['F'];
    // Every other pixel of a row: opaque, then transparent.
    TSysBitmap* pattern = ALLOCSYSBITMAP(2, 1, PF_BGRA8);
    test::SetPixelA(pattern, 0, 0, Colours['K']);
    // White is none of the named colours, so if this pixel were painted despite its zero alpha it
    // would read as '?'.
    test::SetPixelA(pattern, 1, 0, FCOLORA(255, 255, 255, 0));
    Styles->FocusPattern = ALLOCIMAGEFROMBITMAP(pattern, true, u"");
    Theme = new TButtonTheme(Styles.get());
  }
  // The picture as rows of letters; '?' for a colour of no name.
  std::vector<std::string> Draw(const char16_t* tag, int32_t w, int32_t h) {
    // Starts away from zero, so the check below shows that the theme writes the offset itself.
    TPoint offset{5, 5};
    TRef<TImage> image(Theme->GETDRAWIMAGE(tag, {w, h}, offset));
    EXPECT_EQ(offset, TPoint{});
    std::vector<std::string> rows;
    // An ASSERT can't be used in a function that returns a value, so a missing picture becomes an
    // empty list and fails the caller's comparison.
    if (!image) return rows;
    EXPECT_EQ(image->Params.PixelFormat, PF_BGR8);
    for (int32_t y = 0; y < h; ++y) {
      std::string row;
      for (int32_t x = 0; x < w; ++x) row += Name(ImagePixel(image.get(), x, y));
      rows.push_back(row);
    }
    return rows;
  }
  // Each channel may be off by one step. Alpha is not compared, as the pictures are PF_BGR8 and
  // carry none.
  char Name(TFColorA c) {
    for (const auto& [name, colour] : Colours)
      if (std::abs(c.R - colour.R) <= 1 && std::abs(c.G - colour.G) <= 1 &&
          std::abs(c.B - colour.B) <= 1)
        return name;
    return '?';
  }

  // The colours lie much further apart than the tolerance in Name, so a pixel can match one letter
  // at most. A colour added here must keep that distance.
  std::map<char, TFColorA> Colours{
      {'T', FCOLORA(10, 20, 30, 255)},    {'S', FCOLORA(120, 130, 140, 255)},
      {'D', FCOLORA(40, 50, 60, 255)},    {'L', FCOLORA(220, 210, 200, 255)},
      {'H', FCOLORA(250, 240, 230, 255)}, {'F', FCOLORA(180, 170, 160, 255)},
      {'K', FCOLORA(0, 0, 255, 255)}};
  TRef<TControlStyles> Styles;
  TButtonTheme* Theme = nullptr;
};

using TRows = std::vector<std::string>;

TEST_F(ButtonThemePictures, EveryStatePixelByPixel) {
  // Two rings surround the face: light outside highlight at the top and left, dark shadow outside
  // shadow at the bottom and right. The bottom and right colours take the corners they share with
  // the others. At 6 by 5 this leaves a face of 2 by 1.
  EXPECT_EQ(Draw(u"Normal", 6, 5), (TRows{"LLLLLD",  //
                                          "LHHHSD",  //
                                          "LHFFSD",  //
                                          "LSSSSD",  //
                                          "DDDDDD"}));
  EXPECT_EQ(Draw(u"Hot", 6, 5), Draw(u"Normal", 6, 5));
  EXPECT_EQ(Draw(u"Disabled", 6, 5), Draw(u"Normal", 6, 5));
  // A frame in the text colour comes first, and inside it lies exactly the 6 by 5 "Normal" picture
  // from above.
  EXPECT_EQ(Draw(u"Defaulted", 8, 7), (TRows{"TTTTTTTT",  //
                                             "TLLLLLDT",  //
                                             "TLHHHSDT",  //
                                             "TLHFFSDT",  //
                                             "TLSSSSDT",  //
                                             "TDDDDDDT",  //
                                             "TTTTTTTT"}));
  // Inside the text-colour frame there is a single shadow ring of one colour on all four sides, so
  // the face is larger than in "Defaulted" of the same size.
  EXPECT_EQ(Draw(u"Pressed", 8, 7), (TRows{"TTTTTTTT",  //
                                           "TSSSSSST",  //
                                           "TSFFFFST",  //
                                           "TSFFFFST",  //
                                           "TSFFFFST",  //
                                           "TSSSSSST",  //
                                           "TTTTTTTT"}));
  // The focus frame one pixel inside the fill, its pattern anchored at its corner.
  EXPECT_EQ(Draw(u"NormalFocused", 10, 9), (TRows{"LLLLLLLLLD",  //
                                                  "LHHHHHHHSD",  //
                                                  "LHFFFFFFSD",  //
                                                  "LHFKFKFFSD",  //
                                                  "LHFKFFFFSD",  //
                                                  "LHFKFKFFSD",  //
                                                  "LHFFFFFFSD",  //
                                                  "LSSSSSSSSD",  //
                                                  "DDDDDDDDDD"}));
  // Here the fill covers (2, 2) to (9, 8) and the frame (4, 4) to (7, 6), so it lies two pixels
  // inside the fill instead of one.
  EXPECT_EQ(Draw(u"PressedFocused", 12, 11), (TRows{"TTTTTTTTTTTT",  //
                                                    "TSSSSSSSSSST",  //
                                                    "TSFFFFFFFFST",  //
                                                    "TSFFFFFFFFST",  //
                                                    "TSFFKFKFFFST",  //
                                                    "TSFFKFFFFFST",  //
                                                    "TSFFKFKFFFST",  //
                                                    "TSFFFFFFFFST",  //
                                                    "TSFFFFFFFFST",  //
                                                    "TSSSSSSSSSST",  //
                                                    "TTTTTTTTTTTT"}));
  // Frames larger than the picture are cut at its edges.
  EXPECT_EQ(Draw(u"Pressed", 3, 2), (TRows{"TTT", "TTT"}));
  // All four edges fall on the same pixel, and the dark shadow of the bottom and right wins.
  EXPECT_EQ(Draw(u"Normal", 1, 1), (TRows{"D"}));
}

TEST_F(ButtonThemePictures, NothingForAnEmptySize) {
  // One empty side is enough, and a negative one counts as empty; the answer is null, not an image
  // without pixels.
  for (TSize size : {TSize{0, 5}, TSize{5, 0}, TSize{-3, 4}}) {
    TPoint offset;
    EXPECT_EQ(Theme->GETDRAWIMAGE(u"Normal", size, offset), nullptr);
  }
}

TEST(ButtonThemeUnit, TheHookMakesATheme) {
  // The test doesn't fill the hook itself, so it must already be set by the time this runs; it is
  // checked before being called.
  ASSERT_TRUE(ALLOCBUTTONTHEME);
  TRef<TControlStyles> styles(new TControlStyles);
  TButtonTheme* theme = ALLOCBUTTONTHEME(styles.get());
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(theme->Styles, styles.get());
  EXPECT_EQ(FINDTHEME<TButtonTheme>(styles.get()), theme) << "the styles own it";
}

}  // namespace
}  // namespace sp
