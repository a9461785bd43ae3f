/*
 * Checks the bitmap that can be painted through a cairo context, and the allocators that make it.
 * The stored pixels are blue, green, red, alpha bytes with straight alpha; LOCK hands out a
 * context that sees them premultiplied, and UNLOCK carries the result back, so paint is looked for
 * in SCANLINE only after UNLOCK. PixelAt reads the stored side and ContextPixel the context's
 * side. GETIMAGE gives a premultiplied surface that is kept until the bitmap changes. The
 * allocation hooks are used as they stand when the tests start.
 */
#include "platform/cairo/macBitmap.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "LogLines.h"
#include "imaging/images/SysImage.h"

namespace sp {
namespace {

// Steps by whole four-byte pixels, so a bitmap in a three-byte format such as PF_BGR8 has to be
// read byte by byte instead. The bounds are not checked, and writing through the pointer changes
// the stored pixel.
TFColorA* PixelAt(TBitmap* bitmap, int32_t x, int32_t y) {
  return reinterpret_cast<TFColorA*>(bitmap->SCANLINE(y)) + x;
}

TFColorA ContextPixel(cairo_t* context, int32_t x, int32_t y) {
  cairo_surface_t* surface = cairo_get_target(context);
  // cairo may hold drawing back, so the data may be read directly only after a flush. Rows are
  // then found by the surface's stride, which need not be four times the width.
  cairo_surface_flush(surface);
  const uint8_t* row = cairo_image_surface_get_data(surface) +
                       size_t(y) * size_t(cairo_image_surface_get_stride(surface));
  return reinterpret_cast<const TFColorA*>(row)[x];
}

TEST(MacBitmap, LockPremultipliesAndUnlockRestoresThroughTheTables) {
  struct Case {
    TFColorA stored, inContext, back;
  };
  // In the second case red 200 at alpha 128 becomes 100, and 100 × 255 / 128 is 199.2, so it comes
  // back as 199. In the last, even 255 at alpha 1 becomes 0: the colour is lost and only the alpha
  // returns.
  const Case cases[] = {
      {{10, 20, 30, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},                // transparent loses its colour
      {{0, 0, 200, 128}, {0, 0, 100, 128}, {0, 0, 199, 128}},       // the two tables' rounding
      {{1, 2, 3, 255}, {1, 2, 3, 255}, {1, 2, 3, 255}},             // opaque untouched
      {{255, 128, 64, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
  };
  TRef<TMacBitmap> bitmap(ALLOCMACBITMAP(int32_t(std::size(cases)), 1));
  ASSERT_TRUE(bitmap);
  for (size_t i = 0; i < std::size(cases); ++i) *PixelAt(bitmap.get(), int32_t(i), 0) = cases[i].stored;
  cairo_t* context = bitmap->LOCK(true, false);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ContextPixel(context, int32_t(i), 0), cases[i].inContext) << i;
  bitmap->UNLOCK();
  EXPECT_FALSE(bitmap->ISLOCKED());
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(*PixelAt(bitmap.get(), int32_t(i), 0), cases[i].back) << i;
}

// Paints the unit square at (0, 0) of the context's current coordinates in opaque red.
void PaintOrigin(cairo_t* context) {
  cairo_set_source_rgba(context, 1, 0, 0, 1);
  cairo_rectangle(context, 0, 0, 1, 1);
  cairo_fill(context);
}

TEST(MacBitmap, UnflippedCountsRowsFromTheBottomAndTheLastFlipRequestHolds) {
  const TFColorA red{0, 0, 255, 255};
  struct Case {
    std::vector<bool> flips;
    int32_t paintedRow;
  };
  const Case cases[] = {{{false}, 2}, {{true}, 0}, {{true, false}, 2}, {{false, true}, 0}};
  for (const Case& c : cases) {
    TRef<TMacBitmap> bitmap(ALLOCMACBITMAP(1, 3));
    cairo_t* context = nullptr;
    // The locks follow each other with no UNLOCK between them, and one UNLOCK ends the sequence.
    // For {true, false} the context last returned has its origin at the bottom, so the square
    // lands in row 2 of 3.
    for (bool flip : c.flips) context = bitmap->LOCK(false, flip);
    PaintOrigin(context);
    bitmap->UNLOCK();
    // Comparing two truth values also demands that the rows not painted are free of red.
    for (int32_t y = 0; y < 3; ++y)
      EXPECT_EQ(*PixelAt(bitmap.get(), 0, y) == red, y == c.paintedRow) << c.paintedRow << " " << y;
  }
}

TEST(MacBitmap, AllocatorServesItsAncestorsAndPassesOtherClassesOn) {
  // With no class and no format asked for, the hook chooses both itself.
  TRef<TBitmap> any(ALLOCBITMAP(2, 2, nullptr, nullptr, nullptr, {}));
  ASSERT_TRUE(any);
  EXPECT_EQ(any->CLASSTYPE(), TMacBitmap::CLASS());
  EXPECT_EQ(any->PixelFormat, MACPIXELFORMAT);
  TRef<TSysBitmap> sys(ALLOCSYSBITMAP(2, 2, PF_BGRA8));
  EXPECT_EQ(sys->CLASSTYPE(), TMacBitmap::CLASS());
  // TDirectBitmap is not an ancestor of TMacBitmap, so the request must reach the allocator that
  // was there before.
  TRef<TBitmap> direct(ALLOCBITMAP(2, 2, PF_BGRA8, TDirectBitmap::CLASS(), nullptr, {}));
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->CLASSTYPE(), TDirectBitmap::CLASS());
}

// How a bitmap is made is the same for every bitmap: each line comes at most once a process.
// The lines are written once a process: in a fresh one (the test run again on its own), three
// rounds of each kind of allocation write the lines of a class passed on and of a copied source
// exactly once, and the plain allocator's line, which came with the units' start-up, not again.
TEST(MacBitmap, TheAllocatorsLinesComeOnceAProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto allocateThreeTimes = [] {
    test::TLogLines log;
    // The source is itself a request for TDirectBitmap, so that class is passed on four times in
    // all, yet its line may appear only once.
    TRef<TBitmap> source(ALLOCBITMAP(2, 1, PF_BGRA8, TDirectBitmap::CLASS(), nullptr, {}));
    for (int i = 0; i < 3; ++i) {
      TRef<TBitmap> plain(ALLOCBITMAP(2, 2, nullptr, nullptr, nullptr, {}));
      TRef<TBitmap> copy(ALLOCBITMAP(2, 1, nullptr, nullptr, source.get(), {}));
      TRef<TBitmap> other(ALLOCBITMAP(2, 2, PF_BGRA8, TDirectBitmap::CLASS(), nullptr, {}));
    }
    const struct {
      std::u16string Line;
      long Count;
    } expected[] = {{u"[macBitmap AllocMacBitmaps] Class nil or TMacBitmap.InheritsFrom", 0},
                    {u"[macBitmap AllocMacBitmaps] calling Previose alloc", 1},
                    {u"[macBitmap AllocMacBitmaps] Assigning TDirectBitmap", 1}};
    int wrong = 0;
    for (size_t i = 0; i < std::size(expected); ++i) {
      const long count = std::count(log.Lines.begin(), log.Lines.end(), expected[i].Line);
      if (count == expected[i].Count) continue;
      std::fprintf(stderr, "line %zu written %ld times\n", i, count);
      ++wrong;
    }
    // The exit status is the number of lines with a wrong count, so 0 means that all three hold.
    // _exit ends the child at once, without the usual clean-up at exit.
    _exit(wrong);
  };
  EXPECT_EXIT(allocateThreeTimes(), ::testing::ExitedWithCode(0), "");
}

TEST(MacBitmap, KeepsTheRequestedFormatAndCopiesTheSource) {
  TRef<TBitmap> source(ALLOCBITMAP(2, 1, PF_BGRA8, TDirectBitmap::CLASS(), nullptr, {}));
  *PixelAt(source.get(), 1, 0) = {10, 20, 30, 255};
  TRef<TBitmap> copy(ALLOCBITMAP(2, 1, PF_BGR8, TSysBitmap::CLASS(), source.get(), {}));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->PixelFormat, PF_BGR8);
  const uint8_t* row = copy->SCANLINE(0);
  // Three bytes a pixel put the second pixel at bytes 3 to 5.
  EXPECT_EQ((std::vector<uint8_t>{row[3], row[4], row[5]}), (std::vector<uint8_t>{10, 20, 30}));
  // The context sees the three-byte pixels as opaque ones.
  cairo_t* context = static_cast<TMacBitmap*>(copy.get())->LOCK(true, false);
  EXPECT_EQ(ContextPixel(context, 1, 0), (TFColorA{10, 20, 30, 255}));
  static_cast<TMacBitmap*>(copy.get())->UNLOCK();
  // The row pointer was taken before LOCK: UNLOCK must put the pixels back into the same memory in
  // the three-byte form.
  EXPECT_EQ(row[3], 10);
}

TEST(MacBitmap, ImageIsCachedUntilTheBitmapChanges) {
  TRef<TMacBitmap> bitmap(ALLOCMACBITMAP(3, 2));
  *PixelAt(bitmap.get(), 2, 1) = {0, 0, 200, 128};
  // The surface is borrowed from the bitmap; the test never destroys it.
  cairo_surface_t* image = bitmap->GETIMAGE();
  ASSERT_NE(image, nullptr);
  int32_t w = 0, h = 0;
  GETIMAGEPARAMS(image, w, h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_FALSE(bitmap->ISLOCKED());
  EXPECT_EQ(bitmap->GETIMAGE(), image);
  const auto* row = reinterpret_cast<const TFColorA*>(cairo_image_surface_get_data(image) +
                                                      cairo_image_surface_get_stride(image));
  EXPECT_EQ(row[2], (TFColorA{0, 0, 100, 128}));
  // Locking to paint must make the kept image stale. The flipped context puts the square in row 0,
  // where the new image is read.
  PaintOrigin(bitmap->LOCK(true, true));
  bitmap->UNLOCK();
  // The image is asked for again, as the earlier pointer may no longer be valid after the change.
  image = bitmap->GETIMAGE();
  EXPECT_EQ(reinterpret_cast<const TFColorA*>(cairo_image_surface_get_data(image))[0],
            (TFColorA{0, 0, 255, 255}));
}

TEST(MacBitmap, WrapsABitmapAsAnImage) {
  ASSERT_EQ(ALLOCIMAGEFROMBITMAP, ALLOCMACIMAGEWRAPPER);
  TMacBitmap* bitmap = ALLOCMACBITMAP(4, 3);
  TImage* image = ALLOCIMAGEFROMBITMAP(bitmap, true, u"wrapped");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GETORIGINALBITMAP(), bitmap);
  EXPECT_EQ(image->Params.Width, 4);
  // Only the image is released here; the test does not free the bitmap by itself.
  FREEIMAGE(image);
}

}  // namespace
}  // namespace sp
