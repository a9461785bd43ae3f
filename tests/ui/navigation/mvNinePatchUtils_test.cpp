/*
 * Checks how a nine-patch picture is cut into three by three cells, copied out of a larger sheet
 * and drawn at other sizes. Small bitmaps are built from functions of the coordinates, so a test
 * can recompute the colour it expects at a given place. A T9PATCH is first filled from such a
 * bitmap, then drawn over a plain background whose colour shows where nothing was written.
 * GETSUBRECT is checked against a table of its own, and the corner and edge test then relies on it
 * to find matching cells in picture and target.
 */
#include "ui/navigation/mvNinePatchUtils.h"

#include <gtest/gtest.h>

#include <functional>

#include "imaging/pixels/mvPixelFormat.h"

namespace sp {
namespace {

using TPixelMaker = std::function<TFColorA(int32_t x, int32_t y)>;

// Calls the maker once for each pixel and writes straight into the scanlines. The cast to TFColorA
// needs a format of four bytes a pixel, which is why PF_BGRA8 is fixed here.
TRef<TDirectBitmap> MakeBitmap(int32_t width, int32_t height, const TPixelMaker& pixel) {
  TRef<TDirectBitmap> bitmap(new TDirectBitmap(width, height, PF_BGRA8));
  for (int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<TFColorA*>(bitmap->SCANLINE(y));
    for (int32_t x = 0; x < width; ++x) row[x] = pixel(x, y);
  }
  return bitmap;
}

// Does no bounds check: x and y must lie inside the bitmap, and the bitmap must have the same
// four-byte pixels as those of MakeBitmap.
TFColorA PixelAt(TBitmap* bitmap, int32_t x, int32_t y) {
  return reinterpret_cast<TFColorA*>(bitmap->SCANLINE(y))[x];
}

// Every pixel differs, so a pixel read from the wrong place shows.
TFColorA Distinct(int32_t x, int32_t y) {
  // The first channel encodes the column and the second the row. They stay distinct without
  // wrapping up to index 12 (10 + 20 × 12 = 250), so larger test pictures would need smaller
  // steps.
  return {uint8_t(10 + 20 * x), uint8_t(10 + 20 * y), uint8_t(200 - 7 * (x + y)), 255};
}

const TFColorA kBackground{40, 80, 120, 255};

TRef<TDirectBitmap> Background(int32_t width, int32_t height) {
  return MakeBitmap(width, height, [](int32_t, int32_t) { return kBackground; });
}

// Takes below by value, blends above into that copy and returns it. Expected colours thus carry
// the rounding of DRAWFCOLORATOFCOLORA, and the tests can compare them without a tolerance.
TFColorA Over(TFColorA below, TFColorA above) {
  DRAWFCOLORATOFCOLORA(below, above);
  return below;
}

TEST(NinePatchSubRect, CellsAsTable) {
  struct TCase {
    const char* Name;
    TRect Rect;
    // The four fields hold margin widths in the order left, top, right, bottom, not the corners of
    // a rectangle.
    TRect Margins;
    int32_t I, J;
    TRect Expected;
  };
  const TRect r{10, 20, 30, 60};
  // With margins 3, 4, 5, 6 the inner lines of r lie at x 10 + 3 = 13 and 30 - 5 = 25, and at y 20
  // + 4 = 24 and 60 - 6 = 54. In the last row the width is 2^32 - 1, too large for int32_t, yet
  // the margins still fit, so the left line must come out at INT32_MIN + INT32_MAX = -1.
  const TCase cases[] = {
      {"ordinary top-left corner", r, {3, 4, 5, 6}, 0, 0, {10, 20, 13, 24}},
      {"ordinary centre", r, {3, 4, 5, 6}, 1, 1, {13, 24, 25, 54}},
      {"ordinary bottom-right", r, {3, 4, 5, 6}, 2, 2, {25, 54, 30, 60}},
      {"ordinary right edge", r, {3, 4, 5, 6}, 2, 1, {25, 24, 30, 54}},
      // 12 + 8 > 20 wide: the lines meet at 10 + 20 × 12 / 20.
      {"wide margins left", r, {12, 0, 8, 0}, 0, 1, {10, 20, 22, 60}},
      {"wide margins no middle", r, {12, 0, 8, 0}, 1, 1, {22, 20, 22, 60}},
      {"wide margins right", r, {12, 0, 8, 0}, 2, 1, {22, 20, 30, 60}},
      {"zero margins centre", r, {0, 0, 0, 0}, 1, 1, r},
      {"zero margins corner", r, {0, 0, 0, 0}, 0, 0, {10, 20, 10, 20}},
      // Negative margins would put the inner lines outside the picture.
      {"negative margins centre", r, {-5, -1, -3, -9}, 1, 1, r},
      {"negative margin left edge", r, {-5, 2, 4, 2}, 0, 1, {10, 22, 10, 58}},
      {"empty rectangle", {5, 5, 5, 5}, {2, 2, 2, 2}, 1, 1, {5, 5, 5, 5}},
      {"extreme coordinates", {INT32_MIN, 0, INT32_MAX, 1}, {INT32_MAX, 0, INT32_MAX, 0}, 0, 1,
       {INT32_MIN, 0, -1, 1}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GETSUBRECT(c.I, c.J, c.Rect, c.Margins), c.Expected) << c.Name;
  }
}

TEST(NinePatchInit, CopiesOnlyWhatLiesInsideTheSource) {
  const TRef<TDirectBitmap> sheet = MakeBitmap(8, 6, Distinct);
  T9PATCH patch;
  // The 8 × 6 sheet cuts the rectangle to 5..8 by 2..6, which leaves 3 × 4 pixels. The copy has
  // its own origin, so patch pixel 2, 3 is sheet pixel 7, 5.
  INIT9PATCHEX(patch, sheet.get(), {5, 2, 12, 9}, 1, 1, 1, 1);
  ASSERT_TRUE(patch.Bitmap);
  EXPECT_EQ(patch.Bounds, (TRect{0, 0, 3, 4}));
  EXPECT_EQ(PixelAt(patch.Bitmap.get(), 0, 0), Distinct(5, 2));
  EXPECT_EQ(PixelAt(patch.Bitmap.get(), 2, 3), Distinct(7, 5));

  // Right and bottom are exclusive, so a rectangle starting at x 8 shares no pixel with the sheet.
  // The patch still holds the earlier copy here, and initialising it again must drop that.
  INIT9PATCHEX(patch, sheet.get(), {8, 0, 16, 6}, 1, 1, 1, 1);
  EXPECT_FALSE(patch.Bitmap);
  EXPECT_TRUE(patch.Bounds.IsEmpty());
  INIT9PATCHEX(patch, sheet.get(), {-100, -100, -50, -50}, 0, 0, 0, 0);
  EXPECT_FALSE(patch.Bitmap);

  INIT9PATCH(patch, sheet.get(), 2, 2, 2, 2);
  EXPECT_EQ(patch.Bounds, sheet->BOUNDS());
  EXPECT_EQ(patch.Flags & NINEPATCH_MONOCENTER, 0u);
  FREE9PATCH(patch);
  EXPECT_FALSE(patch.Bitmap);
}

TEST(NinePatchInit, MarksASingleColourCentre) {
  // A 6 × 6 frame of distinct pixels around a 2 × 2 centre of one colour.
  const TFColorA centre{1, 2, 3, 255};
  const TRef<TDirectBitmap> picture = MakeBitmap(6, 6, [&](int32_t x, int32_t y) {
    return (x >= 2 && x < 4 && y >= 2 && y < 4) ? centre : Distinct(x, y);
  });
  T9PATCH patch;
  INIT9PATCH(patch, picture.get(), 2, 2, 2, 2);
  // The flag is masked out before comparing, so other bits in Flags don't affect the result.
  EXPECT_EQ(patch.Flags & NINEPATCH_MONOCENTER, NINEPATCH_MONOCENTER);
  // Margins that leave no centre never mark one.
  INIT9PATCH(patch, picture.get(), 3, 3, 3, 3);
  // Margins of 3 and 3 use up the width of 6, so the centre cell is empty and has no colour to
  // report.
  EXPECT_EQ(patch.Flags & NINEPATCH_MONOCENTER, 0u);
  EXPECT_FALSE(ISMONOCOLOR32(picture.get(), {0, 0, 6, 6}));
  EXPECT_TRUE(ISMONOCOLOR32(picture.get(), {2, 2, 4, 4}));
  // A rectangle wholly outside the picture counts as not single-coloured.
  EXPECT_FALSE(ISMONOCOLOR32(picture.get(), {7, 7, 9, 9}));
}

TEST(NinePatchDraw, AtItsOwnSizeReproducesThePictureBlended) {
  // Translucent pixels show that the picture is blended over the destination.
  const TRef<TDirectBitmap> picture = MakeBitmap(7, 5, [](int32_t x, int32_t y) {
    // Opaque and translucent pixels alternate along the diagonals: 3, 0 gets 255, while 4, 0 gets
    // 90 + 40 = 130.
    TFColorA c = Distinct(x, y);
    c.A = uint8_t((x + y) % 3 == 0 ? 255 : 90 + 10 * x);
    return c;
  });
  T9PATCH patch;
  INIT9PATCH(patch, picture.get(), 2, 1, 3, 2);
  const TRef<TDirectBitmap> dst = Background(12, 9);
  // The target is 7 × 5 like the picture, so no cell is stretched and destination pixel x, y comes
  // from picture pixel x - 3, y - 2. The border left around it shows a write outside the target.
  DRAW9PATCHBITMAP(dst.get(), {3, 2, 10, 7}, patch);
  for (int32_t y = 0; y < 9; ++y) {
    for (int32_t x = 0; x < 12; ++x) {
      const bool inside = x >= 3 && x < 10 && y >= 2 && y < 7;
      const TFColorA expected =
          inside ? Over(kBackground, PixelAt(picture.get(), x - 3, y - 2)) : kBackground;
      EXPECT_EQ(PixelAt(dst.get(), x, y), expected) << x << "," << y;
    }
  }
}

// A 6 × 6 patch with margins of 2: distinct corners; the top and bottom edges one colour a row,
// the left and right edges one colour a column, so a stretch along the wrong axis shows.
TFColorA EdgeTest(int32_t x, int32_t y) {
  const bool midX = x >= 2 && x < 4;
  const bool midY = y >= 2 && y < 4;
  if (midX && !midY) return {uint8_t(30 * y), 0, 0, 255};
  if (midY && !midX) return {0, uint8_t(30 * x), 0, 255};
  // The centre varies along both axes, which keeps it from being marked as a single colour.
  if (midX && midY) return {uint8_t(100 + 50 * (x - 2)), uint8_t(100 + 50 * (y - 2)), 7, 255};
  return Distinct(x, y);
}

TEST(NinePatchDraw, CornersStayAndEdgesStretchAlongOneAxis) {
  const TRef<TDirectBitmap> picture = MakeBitmap(6, 6, EdgeTest);
  T9PATCH patch;
  INIT9PATCH(patch, picture.get(), 2, 2, 2, 2);
  // All three sizes hold the margins of 2 + 2. At 5 × 5 the middle is one pixel wide and high; at
  // 40 × 4 no middle row is left, so the left edge is empty.
  for (const TPoint size : {TPoint{13, 9}, TPoint{5, 5}, TPoint{40, 4}}) {
    const TRef<TDirectBitmap> dst = Background(size.X, size.Y);
    DRAW9PATCHBITMAP(dst.get(), dst->BOUNDS(), patch);
    const TRect target = dst->BOUNDS();
    // Steps of 2 visit cells 0 and 2 and so skip the middle, leaving the four corners.
    for (int32_t j = 0; j < 3; j += 2) {
      for (int32_t i = 0; i < 3; i += 2) {
        const TRect from = GETSUBRECT(i, j, patch.Bounds, patch.Margins);
        const TRect to = GETSUBRECT(i, j, target, patch.Margins);
        if (to.Width() != from.Width() || to.Height() != from.Height()) continue;
        for (int32_t y = 0; y < to.Height(); ++y)
          for (int32_t x = 0; x < to.Width(); ++x)
            EXPECT_EQ(PixelAt(dst.get(), to.Left + x, to.Top + y),
                      PixelAt(picture.get(), from.Left + x, from.Top + y))
                << "corner " << i << j << " at size " << size.X << "x" << size.Y;
      }
    }
    // The top edge keeps its rows' colours exactly, the left edge its columns'.
    const TRect top = GETSUBRECT(1, 0, target, patch.Margins);
    // The colour of the top edge depends on y alone, so source column 2 stands for the whole
    // stretched row. Interpolating between equal colours must give that colour back exactly.
    for (int32_t y = top.Top; y < top.Bottom && top.Height() == 2; ++y)
      for (int32_t x = top.Left; x < top.Right; ++x)
        EXPECT_EQ(PixelAt(dst.get(), x, y), EdgeTest(2, y)) << "top edge " << x << "," << y;
    const TRect left = GETSUBRECT(0, 1, target, patch.Margins);
    for (int32_t y = left.Top; y < left.Bottom; ++y)
      for (int32_t x = left.Left; x < left.Right && left.Width() == 2; ++x)
        EXPECT_EQ(PixelAt(dst.get(), x, y), EdgeTest(x, 2)) << "left edge " << x << "," << y;
  }
}

TEST(NinePatchDraw, ZeroMarginsStretchBilinearly) {
  const TRef<TDirectBitmap> picture = MakeBitmap(2, 1, [](int32_t x, int32_t) {
    return x == 0 ? TFColorA{0, 0, 0, 255} : TFColorA{255, 255, 255, 255};
  });
  T9PATCH patch;
  // Without margins the centre cell is the whole picture. Its two pixels differ, so it is
  // interpolated and not filled as a single colour.
  INIT9PATCH(patch, picture.get(), 0, 0, 0, 0);
  const TRef<TDirectBitmap> dst = Background(4, 2);
  DRAW9PATCHBITMAP(dst.get(), dst->BOUNDS(), patch);
  // Pixel centres 0.5 .. 3.5 map to source positions -0.25, 0.25, 0.75, 1.25 (clamped at the
  // ends), and the last pixel is its own far neighbour.
  const uint8_t expected[4] = {0, 64, 191, 255};
  // The source has one row, so both destination rows must come out the same.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(PixelAt(dst.get(), x, y), (TFColorA{expected[x], expected[x], expected[x], 255}))
          << x << "," << y;
}

TEST(NinePatchDraw, SingleColourCentreIsFilledExactly) {
  struct TCase {
    const char* Name;
    TFColorA Centre;
  };
  for (const TCase& c : {TCase{"opaque replaces", {9, 190, 60, 255}},
                         TCase{"translucent blends", {250, 10, 60, 100}}}) {
    const TRef<TDirectBitmap> picture = MakeBitmap(5, 5, [&](int32_t x, int32_t y) {
      return (x >= 1 && x < 4 && y >= 1 && y < 4) ? c.Centre : Distinct(x, y);
    });
    T9PATCH patch;
    INIT9PATCH(patch, picture.get(), 1, 1, 1, 1);
    // Stops the test if the centre isn't marked, since the loop below would then no longer be
    // checking the single-colour fill.
    ASSERT_EQ(patch.Flags & NINEPATCH_MONOCENTER, NINEPATCH_MONOCENTER) << c.Name;
    const TRef<TDirectBitmap> dst = Background(37, 23);
    DRAW9PATCHBITMAP(dst.get(), dst->BOUNDS(), patch);
    // Margins of 1 on 37 × 23 leave a centre of x 1..36 and y 1..22, ends excluded, which is just
    // what the loops cover.
    for (int32_t y = 1; y < 22; ++y)
      for (int32_t x = 1; x < 36; ++x)
        ASSERT_EQ(PixelAt(dst.get(), x, y), Over(kBackground, c.Centre))
            << c.Name << " at " << x << "," << y;
  }
}

TEST(NinePatchDraw, DrawsNothingOutsideTheClipOrWhenEmpty) {
  const TRef<TDirectBitmap> picture = MakeBitmap(6, 6, EdgeTest);
  T9PATCH patch;
  INIT9PATCH(patch, picture.get(), 2, 2, 2, 2);
  const TRef<TDirectBitmap> whole = Background(20, 16);
  // The target reaches past the 20 × 16 bitmap on all four sides, so the drawing has to be cut to
  // the bitmap.
  DRAW9PATCHBITMAP(whole.get(), {-3, -2, 24, 18}, patch);
  const TRef<TDirectBitmap> clipped = Background(20, 16);
  const TRect clip{4, 5, 11, 9};
  // Uses the same target as the whole drawing, so the clip may hide pixels but must not shift or
  // rescale what is sampled inside it.
  DRAW9PATCHBITMAPINT(clipped.get(), {-3, -2, 24, 18}, clip, patch);
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      const bool inClip = x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
      EXPECT_EQ(PixelAt(clipped.get(), x, y), inClip ? PixelAt(whole.get(), x, y) : kBackground)
          << x << "," << y;
    }
  }

  T9PATCH empty;
  // A null source gives a patch without a picture, and drawing it must leave the destination
  // alone.
  INIT9PATCH(empty, nullptr, 1, 1, 1, 1);
  const TRef<TDirectBitmap> untouched = Background(4, 4);
  DRAW9PATCHBITMAP(untouched.get(), untouched->BOUNDS(), empty);
  // This target has no width. Both calls share one bitmap, so a stray write by either shows in the
  // loop below.
  DRAW9PATCHBITMAP(untouched.get(), {2, 2, 2, 9}, patch);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(untouched.get(), x, y), kBackground);
}

TEST(NinePatchDraw, NegativeAndOversizedMarginsStayInsideThePicture) {
  // Under AddressSanitizer a read outside the patch's copy would stop the test.
  const TRef<TDirectBitmap> picture = MakeBitmap(4, 3, Distinct);
  T9PATCH patch;
  // Negative margins count as 0, and 9 and 40 exceed the 4 × 3 picture, so its bottom-right cell
  // takes all of it. A target 30 wide still has 30 - 9 = 21 middle columns, whose source cell is
  // empty.
  INIT9PATCH(patch, picture.get(), -7, -1, 9, 40);
  const TRef<TDirectBitmap> dst = Background(30, 20);
  DRAW9PATCHBITMAP(dst.get(), {0, 0, 30, 20}, patch);
  // Here the margins exceed the target as well, so both sides have to be fitted.
  DRAW9PATCHBITMAP(dst.get(), {0, 0, 3, 2}, patch);
  INIT9PATCH(patch, picture.get(), -7, -7, -7, -7);
  const TRef<TDirectBitmap> stretched = Background(8, 6);
  DRAW9PATCHBITMAP(stretched.get(), stretched->BOUNDS(), patch);
  // Negative margins count as 0: a plain stretch whose corners keep the picture's corners.
  EXPECT_EQ(PixelAt(stretched.get(), 0, 0), Distinct(0, 0));
  // The last centre, 7.5, maps to 7.5 / 2 - 0.5 = 3.25 and is clamped to column 3; row 5 likewise
  // ends at 2.
  EXPECT_EQ(PixelAt(stretched.get(), 7, 5), Distinct(3, 2));
}

}  // namespace
}  // namespace sp
