// The vector check box and radio button themes: tags and their reading back, the layout of glyph
// and caption, the pictures and the focus frame.
#include "ui/controls/mvThemedCheckBoxTheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "FrameTreeFixtures.h"
#include "RecordingSurface.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "ui/controls/mvThemedRadioButtonTheme.h"

namespace sp {
namespace {

using test::TFrameTree;
using test::TMemoryFrame;
using test::TRecordingSurface;
using test::TSurfaceCall;

// A frame that reports the pixels per inch of its device.
class TDeviceFrame : public TMemoryFrame {
 public:
  // A Ppi of 0 stands for a frame that knows nothing about its device, so one class serves both
  // the scaled and the unscaled layout cases.
  TDeviceFrame(TFrameTree* tree, double ppi) : TMemoryFrame(tree), Ppi(ppi) {}
  double GETPIXELSPERINCH() override { return Ppi; }
  double Ppi;
};

// Copies each UTF-16 unit into one char, which keeps ASCII text intact. The tags are plain ASCII,
// and as std::string a failed comparison prints readably.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Goes from state and look to the tag and back again. The way back is not an exact inverse,
// because several look bits fold into one word: hot plus pressed writes "Pressed", which reads
// back as CBCS_PRESSED alone. ReadLook therefore holds its own expectation beside Look.
TEST(CheckBoxTheme, EveryStateAndLookHasItsTagAndReadsBack) {
  struct TCase {
    TCheckBoxState State;
    TCHECKBOXCONTROLSTATE Look;
    const char* Tag;
    TCHECKBOXCONTROLSTATE ReadLook;  // the bits the tag's words give back
  };
  const TCase cases[] = {
      {CBS_UNCHECKED, 0, "cbUnchecked|Normal", 0},
      {CBS_UNCHECKED, CBCS_HOT, "cbUnchecked|Hot", CBCS_HOT},
      // Pressed with the mouse outside looks hot; pressed over the control looks pressed.
      {CBS_UNCHECKED, CBCS_PRESSED, "cbUnchecked|Hot", CBCS_HOT},
      {CBS_UNCHECKED, CBCS_HOT | CBCS_PRESSED, "cbUnchecked|Pressed", CBCS_PRESSED},
      {CBS_MIXED, 0, "cbNeutral|Normal", 0},
      {CBS_MIXED, CBCS_HOT | CBCS_PRESSED, "cbNeutral|Pressed", CBCS_PRESSED},
      {CBS_CHECKED, CBCS_HOT, "cbChecked|Hot", CBCS_HOT},
      {CBS_CHECKED, CBCS_DISABLED, "cbChecked|Disabled", CBCS_DISABLED},
      // Disabled wins over every other bit.
      {CBS_MIXED, CBCS_DISABLED | CBCS_HOT | CBCS_PRESSED, "cbNeutral|Disabled", CBCS_DISABLED},
  };
  TRef<TControlStyles> styles(new TControlStyles);
  // The theme enters itself into the styles it is given and belongs to them, so nothing here
  // deletes it. The styles reference has to live as long as the theme is used.
  TCheckBoxTheme* theme = new TCheckBoxTheme(styles.get());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Tag);
    const std::u16string tag = theme->GETDRAWIMAGETAG(c.State, c.Look);
    EXPECT_EQ(Narrow(tag), c.Tag);
    // 99 is none of the expected values, so a reader that left an output unwritten would fail the
    // checks below.
    TCheckBoxState state = 99;
    TCHECKBOXCONTROLSTATE look = 99;
    GETCHECKBOXSTATE(tag, state, look);
    EXPECT_EQ(state, c.State);
    EXPECT_EQ(look, c.ReadLook);
  }
}

// The reader looks for its words anywhere in the tag. In "xcbCheckedDisabledPressedHot" the
// leading x and the lack of a separator do no harm, and all three look words add their bits,
// though the tag writer puts in just one. "cbchecked|hot" matches no word because of its case and
// falls back to unchecked with no look bits.
TEST(CheckBoxTheme, TagsAreReadCaseSensitivelyBySubstring) {
  struct TCase {
    const char16_t* Tag;
    TCheckBoxState State;
    TCHECKBOXCONTROLSTATE Look;
  };
  const TCase cases[] = {
      {u"cbUnchecked|Hot", CBS_UNCHECKED, CBCS_HOT},
      {u"cbchecked|hot", CBS_UNCHECKED, 0},
      {u"xcbCheckedDisabledPressedHot", CBS_CHECKED, CBCS_DISABLED | CBCS_HOT | CBCS_PRESSED},
      {u"cbNeutral", CBS_MIXED, 0},
      {u"", CBS_UNCHECKED, 0},
  };
  for (const TCase& c : cases) {
    TCheckBoxState state = 99;
    TCHECKBOXCONTROLSTATE look = 99;
    GETCHECKBOXSTATE(c.Tag, state, look);
    EXPECT_EQ(state, c.State) << Narrow(c.Tag);
    EXPECT_EQ(look, c.Look) << Narrow(c.Tag);
  }
}

// The same precedence of looks as in the check box: disabled before pressed, pressed before hot.
// The state is a plain bool here, as a radio button has no mixed state.
TEST(RadioButtonTheme, TagsHaveNoSeparatorAndReadBack) {
  struct TCase {
    bool Checked;
    TCHECKBOXCONTROLSTATE Look;
    const char* Tag;
  };
  const TCase cases[] = {
      {false, 0, "rbUncheckedNormal"},
      {true, 0, "rbCheckedNormal"},
      {true, CBCS_HOT, "rbCheckedHot"},
      {false, CBCS_HOT | CBCS_PRESSED, "rbUncheckedPressed"},
      {true, CBCS_DISABLED | CBCS_HOT, "rbCheckedDisabled"},
  };
  TRef<TControlStyles> styles(new TControlStyles);
  TRadioButtonTheme* theme = new TRadioButtonTheme(styles.get());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Tag);
    const std::u16string tag = theme->GETDRAWIMAGETAG(c.Checked, c.Look);
    EXPECT_EQ(Narrow(tag), c.Tag);
    // Starts as the opposite of the expected answer, so the reader has to write it for the check
    // to pass.
    bool checked = !c.Checked;
    TCHECKBOXCONTROLSTATE look = 99;
    GETRADIOBUTTONSTATE(tag, checked, look);
    EXPECT_EQ(checked, c.Checked);
  }
  // Starts true, so the false below must come from the reader: the lower-case c keeps
  // "rbcheckedHot" from matching, and no match means unchecked.
  bool checked = true;
  TCHECKBOXCONTROLSTATE look = 0;
  GETRADIOBUTTONSTATE(u"rbcheckedHot", checked, look);
  EXPECT_FALSE(checked);
}

// Both vector themes lay out alike; m is the line height of the control font (its size here).
TEST(VectorThemes, SizesAndRectanglesAtTheirLimits) {
  TFrameTree tree;
  TRef<TControlStyles> styles(new TControlStyles);
  // Makes m = 16 for the size and text cases. The image cases below set their own font sizes.
  styles->ControlFont.Size = 16;
  TCheckBoxTheme* check = new TCheckBoxTheme(styles.get());
  TRadioButtonTheme* radio = new TRadioButtonTheme(styles.get());
  TRef<TMemoryFrame> frame(new TMemoryFrame(&tree));

  // Width is m + 4 + 2 plus the caption width, so 22 + 50 = 72. Height is the larger of m and the
  // caption height.
  struct TSizeCase {
    TSize Caption, Expected;
  };
  const TSizeCase sizes[] = {
      {{0, 0}, {22, 16}},     // m + 4 + 2 wide, m high
      {{50, 12}, {72, 16}},   // a low caption keeps the line height
      {{50, 30}, {72, 30}},   // a tall one sets the height
  };
  for (const TSizeCase& c : sizes) {
    EXPECT_EQ(check->GETCHEKBOXSIZE(frame.get(), c.Caption), c.Expected);
    EXPECT_EQ(radio->GETRADIOBUTTONSIZE(frame.get(), c.Caption), c.Expected);
  }

  // With the caption on the right, the text starts at m + 4 = 20 and ends at 20 + 50 + 2 = 72, or
  // at the control width less 2 if that comes first: 60 - 2 = 58. On the left it ends at the width
  // less 20 and starts 52 pixels before that, but not below 2: for 60 wide, 40 - 52 = -12 becomes
  // 2. Top and bottom always span the whole control.
  struct TTextCase {
    const char* Name;
    TSize Size;
    bool Left;
    int32_t CaptionWidth;
    TRect Expected;
  };
  const TTextCase texts[] = {
      {"right: after the glyph and the gap", {100, 16}, false, 50, {20, 0, 72, 16}},
      {"right: never into the last 2 pixels", {60, 16}, false, 50, {20, 0, 58, 16}},
      {"left: ends before the gap and the glyph", {100, 20}, true, 50, {28, 0, 80, 20}},
      {"left: never before pixel 2", {60, 20}, true, 50, {2, 0, 40, 20}},
  };
  for (const TTextCase& c : texts) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(check->GETCHEKBOXTEXTRECT(frame.get(), c.Size, c.Left, c.CaptionWidth), c.Expected);
    EXPECT_EQ(radio->GETRADIOBUTTONTEXTRECT(frame.get(), c.Size, c.Left, c.CaptionWidth),
              c.Expected);
  }

  // The side is m - 2, at least 13, times Ppi / 96 and then rounded: font size 10 at 144 ppi gives
  // 13 * 1.5 = 19.5, so 20. The expected tops agree with (height - side + 1) / 2 in integer
  // division: 20 - 13 + 1 = 8 gives 4, and 10 - 28 + 1 = -17 gives -8. With the caption on the
  // left the glyph ends at the control's right edge, so 100 - 14 = 86.
  struct TImageCase {
    const char* Name;
    double Ppi;  // 0: a frame without device information
    float FontSize;
    TSize Size;
    bool Left;
    TRect Expected;
  };
  const TImageCase images[] = {
      {"no device: m - 2 = 14", 0, 16, {100, 16}, false, {0, 1, 14, 15}},
      {"96 ppi", 96, 16, {100, 16}, false, {0, 1, 14, 15}},
      {"192 ppi doubles the side", 192, 16, {100, 30}, false, {0, 1, 28, 29}},
      {"at least 13 at 96 ppi", 96, 10, {100, 20}, false, {0, 4, 13, 17}},
      {"144 ppi: 19.5 rounds to even", 144, 10, {100, 20}, false, {0, 0, 20, 20}},
      {"a device below 0.00001 of 96 counts as none", 0.0001, 16, {100, 16}, false,
       {0, 1, 14, 15}},
      {"caption left: at the right edge", 96, 16, {100, 16}, true, {86, 1, 100, 15}},
      {"taller than the control: top truncated toward zero", 192, 16, {100, 10}, false,
       {0, -8, 28, 20}},
  };
  for (const TImageCase& c : images) {
    SCOPED_TRACE(c.Name);
    // Both themes were made before this loop and are reused, so they have to read the font size
    // from the styles at each call and not keep the one they were made with.
    styles->ControlFont.Size = c.FontSize;
    TRef<TDeviceFrame> device(new TDeviceFrame(&tree, c.Ppi));
    EXPECT_EQ(check->GETCHEKBOXIMAGERECT(device.get(), c.Size, c.Left), c.Expected);
    EXPECT_EQ(radio->GETRADIOBUTTONIMAGERECT(device.get(), c.Size, c.Left), c.Expected);
  }
}

// Each style colour set here is different, so the colour of the centre pixel alone tells which
// style entry filled or marked the glyph.
TEST(VectorThemes, PicturesFollowTheTagAndNeverFade) {
  TRef<TControlStyles> styles(new TControlStyles);
  styles->FaceColor = FCOLORA(192, 192, 192, 255);
  styles->ShadowColor = FCOLORA(0, 0, 255, 255);
  styles->DarkShadowColor = FCOLORA(128, 0, 128, 255);
  styles->FirstFontFill = FCOLORA(0, 255, 0, 255);
  styles->FirstFont.Colors.Text = FCOLOR(255, 0, 0);
  TCheckBoxTheme* check = new TCheckBoxTheme(styles.get());
  TRadioButtonTheme* radio = new TRadioButtonTheme(styles.get());
  // Asks for the bitmap as PF_BGRA8, because the cast to TFColorA is valid only for that pixel
  // layout. It then reads the pixel at half the height and half the width.
  const auto centre = [](TImage* image) {
    TBitmap* b = image->Store->GETBITMAP(0, PF_BGRA8, nullptr);
    return reinterpret_cast<const TFColorA*>(b->SCANLINE(b->Height / 2))[b->Width / 2];
  };
  struct TCase {
    const char16_t* Tag;
    bool Radio;
    TFColorA Centre;
  };
  // An unchecked glyph shows its background at the centre: FirstFontFill when enabled, FaceColor
  // when disabled. A neutral or checked one shows its mark there: ShadowColor when disabled,
  // otherwise DarkShadowColor for the neutral box and the font's text colour for the radio dot.
  const TCase cases[] = {
      {u"cbUnchecked|Normal", false, styles->FirstFontFill},
      {u"cbNeutral|Hot", false, styles->DarkShadowColor},
      {u"cbNeutral|Disabled", false, styles->ShadowColor},
      {u"cbUnchecked|Disabled", false, styles->FaceColor},
      {u"rbCheckedPressed", true, FCOLORA(255, 0, 0, 255)},
      {u"rbUncheckedNormal", true, styles->FirstFontFill},
      {u"rbCheckedDisabled", true, styles->ShadowColor},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.Tag));
    // Starts away from zero to show that the theme resets the offset itself.
    TPoint offset{7, 7};
    // The size is deliberately not square: the picture must come back exactly as large as asked
    // for, not cut down to the glyph's square.
    TRef<TImage> image(c.Radio ? radio->GETDRAWIMAGE(c.Tag, {26, 20}, offset)
                               : check->GETDRAWIMAGE(c.Tag, {26, 20}, offset));
    ASSERT_TRUE(image);
    EXPECT_EQ(offset, TPoint{});
    EXPECT_EQ(image->Params.Width, 26);
    EXPECT_EQ(image->Params.Height, 20);
    const TFColorA got = centre(image.get());
    // The channels are compared as ints, so that a failure prints numbers and not characters.
    EXPECT_EQ((std::vector<int>{got.R, got.G, got.B}),
              (std::vector<int>{c.Centre.R, c.Centre.G, c.Centre.B}));
  }

  // One zero side is enough for no picture at all. The offset is cleared even then, so a caller
  // can use it without looking at the result first.
  for (TSize empty : {TSize{0, 13}, TSize{13, 0}}) {
    TPoint offset{7, 7};
    EXPECT_EQ(check->GETDRAWIMAGE(u"cbChecked|Normal", empty, offset), nullptr);
    EXPECT_EQ(offset, TPoint{});
    EXPECT_EQ(radio->GETDRAWIMAGE(u"rbCheckedNormal", empty, offset), nullptr);
  }
  uint32_t ms = 5;
  // Refusing a fade also sets the time to 0, so the 5 put in beforehand must not survive.
  EXPECT_FALSE(check->GETANIMATIONTIME(0, 2, 0, CBCS_HOT, ms));
  EXPECT_EQ(ms, 0u);
  ms = 5;
  EXPECT_FALSE(radio->GETANIMATIONTIME(false, true, 0, CBCS_HOT, ms));
  EXPECT_EQ(ms, 0u);
  TPoint offset{7, 7};
  // The vector themes offer no separate hit-test picture, but the offset is still reset.
  EXPECT_EQ(check->GETHITTESTIMAGE({13, 13}, offset), nullptr);
  EXPECT_EQ(offset, TPoint{});
}

TEST(VectorThemes, FocusFrameAroundTheCaptionWidenedByAPixel) {
  TRef<TControlStyles> styles(new TControlStyles);
  TCheckBoxTheme* check = new TCheckBoxTheme(styles.get());
  TRadioButtonTheme* radio = new TRadioButtonTheme(styles.get());
  // Without a focus pattern (styles as made) nothing is drawn, and nothing breaks.
  TRef<TRecordingSurface> surface(new TRecordingSurface);
  // The call reports success even though it draws nothing.
  EXPECT_TRUE(check->DRAWFOCUS(surface.get(), {20, 0, 60, 16}));
  EXPECT_TRUE(surface->Calls.empty());

  styles->FocusPattern = ALLOCIMAGEFROMBITMAP(ALLOCSYSBITMAP(2, 2, PF_BGRA8), true, u"dots");
  const std::function<void(TDrawSurface*)> draws[] = {
      [&](TDrawSurface* s) { check->DRAWFOCUS(s, {20, 0, 60, 16}); },
      [&](TDrawSurface* s) { radio->DRAWFOCUS(s, {20, 0, 60, 16}); },
  };
  // Each theme draws on a fresh surface, so the bounds of one cannot hide a missing frame of the
  // other.
  for (const auto& draw : draws) {
    surface.Reset(new TRecordingSurface);
    draw(surface.get());
    // Starts inside out, so the first recorded call sets all four edges. If nothing were drawn,
    // the bounds would stay inverted and the comparison after the loop would fail.
    TRect bounds{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    for (const TSurfaceCall& c : surface->Calls) {
      EXPECT_EQ(c.Object, styles->FocusPattern);
      bounds = {std::min(bounds.Left, c.Rect.Left), std::min(bounds.Top, c.Rect.Top),
                std::max(bounds.Right, c.Rect.Right), std::max(bounds.Bottom, c.Rect.Bottom)};
      // The pattern's grid starts at the frame's corner.
      EXPECT_EQ((c.Pos.X - 19) % 2, 0);
      EXPECT_EQ(c.Pos.Y % 2, 0);
    }
    // The caption rectangle 20..60 grows by one pixel to the left and one to the right, giving
    // 19..61. Top and bottom stay as they were.
    EXPECT_EQ(bounds, (TRect{19, 0, 61, 16}));
  }
}

// The hooks are variables that a unit has to fill, hence the asserts before the first call through
// them. A theme made through a hook can then be found in its styles by class, and without styles
// no theme is made.
TEST(VectorThemes, TheHooksMakeThemesThatBelongToTheStyles) {
  ASSERT_TRUE(ALLOCCHECKBOXTHEME);
  ASSERT_TRUE(ALLOCRADIOBUTTONTHEME);
  TRef<TControlStyles> styles(new TControlStyles);
  TCheckBoxTheme* check = ALLOCCHECKBOXTHEME(styles.get());
  TRadioButtonTheme* radio = ALLOCRADIOBUTTONTHEME(styles.get());
  EXPECT_EQ(FINDTHEME<TCheckBoxTheme>(styles.get()), check);
  EXPECT_EQ(FINDTHEME<TRadioButtonTheme>(styles.get()), radio);
  EXPECT_EQ(check->Styles, styles.get());
  EXPECT_EQ(ALLOCCHECKBOXTHEME(nullptr), nullptr);
}

}  // namespace
}  // namespace sp
