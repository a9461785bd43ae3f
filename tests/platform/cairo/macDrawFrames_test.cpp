/*
 * Checks the drawing surface over a cairo context: filled rectangles, images, tiled brushes,
 * images through a basis, and text. Most tests draw on a fresh transparent TImageContextSurface,
 * then probe single pixels with GETPIXEL or measure the extent of the paint with PaintedArea.
 * Pictures with a colour in each quadrant make a wrong flip, turn or offset show up as a wrong
 * colour. Calls with nothing to draw must leave the surface unchanged and usable. A last test
 * compares a mixed composition with a stored picture.
 */
#include "platform/cairo/macDrawFrames.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../support/FixedTextElements.h"
#include "imaging/images/mvImage.h"
#include "platform/cairo/macBitmap.h"
#include "platform/pango/macTextElement.h"

namespace sp {
namespace {

// The value of an untouched pixel. GETPIXEL gives premultiplied ARGB in one number, the form of
// the constants below too.
constexpr uint32_t kClear = 0;
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// Splits an ARGB number into blue, green, red, alpha bytes: kRed, 0xFFFF0000, becomes {0, 0, 255,
// 255}. The alpha is taken from the top byte, so the result is opaque only if the number is.
TFColorA Opaque(uint32_t argb) {
  return {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)};
}

// A picture of w × h pixels whose four quadrants are red (top left), green (top right), blue
// (bottom left) and white.
TRef<TImage> QuadrantImage(int32_t w, int32_t h) {
  TMacBitmap* bitmap = ALLOCMACBITMAP(w, h);
  for (int32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<TFColorA*>(bitmap->SCANLINE(y));
    for (int32_t x = 0; x < w; ++x) {
      // Integer halves: a 2 × 2 picture has one pixel of each colour, and a 6 × 4 one has
      // quadrants of 3 × 2.
      const bool right = x >= w / 2, bottom = y >= h / 2;
      row[x] = Opaque(bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed));
    }
  }
  return TRef<TImage>(ALLOCMACIMAGEWRAPPER(bitmap, true, u"quadrants"));
}

TRef<TImageContextSurface> Surface(int32_t w, int32_t h) {
  return TRef<TImageContextSurface>(new TImageContextSurface(w, h));
}

// The pixels of the surface that are not transparent, as a rectangle (empty when none).
TRect PaintedArea(TImageContextSurface* s, int32_t w, int32_t h) {
  // Starts inside out, so that the first painted pixel sets all four edges. Right and bottom are
  // exclusive: paint from (3, 2) to (6, 5) gives {3, 2, 7, 6}.
  TRect r{w, h, 0, 0};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (s->GETPIXEL(x, y) != kClear) {
        r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1), r.Bottom = std::max(r.Bottom, y + 1);
      }
  // An untouched surface would leave the inside-out start; it is turned into zeros so that it
  // equals a plain {}.
  return r.IsEmpty() ? TRect{} : r;
}

TEST(TContextSurface, FillRectMapsEachColourByteOntoCairosRange) {
  struct Case {
    TFColorA color;
    uint32_t pixel;  // premultiplied ARGB over a transparent surface
  };
  // The colours are written blue first and the pixels alpha first, so {1, 128, 254, 255} reads
  // back as 0xFFFE8001.
  const Case cases[] = {
      {{0, 0, 0, 255}, kBlack},
      {{255, 255, 255, 255}, kWhite},
      {{1, 128, 254, 255}, 0xFFFE8001},
      {{255, 0, 0, 128}, 0x80000080},  // half transparent blue, premultiplied
      {{10, 20, 30, 0}, kClear},
  };
  for (const Case& c : cases) {
    TRef<TImageContextSurface> s = Surface(4, 4);
    // The right and bottom edges are exclusive: (2, 2) is filled and (3, 3) is not.
    s->FILLRECT({1, 1, 3, 3}, c.color);
    EXPECT_EQ(s->GETPIXEL(1, 1), c.pixel) << int(c.color.A);
    EXPECT_EQ(s->GETPIXEL(2, 2), c.pixel);
    EXPECT_EQ(s->GETPIXEL(0, 0), kClear);
    EXPECT_EQ(s->GETPIXEL(3, 3), kClear);
  }
  // Alpha 0 changes nothing that is already there.
  TRef<TImageContextSurface> s = Surface(2, 2);
  s->FILLRECT({0, 0, 2, 2}, Opaque(kGreen));
  s->FILLRECT({0, 0, 2, 2}, {255, 255, 255, 0});
  EXPECT_EQ(s->GETPIXEL(1, 1), kGreen);
}

TEST(TContextSurface, DrawImageIsUprightAtItsCornerAndStaysInsideItsRectangle) {
  TRef<TImage> image = QuadrantImage(4, 4);
  TRef<TImageContextSurface> s = Surface(12, 12);
  // The last two arguments place the picture's corner and the rectangle only clips. Four pixels
  // from (3, 2) end at (6, 5), so the probes hit the four corners.
  s->DRAWIMAGE(image.get(), {0, 0, 12, 12}, 3, 2);
  EXPECT_EQ(s->GETPIXEL(3, 2), kRed);
  EXPECT_EQ(s->GETPIXEL(6, 2), kGreen);
  EXPECT_EQ(s->GETPIXEL(3, 5), kBlue);
  EXPECT_EQ(s->GETPIXEL(6, 5), kWhite);
  EXPECT_EQ(PaintedArea(s.get(), 12, 12), (TRect{3, 2, 7, 6}));

  TRef<TImageContextSurface> clipped = Surface(12, 12);
  // The clip lies inside the picture on all sides, so the paint must match the clip exactly,
  // neither spilling over nor shifting to its corner.
  clipped->DRAWIMAGE(image.get(), {4, 3, 6, 5}, 3, 2);
  EXPECT_EQ(PaintedArea(clipped.get(), 12, 12), (TRect{4, 3, 6, 5}));
  // An empty rectangle and a null image are accepted and draw nothing, so the painted area stays
  // as it was.
  clipped->DRAWIMAGE(image.get(), {}, 0, 0);
  clipped->DRAWIMAGE(nullptr, {0, 0, 12, 12}, 0, 0);
  EXPECT_EQ(PaintedArea(clipped.get(), 12, 12), (TRect{4, 3, 6, 5}));
}

TEST(TContextSurface, BrushEdgeTilesStayInsideTheRectangle) {
  TRef<TImage> tile = QuadrantImage(4, 4);
  TRef<TImageContextSurface> s = Surface(16, 16);
  // The grid is anchored at (0, 0): R cuts every edge tile.
  const TRect r{1, 2, 11, 9};
  s->FILLBRUSH(r, tile.get(), {0, 0});
  EXPECT_EQ(PaintedArea(s.get(), 16, 16), r);
  EXPECT_EQ(s->GETPIXEL(1, 2), kBlue);   // (1, 2) of the tile at (0, 0)
  EXPECT_EQ(s->GETPIXEL(4, 4), kRed);    // the next tile's corner
  EXPECT_EQ(s->GETPIXEL(10, 8), kGreen);  // (2, 0) of the tile at (8, 8)
}

TEST(TContextSurface, TransformedImagesFollowTheBasisAndABasisWithoutAreaDrawsNothing) {
  TRef<TImage> image = QuadrantImage(2, 2);
  struct Case {
    const char* name;
    TBasis basis;
    TRect source;
    // (x, y, colour) probes on a 10 × 10 surface.
    std::vector<std::tuple<int32_t, int32_t, uint32_t>> probes;
    TRect painted;
  };
  // A basis is an origin and the images of the x and y axes. In the quarter turn, picture pixel
  // (1, 0) starts at (8, 0) + (0, 2) and spreads to x 6 to 8, y 2 to 4, so (7, 3) is green. In the
  // source part case the part's own corner lands on the origin; otherwise white would begin at (2,
  // 2). The parallel axes have the determinant 2 × 2 − 1 × 4 = 0.
  const Case cases[] = {
      {"scale 3 at (1, 1)", {{1, 1}, {3, 0}, {0, 3}, 0}, {0, 0, 2, 2},
       {{1, 1, kRed}, {3, 3, kRed}, {4, 1, kGreen}, {1, 4, kBlue}, {6, 6, kWhite}}, {1, 1, 7, 7}},
      // A quarter turn clockwise: the image's x axis runs down the surface.
      {"quarter turn", {{8, 0}, {0, 2}, {-2, 0}, 0}, {0, 0, 2, 2},
       {{7, 0, kRed}, {7, 3, kGreen}, {5, 0, kBlue}, {5, 3, kWhite}}, {4, 0, 8, 4}},
      {"source part", {{0, 0}, {2, 0}, {0, 2}, 0}, {1, 1, 2, 2}, {{0, 0, kWhite}, {1, 1, kWhite}},
       {0, 0, 2, 2}},
      {"zero axes", {{1, 1}, {0, 0}, {0, 0}, 0}, {0, 0, 2, 2}, {}, {}},
      {"parallel axes", {{1, 1}, {2, 1}, {4, 2}, 0}, {0, 0, 2, 2}, {}, {}},
  };
  for (const Case& c : cases) {
    TRef<TImageContextSurface> s = Surface(10, 10);
    s->DRAWTRANSFORMEDIMAGE(image.get(), c.basis, c.source, 0);
    for (const auto& [x, y, colour] : c.probes) EXPECT_EQ(s->GETPIXEL(x, y), colour) << c.name;
    EXPECT_EQ(PaintedArea(s.get(), 10, 10), c.painted) << c.name;
    // Later drawing still works: the context was not put in an error state.
    s->FILLRECT({9, 9, 10, 10}, Opaque(kBlack));
    // cairo refuses a matrix that cannot be inverted, and a context in error silently ignores
    // later drawing, so a missing black pixel would reveal it.
    EXPECT_EQ(s->GETPIXEL(9, 9), kBlack) << c.name;
  }
}

TFontParams Font(TFColor text, bool transparent, TFColor back = {}) {
  TFontParams font;
  font.Name = u"DejaVu Sans";
  font.Size = 20;
  font.Colors.Text = text;
  font.Colors.Background = back;
  // Mode 1 leaves the ground behind the text alone; mode 0 fills it with the background colour.
  font.Colors.BackMode = transparent ? 1 : 0;
  return font;
}

TRef<TATSUTextElement> Line(const std::u16string& text, const TFontParams& font) {
  TRef<TATSUTextElement> element(new TATSUTextElement(font, 0));
  element->SETTEXT(text);
  return element;
}

TEST(TContextSurface, TextLinesLandWithTheirTopLeftCornerAtThePosition) {
  // A tall letter's ink starts just below the line's top and right of its left edge.
  TRef<TATSUTextElement> line = Line(u"H", Font({0, 0, 0}, true));
  const TFontSize size = line->GETFONTSIZE();
  TRef<TImageContextSurface> s = Surface(80, 80);
  TPoint pos{20, 30};
  s->DRAWTEXT(line.get(), pos, {0, 0, 80, 80});
  const TRect ink = PaintedArea(s.get(), 80, 80);
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_GE(ink.Left, pos.X);
  EXPECT_LE(ink.Left, pos.X + 4);
  EXPECT_GE(ink.Top, pos.Y);
  EXPECT_LE(ink.Top, pos.Y + size.Ascent / 2);
  // The letter sits on the baseline, a font ascent below the top.
  EXPECT_NEAR(ink.Bottom, pos.Y + size.Ascent, 2);
}

TEST(TContextSurface, TextFillsTheClipWithItsBackgroundOnlyWhenOpaqueAndKeepsTheClip) {
  const TRect clip{10, 10, 40, 30};
  struct Case {
    bool transparent;
    uint32_t corner;  // the clip's corner, away from the ink
  };
  for (const Case c : {Case{false, kGreen}, Case{true, kClear}}) {
    TRef<TATSUTextElement> line =
        Line(u"WWWWWWWW", Font({255, 255, 255}, c.transparent, {0, 255, 0}));
    TRef<TImageContextSurface> s = Surface(80, 60);
    TPoint pos{5, 5};
    s->DRAWTEXT(line.get(), pos, clip);
    EXPECT_EQ(s->GETPIXEL(clip.Right - 1, clip.Bottom - 1), c.corner) << c.transparent;
    const TRect painted = PaintedArea(s.get(), 80, 60);
    ASSERT_FALSE(painted.IsEmpty());
    EXPECT_GE(painted.Left, clip.Left);
    EXPECT_GE(painted.Top, clip.Top);
    EXPECT_LE(painted.Right, clip.Right);
    EXPECT_LE(painted.Bottom, clip.Bottom);
  }
  // Elements of other text back ends are not this surface's to draw.
  test::TFixedTextElement other(Font({0, 0, 0}, false), u"abc");
  TRef<TImageContextSurface> s = Surface(20, 20);
  TPoint pos{0, 0};
  s->DRAWTEXT(&other, pos, {0, 0, 20, 20});
  s->DRAWTEXT(nullptr, pos, {0, 0, 20, 20});
  EXPECT_TRUE(PaintedArea(s.get(), 20, 20).IsEmpty());
}

// Supplies only the bounds and no cairo context, to reach the paths where there is nothing to draw
// on.
class TNoContextSurface : public TContextSurface {
 public:
  TRect GETSURFACEBOUNDS() override { return {0, 0, 10, 10}; }
};

// There are no pixels to look at: apart from the last check, the test passes if each call returns
// without touching a missing context.
TEST(TContextSurface, WithoutAContextEveryCallDrawsNothing) {
  TRef<TNoContextSurface> s(new TNoContextSurface);
  TRef<TImage> image = QuadrantImage(2, 2);
  TRef<TATSUTextElement> line = Line(u"x", Font({0, 0, 0}, false));
  TPoint pos{0, 0};
  s->FILLRECT({0, 0, 5, 5}, Opaque(kRed));
  s->FILLBRUSH({0, 0, 5, 5}, image.get(), {0, 0});
  s->DRAWIMAGE(image.get(), {0, 0, 5, 5}, 0, 0);
  s->DRAWTRANSFORMEDIMAGE(image.get(), {{0, 0}, {1, 0}, {0, 1}, 0}, {0, 0, 2, 2}, 1);
  s->DRAWTEXT(line.get(), pos, {0, 0, 5, 5});
  EXPECT_FALSE(s->NEEDTRANSLATE());
}

// One composition of every operation but text (whose pixels depend on the installed fonts),
// against a committed image. SP_UPDATE_GOLDEN=1 writes it anew.
TEST(TContextSurface, CompositionMatchesTheGoldenImage) {
  const std::string golden = std::string(SP_PLATFORM_TEST_DATA) + "/context_surface_golden.png";
  TRef<TImage> image = QuadrantImage(6, 4);
  TRef<TImageContextSurface> s = Surface(48, 32);
  // The opaque ground covers the whole surface, so alpha stays 255 and the trip through the PNG's
  // straight alpha costs no rounding.
  s->FILLRECT({0, 0, 48, 32}, {40, 30, 20, 255});
  s->FILLRECT({2, 2, 20, 14}, {200, 100, 0, 160});
  // Tiles of 6 × 4 anchored at (1, 1) have edges at x 1, 7, 13, 19, 25 and y 17, 21, 25, 29: the
  // rectangle cuts two columns off the first tiles and keeps one line of the last.
  s->FILLBRUSH({3, 17, 25, 30}, image.get(), {1, 1});
  s->DRAWIMAGE(image.get(), {22, 2, 26, 5}, 21, 1);
  // The corners fall at (30, 10), (42, 16), (38, 28) and (26, 22), so the slanted picture lies
  // wholly on the surface.
  s->DRAWTRANSFORMEDIMAGE(image.get(), {{30, 10}, {2, 1}, {-1, 3}, 0}, {0, 0, 6, 4}, 1);
  cairo_surface_flush(s->GETTARGET());
  // Writing comes before reading, so a run that updates the picture compares the surface with what
  // it has just written.
  if (std::getenv("SP_UPDATE_GOLDEN")) {
    ASSERT_EQ(cairo_surface_write_to_png(s->GETTARGET(), golden.c_str()), CAIRO_STATUS_SUCCESS);
  }
  cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.c_str());
  // cairo reports a file it cannot read through the status of the returned surface, not by a null
  // pointer.
  ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << golden;
  ASSERT_EQ(cairo_image_surface_get_width(expected), 48);
  ASSERT_EQ(cairo_image_surface_get_height(expected), 32);
  cairo_surface_flush(expected);
  const uint8_t* data = cairo_image_surface_get_data(expected);
  const int stride = cairo_image_surface_get_stride(expected);
  int worst = 0;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      const uint32_t want = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
      const uint32_t got = s->GETPIXEL(x, y);
      // Each byte is compared by itself and the largest difference is kept, so many small ones do
      // not add up. The casts to int matter: unsigned, 10 − 12 would wrap round instead of giving
      // −2.
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((want >> shift) & 255) - int((got >> shift) & 255)));
    }
  cairo_surface_destroy(expected);
  EXPECT_LE(worst, 3);
}

}  // namespace
}  // namespace sp
