// The check box and radio glyphs through the rasteriser, compared with a committed golden image
// of every glyph at four sizes, and with pixels worked out by hand from the outlines.
//
// To regenerate the golden image after an intended change, run
//   SP_WRITE_GOLDEN=1 build/default/tests/ui_tests --gtest_filter='CtrlVectorDraw.*'
// and look at tests/ui/data/vector_glyphs.png before committing it.
#include "ui/controls/mvCtrlVectorDraw.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/vector/mvRasterizerUtils.h"
#include "ui/controls/mvFrameControls.h"

namespace sp {
namespace {

// The macro has to be a string literal supplied by the build, since the file name is joined to it
// at compile time.
const char* const kGolden = SP_UI_TEST_DATA "/vector_glyphs.png";

// Every colour the glyphs use is distinct, so a path filled in the wrong one shows.
const TFColorA kFace = FCOLORA(192, 192, 192, 255);
const TFColorA kLight = FCOLORA(255, 255, 0, 255);
const TFColorA kShadow = FCOLORA(0, 0, 255, 255);
const TFColorA kDarkShadow = FCOLORA(128, 0, 128, 255);
const TFColorA kFill = FCOLORA(0, 255, 0, 255);
const TFColorA kText = FCOLORA(255, 0, 0, 255);
const TFColorA kRadioOuter = FCOLORA(252, 250, 236, 255);

TRef<TControlStyles> MakeStyles() {
  TRef<TControlStyles> s(new TControlStyles);
  s->FaceColor = kFace;
  s->LightColor = kLight;
  s->ShadowColor = kShadow;
  s->DarkShadowColor = kDarkShadow;
  s->FirstFontFill = kFill;
  // Has to stay the same colour as kText, which the pinned pixels expect for an enabled mark or
  // dot.
  s->FirstFont.Colors.Text = FCOLOR(255, 0, 0);
  // Colours the glyphs never use.
  s->TextColor = FCOLORA(1, 2, 3, 255);
  s->HighlightColor = FCOLORA(4, 5, 6, 255);
  return s;
}

enum TKind { Check, Radio };

struct TGlyph {
  TKind Kind;
  int32_t Mode;  // check box mode, or 1 for a checked radio button
  bool Enabled;
};

// The order fixes each glyph's column in the golden image, so adding or moving an entry means
// regenerating that image.
const TGlyph kGlyphs[] = {
    {Check, CBM_UNCHECKED, true}, {Check, CBM_CHECKED, true}, {Check, CBM_MIXED, true},
    {Check, CBM_UNCHECKED, false}, {Check, CBM_CHECKED, false}, {Check, CBM_MIXED, false},
    {Radio, 0, true}, {Radio, 1, true}, {Radio, 0, false}, {Radio, 1, false},
};

// 13 × 13 draws the outlines at one pixel per unit, 26 × 26 doubles them, and 13 × 20 stretches
// only the height, which shows up any mix of the two scales.
const TSize kSizes[] = {{13, 13}, {26, 26}, {13, 20}, {40, 40}};

TRef<TDirectBitmap> Draw(TControlStyles* styles, const TGlyph& g, int32_t w, int32_t h) {
  // The two functions order their flags differently: the check box takes its mode before enabled,
  // the radio button takes enabled before checked. The result is null for sizes the drawing
  // functions refuse.
  return TRef<TDirectBitmap>(g.Kind == Check ? DRAW_CHECKBOX(styles, w, h, g.Mode, g.Enabled)
                                             : DRAW_RADIOBTN(styles, w, h, g.Enabled, g.Mode == 1));
}

TFColorA Pixel(TBitmap* b, int32_t x, int32_t y) {
  // Reads the row as four-byte pixels without a range check, so x and y must lie inside the
  // bitmap.
  return reinterpret_cast<const TFColorA*>(b->SCANLINE(y))[x];
}

// Copies exactly Width * 4 bytes of each row, so any padding after a row stays out of the
// comparison.
std::vector<uint8_t> Bytes(TBitmap* b) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < b->Height; ++y)
    out.insert(out.end(), b->SCANLINE(y), b->SCANLINE(y) + size_t(b->Width) * 4);
  return out;
}

std::string Describe(TFColorA c) {
  return "RGBA(" + std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B) +
         "," + std::to_string(c.A) + ")";
}

// RGBA rows, every glyph of a size in one row of glyphs, 2 transparent pixels between glyphs.
struct TAtlas {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Rgba;
};

TAtlas DrawAtlas(TControlStyles* styles) {
  constexpr int32_t kGap = 2;
  TAtlas atlas;
  for (const TSize& s : kSizes) {
    // The widest size decides: 10 glyphs of 40 + 2 pixels make 420. The heights add up to 13 + 26
    // + 20 + 40 and four gaps of 2, which is 107.
    atlas.Width = std::max<int32_t>(atlas.Width, int32_t(std::size(kGlyphs)) * (s.cx + kGap));
    atlas.Height += s.cy + kGap;
  }
  // Zeroed bytes keep the gaps, and the space to the right of the smaller sizes, transparent.
  atlas.Rgba.assign(size_t(atlas.Width) * size_t(atlas.Height) * 4, 0);
  int32_t top = 0;
  for (const TSize& s : kSizes) {
    int32_t left = 0;
    for (const TGlyph& g : kGlyphs) {
      TRef<TDirectBitmap> b = Draw(styles, g, s.cx, s.cy);
      for (int32_t y = 0; y < s.cy; ++y)
        for (int32_t x = 0; x < s.cx; ++x) {
          const TFColorA c = Pixel(b.get(), x, y);
          uint8_t* out = &atlas.Rgba[(size_t(top + y) * size_t(atlas.Width) + size_t(left + x)) * 4];
          // The channels are copied one by one because the bitmap stores blue first, while
          // gdk-pixbuf expects red first.
          out[0] = c.R;
          out[1] = c.G;
          out[2] = c.B;
          out[3] = c.A;
        }
      left += s.cx + kGap;
    }
    top += s.cy + kGap;
  }
  return atlas;
}

void WritePng(const char* path, const TAtlas& atlas) {
  // The pixbuf uses the atlas's memory without copying it, and with no destroy function it leaves
  // that memory to the vector. The atlas must therefore outlive the pixbuf.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(atlas.Rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               atlas.Width, atlas.Height, atlas.Width * 4,
                                               nullptr, nullptr);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path, "png", nullptr, nullptr)) << path;
  g_object_unref(pixbuf);
}

TAtlas ReadPng(const char* path) {
  TAtlas atlas;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path, nullptr);
  // A file that can't be read, or that isn't four channels of 8 bits, gives an atlas of size 0 ×
  // 0, which then fails the test's size checks.
  if (!pixbuf) return atlas;
  if (gdk_pixbuf_get_n_channels(pixbuf) == 4 && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    atlas.Width = gdk_pixbuf_get_width(pixbuf);
    atlas.Height = gdk_pixbuf_get_height(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    // Copied row by row, since the pixbuf's row stride may be larger than Width * 4.
    for (int32_t y = 0; y < atlas.Height; ++y)
      atlas.Rgba.insert(atlas.Rgba.end(), pixels + size_t(y) * size_t(stride),
                        pixels + size_t(y) * size_t(stride) + size_t(atlas.Width) * 4);
  }
  g_object_unref(pixbuf);
  return atlas;
}

TEST(CtrlVectorDraw, EveryGlyphAtFourSizesMatchesTheGoldenImage) {
  TRef<TControlStyles> styles = MakeStyles();
  const TAtlas drawn = DrawAtlas(styles.get());
  // When writing, the test goes on to compare with the file just written, so such a run says
  // nothing about whether the glyphs look right.
  if (std::getenv("SP_WRITE_GOLDEN")) WritePng(kGolden, drawn);
  const TAtlas golden = ReadPng(kGolden);
  // The size checks are fatal because the loop below indexes the golden bytes by the drawn size.
  ASSERT_EQ(drawn.Width, golden.Width);
  ASSERT_EQ(drawn.Height, golden.Height);
  // Room for rounding in another build of the rasteriser, not for another outline or colour.
  int32_t worst = 0, differing = 0;
  for (size_t i = 0; i < drawn.Rgba.size(); ++i) {
    // Widened to signed integers before subtracting, so that a darker pixel gives a distance and
    // doesn't wrap round.
    const int32_t d = std::abs(int32_t(drawn.Rgba[i]) - int32_t(golden.Rgba[i]));
    worst = std::max(worst, d);
    if (d > 0) ++differing;
  }
  EXPECT_LE(worst, 8);
  // Counts channel bytes, not pixels: 40 of the 420 * 107 * 4 = 179760 in the atlas.
  EXPECT_LE(differing, 40);
}

struct TPinned {
  const char* What;
  TGlyph Glyph;
  int32_t W, H, X, Y;
  TFColorA Expected;
};

// Pixels that a path covers whole, or that no path touches, worked out from the outlines.
TEST(CtrlVectorDraw, PixelsWorkedOutFromTheOutlines) {
  // An untouched pixel of a radio glyph keeps the face colour with alpha 0, not zeros throughout.
  // The initialiser is in the order blue, green, red, alpha.
  const TFColorA clear = {kFace.B, kFace.G, kFace.R, 0};
  // At 26 each unit covers two pixels: bevel in columns 0 and 1, inner frame in 2 and 3, face from
  // 4. At 13 × 20 a unit is 20 / 13, about 1.54 rows high, so the two-unit rim ends at about 3.08
  // and row 4 is the first that is wholly face. The width isn't stretched there, so column 1 is
  // still inner frame.
  const TPinned cases[] = {
      {"box face", {Check, CBM_UNCHECKED, true}, 13, 13, 5, 5, kFill},
      {"disabled box face", {Check, CBM_UNCHECKED, false}, 13, 13, 5, 5, kFace},
      {"upper-left bevel, left side", {Check, CBM_UNCHECKED, true}, 13, 13, 0, 5, kShadow},
      {"upper-left bevel, top side", {Check, CBM_UNCHECKED, true}, 13, 13, 6, 0, kShadow},
      {"lower-right bevel, right side", {Check, CBM_UNCHECKED, true}, 13, 13, 12, 5, kLight},
      {"lower-right bevel, bottom side", {Check, CBM_UNCHECKED, true}, 13, 13, 6, 12, kLight},
      {"inner frame", {Check, CBM_UNCHECKED, true}, 13, 13, 1, 6, kFace},
      {"check mark", {Check, CBM_CHECKED, true}, 13, 13, 5, 8, kText},
      {"face beside the mark", {Check, CBM_CHECKED, true}, 13, 13, 9, 9, kFill},
      {"disabled mark in the shadow colour", {Check, CBM_CHECKED, false}, 13, 13, 5, 8, kShadow},
      {"face beside the disabled mark", {Check, CBM_CHECKED, false}, 13, 13, 9, 9, kFace},
      {"mixed square", {Check, CBM_MIXED, true}, 13, 13, 6, 6, kDarkShadow},
      {"disabled mixed square", {Check, CBM_MIXED, false}, 13, 13, 6, 6, kShadow},
      {"mixed square leaves the face's rim", {Check, CBM_MIXED, true}, 13, 13, 2, 6, kFill},
      {"bevel twice as wide at 26", {Check, CBM_UNCHECKED, true}, 26, 26, 1, 10, kShadow},
      {"inner frame at 26", {Check, CBM_UNCHECKED, true}, 26, 26, 3, 10, kFace},
      {"face at 26", {Check, CBM_UNCHECKED, true}, 26, 26, 4, 10, kFill},
      {"mark at 26", {Check, CBM_CHECKED, true}, 26, 26, 11, 17, kText},
      {"13 x 20: bevel stretched to rows 0 and 1", {Check, CBM_UNCHECKED, true}, 13, 20, 6, 0,
       kShadow},
      {"13 x 20: face from row 4", {Check, CBM_UNCHECKED, true}, 13, 20, 6, 4, kFill},
      {"13 x 20: but not left of column 2", {Check, CBM_UNCHECKED, true}, 13, 20, 1, 6, kFace},
      {"radio corner transparent", {Radio, 0, true}, 13, 13, 0, 0, clear},
      {"radio corner transparent, lower right", {Radio, 1, true}, 13, 13, 12, 12, clear},
      {"radio face", {Radio, 0, true}, 13, 13, 6, 6, kFill},
      {"disabled radio face", {Radio, 0, false}, 13, 13, 6, 6, kFace},
      {"radio dot", {Radio, 1, true}, 13, 13, 6, 6, kText},
      {"disabled radio dot in the shadow colour", {Radio, 1, false}, 13, 13, 6, 6, kShadow},
      {"radio ring at 26", {Radio, 0, true}, 26, 26, 3, 12, kDarkShadow},
      {"radio outer ring at 26", {Radio, 0, true}, 26, 26, 1, 12, kRadioOuter},
      {"radio corner at 40", {Radio, 1, true}, 40, 40, 2, 2, clear},
  };
  TRef<TControlStyles> styles = MakeStyles();
  for (const TPinned& c : cases) {
    SCOPED_TRACE(c.What);
    TRef<TDirectBitmap> b = Draw(styles.get(), c.Glyph, c.W, c.H);
    // Fatal, because the lines below read through the bitmap.
    ASSERT_TRUE(b);
    ASSERT_EQ(b->Width, c.W);
    ASSERT_EQ(b->Height, c.H);
    // Compared as text so that a failure prints the channels by name.
    EXPECT_EQ(Describe(Pixel(b.get(), c.X, c.Y)), Describe(c.Expected));
  }
}

TEST(CtrlVectorDraw, AGlyphOfTheOtherKindDrawnBetweenLeavesNoTrace) {
  TRef<TControlStyles> styles = MakeStyles();
  const TGlyph check{Check, CBM_CHECKED, true};
  // Differs from the check box in kind, size and state, so a path, scale or colour left over from
  // one would change the other's bytes.
  const TGlyph radio{Radio, 1, false};
  const std::vector<uint8_t> check1 = Bytes(Draw(styles.get(), check, 13, 20).get());
  const std::vector<uint8_t> radio1 = Bytes(Draw(styles.get(), radio, 26, 26).get());
  const std::vector<uint8_t> check2 = Bytes(Draw(styles.get(), check, 13, 20).get());
  const std::vector<uint8_t> radio2 = Bytes(Draw(styles.get(), radio, 26, 26).get());
  EXPECT_EQ(check1, check2);
  EXPECT_EQ(radio1, radio2);
  // The shared rasteriser hands out its identity transform again.
  TRasterHelper* rast = NEEDRAST();
  // False shows that the drawing above gave the shared transform back; left in use, it would not
  // be free for the next caller.
  EXPECT_FALSE(rast->MatrixUsed);
  EXPECT_EQ(rast, NEEDRAST());
}

TEST(CtrlVectorDraw, NoSizeOrNoStylesGivesNoBitmapAndAnUnknownModeTheEmptyBox) {
  TRef<TControlStyles> styles = MakeStyles();
  EXPECT_EQ(DRAW_CHECKBOX(styles.get(), 0, 13, CBM_CHECKED, true), nullptr);
  EXPECT_EQ(DRAW_CHECKBOX(styles.get(), 13, 0, CBM_CHECKED, true), nullptr);
  EXPECT_EQ(DRAW_RADIOBTN(styles.get(), 0, 0, true, true), nullptr);
  EXPECT_EQ(DRAW_RADIOBTN(nullptr, 13, 13, true, true), nullptr);
  const std::vector<uint8_t> empty =
      Bytes(Draw(styles.get(), {Check, CBM_UNCHECKED, true}, 13, 13).get());
  // Starts after the plain empty box is drawn, so the captured output comes from the unknown mode
  // alone.
  test::CaptureStdout capture;
  const std::vector<uint8_t> unknown = Bytes(Draw(styles.get(), {Check, 3, true}, 13, 13).get());
  EXPECT_NE(capture.Finish().find("DRAW_CHECKBOX: Unknown Mode"), std::string::npos);
  // An unknown mode is reported but still draws, byte for byte the unchecked box.
  EXPECT_EQ(unknown, empty);
}

}  // namespace
}  // namespace sp
