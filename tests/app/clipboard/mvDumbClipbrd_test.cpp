/*
 * Checks that a clipboard holds text or a picture, one at a time, and that pictures are copied
 * both on the way in and on the way out. Three of the tests build their own clipboard in a TRef
 * and leave the process-wide CLIPBOARD alone. The first and last work on that global, and the last
 * replaces it, so it has to end with a clipboard installed.
 */
#include "app/clipboard/mvDumbClipbrd.h"

#include <gtest/gtest.h>

#include "BitmapFixtures.h"
#include "imaging/pixels/SysPixelFormat.h"

namespace sp {
namespace {

// The image is built on a duplicate because the TRef releases the pattern bitmap when this
// function returns.
TRef<TImage> PatternImage(int32_t w, int32_t h) {
  TRef<TSysBitmap> bitmap = test::PatternBitmap(w, h, PF_BGRA8);
  TBitmap* copy = bitmap->DUPLICATE();
  return TRef<TImage>(ALLOCIMAGEFROMBITMAP(copy, true, u"pattern"));
}

TEST(DumbClipboard, IsTheProcessClipboardFromStartUp) {
  ASSERT_NE(CLIPBOARD, nullptr);
  EXPECT_NE(dynamic_cast<TDumbClipboard*>(CLIPBOARD), nullptr);
}

TEST(DumbClipboard, HoldsATextOrAnImageNeverBoth) {
  TRef<TDumbClipboard> clipboard(new TDumbClipboard);
  EXPECT_EQ(clipboard->GETIMAGE(), nullptr);
  EXPECT_EQ(clipboard->GETASWIDETEXT(), u"");

  clipboard->SETASWIDETEXT(u"Slide 3");
  EXPECT_EQ(clipboard->GETASWIDETEXT(), u"Slide 3");
  EXPECT_EQ(clipboard->GETIMAGE(), nullptr);

  TRef<TImage> image = PatternImage(4, 3);
  EXPECT_TRUE(clipboard->SETIMAGE(image.get()));
  EXPECT_EQ(clipboard->GETASWIDETEXT(), u"");
  // GETIMAGE hands out a duplicate that the caller must release, hence the TRef.
  TRef<TImage> held(clipboard->GETIMAGE());
  ASSERT_TRUE(held);

  clipboard->SETASWIDETEXT(u"again");
  EXPECT_EQ(clipboard->GETIMAGE(), nullptr);
  EXPECT_EQ(clipboard->GETASWIDETEXT(), u"again");

  // A nil image clears and still answers true.
  EXPECT_TRUE(clipboard->SETIMAGE(nullptr));
  EXPECT_EQ(clipboard->GETASWIDETEXT(), u"");
  EXPECT_EQ(clipboard->GETIMAGE(), nullptr);
  EXPECT_TRUE(clipboard->GETREVISIONID().ISEMPTY());
}

TEST(DumbClipboard, EveryGetImageIsAnIndependentDuplicate) {
  TRef<TDumbClipboard> clipboard(new TDumbClipboard);
  TRef<TImage> image = PatternImage(5, 2);
  clipboard->SETIMAGE(image.get());
  // By the time the pixels are compared, the source image, the first duplicate and the clipboard's
  // content have all been let go, so second passes only with pixels of its own.
  image.Reset();
  TRef<TImage> first(clipboard->GETIMAGE());
  TRef<TImage> second(clipboard->GETIMAGE());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  first.Reset();
  clipboard->CLEAR();
  TBitmap* pixels = second->GETORIGINALBITMAP();
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(test::AllBytes(pixels), test::AllBytes(test::PatternBitmap(5, 2, PF_BGRA8).get()));
}

// The caller's bitmap goes right after SETBITMAP: the held picture must be a copy of its pixels.
TEST(DumbClipboard, ABitmapFreedByItsCallerStillReadsBack) {
  TRef<TDumbClipboard> clipboard(new TDumbClipboard);
  TRef<TSysBitmap> bitmap = test::PatternBitmap(6, 4, PF_BGRA8);
  // Saved before the call, since the bitmap is altered and released before the comparison.
  const std::vector<uint8_t> expected = test::AllBytes(bitmap.get());
  ASSERT_TRUE(clipboard->SETBITMAP(bitmap.get(), u"slide"));
  test::FillPattern(bitmap.get());
  bitmap->SCANLINE(0)[0] ^= 0xFF;  // a change after the call does not reach the clipboard
  bitmap.Reset();
  TRef<TImage> image(clipboard->GETIMAGE());
  ASSERT_TRUE(image);
  TBitmap* pixels = image->GETORIGINALBITMAP();
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(test::AllBytes(pixels), expected);
  EXPECT_FALSE(clipboard->SETBITMAP(nullptr, u"none"));
}

TEST(DumbClipboard, ReplacingTheProcessClipboardFreesTheOldOneAndDisposalClearsTheGlobal) {
  TClipbrd* before = CLIPBOARD;
  mvDumbClipbrd::InitUnit();
  EXPECT_NE(CLIPBOARD, before);
  TClipbrd* installed = CLIPBOARD;
  Free(installed);
  EXPECT_EQ(CLIPBOARD, nullptr);
  // Freeing the installed clipboard set the global to null, so a new one is put in for tests that
  // run later in this process.
  mvDumbClipbrd::InitUnit();
  EXPECT_NE(CLIPBOARD, nullptr);
}

}  // namespace
}  // namespace sp
