/*
 * Covers the way from a stream to a cached bitmap. The first half fills the global loader registry
 * with fake loaders and checks which of them LOADSTORE calls, in what order, and who ends up
 * owning the stream. The second half drives a bitmap store through a test loader and checks how
 * levels are requested, derived, converted, cached and released; image wrappers, rotations and
 * size limits close the file. The fakes share the globals gCalls and gThrow, so a registry test
 * opens a RegistryScope, registers its loaders and clears gCalls before it loads.
 */
#include "imaging/images/mvImage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "BitmapFixtures.h"
#include "CaptureStdout.h"
#include "LogLines.h"
#include "imaging/bitmaps/SysBitmapUtils.h"
#include "imaging/images/SysImage.h"

namespace sp {
namespace {

using test::CaptureStdout;

// Saves the registry and puts it back, so that a test may register fake loaders.
class RegistryScope {
 public:
  // The copy is made in the initialiser, before the body empties the registry. Each test therefore
  // sees only the loaders it registers itself.
  RegistryScope() : Saved(IMAGELOADERS) { IMAGELOADERS.clear(); }
  ~RegistryScope() { IMAGELOADERS = Saved; }

 private:
  std::vector<TImageLoader> Saved;
};

// What the fake loaders saw, in call order.
std::vector<std::string> gCalls;

TRef<TStream> StreamOf(std::string bytes) { return TRef<TStream>(new TStringStream(bytes)); }

// Stands for a successful load. The bitmap's reference passes to the store through Detach, and a
// handed-over stream is freed here, because the loader that succeeds is the one that must release
// it.
TBitmapStore* StoreOver(TStream* stream, const std::u16string& name, bool ownsStream) {
  TRef<TSysBitmap> b(ALLOCSYSBITMAP(2, 2, PF_BGR8));
  auto* store = new TWrapperBitmapStore(name, b.Detach(), true, DEFLOADFILTER);
  if (ownsStream) Free(stream);
  return store;
}

// Reads a byte and declines: a well-behaved loader puts the stream back.
TBitmapStore* DecliningLoader(TStream* stream, const std::u16string&, bool, const TLoadFilter&) {
  gCalls.push_back("decline");
  // Remembers the position instead of rewinding to 0, since a picture may begin in the middle of a
  // stream. A handed-over stream is not freed here: LOADSTORE releases it once nobody has taken
  // it.
  int64_t at = stream->GETPOSITION();
  stream->READBYTE();
  stream->SETPOSITION(at);
  return nullptr;
}

// This loader and the two after it differ only in the label they record, so gCalls tells which of
// them took the picture.
TBitmapStore* PngLoader(TStream* stream, const std::u16string& name, bool owns,
                        const TLoadFilter&) {
  gCalls.push_back("png");
  return StoreOver(stream, name, owns);
}

TBitmapStore* BmpLoader(TStream* stream, const std::u16string& name, bool owns,
                        const TLoadFilter&) {
  gCalls.push_back("bmp");
  return StoreOver(stream, name, owns);
}

TBitmapStore* LateLoader(TStream* stream, const std::u16string& name, bool owns,
                         const TLoadFilter&) {
  gCalls.push_back("late");
  return StoreOver(stream, name, owns);
}

// Reads two bytes, then throws what the test asks: a loader that breaks the rule of the edge.
void (*gThrow)() = nullptr;
// gThrow must be set before this loader runs. The two bytes it reads are deliberately not put
// back, so a correct position afterwards is the work of LOADSTORE.
TBitmapStore* ThrowingLoader(TStream* stream, const std::u16string&, bool, const TLoadFilter&) {
  gCalls.push_back("throw");
  stream->READBYTE();
  stream->READBYTE();
  gThrow();
  return nullptr;
}

// The length of 13 is the 8 signature bytes plus the 5 characters of " rest".
const std::string kPngSignature("\x89PNG\r\n\x1a\n rest", 13);

TEST(ImageLoaders, ExtensionFormsAreNormalised) {
  struct Case {
    std::u16string In, Out;
  } cases[] = {{u"*.jpg", u".jpg"}, {u"jpg", u".jpg"},   {u".jpg", u".jpg"},
               {u"  *.gif|framesatlas", u".gif|framesatlas"}, {u" ", u""}, {u"*", u""}};
  // Blanks and the star are dropped and a missing dot is added, while the part after the bar is
  // kept. If nothing remains, the result is empty rather than a lone dot.
  for (const Case& c : cases) EXPECT_EQ(FIXEXTFORM(c.In), c.Out);
}

TEST(ImageLoaders, TriedInRegistrationOrderUntilOneGivesAStore) {
  RegistryScope scope;
  // "bmp", ".BMP" and ".bmp" all match the name photo.bmp, so neither the dot nor the letter case
  // matters. The third loader also matches but isn't reached, because the second gives a store.
  REGISTERIMAGELOADER(DecliningLoader, {u"bmp", u"*.dib"});
  REGISTERIMAGELOADER(BmpLoader, {u".BMP"});
  REGISTERIMAGELOADER(LateLoader, {u".bmp"});
  gCalls.clear();
  TRef<TStream> s = StreamOf("BMdata");
  TRef<TBitmapStore> store(LOADSTORE(s.get(), u"dir/photo.bmp", false, DEFLOADFILTER));
  ASSERT_TRUE(store);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"decline", "bmp"}));
  EXPECT_EQ(s->GETPOSITION(), 0);
  EXPECT_EQ(store->GetParams().Name, u"dir/photo.bmp");
}

TEST(ImageLoaders, BmpNameHoldingAPngGoesToThePngLoaders) {
  RegistryScope scope;
  // The loader for .bmp is registered first and fits the name, yet it isn't called: the content
  // decides here.
  REGISTERIMAGELOADER(BmpLoader, {u".bmp"});
  REGISTERIMAGELOADER(PngLoader, {u".png"});
  gCalls.clear();
  TRef<TStream> s = StreamOf(kPngSignature);
  TRef<TBitmapStore> store(LOADSTORE(s.get(), u"photo.bmp", false, DEFLOADFILTER));
  ASSERT_TRUE(store);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"png"}));
  // The signature check leaves the stream where it was.
  EXPECT_EQ(s->GETPOSITION(), 0);
}

TEST(ImageLoaders, NameWithoutExtensionIsOfferedToEveryLoader) {
  RegistryScope scope;
  REGISTERIMAGELOADER(DecliningLoader, {u".jpg"});
  REGISTERIMAGELOADER(DecliningLoader, {u".gif"});
  REGISTERIMAGELOADER(LateLoader, {u".png"});
  gCalls.clear();
  TRef<TStream> s = StreamOf("x");
  TRef<TImage> image(LOADIMAGE(s.get(), u"noext"));
  ASSERT_TRUE(image);
  // All three loaders are registered for different extensions, and they are still tried in
  // registration order until one succeeds.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"decline", "decline", "late"}));
  EXPECT_EQ(image->Params.Width, 2);
  // The image holds the store alone: its creation reference was given back.
  EXPECT_EQ(image->Store->GetRefCount(), 1);
}

// Whatever a loader throws, the search goes on with the stream put back, and the caller never
// sees the exception.
TEST(ImageLoaders, ALoaderThatThrowsCountsAsDeclining) {
  // Has no std::exception base, so a handler for that class alone would let it through.
  struct Foreign {};
  struct Case {
    const char* What;
    void (*Throw)();
  } cases[] = {
      {"length_error", [] { throw std::length_error("vector"); }},
      {"out_of_range", [] { throw std::out_of_range("at"); }},
      {"foreign", [] { throw Foreign(); }},
  };
  for (const Case& c : cases) {
    RegistryScope scope;
    REGISTERIMAGELOADER(ThrowingLoader, {u".bmp"});
    REGISTERIMAGELOADER(LateLoader, {u".bmp"});
    gCalls.clear();
    gThrow = c.Throw;
    TRef<TStream> s = StreamOf("xxBMdata");
    // Starting at 2 tells a stream that was put back apart from one that was merely rewound to 0.
    s->SETPOSITION(2);
    test::TLogLines log;
    TRef<TBitmapStore> store(LOADSTORE(s.get(), u"a.bmp", false, DEFLOADFILTER));
    EXPECT_TRUE(store) << c.What;
    EXPECT_EQ(gCalls, (std::vector<std::string>{"throw", "late"})) << c.What;
    EXPECT_EQ(s->GETPOSITION(), 2) << c.What;
    ASSERT_EQ(log.Lines.size(), 1u) << c.What;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix and leaves the failure text open.
    EXPECT_EQ(log.Lines[0].rfind(u"LoadStore: a.bmp not loaded (", 0), 0u) << c.What;

    // Alone, it leaves nil, and a handed-over stream is released once as for any refusal.
    IMAGELOADERS.pop_back();
    // Adds the reference that is handed over, while s keeps its own. A count of 1 after the call
    // means that exactly one was released: 2 would be a leak.
    _ADDREF(s.get());
    EXPECT_EQ(LOADSTORE(s.get(), u"a.bmp", true, DEFLOADFILTER), nullptr) << c.What;
    EXPECT_EQ(s->GetRefCount(), 1) << c.What;
    EXPECT_EQ(s->GETPOSITION(), 2) << c.What;
  }
}

TEST(ImageLoaders, HandedOverStreamIsReleasedWhenNoLoaderTakesIt) {
  RegistryScope scope;
  REGISTERIMAGELOADER(DecliningLoader, {u".bmp"});
  REGISTERIMAGELOADER(LateLoader, {u".jpg"});
  gCalls.clear();
  TRef<TStream> s = StreamOf("x");
  _ADDREF(s.get());  // the reference handed over
  EXPECT_EQ(LOADSTORE(s.get(), u"a.bmp", true, DEFLOADFILTER), nullptr);
  // The loader for .jpg isn't asked, because the name has an extension and it is a different one.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"decline"}));
  EXPECT_EQ(s->GetRefCount(), 1);
  // A loader that succeeds frees the handed-over reference itself.
  REGISTERIMAGELOADER(LateLoader, {u".bmp"});
  _ADDREF(s.get());
  TRef<TImage> image(LOADIMAGEEX(s.get(), u"a.bmp", true));
  EXPECT_TRUE(image);
  EXPECT_EQ(s->GetRefCount(), 1);
  // Detach leaves the raw pointer with the only reference. FREEIMAGE releases it and sets the
  // pointer to nil, so the second call finds nothing and returns false.
  TImage* raw = image.Detach();
  EXPECT_TRUE(FREEIMAGE(raw));
  EXPECT_EQ(raw, nullptr);
  EXPECT_FALSE(FREEIMAGE(raw));
}

TEST(ImageLoaders, PngSignatureNeedsAllEightBytes) {
  // Four correct bytes are not enough, and running out of data gives false with the position
  // restored.
  TRef<TStream> shortStream = StreamOf("\x89PNG");
  EXPECT_FALSE(ISPNG(shortStream.get()));
  EXPECT_EQ(shortStream->GETPOSITION(), 0);
  TRef<TStream> png = StreamOf(kPngSignature);
  png->SETPOSITION(0);
  EXPECT_TRUE(ISPNG(png.get()));
}

// A store whose loader gives level 0 only, or misbehaves as told.
class TTestStore : public TSysBitmapStore {
 public:
  // Level0 gives a real bitmap for level 0 and nothing for the others, so the store has to derive
  // them. Nil gives nothing at all, and WrongLevel labels its bitmap one level too high.
  enum class TMode { Level0, Nil, WrongLevel } Mode;
  TTestStore(int32_t w, int32_t h, TPixelFormat* f, TMode mode = TMode::Level0,
             const TLoadFilter& filter = DEFLOADFILTER)
      : TSysBitmapStore(u"test", {w, h}, f, filter), Mode(mode) {}
  // The result holds the bitmap, whether it was created for the receiver, and its level. With true
  // the store becomes the owner, which is why the pattern bitmap is detached from its reference.
  TMipLevelResult GETORIGINAL(int32_t level) override {
    ++Calls;
    if (Mode == TMode::Nil) return {nullptr, false, level};
    if (Mode == TMode::WrongLevel) return {ALLOCSYSBITMAP(1, 1, PF_BGR8), true, level + 1};
    if (level != 0) return {nullptr, false, level};
    return {test::PatternBitmap(Params.Width, Params.Height, Params.PixelFormat).Detach(), true, 0};
  }
  // Counts requests to the loader, which lets the tests tell a cached answer from a new decode.
  int32_t Calls = 0;
};

TEST(BitmapStore, LevelsAreMadeOnceAndCachedPerFormatAndClass) {
  TRef<TTestStore> store(new TTestStore(101, 51, PF_BGR8));
  TBitmap* first = store->GETBITMAP(0, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  // Naming the format and class the level already has finds the same bitmap; nil for either means
  // that any will do.
  EXPECT_EQ(store->GETBITMAP(0, PF_BGR8, TSysBitmap::CLASS()), first);
  TBitmap* rgba = store->GETBITMAP(0, PF_BGRA8, nullptr);
  ASSERT_NE(rgba, nullptr);
  EXPECT_NE(rgba, first);
  EXPECT_EQ(store->GETBITMAP(0, PF_BGRA8, nullptr), rgba);
  TBitmap* direct = store->GETBITMAP(0, nullptr, TDirectBitmap::CLASS());
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->CLASSTYPE(), TDirectBitmap::CLASS());
  // Three forms of one level: the loader's own, the 32-bit conversion and the other bitmap class.
  // One loader call was enough for all of them.
  EXPECT_EQ(store->CachedCount(0), 3);
  EXPECT_EQ(store->Calls, 1);
  EXPECT_EQ(test::PixelA(rgba, 3, 2).A, 255);
}

// A photograph asked for as 32-bit BGRA first keeps that form only; its 24-bit form, asked for
// later, is the decoder's pixel for pixel. Other first requests keep the decoder's bitmap.
TEST(BitmapStore, TwentyFourBitLevelsFirstAskedAs32BitKeepOnlyThatForm) {
  for (TPixelFormat* decoded : {PF_BGR8, PF_RGB8}) {
    TRef<TTestStore> store(new TTestStore(37, 21, decoded));
    TBitmap* bgra = store->GETBITMAP(0, PF_BGRA8, TSysBitmap::CLASS());
    ASSERT_NE(bgra, nullptr);
    EXPECT_EQ(bgra->PixelFormat, PF_BGRA8);
    // The decoder's 24-bit bitmap isn't kept beside its 32-bit form, so the level takes up one
    // bitmap instead of two.
    EXPECT_EQ(store->CachedCount(0), 1);
    EXPECT_EQ(store->GETBITMAP(0, PF_BGRA8, nullptr), bgra);
    TBitmap* again = store->GETBITMAP(0, decoded, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(test::AllBytes(again),
              test::AllBytes(test::PatternBitmap(37, 21, decoded).get()));
    // The 24-bit form was rebuilt from the cached 32-bit one, which still holds the three colour
    // bytes unchanged, so no second decode was needed.
    EXPECT_EQ(store->Calls, 1);
  }
  // The source already has an alpha channel, so the rule above doesn't apply: its own bitmap stays
  // and is what a request without a format gets.
  TRef<TTestStore> alpha(new TTestStore(4, 4, PF_RGBA8));
  alpha->GETBITMAP(0, PF_BGRA8, nullptr);
  EXPECT_EQ(alpha->GETBITMAP(0, nullptr, nullptr)->PixelFormat, PF_RGBA8);
}

TEST(BitmapStore, AReleasedLevelIsMadeAgainAndALentBitmapStays) {
  TRef<TTestStore> store(new TTestStore(8, 8, PF_BGR8));
  TBitmap* made = store->GETBITMAP(0, PF_BGRA8, nullptr);
  // TRef takes over a reference without adding one, so the _ADDREF on the next line supplies it.
  // Without that line the bitmap would be released twice.
  TRef<TBitmap> kept(made);
  sp::_ADDREF(made);
  EXPECT_TRUE(store->RELEASEBITMAP(0, made));
  EXPECT_EQ(store->CachedCount(0), 0);
  // The caller's reference keeps it alive; the store makes the level anew.
  EXPECT_EQ(kept->Width, 8);
  EXPECT_NE(store->GETBITMAP(0, PF_BGRA8, nullptr), nullptr);
  // The second request had to go back to the loader, since the released form was the only one
  // cached.
  EXPECT_EQ(store->Calls, 2);

  TRef<TSysBitmap> lent(ALLOCSYSBITMAP(2, 2, PF_BGRA8));
  TRef<TWrapperBitmapStore> wrapper(
      new TWrapperBitmapStore(u"lent", lent.get(), false, DEFLOADFILTER));
  // A bitmap that was only lent to the store can't be released this way: the call returns false
  // and the bitmap stays cached.
  EXPECT_FALSE(wrapper->RELEASEBITMAP(0, wrapper->GETBITMAP(0, nullptr, nullptr)));
  EXPECT_EQ(wrapper->CachedCount(0), 1);
}

TEST(BitmapStore, DerivedLevelsHalveRoundingUp) {
  TRef<TTestStore> store(new TTestStore(101, 51, PF_BGR8));
  TBitmap* level2 = store->GETBITMAP(2, nullptr, nullptr);
  ASSERT_NE(level2, nullptr);
  // Each side is halved and rounded up: 101 to 51 to 26, and 51 to 26 to 13.
  EXPECT_EQ((TSize{level2->Width, level2->Height}), (TSize{26, 13}));
  TBitmap* level1 = store->GETBITMAP(1, PF_BGR8, nullptr);
  EXPECT_EQ((TSize{level1->Width, level1->Height}), (TSize{51, 26}));
  // Level 1 is the mip filter of level 0, made once and kept.
  TRef<TSysBitmap> expected(ALLOCSYSBITMAP(51, 26, PF_BGR8));
  // The expected level is built separately from level 0 with the same filter and compared byte for
  // byte.
  BMP24_MAKEMIPLEVEL(store->GETBITMAP(0, nullptr, nullptr), expected.get());
  EXPECT_EQ(test::AllBytes(level1), test::AllBytes(expected.get()));
  EXPECT_EQ(store->CachedCount(1), 1);
  // The loader was asked for every level before it was derived.
  EXPECT_EQ(store->Calls, 3);
}

TEST(BitmapStore, LevelsEndWhereEverySideIsOnePixel) {
  TRef<TTestStore> store(new TTestStore(5, 3, PF_BGR8));
  // 5 × 3 becomes 3 × 2, 2 × 1 and then 1 × 1 at level 3. Further halvings rounded up stay at 1 ×
  // 1, so the highest permitted level is still a valid picture.
  TBitmap* last = store->GETBITMAP(TBitmapStore::MAXMIPLEVEL, nullptr, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ((TSize{last->Width, last->Height}), (TSize{1, 1}));
  // A level index from damaged input neither recurses through every level nor sizes a cache.
  for (int32_t level : {TBitmapStore::MAXMIPLEVEL + 1, 1 << 30, INT32_MAX})
    EXPECT_EQ(store->GETBITMAP(level, nullptr, nullptr), nullptr) << level;
}

TEST(BitmapStore, AlphaPicturesAreHalvedIn32Bits) {
  TRef<TTestStore> store(new TTestStore(4, 4, PF_RGBA8));
  TBitmap* level1 = store->GETBITMAP(1, nullptr, nullptr);
  ASSERT_NE(level1, nullptr);
  // The derived level comes out as BGRA although the source is RGBA, so callers must not expect it
  // to keep the source's byte order.
  EXPECT_EQ(level1->PixelFormat, PF_BGRA8);
  EXPECT_EQ(store->GETBITMAP(1, PF_BGR8, nullptr)->PixelFormat, PF_BGR8);
}

TEST(BitmapStore, MissingOrMisplacedLevelsCacheNothing) {
  for (auto mode : {TTestStore::TMode::Nil, TTestStore::TMode::WrongLevel}) {
    TRef<TTestStore> store(new TTestStore(8, 8, PF_BGR8, mode));
    // Capturing must begin before the requests, because the messages are printed while GETBITMAP
    // runs.
    CaptureStdout capture;
    EXPECT_EQ(store->GETBITMAP(0, nullptr, nullptr), nullptr);
    EXPECT_EQ(store->GETBITMAP(0, nullptr, nullptr), nullptr);
    std::string out = capture.Finish();
    EXPECT_EQ(store->CachedCount(0), 0);
    // Asked again rather than answered from a cache.
    EXPECT_EQ(store->Calls, 2);
    if (mode == TTestStore::TMode::Nil)
      EXPECT_NE(out.find("TTestStore\".GetMipLevel(0)\" Not Assigned"), std::string::npos) << out;
    else
      EXPECT_NE(out.find("Incorrect MipLevelIndex"), std::string::npos) << out;
  }
}

TEST(BitmapStore, LoadFilterIsAskedOnceAndAppliedToEveryGivenLevel) {
  // The filter's lambdas refer to these counters, so they are declared before the store that holds
  // the filter and outlive it.
  int asked = 0, applied = 0;
  TLoadFilter filter = [&](const std::u16string& name) -> TFilterProc {
    ++asked;
    EXPECT_EQ(name, u"test");
    return [&](TBitmapStore*, TMipLevelResult& r) {
      ++applied;
      r.Bitmap->FILLRECT(r.Bitmap->BOUNDS(), CLA_WHITE);
    };
  };
  TRef<TTestStore> store(new TTestStore(4, 4, PF_BGR8, TTestStore::TMode::Level0, filter));
  TBitmap* level0 = store->GETBITMAP(0, nullptr, nullptr);
  store->GETBITMAP(1, nullptr, nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(applied, 1);  // level 1 is derived, not given by the loader
  // One row is 4 pixels of 3 bytes, all turned white by the filter before the level was cached.
  EXPECT_EQ(test::RowBytes(level0, 3), std::vector<uint8_t>(12, 255));
}

TEST(BitmapStore, TagsBelongToTheStore) {
  TRef<TTestStore> store(new TTestStore(4, 4, PF_BGR8));
  TList* tags = store->GETTAGS();
  // The list isn't replaced on a second request, so what a caller adds stays there for the life of
  // the store.
  EXPECT_EQ(store->GETTAGS(), tags);
  tags->ADD(new TList);  // freed with the store
}

TEST(MipLevelIndex, SmallestLevelStillLargerThanWanted) {
  // 1000 halves to 500 and then 250. For 300 the answer is level 1, as 250 would be too small; for
  // 600 it is already level 0. Both sides must be large enough: 1000 × 400 would give 500 × 200 at
  // level 1, and 200 is less than 300.
  struct Case {
    TSize Size;
    int32_t W, H, Level;
  } cases[] = {{{1000, 1000}, 300, 300, 1}, {{1000, 1000}, 600, 600, 0},
               {{1000, 1000}, 1000, 1000, 0}, {{1000, 400}, 300, 300, 0},
               {{1000, 1000}, 1, 1, 9},      {{10, 10}, 20, 20, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(GETMIPLEVELINDEX(c.Size, c.W, c.H), c.Level) << c.W << " " << c.Size.cx;
  CaptureStdout capture;
  // A wanted width of 0 gives level 0 and a printed message.
  EXPECT_EQ(GETMIPLEVELINDEX({10, 10}, 0, 5), 0);
  EXPECT_FALSE(capture.Finish().empty());
}

TEST(ImageWrapper, WrapsEveryBitmapClassAsLevelZero) {
  TRef<TBitmap> direct(new TDirectBitmap(3, 2, PF_BGRA8));
  test::FillPattern(direct.get());
  // The pixels are copied first, because Detach below hands the bitmap to the image, which may
  // replace it with one of another class.
  std::vector<uint8_t> pixels = test::AllBytes(direct.get());
  TRef<TImage> image(ALLOCIMAGEFROMBITMAP(direct.Detach(), true, u"direct"));
  ASSERT_TRUE(image);
  TBitmap* level0 = image->GETORIGINALBITMAP();
  EXPECT_TRUE(INHERITSFROM(level0->CLASSTYPE(), TSysBitmap::CLASS()));
  EXPECT_EQ(test::AllBytes(level0), pixels);
  EXPECT_EQ(image->Params.Name, u"direct");
  TRef<TImage> copy(image->DUPLICATE());
  // A duplicate shares the store, and with it the cached levels, instead of copying pixels.
  EXPECT_EQ(copy->Store, image->Store);

  TRef<TSysBitmap> sys = test::PatternBitmap(2, 2, PF_BGR8);
  TRef<TImage> borrowed(ALLOCIMAGEFROMBITMAP(sys.get(), false, u"sys"));
  // A bitmap that is already a TSysBitmap is used as it is, without a copy.
  EXPECT_EQ(borrowed->GETORIGINALBITMAP(), sys.get());
}

TEST(Rotations, TurnLevelsInPlaceOrIntoSwappedBitmaps) {
  TRef<TTestStore> store(new TTestStore(3, 2, PF_BGR8));
  TMipLevelResult r{test::PatternBitmap(3, 2, PF_BGRA8).Detach(), true, 0};
  TFColorA topLeft = test::PixelA(r.Bitmap, 0, 0);
  ROTATE90CW(store.get(), r);
  EXPECT_EQ((TSize{r.Bitmap->Width, r.Bitmap->Height}), (TSize{2, 3}));
  // A clockwise turn makes 3 × 2 into 2 × 3 and moves the top left pixel to the top right, at x =
  // 2 − 1 = 1.
  EXPECT_EQ(test::PixelA(r.Bitmap, 1, 0), topLeft);
  ROTATE90CCW(store.get(), r);
  EXPECT_EQ(test::PixelA(r.Bitmap, 0, 0), topLeft);
  ROTATE180(store.get(), r);
  // After the half turn the first pixel is the last one, at (3 − 1, 2 − 1).
  EXPECT_EQ(test::PixelA(r.Bitmap, 2, 1), topLeft);
  EXPECT_TRUE(r.Created);
  // The rotations may replace r.Bitmap, so the current one is freed here, not the one the test
  // began with. No store took it over.
  Free(r.Bitmap);
  // A 16-bit level is first brought to 24 bits.
  TMipLevelResult r16{test::PatternBitmap(2, 1, PF_RGB565).Detach(), true, 0};
  ROTATE180(store.get(), r16);
  EXPECT_EQ(r16.Bitmap->PixelFormat, PF_BGR8);
  Free(r16.Bitmap);
}

TEST(ImageSize, LimitIsWideEnoughForPhotographs) {
  // 16384 × 16384 and 32768 × 8192 are the same number of pixels, 268435456. One more row exceeds
  // that area, and 32769 × 1 exceeds the longest side although its area is tiny.
  EXPECT_TRUE(ISIMAGESIZEALLOWED(16384, 16384));
  EXPECT_TRUE(ISIMAGESIZEALLOWED(32768, 8192));
  EXPECT_FALSE(ISIMAGESIZEALLOWED(32768, 8193));
  EXPECT_FALSE(ISIMAGESIZEALLOWED(32769, 1));
  EXPECT_FALSE(ISIMAGESIZEALLOWED(0, 1));
  // The product 2^80 doesn't fit in 64 bits and its low 64 bits are all zero, so the sides have to
  // be checked before they are multiplied.
  EXPECT_FALSE(ISIMAGESIZEALLOWED(int64_t(1) << 40, int64_t(1) << 40));
}

}  // namespace
}  // namespace sp
