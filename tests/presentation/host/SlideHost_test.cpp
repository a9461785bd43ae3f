/*
 * Tests a slide host that makes pictures from specially formed names, such as masks, shadows,
 * effect buffers and text samples. The fixture puts an in-memory file source behind a file
 * accessor and hands that accessor to the host, so a picture asked of the accessor passes through
 * its cache and, where the name calls for it, through the host. Calling OnLoadImageCallback
 * directly shows the host's own answer, where nil means it made nothing. Making a host also reads
 * a stored GUID into the process-wide glyph cache, so the file has to be in the source first.
 */
#include "presentation/host/SlideHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "ImageCacheFixtures.h"
#include "TextFixtures.h"
#include "base/core/SysObj2.h"
#include "base/streams/mvStream.h"
#include "imaging/generators/ButtonGenerator2.h"
#include "imaging/generators/MaskGenerator.h"
#include "imaging/generators/ShadowGenerator2.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "imaging/text/mvGlyphCache.h"
#include "presentation/files/mvTesFileAccessor2.h"

namespace sp {
namespace {

using test::TestLoader;
using test::TMemoryFileSource;

// The four bytes of n, lowest first: 8 gives 08 00 00 00. The cast to unsigned makes the shifts
// well defined for negative lengths, so -1 becomes four bytes of FF.
std::string Length(int32_t n) {
  const uint32_t u = static_cast<uint32_t>(n);
  return std::string{char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24)};
}

// Two bytes for a UTF-16 unit, low byte first, so u"Ä" (U+00C4) becomes C4 00. The braced pair
// matters for plain ASCII too: its zero high bytes have to be kept, which a C string would not do.
std::string Utf16(const std::u16string& s) {
  std::string bytes;
  for (char16_t c : s) bytes.append({char(c & 0xFF), char(c >> 8)});
  return bytes;
}

// The stored form is a four-byte length followed by UTF-16 text, and the length counts characters,
// not bytes: the sample has 8 characters and so 16 bytes of text. Whatever cannot be read in full
// comes back as an empty string, never as a shortened one.
TEST(SlideHost, ExeGuidStream) {
  const std::u16string guid = u"{8C1D-Ä}";
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string expected;
  };
  // The truncated case leaves 15 of the 16 text bytes, so the last character is cut in half. The
  // huge length would also overflow 32 bits once doubled to a byte count. The explicit size 2 in
  // the "no length" case keeps the zero byte in the string.
  const Case cases[] = {
      {"whole", Length(8) + Utf16(guid), guid},
      {"trailing bytes ignored", Length(8) + Utf16(guid) + "xyz", guid},
      {"empty", Length(0), u""},
      {"truncated", Length(8) + Utf16(guid).substr(0, 15), u""},
      {"negative length", Length(-1) + Utf16(guid), u""},
      {"huge length", Length(0x7FFFFFFF) + Utf16(guid), u""},
      {"no length", std::string("\x08\x00", 2), u""},
      {"nothing", "", u""},
  };
  for (const Case& c : cases) {
    TRef<TStringStream> stream(new TStringStream(c.bytes));
    EXPECT_EQ(READEXEGUID(stream.get()), c.expected) << c.what;
  }
  EXPECT_EQ(READEXEGUID(nullptr), u"");
}

class SlideHostTest : public ::testing::Test {
 protected:
  // The content "4 x 3" is what the test loader turns into a picture 4 wide and 3 high; the tests
  // below rely on both numbers.
  SlideHostTest() { Source->Files = {{u"photo.tst", "4 x 3"}}; }

  // The size callback captures the fixture and reads VisibleSize when it is called, so a test can
  // change the size after the host exists. The host must not outlive the fixture for the same
  // reason.
  TRef<TTesSlideHost> MakeHost() {
    return TRef<TTesSlideHost>(new TTesSlideHost(
        Accessor.get(), false, u"skins\\", [this] { return VisibleSize; },
        [] {
          return T3DPoint{400, 300, -600};
        },
        [](const std::u16string&) { return nullptr; }, nullptr));
  }

  // Order matters here: Accessor is initialised from Source, so Source has to be declared before
  // it, and destruction then runs the other way round.
  test::TestLoaderScope Loader;
  TRef<TMemoryFileSource> Source{new TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  TSize VisibleSize{64, 48};
};

// A plain name comes back from the host as nil and the cache decodes it, once.
TEST_F(SlideHostTest, PlainNamesAreDecodedByTheCache) {
  TRef<TTesSlideHost> host = MakeHost();
  EXPECT_EQ(host->OnLoadImageCallback(u"photo.tst"), nullptr);
  TRef<TImage> a(Accessor->GETIMAGE(u"photo.tst"));
  TRef<TImage> b(Accessor->GETIMAGE(u"photo.tst"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Params.Width, 4);
  // Two image objects that share one Store share the decoded pixels, which together with the count
  // of 1 shows that the second request was a cache hit.
  EXPECT_EQ(a->Store, b->Store);
  EXPECT_EQ(TestLoader::DecodesOf(u"photo.tst"), 1);
}

// The names are built from parameter records and asked of the accessor, so this covers the whole
// way from name to host to cache. The host variable has to stay alive throughout, since it is what
// makes these pictures.
TEST_F(SlideHostTest, GeneratedPicturesThroughTheCache) {
  TRef<TTesSlideHost> host = MakeHost();
  TMaskParams mask;
  mask.Kind = 1;
  mask.Width = 20;
  mask.Height = 10;
  const std::u16string maskName = MASKPARAMSTOSTRING(mask);
  TShadowParams shadow;
  shadow.ImageName = std::u16string(BOXSHADOWNAME);
  shadow.CropRect = {0, 0, 30, 20};
  shadow.Size = 4;
  shadow.AlphaFrom = shadow.AlphaTo = 255;
  const std::u16string shadowName = SHADOWPARAMSTOSTRING(shadow);

  TRef<TImage> m1(Accessor->GETIMAGE(maskName));
  TRef<TImage> m2(Accessor->GETIMAGE(maskName));
  ASSERT_TRUE(m1 && m2);
  EXPECT_EQ(m1->Store, m2->Store);
  EXPECT_EQ(m1->Params.Width, 20);
  EXPECT_EQ(m1->Params.Height, 10);

  TRef<TImage> s(Accessor->GETIMAGE(shadowName));
  ASSERT_TRUE(s);
  // The blur adds a margin that is not worked out here, so the width is merely required to be
  // positive.
  EXPECT_GT(s->Params.Width, 0);

  // The buffer has no size in its name; it takes 64 × 48 from the visible-size callback.
  TRef<TImage> buffer(Accessor->GETIMAGE(u"SlideEffectBuffer1"));
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->Params.Width, 64);
  EXPECT_EQ(buffer->Params.Height, 48);
  EXPECT_EQ(buffer->Params.PixelFormat, PF_BGR8);
  // Up to here the pictures were generated from parameters alone. This has to stand before the
  // file mask below, which does decode a file.
  EXPECT_EQ(TestLoader::TotalDecodes(), 0);

  // The prefixes are matched with their letter case: other spellings are file names.
  EXPECT_EQ(host->OnLoadImageCallback(u"slideeffectbuffer"), nullptr);
  EXPECT_EQ(host->OnLoadImageCallback(u"presetedmask:1:0:0:20:10"), nullptr);
  EXPECT_EQ(host->OnLoadImageCallback(u"shadow: 1"), nullptr);

  // A mask made from a file takes the size of that file's picture, 4 × 3, but comes out with an
  // alpha channel. Making it costs one decode of the source.
  TRef<TImage> fileMask(Accessor->GETIMAGE(u"Mask: photo.tst"));
  ASSERT_TRUE(fileMask);
  EXPECT_EQ(fileMask->Params.Width, 4);
  EXPECT_EQ(fileMask->Params.Height, 3);
  EXPECT_EQ(fileMask->Params.PixelFormat, PF_BGRA8);
  EXPECT_EQ(TestLoader::DecodesOf(u"photo.tst"), 1);

  // A text without its stored lines cannot be made: the cache shows its placeholder instead.
  EXPECT_EQ(host->OnLoadImageCallback(u"Text: no such text"), nullptr);

  // A slide of no size has no buffer.
  VisibleSize = {0, 48};
  // The callback sees the size just set because it reads the member at the time of the call, not
  // when the host was made.
  EXPECT_EQ(host->OnLoadImageCallback(u"SlideEffectBuffer2"), nullptr);
}

// The grey of the pixel at (x, y) of a PF_BGR8 picture.
int Grey(TImage* image, int32_t x, int32_t y) {
  // Three bytes make a pixel, and + 1 picks the middle one: x = 2 reads byte 7. One channel is
  // enough as long as the picture is grey.
  return image->GETORIGINALBITMAP()->SCANLINE(y)[size_t(x) * 3 + 1];
}

// The name carries width, height and text, separated by colons. The sample is checked pixel by
// pixel, then the limits on the two numbers are tried with names given straight to the host.
TEST_F(SlideHostTest, SizedTextSamples) {
  test::ScriptedVectorizerScope vectorizer;
  TRef<TTesSlideHost> host = MakeHost();
  TRef<TImage> sample(Accessor->GETIMAGE(u"TextWithSize:120:80:AB"));
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->Params.Width, 120);
  EXPECT_EQ(sample->Params.Height, 80);
  EXPECT_EQ(sample->Params.PixelFormat, PF_BGR8);
  TRef<TImage> made(host->OnLoadImageCallback(u"TextWithSize:120:80:AB"));
  EXPECT_EQ(made->Params.Name, u"Sized Text Zaglushka");
  TRef<TImage> again(Accessor->GETIMAGE(u"TextWithSize:120:80:AB"));
  EXPECT_EQ(again->Store, sample->Store);

  // A band of 2 % of the height across the middle; the text in the upper half, within 90 % of
  // the width; grey ground everywhere else.
  int inkLeft = 120, inkRight = -1;
  for (int32_t y = 0; y < 80; ++y) {
    for (int32_t x = 0; x < 120; ++x) {
      const int grey = Grey(sample.get(), x, y);
      // 2 % of 80 rows is 1.6, which comes out as the two rows on either side of the middle, 39
      // and 40.
      if (y == 39 || y == 40) {
        EXPECT_EQ(grey, 100) << x << "," << y;
      } else if (y > 40) {
        EXPECT_EQ(grey, 170) << x << "," << y;
      } else if (grey != 170) {
        inkLeft = std::min(inkLeft, int(x));
        inkRight = std::max(inkRight, int(x));
      }
    }
  }
  // 90 % of 120 is 108, which leaves a margin of 6 on both sides: ink may lie from 6 to 114.
  EXPECT_GE(inkLeft, 6);
  EXPECT_LE(inkRight, 114);
  EXPECT_LT(inkLeft, inkRight);

  struct Case {
    const char16_t* name;
    bool made;
  };
  // A side may be from 1 to 32768 long, but the area is limited as well: 20000 × 20000 is refused
  // though both sides are in range. The two largest int32_t values would overflow a 32-bit
  // product, so they check that the limits hold before any such multiplication can wrap.
  const Case cases[] = {
      {u"TextWithSize:1:1:A", true},
      {u"TextWithSize:32768:2:A", true},
      {u"TextWithSize:64:0:A", false},
      {u"TextWithSize:0:64:A", false},
      {u"TextWithSize:-3:64:A", false},
      {u"TextWithSize:x:64:A", false},
      {u"TextWithSize:64", false},
      {u"TextWithSize:32769:2:A", false},
      {u"TextWithSize:20000:20000:A", false},
      {u"TextWithSize:2147483647:2147483647:A", false},
      {u"textwithsize:64:48:A", false},
  };
  for (const Case& c : cases) {
    test::CaptureStdout out;
    TRef<TImage> image(host->OnLoadImageCallback(c.name));
    // Capturing ends before the check, so that a failure message from the test itself still
    // reaches the log.
    out.Finish();
    EXPECT_EQ(static_cast<bool>(image), c.made) << std::u16string(c.name).size();
  }
}

TEST_F(SlideHostTest, EffectResources) {
  TRef<TTesSlideHost> host = MakeHost();
  EXPECT_EQ(host->OnLoadImageCallback(u"EffectResource1"), nullptr);  // no callback
  std::vector<int32_t> asked;
  // Records the index asked for, which later shows which names got as far as the callback. Index 9
  // stands for a resource that the callback does not have.
  host->OnGetEffectResource = [&](int32_t index) -> TImage* {
    asked.push_back(index);
    return index == 9 ? nullptr : Accessor->GETIMAGE(u"photo.tst");
  };
  host->EffectResourceSize = {16, 12};
  // The number ends at the first character that is not a digit, so the rest, "{A}", does not
  // disturb index 3. The 4 × 3 photo comes back at the 16 × 12 set above.
  TRef<TImage> picture(host->OnLoadImageCallback(u"EffectResource3{A}"));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Params.Width, 16);
  EXPECT_EQ(picture->Params.Height, 12);
  EXPECT_EQ(picture->Params.PixelFormat, PF_BGR8);
  // The first two names have no number right after the prefix and never reach the callback; the
  // third does and gets nil. That is why the list below holds just 3 and 9.
  for (const char16_t* name : {u"EffectResource", u"EffectResourceX1", u"EffectResource9"})
    EXPECT_EQ(host->OnLoadImageCallback(name), nullptr);
  EXPECT_EQ(asked, (std::vector<int32_t>{3, 9}));
  host->EffectResourceSize = {0, 12};
  EXPECT_EQ(host->OnLoadImageCallback(u"EffectResource3"), nullptr);
}

// A skin of three 8 × 6 pictures of the show, each state's nine parts cut from its picture.
std::string SkinIni() {
  std::string ini;
  for (const char* state : {"NormalState", "HoverState", "ClickState"}) {
    ini.append("[").append(state).append("]\r\n");
    // The first letter of the state names the picture: N.tst, H.tst and C.tst. The button test
    // stores its files under the same letters.
    const std::string file = std::string(state, 1) + ".tst";
    for (const char* part : {"LeftTop=", "Top=", "RightTop=", "Left=", "Center=", "Right=",
                             "LeftBottom=", "Bottom=", "RightBottom="})
      ini.append(part).append(file).append(",2,1,5,4\r\n");
  }
  return ini;
}

TEST_F(SlideHostTest, ButtonsOfLoadedSkins) {
  // The pair of char pointers widens a single letter to UTF-16, giving for example
  // skins\blue\N.tst. The folder in front is the one MakeHost passes to the host.
  for (const char* state : {"N", "H", "C"})
    Source->Files[u"skins\\blue\\" + std::u16string(state, state + 1) + u".tst"] = "8 x 6";
  TRef<TTesSlideHost> host = MakeHost();
  const std::u16string name = BTNPARAMSTOSTRING(u"blue", bsHover, 60, 0, 0, 0);
  // The button object has not loaded the skin yet: nothing to draw with.
  EXPECT_EQ(host->OnLoadImageCallback(name), nullptr);

  // The producer belongs to the host and is therefore not put into a TRef. Loading the skin into
  // this object is enough for the host to draw with it, because later requests for "blue" return
  // the same one; "Blue" gets another.
  TButtonProducer* producer = host->GETBTNPROD(u"blue");
  TRef<TStringStream> ini(new TStringStream(SkinIni()));
  producer->READFROMSTREAM(ini.get(), u"blue");
  ASSERT_TRUE(producer->Loaded);
  EXPECT_EQ(host->GETBTNPROD(u"blue"), producer);
  EXPECT_NE(host->GETBTNPROD(u"Blue"), producer);
  TRef<TImage> face(Accessor->GETIMAGE(name));
  ASSERT_TRUE(face);
  EXPECT_GT(face->Params.Width, 0);
  // The name was built for bsHover, so the hover picture must have been decoded for the face.
  EXPECT_GT(TestLoader::DecodesOf(u"skins\\blue\\H.tst"), 0);
}

// Identifiers are compared whole and with their letter case. All four references are held to the
// end, so different addresses really mean different objects and not one freed and reused in
// between.
TEST_F(SlideHostTest, VideoHostsAreSharedPerIdentifier) {
  TRef<TTesSlideHost> host = MakeHost();
  TRef<TExtractorWrapper> a(host->GETVIDEOHOST(u"1:{A}"));
  TRef<TExtractorWrapper> b(host->GETVIDEOHOST(u"1:{A}"));
  TRef<TExtractorWrapper> c(host->GETVIDEOHOST(u"2:{A}"));
  TRef<TExtractorWrapper> d(host->GETVIDEOHOST(u"1:{a}"));
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  EXPECT_NE(a.get(), d.get());
  EXPECT_EQ(c->Identifier, u"2:{A}");
}

TEST_F(SlideHostTest, StoredGuidReachesTheGlyphCache) {
  ASSERT_NE(GLYPHSTORAGE, nullptr);
  const std::u16string before = GLYPHSTORAGE->GetGuid();
  // This has to be stored before the host is made, as the GUID is read during its construction.
  Source->Files[u"ExeGUID"] = Length(4) + Utf16(u"G-77");
  TRef<TTesSlideHost> host = MakeHost();
  EXPECT_EQ(GLYPHSTORAGE->GetGuid(), u"G-77");
  // The glyph storage is shared by the whole process, so the earlier GUID is put back. The check
  // above is an EXPECT so that a failure does not skip this.
  GLYPHSTORAGE->SETGUID(before);
}

}  // namespace
}  // namespace sp
