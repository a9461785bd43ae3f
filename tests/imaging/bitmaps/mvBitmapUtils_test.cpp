/*
 * Checks hit testing, brush filling, focus rectangles and the two-picture crossfade of
 * TImageAnimator on tiny pictures. Expected results are mostly drawn as rows of letters: Picture
 * turns letters into pixels through the palette, the routine draws on them, and Letters turns the
 * pixels back. Where blending makes colours outside the palette, the tests compare raw bytes with
 * the arithmetic worked out. For the animator the order is to set both items, then the phase, and
 * only then read the mixed bitmap, since setting the phase does the mixing.
 */
#include "imaging/bitmaps/mvBitmapUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "CaptureStdout.h"
#include "imaging/bitmaps/SysBitmap.h"

namespace sp {
namespace {

// Pixels named by letters, so expected pictures can be drawn as text.
const std::map<char, TFColorA> kPalette = {
    {'.', {0, 0, 0, 0}},      {'a', {10, 20, 30, 255}},    {'b', {40, 50, 60, 255}},
    {'c', {70, 80, 90, 255}}, {'d', {100, 110, 120, 255}}, {'X', {200, 0, 0, 255}},
    {'Y', {0, 255, 0, 255}},
};

// A bitmap of the format drawn by rows of letters.
TRef<TDirectBitmap> Picture(TPixelFormat* format, const std::vector<std::string>& rows) {
  // The first row sets the width, so later rows must be at least as long. A letter missing from
  // the palette makes kPalette.at throw. In a 24-bit format alpha has no place, so '.' is simply
  // black there.
  TRef<TDirectBitmap> b(new TDirectBitmap(int32_t(rows[0].size()), int32_t(rows.size()), format));
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t x = 0; x < b->Width; ++x)
      b->FILLRECT({x, y, x + 1, y + 1}, kPalette.at(rows[y][x]));
  return b;
}

// The picture read back as letters; '?' for a colour the palette does not name.
std::vector<std::string> Letters(TBitmap* b) {
  std::vector<std::string> rows;
  const int32_t bpp = b->PIXELSIZE();
  for (int32_t y = 0; y < b->Height; ++y) {
    std::string row;
    for (int32_t x = 0; x < b->Width; ++x) {
      const uint8_t* p = b->SCANLINE(y) + x * bpp;
      char name = '?';
      // Three-byte pixels have no alpha byte to compare: p[3] would belong to the next pixel, or
      // lie past the last one of the row.
      for (const auto& [letter, c] : kPalette)
        if (p[0] == c.B && p[1] == c.G && p[2] == c.R && (bpp == 3 || p[3] == c.A)) name = letter;
      row += name;
    }
    rows.push_back(row);
  }
  return rows;
}

TRef<TImage> ImageOf(TRef<TDirectBitmap> bitmap) {
  // Detach gives up the parameter's reference without dropping it, so that the image can take the
  // bitmap over.
  return TRef<TImage>(ALLOCIMAGEFROMBITMAP(bitmap.Detach(), true, u"picture"));
}

TRef<TImage> BrushOf(TPixelFormat* format, const std::vector<std::string>& rows) {
  return ImageOf(Picture(format, rows));
}

using Rows = std::vector<std::string>;

TEST(ImageHitTest, OutsideInsideAndOnAlpha) {
  TRef<TImage> opaque = BrushOf(PF_BGR8, {"ab", "cd", "ab"});
  TRef<TImage> holes(ImageOf(Picture(PF_BGRA8, {".a", "b."})));
  // The palette gives this pixel alpha 0; raising it to 1 makes it the faintest pixel that still
  // counts as a hit, while (1, 1) keeps alpha 0.
  test::SetPixelA(holes->GETORIGINALBITMAP(), 0, 0, {9, 9, 9, 1});
  struct Case {
    TImage* Image;
    int32_t X, Y, Hit;
  } cases[] = {
      {opaque.get(), 0, 0, 1},
      {opaque.get(), 1, 2, 1},
      {opaque.get(), -1, 0, 0},
      {opaque.get(), 2, 0, 0},
      {opaque.get(), 0, 3, 0},
      {opaque.get(), 0, -1, 0},
      // Alpha 1 is a hit; alpha 0 is not, whatever the colour bytes say.
      {holes.get(), 0, 0, 1},
      {holes.get(), 1, 0, 1},
      {holes.get(), 1, 1, 0},
      {holes.get(), 2, 1, 0},
      {nullptr, 0, 0, 0},
  };
  // Width and height are exclusive limits: in the 2 × 3 picture (1, 2) is the last hit, and x = 2
  // or y = 3 misses. A null image is a miss as well.
  for (const Case& c : cases)
    EXPECT_EQ(IMAGEHITTEST(c.Image, c.X, c.Y), c.Hit) << c.X << "," << c.Y;
}

TEST(FillBrush, TilesOnTheOriginsGridClippedToRectAndBitmap) {
  struct Case {
    TRect Rect;
    TPoint Origin;
    Rows Expected;
  } cases[] = {
      // The grid starts at the origin, right of the rectangle's left edge.
      {{1, 1, 6, 4}, {2, 1}, {".......", ".babab.", ".dcdcd.", ".babab.", "......."}},
      // The rectangle reaches out of the bitmap above and to the left.
      {{-3, -3, 3, 2}, {-3, -3}, {"dcd....", "bab....", ".......", ".......", "......."}},
      // The origin far from the rectangle keeps the phase.
      {{0, 0, 7, 1}, {-101, 1000}, {"bababab", ".......", ".......", ".......", "......."}},
  };
  // The brush cell is the distance from the origin modulo the brush size, kept non-negative. With
  // the origin at x = 2, column 1 is at distance -1 and shows b. With the origin at -101, column 0
  // is at distance 101, which is odd, so that row starts with b too.
  TRef<TImage> brush = BrushOf(PF_BGR8, {"ab", "cd"});
  for (const Case& c : cases) {
    TRef<TDirectBitmap> target = Picture(PF_BGR8, Rows(5, "......."));
    FILLBRUSH(target.get(), c.Rect, brush.get(), c.Origin);
    EXPECT_EQ(Letters(target.get()), c.Expected) << c.Rect.Left << "," << c.Rect.Top;
  }
}

TEST(FillBrush, AlphaBrushBlendsOnto24BitsAndCopiesOnto32Bits) {
  TRef<TDirectBitmap> tile(new TDirectBitmap(3, 1, PF_BGRA8));
  test::SetPixelA(tile.get(), 0, 0, {200, 100, 0, 128});
  test::SetPixelA(tile.get(), 1, 0, {200, 100, 0, 0});
  test::SetPixelA(tile.get(), 2, 0, {200, 100, 0, 255});
  TRef<TImage> brush = ImageOf(tile);

  // Four pixels under a three-pixel brush, so the last one repeats the first and shows the wrap as
  // well.
  TRef<TDirectBitmap> rgb(new TDirectBitmap(4, 1, PF_BGR8));
  rgb->FILLRECT(rgb->BOUNDS(), {0, 0, 100, 255});
  FILLBRUSH(rgb.get(), rgb->BOUNDS(), brush.get(), {0, 0});
  // d += (s - d) × alpha / 256, the quotient cut toward zero: 100 - 99.6 gives 1.
  EXPECT_EQ(test::RowBytes(rgb.get(), 0),
            (std::vector<uint8_t>{100, 50, 50, 0, 0, 100, 199, 99, 1, 100, 50, 50}));

  TRef<TDirectBitmap> rgba(new TDirectBitmap(4, 1, PF_BGRA8));
  // On a 32-bit target the brush bytes replace the old ones, alpha included, even where alpha is
  // 0. The origin at 1 puts the tile's last pixel at column 0.
  FILLBRUSH(rgba.get(), rgba->BOUNDS(), brush.get(), {1, 0});
  EXPECT_EQ(
      test::RowBytes(rgba.get(), 0),
      (std::vector<uint8_t>{200, 100, 0, 255, 200, 100, 0, 128, 200, 100, 0, 0, 200, 100, 0, 255}));
}

TEST(FillBrush, EmptyPicturesAndRectanglesDrawNothing) {
  TRef<TImage> brush = BrushOf(PF_BGR8, {"a"});
  TRef<TDirectBitmap> target = Picture(PF_BGR8, {"..", ".."});
  // This rectangle has no width, the next lies wholly outside the 2 × 2 bitmap, and the third call
  // has no brush; the target must stay as it was in each case.
  FILLBRUSH(target.get(), {1, 1, 1, 2}, brush.get(), {0, 0});
  FILLBRUSH(target.get(), {5, 5, 9, 9}, brush.get(), {0, 0});
  FILLBRUSH(target.get(), target->BOUNDS(), nullptr, {0, 0});
  EXPECT_EQ(Letters(target.get()), (Rows{"..", ".."}));
}

TEST(DrawFocusRect, EdgesTakeTheBrushFromTheCorner) {
  TRef<TImage> brush = BrushOf(PF_BGR8, {"XY"});
  struct Case {
    TRect Rect, Clip;
    Rows Expected;
  } cases[] = {
      {{1, 1, 5, 5}, {0, 0, 99, 99}, {"......", ".XYXY.", ".X..Y.", ".X..Y.", ".XYXY."}},
      {{1, 1, 5, 5}, {0, 0, 3, 99}, {"......", ".XY...", ".X....", ".X....", ".XY..."}},
      {{1, 1, 5, 5}, {0, 2, 99, 4}, {"......", "......", ".X..Y.", ".X..Y.", "......"}},
      {{2, 0, 3, 3}, {0, 0, 99, 99}, {"..X...", "..X...", "..X...", "......", "......"}},
      {{0, 2, 6, 3}, {0, 0, 99, 99}, {"......", "......", "XYXYXY", "......", "......"}},
      {{1, 1, 5, 5}, {9, 9, 12, 12}, {"......", "......", "......", "......", "......"}},
  };
  for (const Case& c : cases) {
    TRef<TDirectBitmap> target = Picture(PF_BGR8, Rows(5, "......"));
    // The frame is one pixel wide and the brush is counted from the rectangle's corner: for {1, 1,
    // 5, 5} the right edge is column 4, at distance 3, so it shows Y. The clip only hides pixels;
    // it neither moves the pattern nor adds an edge where it cuts. A rectangle one pixel wide or
    // high becomes a single line.
    DRAWFOCUSRECT(target.get(), c.Rect, brush.get(), c.Clip);
    EXPECT_EQ(Letters(target.get()), c.Expected) << c.Rect.Left << "," << c.Clip.Right;
  }
}

TEST(DrawFocusRect, CornersAreBlendedOnce) {
  TRef<TDirectBitmap> tile(new TDirectBitmap(1, 1, PF_BGRA8));
  test::SetPixelA(tile.get(), 0, 0, {200, 0, 0, 128});
  TRef<TImage> brush = ImageOf(tile);
  TRef<TDirectBitmap> target(new TDirectBitmap(3, 3, PF_BGR8));
  DRAWFOCUSRECT(target.get(), target->BOUNDS(), brush.get(), target->BOUNDS());
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x)
      EXPECT_EQ(target->SCANLINE(y)[3 * x], x == 1 && y == 1 ? 0 : 100) << x << "," << y;
}

// ---- TImageAnimator ----

// Item 0 is opaque green without alpha, item 1 opaque blue with alpha, both 1 × 1 at (0, 0).
struct Crossfade {
  Crossfade() {
    Animator.Reset(new TImageAnimator);
    Green = ImageOf(Picture(PF_BGR8, {"Y"}));
    TRef<TDirectBitmap> blue(new TDirectBitmap(1, 1, PF_BGRA8));
    test::SetPixelA(blue.get(), 0, 0, {255, 0, 0, 255});
    Blue = ImageOf(blue);
    // The last argument is false, so the animator does not take over the pictures and the fixture
    // keeps its own references in Green and Blue.
    Animator->SETIMAGE(0, Green.get(), {0, 0}, false);
    Animator->SETIMAGE(1, Blue.get(), {0, 0}, false);
  }
  // Meaningful only after SETPHASE has mixed the two items.
  TFColorA Mix() { return test::PixelA(Animator->MixedBitmap(), 0, 0); }
  // Members are destroyed in reverse order, so both pictures are let go before the animator is.
  TRef<TImageAnimator> Animator;
  TRef<TImage> Green, Blue;
};

TEST(ImageAnimator, PhaseGivesTheWeightOfTheSecondPicture) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Without PingPong the phase is clamped to 0..1. With it, the fraction of a positive phase runs
  // up and back: 0.25 gives 128, 0.5 gives 256 and 0.75 gives 128 again, while a negative phase
  // gives 0. Easing comes second and follows 2t² in the first half and 1 - 2(1 - t)² in the
  // second: 0.25 gives 0.125 × 256 = 32. So 1.625 becomes 0.75 on the way back and eases to 224.
  // NaN counts as 0.
  struct Case {
    float Phase;
    bool Easing, PingPong;
    int32_t Weight;
  } cases[] = {
      {-0.5f, false, false, 0},  {0, false, false, 0},      {0.25f, false, false, 64},
      {0.5f, false, false, 128}, {1, false, false, 256},    {1.5f, false, false, 256},
      {-1, true, false, 0},      {0.25f, true, false, 32},  {0.5f, true, false, 128},
      {0.75f, true, false, 224}, {2, true, false, 256},     {-0.5f, false, true, 0},
      {0.1f, false, true, 51},   {0.25f, false, true, 128}, {0.75f, false, true, 128},
      {1, false, true, 0},       {1.25f, false, true, 128}, {1.5f, false, true, 256},
      {0.125f, true, true, 32},  {1.625f, true, true, 224}, {nan, false, false, 0},
      {nan, true, true, 0},      {inf, false, false, 256},  {inf, false, true, 0},
  };
  Crossfade f;
  for (const Case& c : cases) {
    // Both switches are set before the phase, because SETPHASE produces the mix that is then read.
    f.Animator->Easing = c.Easing;
    f.Animator->PingPong = c.PingPong;
    f.Animator->SETPHASE(c.Phase);
    // Each channel adds channel × weight / 256 cut toward zero: 255 × w / 256 is w - 1.
    const int32_t w = c.Weight;
    const TFColorA mix = f.Mix();
    // At weight 64, blue is 255 × 64 / 256 = 63 and green 255 × 192 / 256 = 191, both cut, so they
    // add up to 254 rather than 255. At 0 and 256 one picture comes through unchanged.
    EXPECT_EQ(mix.B, w > 0 ? w - 1 : 0) << c.Phase << " " << c.Easing << c.PingPong;
    EXPECT_EQ(mix.G, w < 256 ? 255 - w : 0) << c.Phase << " " << c.Easing << c.PingPong;
    EXPECT_EQ(mix.R, 0);
  }
}

TEST(ImageAnimator, PictureWithoutAlphaIsCopiedOneWithAlphaShared) {
  Crossfade f;
  const TANIITEM& copied = f.Animator->Item(0);
  // The 24-bit picture needs a 32-bit copy, which the animator owns; alpha is filled in as 255.
  EXPECT_TRUE(copied.Owned);
  EXPECT_EQ(copied.Bitmap->PixelFormat, PF_BGRA8);
  EXPECT_EQ(test::PixelA(copied.Bitmap, 0, 0), (TFColorA{0, 255, 0, 255}));
  const TANIITEM& shared = f.Animator->Item(1);
  EXPECT_FALSE(shared.Owned);
  // The same pointer, not just equal pixels: a picture already in the right format is read
  // straight from its own store.
  EXPECT_EQ(shared.Bitmap, f.Blue->Store->GETBITMAP(0, PF_BGRA8, TDirectBitmap::CLASS()));
  // The caller may let go of the shared picture: the animator keeps what it reads.
  f.Blue.Reset();
  f.Animator->SETPHASE(1);
  EXPECT_EQ(f.Mix(), (TFColorA{255, 0, 0, 255}));
}

TEST(ImageAnimator, ItemsAtDifferentOffsetsMixOverTheirUnion) {
  TRef<TImageAnimator> animator(new TImageAnimator);
  TRef<TImage> wide = BrushOf(PF_BGRA8, {"ab"});
  TRef<TImage> tall = BrushOf(PF_BGRA8, {"c", "d"});
  animator->SETIMAGE(0, wide.get(), {-1, 2}, false);
  animator->SETIMAGE(1, tall.get(), {1, 0}, false);
  animator->SETPHASE(0.5f);
  // The wide picture covers columns -1 to 0 in row 2, the tall one column 1 in rows 0 to 1. Their
  // union starts at (-1, 0) and measures 3 × 3, and the two do not overlap.
  EXPECT_EQ(animator->Origin, (TPoint{-1, 0}));
  TBitmap* mixed = animator->MixedBitmap();
  ASSERT_EQ(mixed->Width, 3);
  ASSERT_EQ(mixed->Height, 3);
  ASSERT_NE(animator->Image, nullptr);
  EXPECT_EQ(animator->Image->Params.Width, 3);
  // Half of every byte where one picture lies; nothing elsewhere.
  EXPECT_EQ(test::AllBytes(mixed),
            (std::vector<uint8_t>{0, 0,  0,  0,   0,  0,  0,  0,   35, 40, 45, 127,  //
                                  0, 0,  0,  0,   0,  0,  0,  0,   50, 55, 60, 127,  //
                                  5, 10, 15, 127, 20, 25, 30, 127, 0,  0,  0,  0}));
  // Pictures of another size make a new mixed bitmap.
  animator->SETIMAGE(1, tall.get(), {-1, 2}, false);
  animator->SETPHASE(1);
  EXPECT_EQ(animator->Origin, (TPoint{-1, 2}));
  EXPECT_EQ(animator->MixedBitmap()->Width, 2);
  EXPECT_EQ(animator->MixedBitmap()->Height, 2);
}

TEST(ImageAnimator, UniqueImageOutlivesTheNextMix) {
  Crossfade f;
  f.Animator->SETPHASE(0);
  // The snapshot must hold its own pixels: after the next mix it still shows the green of phase 0.
  TRef<TImage> snapshot(f.Animator->GETUNIQUEIMAGE());
  ASSERT_TRUE(snapshot);
  f.Animator->SETPHASE(1);
  EXPECT_EQ(test::PixelA(snapshot->GETORIGINALBITMAP(), 0, 0), (TFColorA{0, 255, 0, 255}));
  // An animator that has mixed nothing has no image to give.
  EXPECT_EQ(TRef<TImageAnimator>(new TImageAnimator)->GETUNIQUEIMAGE(), nullptr);
}

TEST(ImageAnimator, KeptPicturesAreFreedWithTheAnimator) {
  TRef<TImageAnimator> animator(new TImageAnimator);
  // Passing true hands the picture over, so the test detaches its reference and does not free it.
  // This 24-bit item also leaves the animator with a converted copy.
  animator->SETIMAGE(0, ImageOf(Picture(PF_BGR8, {"a"})).Detach(), {0, 0}, true);
  animator->SETIMAGE(1, ImageOf(Picture(PF_BGRA8, {"b"})).Detach(), {0, 0}, true);
  // Replacing an item frees the picture it kept; the leak report checks the rest.
  animator->SETIMAGE(1, ImageOf(Picture(PF_BGRA8, {"c"})).Detach(), {0, 0}, true);
  animator->SETPHASE(1);
  EXPECT_EQ(test::PixelA(animator->MixedBitmap(), 0, 0), (TFColorA{70, 80, 90, 255}));
}

TEST(ImageAnimator, BadIndexAndMissingPicturesAreRefused) {
  Crossfade f;
  TBitmap* before = f.Animator->Item(0).Bitmap;
  for (int32_t index : {-1, 2}) {
    test::CaptureStdout out;
    // The offset {5, 5} differs from the {0, 0} of both items, so a write to either one would be
    // seen below.
    f.Animator->SETIMAGE(index, f.Blue.get(), {5, 5}, false);
    // Finding the text at position 0 means the output starts with it; what follows " at " is left
    // open.
    EXPECT_EQ(
        out.Finish().rfind("Assertion: TImageAnimator.SetImage: Index must be in [0,1] at ", 0),
        0u);
  }
  EXPECT_EQ(f.Animator->Item(0).Bitmap, before);
  EXPECT_EQ(f.Animator->Item(0).Offset, (TPoint{0, 0}));
  EXPECT_EQ(f.Animator->Item(1).Offset, (TPoint{0, 0}));

  TRef<TImageAnimator> half(new TImageAnimator);
  // Only item 1 is set, so the phase change has to stop with a message and leave neither an image
  // nor a mixed bitmap.
  half->SETIMAGE(1, f.Blue.get(), {0, 0}, false);
  test::CaptureStdout out;
  half->SETPHASE(0.5f);
  EXPECT_EQ(out.Finish().rfind("Assertion: TImageAnimator.SetPhase: Images not Set at ", 0), 0u);
  EXPECT_EQ(half->Image, nullptr);
  EXPECT_EQ(half->MixedBitmap(), nullptr);
}

}  // namespace
}  // namespace sp
