/*
 * Feeds encoded pictures, whole and damaged, to the loader MACIMAGELOADER and checks the store and
 * the pixels that come back. The files are built in memory, from the 3 by 2 picture in kPixels or
 * from a ramp over the alpha values, and LoadPicture passes them either through the registered
 * chain or straight to one loader. IMAGELOADERS and the log's output handler are shared by the
 * whole process, so a case that changes one has to put it back for the cases after it. The memory
 * case does its measuring in a child process.
 */
#include "platform/pixbuf/macImageLoaders.h"

#include <cairo.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "GifWriter.h"
#include "LoaderFixtures.h"
#include "PixbufFixtures.h"
#include "SelfProcess.h"
#include "base/log/LOGOFF.h"
#include "base/text/mvUTF8.h"
#include "platform/cairo/macBitmap.h"

namespace sp {
namespace {

using test::EncodeWithPixbuf;
using test::LoadPicture;

// Opaque colours, and a transparent pixel whose colour must not survive.
const std::vector<TFColorA> kPixels = {
    {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255},
    {10, 20, 30, 255}, {0, 0, 0, 0},    {200, 100, 50, 255},
};
// Put in front of a picture so that decoding starts at position 29 instead of 0; a loader that
// rewinds to the start of the stream would meet this text.
const std::string kPrefix = "not a picture, 29 bytes long.";

// Each pixel is its own palette entry, so the indices simply count from 0 to 5. Index 4 is the
// transparent one because kPixels[4] is the transparent pixel.
std::string GifOf(const std::vector<TFColorA>& pixels) {
  test::TGifSpec gif;
  gif.Width = 3, gif.Height = 2;
  gif.GlobalPalette = pixels;
  test::TGifFrameSpec frame;
  frame.Width = 3, frame.Height = 2;
  frame.Indices = {0, 1, 2, 3, 4, 5};
  frame.Transparent = true, frame.TransparentIndex = 4;
  gif.Frames = {frame};
  return test::WriteGif(gif);
}

std::vector<TFColorA> Expected() {
  std::vector<TFColorA> e = kPixels;
  e[4] = {};
  return e;
}

TEST(MacImageLoader, IsRegisteredAfterTheBuiltInLoaders) {
  for (const char16_t* ext : {u".png", u".tiff", u".gif", u".bmp"}) {
    // The list's size stands for "not found" in both. An extension that only our loader takes
    // therefore leaves firstOther at the size, and there is no order to check.
    size_t ours = IMAGELOADERS.size(), firstOther = IMAGELOADERS.size();
    for (size_t i = 0; i < IMAGELOADERS.size(); ++i) {
      if (!CHECKEXT(IMAGELOADERS[i], ext)) continue;
      if (IMAGELOADERS[i].Func == MACIMAGELOADER)
        ours = i;
      else
        firstOther = std::min(firstOther, i);
    }
    ASSERT_LT(ours, IMAGELOADERS.size()) << WIDESTRINGTOUTF8(ext);
    if (firstOther < IMAGELOADERS.size()) {
      EXPECT_LT(firstOther, ours);
    }
  }
}

TEST(MacImageLoader, DecodesFromAStreamPositionThroughTheChain) {
  struct Case {
    const char* name;
    std::string file;
    bool throughChain;  // GIF files are the built-in loader's first; ours is asked directly
  };
  const Case cases[] = {
      {"picture.png", EncodeWithPixbuf(kPixels, 3, 2, "png"), true},
      {"picture.tiff", EncodeWithPixbuf(kPixels, 3, 2, "tiff"), true},
      {"picture.gif", GifOf(kPixels), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    test::TLoaded r = LoadPicture(c.file, UTF8TOWIDESTRING(c.name),
                                  c.throughChain ? nullptr : MACIMAGELOADER, kPrefix);
    auto* store = dynamic_cast<TMacStore*>(r.Store.get());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->STARTPOSITION(), int64_t(kPrefix.size()));
    ASSERT_NE(r.Picture, nullptr);
    EXPECT_EQ(r.Picture->CLASSTYPE(), TMacBitmap::CLASS());
    EXPECT_EQ(r.Picture->PixelFormat, PF_BGRA8);
    EXPECT_EQ(test::PixelsA(r.Picture), Expected());
  }
}

// Records what reaches the loader tried after ours.
struct NextLoaderProbe {
  static inline int Calls = 0;
  static inline int64_t Position = -1;
  // Returning null declines the file, so the chain's result stays null while the call is still
  // counted.
  static TBitmapStore* Load(TStream* stream, const std::u16string&, bool, const TLoadFilter&) {
    ++Calls;
    Position = stream->GETPOSITION();
    return nullptr;
  }
};

TEST(MacImageLoader, DamagedOrOversizedFilesGiveNilAndTheNextLoaderTries) {
  const std::string png = EncodeWithPixbuf(kPixels, 3, 2, "png");
  std::string flipped = png;
  flipped[png.size() / 2] ^= 0x55;
  std::string bmpClaimingHugeHeader = EncodeWithPixbuf(kPixels, 3, 2, "bmp");
  // The info header starts at byte 14 of a BMP with its own size, low byte first, so it now claims
  // 3907578088 bytes.
  bmpClaimingHugeHeader.replace(14, 4, "\xe8\xe8\xe8\xe8");
  std::string bmpWithPixelsPastItsEnd = EncodeWithPixbuf(kPixels, 3, 2, "bmp");
  bmpWithPixelsPastItsEnd.replace(10, 4, "\xca\xff\xff\xf8");
  const std::string cases[] = {
      png.substr(0, png.size() / 2),
      flipped,
      "\x89PNG\r\n\x1a\n and nothing sensible after the signature",
      "plain text named like a picture",
      test::PngClaimingSize(png, 40000, 40000),
      test::PngClaimingSize(png, 30000, 30000),  // each side allowed, not the pixel count
      bmpClaimingHugeHeader,
      bmpWithPixelsPastItsEnd,
  };
  // The probe goes in last and so is tried after ours. The BMP cases are also loaded as
  // damaged.png, which keeps them within its one extension.
  REGISTERIMAGELOADER(NextLoaderProbe::Load, {u".png"});
  for (size_t i = 0; i < std::size(cases); ++i) {
    NextLoaderProbe::Calls = 0;
    test::TLoaded r = LoadPicture(cases[i], u"damaged.png", nullptr, kPrefix);
    EXPECT_EQ(r.Store.get(), nullptr) << i;
    EXPECT_EQ(NextLoaderProbe::Calls, 1) << i;
    // Ours has to put the stream back to 29 after a failed decode; otherwise the next loader would
    // start in the middle of the picture.
    EXPECT_EQ(NextLoaderProbe::Position, int64_t(kPrefix.size())) << i;
  }
  // Takes the probe off the end again. The loop uses only EXPECT checks, which do not leave the
  // test, so this line is reached even when a case fails.
  IMAGELOADERS.pop_back();
}

TEST(MacImageLoader, BmpPixelsPastTheEndOfTheFileAreNotWaitedForInMemory) {
  // A decoder handed such a file reserves address space up to the pixels and still gives nil.
  // The peak only grows, and a forked child inherits it: a fresh process shows what this
  // load reserved.
  constexpr char kRole[] = "bmp-peak";
  // The parent only starts this same test again under the role and wants exit code 0. In the child
  // the condition is false, and the measurement below runs.
  if (!test::InChildProcess(kRole)) {
    EXPECT_EQ(test::RunSelf(
                  kRole, "MacImageLoader.BmpPixelsPastTheEndOfTheFileAreNotWaitedForInMemory", {}),
              0);
    return;
  }
  // Pixels said to start 3984 MB in.
  std::string bmp = EncodeWithPixbuf(kPixels, 3, 2, "bmp");
  // Bytes 10 to 13 hold the offset of the pixels, low byte first: 0xF8FFFFCA is 4177526730, which
  // is 3984 MB less 54 bytes.
  bmp.replace(10, 4, "\xca\xff\xff\xf8");
  const size_t before = test::ProcessStatusBytes("VmPeak:");
  test::TLoaded r = LoadPicture(bmp, u"far.bmp", MACIMAGELOADER);
  EXPECT_EQ(r.Picture, nullptr);
  // The peak never falls, so the unsigned difference cannot wrap. The limit of 256 MB is far below
  // the 3984 MB that reserving up to the pixels would add.
  EXPECT_LT(test::ProcessStatusBytes("VmPeak:") - before, size_t(256) << 20);
}

TEST(MacImageLoader, BmpReservedHeaderBytesDoNotMatter) {
  std::string bmp = EncodeWithPixbuf(kPixels, 3, 2, "bmp");
  // With at least 10 bytes the replacement overwrites bytes 6 to 9 in place and the file keeps its
  // length.
  ASSERT_GE(bmp.size(), 10u);
  bmp.replace(6, 4, "\x12\x34\x56\x78");
  test::TLoaded r = LoadPicture(bmp, u"reserved.bmp", MACIMAGELOADER);
  ASSERT_NE(r.Picture, nullptr);
  // The saver writes no alpha into a BMP: the transparent pixel comes back opaque black.
  std::vector<TFColorA> expected = kPixels;
  expected[4] = {0, 0, 0, 255};
  EXPECT_EQ(test::PixelsA(r.Picture), expected);
}

TEST(MacImageLoader, MakesLevelZeroOnceAndLogsToTheLoadersLog) {
  std::vector<std::u16string> lines;
  TLog* log = LOGOFF::LOG();
  log->OutProc = [&](const std::u16string& line) { lines.push_back(line); };
  TRef<TStream> stream(new TStringStream(EncodeWithPixbuf(kPixels, 3, 2, "png")));
  TRef<TBitmapStore> store(MACIMAGELOADER(stream.get(), u"once.png", false, DEFLOADFILTER));
  ASSERT_TRUE(store);
  TBitmap* first = store->GETBITMAP(0, nullptr, nullptr);
  EXPECT_EQ(store->GETBITMAP(0, nullptr, nullptr), first);
  EXPECT_EQ(static_cast<TMacStore*>(store.get())->GETORIGINAL(0).Bitmap, nullptr);
  EXPECT_EQ(store->CachedCount(0), 1);
  TBitmap* half = store->GETBITMAP(1, nullptr, nullptr);
  ASSERT_NE(half, nullptr);
  // Half of 3 is rounded up to 2.
  EXPECT_EQ(half->Width, 2);
  log->OutProc = [log](const std::u16string& line) { log->DEFOUTPROC(line); };
  // Four lines also show that level zero was made once: neither the second request for it nor the
  // one for level 1 logs another creation.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind(u"[MacImageLoader]. Allocate BitmapStore. Src = ", 0), 0u);
  EXPECT_NE(lines[0].find(u", Name = once.png"), std::u16string::npos);
  EXPECT_EQ(lines[1], u"[TMacStore.Create] [Width, Height] 3, 2");
  EXPECT_EQ(lines[2].rfind(u"[MacImageLoader]. TMacStore Result = ", 0), 0u);
  EXPECT_EQ(lines[3], u"[TMacStore.CreateBaseBitmap] Creating Base Bitmap");
}

TEST(MacImageLoader, LevelZeroIsWhatPaintingThePictureIntoALockedBitmapGives) {
  std::vector<TFColorA> pixels;
  // Every alpha value occurs once in the 16 by 16 picture. The second channel wraps at 256, so a =
  // 37 gives 259 - 256 = 3.
  for (int a = 0; a < 256; ++a) pixels.push_back({uint8_t(255 - a), uint8_t(a * 7), uint8_t(a), uint8_t(a)});
  const std::string png = EncodeWithPixbuf(pixels, 16, 16, "png");
  test::TLoaded r = LoadPicture(png, u"alpha.png", MACIMAGELOADER);
  ASSERT_NE(r.Picture, nullptr);

  GdkPixbufLoader* decoder = gdk_pixbuf_loader_new_with_type("png", nullptr);
  gdk_pixbuf_loader_write(decoder, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  gdk_pixbuf_loader_close(decoder, nullptr);
  TRef<TMacBitmap> painted(ALLOCMACBITMAP(16, 16));
  cairo_t* context = painted->LOCK(false, true);
  gdk_cairo_set_source_pixbuf(context, gdk_pixbuf_loader_get_pixbuf(decoder), 0, 0);
  // SOURCE replaces what the bitmap holds, alpha included, where the default operator would blend
  // with it.
  cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
  cairo_paint(context);
  painted->UNLOCK();
  // The decoder owns the pixbuf, so it may go only after the painting.
  g_object_unref(decoder);
  EXPECT_EQ(test::PixelsA(r.Picture), test::PixelsA(painted.get()));
}

}  // namespace
}  // namespace sp
