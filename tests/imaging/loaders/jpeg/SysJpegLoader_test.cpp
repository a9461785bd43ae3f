/*
 * Encodes small JPEGs in memory from a known pattern, decodes them through the store or the loader
 * below it, and compares sizes, pixels and errors. A TJpegBitmapStore gets levels 0 to 3 from its
 * TJpegLoader, which scales while decoding, and halves further for higher levels. Other tests
 * damage particular header bytes to tell failures at load, which give null and leave the stream
 * alone, from failures while decoding, which raise EJpegError. Colour profiles are tested both
 * through the store and through EXTRACTICC directly.
 */
#include "imaging/loaders/jpeg/SysJpegLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "CaptureStdout.h"
#include "JpegFixtures.h"
#include "LogLines.h"
#include "base/log/LOGOFF.h"
#include "imaging/colour/MVCOLORPROFILERES.h"
#include "imaging/metadata/MVJPEGICCEXTRACTOR.h"
#include "imaging/metadata/QelExifJpegUtils.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {
namespace {

using namespace test;

// The local stream reference ends with this function, yet tests decode from the store afterwards,
// so the store must not depend on the caller keeping the stream. A refused file gives a null
// pointer, which passes through the cast unchanged.
TRef<TJpegBitmapStore> Load(const TBytes& jpeg, const char16_t* name = u"photo.jpg") {
  auto s = StreamOf(jpeg);
  return TRef<TJpegBitmapStore>(
      static_cast<TJpegBitmapStore*>(LOADJPG(s.get(), name, false, DEFLOADFILTER)));
}

// The largest difference of the smooth channels (red and green) from the pattern, sampling the
// source pixel at the centre of each scaled pixel.
int32_t PatternError(TBitmap* b, int32_t level, const TJpegShape& shape) {
  // Blue is left out of the measure. The bitmap must be RGB8, because rows are read as three bytes
  // per pixel with red first.
  int32_t worst = 0;
  const int32_t f = 1 << level;
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t x = 0; x < b->Width; ++x) {
      // Level sizes are rounded up, so the centre of the last pixel can lie outside the source. At
      // width 203 and level 1, x = 101 gives 101 × 2 + 1 = 203, which is clamped to 202.
      const int32_t sx = std::min(x * f + f / 2, shape.Width - 1);
      const int32_t sy = std::min(y * f + f / 2, shape.Height - 1);
      const uint8_t* p = b->SCANLINE(y) + 3 * x;
      for (int32_t c = 0; c < 2; ++c)
        worst = std::max(worst, std::abs(p[c] - JpegPatternValue(sx, sy, c, shape.Width,
                                                                 shape.Height)));
    }
  return worst;
}

TEST(JpegLoader, LevelsZeroToThreeComeFromTheDecoderAndHigherOnesFromTheMipFilter) {
  const TJpegShape shape{.Width = 203, .Height = 77};
  auto store = Load(MakeJpeg(shape));
  ASSERT_TRUE(store);
  EXPECT_EQ(store->GetParams().Width, 203);
  EXPECT_EQ(store->GetParams().PixelFormat, PF_RGB8);
  // Each level divides by two and rounds up: 203 gives 102, 51, 26, and 77 gives 39, 20, 10.
  // Levels 4 and 5 go on from 26 × 10 to 13 × 5 and 7 × 3.
  const int32_t sizes[][2] = {{203, 77}, {102, 39}, {51, 20}, {26, 10}, {13, 5}, {7, 3}};
  for (int32_t level = 0; level < 6; ++level) {
    SCOPED_TRACE(level);
    TBitmap* b = store->GETBITMAP(level, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width, sizes[level][0]);
    EXPECT_EQ(b->Height, sizes[level][1]);
    TMipLevelResult own = store->GETORIGINAL(level);
    // GETORIGINAL answers just for what the decoder can scale itself, so null is the expected
    // result from level 4 on, while GETBITMAP still delivers a picture.
    EXPECT_EQ(own.Bitmap != nullptr, level <= 3);
    if (own.Bitmap) {
      EXPECT_EQ(own.Bitmap->PixelFormat, PF_RGB8);
      EXPECT_EQ(own.Bitmap->Width, b->Width);
      EXPECT_LE(PatternError(own.Bitmap, level, shape), 24);
      // The bitmap from GETORIGINAL belongs to the caller and has to be freed. The one from
      // GETBITMAP stays with the store and must not be.
      Free(own.Bitmap);
    } else {
      // Halved from the level above, red and green still in their places.
      TBitmap* rgb = store->GETBITMAP(level, PF_RGB8, nullptr);
      ASSERT_NE(rgb, nullptr);
      // The tolerance is wider than the 24 above because averaging and centre sampling drift apart
      // as more source pixels go into one.
      EXPECT_LE(PatternError(rgb, level, shape), 64);
    }
  }
}

TEST(JpegLoader, PicturesOfEveryKindDecodeToRgb) {
  // The sizes are mostly no multiple of 8, so the blocks at the right and bottom edges are partly
  // filled, and the smallest picture is a single pixel.
  struct TCase {
    const char* Name;
    TJpegShape Shape;
  } cases[] = {
      {"odd size", {.Width = 1, .Height = 1}},
      {"odd size 2", {.Width = 17, .Height = 3}},
      {"progressive", {.Width = 64, .Height = 48, .Progressive = true}},
      {"grey", {.Width = 40, .Height = 30, .Kind = TJpegKind::Gray}},
      {"cmyk", {.Width = 33, .Height = 21, .Kind = TJpegKind::Cmyk}},
      {"ycck", {.Width = 33, .Height = 21, .Kind = TJpegKind::Ycck}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto store = Load(MakeJpeg(c.Shape));
    ASSERT_TRUE(store);
    for (int32_t level = 0; level <= 3; ++level) {
      TBitmap* b = store->GETBITMAP(level, nullptr, nullptr);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->PixelFormat, PF_RGB8);
      // Division by 2^level, rounded up: width 17 at level 3 gives (17 + 7) >> 3 = 3, and width 1
      // stays 1 instead of becoming 0.
      EXPECT_EQ(b->Width, (c.Shape.Width + (1 << level) - 1) >> level);
    }
    TBitmap* b = store->GETBITMAP(0, nullptr, nullptr);
    // The bottom right pixel is compared because a wrong row stride or a mishandled edge block
    // shows there first.
    const uint8_t* p = b->SCANLINE(b->Height - 1) + 3 * (b->Width - 1);
    const uint8_t r = JpegPatternValue(c.Shape.Width - 1, c.Shape.Height - 1, 0, c.Shape.Width,
                                       c.Shape.Height);
    const uint8_t g = JpegPatternValue(c.Shape.Width - 1, c.Shape.Height - 1, 1, c.Shape.Width,
                                       c.Shape.Height);
    switch (c.Shape.Kind) {
      case TJpegKind::Rgb:
        EXPECT_NEAR(p[0], r, 24);
        EXPECT_NEAR(p[1], g, 24);
        break;
      case TJpegKind::Gray:
        // Grey arrives as RGB8 with three equal channels, so callers of the store need no special
        // case for it.
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        EXPECT_NEAR(p[0], r, 12);
        break;
      default:
        // Stored with an Adobe marker, so read as inverted CMYK: red = c × k / 255 (k = 200).
        EXPECT_NEAR(p[0], r * 200 / 255, 12);
        EXPECT_NEAR(p[1], g * 200 / 255, 12);
    }
  }
}

TEST(JpegLoader, GreyIsQuantisedTo236Levels) {
  // A width of 256 gives the pattern room for many different greys, and quality 100 keeps
  // compression from merging them before the palette does.
  const TJpegShape shape{.Width = 256, .Height = 4, .Kind = TJpegKind::Gray, .Quality = 100};
  auto s = StreamOf(MakeJpeg(shape));
  // The loader is used without a store because the store turns grey into RGB, which would hide the
  // indices and the palette.
  auto loader = MakeRef<TJpegLoader>();
  loader->LOADFROMSTREAM(s.get(), INT32_MAX);
  EXPECT_TRUE(loader->Image()->Grayscale);
  TRef<TDibBitmap> b(loader->GETBITMAP(0));
  EXPECT_EQ(b->PixelFormat, PF_GRAY8);
  EXPECT_GT(loader->PaletteCount, 200);
  EXPECT_LE(loader->PaletteCount, 236);
  std::set<uint8_t> levels;
  // The bytes in the bitmap are palette indices, not greys, so they are looked up before counting.
  // The set holds the distinct greys in use; the lower bound below catches a palette that is large
  // but barely used.
  for (int32_t x = 0; x < 256; ++x) levels.insert(loader->Palette[b->SCANLINE(0)[x]][0]);
  EXPECT_LE(levels.size(), 236u);
  EXPECT_GT(levels.size(), 150u);
}

TEST(JpegLoader, BufferedProgressiveDisplayGivesTheSamePicture) {
  const TJpegShape shape{.Width = 48, .Height = 40, .Progressive = true};
  auto s = StreamOf(MakeJpeg(shape));
  auto loader = MakeRef<TJpegLoader>();
  loader->LOADFROMSTREAM(s.get(), INT32_MAX);
  EXPECT_EQ(loader->Settings.MultipleScans, 1);
  TRef<TDibBitmap> plain(loader->GETBITMAP(1));
  // The same loader decodes the same level twice with just this setting changed, so it must also
  // be able to start again from the beginning of its data.
  loader->Settings.ProgressiveDisplay = 1;
  TRef<TDibBitmap> shown(loader->GETBITMAP(1));
  // Decoding level 1 changes the scale for a while. It has to be back at 0 afterwards, or the next
  // picture would come out at the wrong size.
  EXPECT_EQ(loader->Settings.Scale, 0);
  ASSERT_EQ(shown->Width, plain->Width);
  // The comparison stops at three bytes per pixel, so padding at the end of a row does not count.
  for (int32_t y = 0; y < plain->Height; ++y)
    EXPECT_EQ(std::memcmp(plain->SCANLINE(y), shown->SCANLINE(y), size_t(3 * plain->Width)), 0);
}

TEST(JpegLoader, NotAJpegLeavesTheStreamWhereItWas) {
  const TBytes plain = MakeJpeg({});
  TBytes zeroWidth = MakeJpeg({.Width = 8, .Height = 8});
  // SOF0 holds precision, height, width: zero the width.
  for (size_t i = 0; i + 9 < zeroWidth.size(); ++i)
    if (zeroWidth[i] == 0xFF && zeroWidth[i + 1] == 0xC0) {
      // Counted from the 0xFF, the marker takes two bytes, the length two, the precision one and
      // the height two, which puts the width at offsets 7 and 8.
      zeroWidth[i + 7] = zeroWidth[i + 8] = 0;
      break;
    }
  struct TCase {
    const char* Name;
    TBytes Data;
  } cases[] = {{"text", BytesOf("not a picture at all")},
               {"empty", {}},
               {"zero width", zeroWidth},
               {"header only", TBytes(plain.begin(), plain.begin() + 20)}};
  for (const TCase& c : cases) {
    auto s = StreamOf(Concat({BytesOf("abc"), c.Data}));
    // Starting behind three foreign bytes tells a stream put back where it was from one simply
    // rewound to 0.
    s->SETPOSITION(3);
    CaptureStdout quiet;
    TBitmapStore* store = LOADJPG(s.get(), u"x.jpg", true, DEFLOADFILTER);
    quiet.Finish();
    EXPECT_EQ(store, nullptr) << c.Name;
    EXPECT_EQ(s->GETPOSITION(), 3) << c.Name;
    // A count of 1 means that just this test still holds the stream: a failed load must release
    // any reference it took.
    EXPECT_EQ(s->GetRefCount(), 1) << c.Name;
  }
}

TEST(JpegLoader, TruncatedFilesGiveAPartialPictureOrNil) {
  int32_t partial = 0;
  for (bool progressive : {false, true}) {
    const TBytes full = MakeJpeg({.Width = 120, .Height = 90, .Progressive = progressive});
    // The step is a little over a 23rd of the file, so there are at most 23 cuts for each of the
    // two kinds, spread from the empty file to nearly the whole one.
    for (size_t cut = 0; cut < full.size(); cut += 1 + full.size() / 23) {
      SCOPED_TRACE(cut);
      CaptureStdout quiet;
      auto store = Load(TBytes(full.begin(), full.begin() + std::ptrdiff_t(cut)));
      if (!store) continue;
      TBitmap* b = nullptr;
      // A cut in the headers may give no store and a later one may raise EJpegError. Any other
      // exception type fails the test.
      try {
        b = store->GETBITMAP(0, nullptr, nullptr);
      } catch (const EJpegError&) {
      }
      if (b) {
        // A partial picture keeps the size from the header; rows that were not decoded do not
        // shorten it.
        EXPECT_EQ(b->Width, 120);
        EXPECT_EQ(b->Height, 90);
        ++partial;
      }
    }
  }
  // Without this count the test would pass even if every cut file were refused.
  EXPECT_GT(partial, 20);
}

TEST(JpegLoader, FatalDecoderErrorIsReportedAndRaised) {
  TBytes jpeg = MakeJpeg({.Width = 32, .Height = 32, .Progressive = true});
  // Break the spectral range of the second scan, which is read only while decoding.
  int32_t sosSeen = 0;
  // The pair 0xFF, SOS cannot turn up inside the compressed data, where a 0xFF is followed by a
  // zero byte or a restart marker. The counter goes up just for real scan headers, because it
  // stands last in the condition.
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == JM_SOS && ++sosSeen == 2) {
      // The component count follows the two length bytes, and each component takes two bytes. With
      // one component, the start of the spectral range is therefore at i + 7.
      const size_t n = jpeg[i + 4];
      jpeg[i + 5 + 2 * n] = 70;  // Ss beyond 63
      break;
    }
  auto store = Load(jpeg);
  ASSERT_TRUE(store);
  CaptureStdout out;
  EXPECT_THROW(store->GETORIGINAL(0), EJpegError);
  // The second call shows that a failure does not leave the loader stuck: it starts again and
  // reports the same error at another scale.
  EXPECT_THROW(store->GETORIGINAL(2), EJpegError);
  const std::string text = out.Finish();
  EXPECT_NE(text.find("Assertion: JPEG error #"), std::string::npos) << text;
  EXPECT_NE(text.find(" at JpegPas line:154"), std::string::npos) << text;
  // The scale is restored on the error path too, although level 2 had changed it before the
  // exception.
  EXPECT_EQ(store->Loader->Settings.Scale, 0);
}

// The length 14 is passed explicitly because the text contains a zero byte, where a plain C string
// would end. The last two bytes are the chunk number and the chunk count, so the whole profile has
// to fit into this one segment.
TBytes IccSegment(std::span<const uint8_t> profile) {
  return Concat({BytesOf(std::string("ICC_PROFILE\0\x01\x01", 14)),
                 TBytes(profile.begin(), profile.end())});
}

TEST(JpegLoader, EmbeddedProfiles) {
  const TBytes jpeg = MakeJpeg({});
  auto srgb = Load(WithSegments(jpeg, {{JM_APP2, IccSegment(SRGB_ICM)}}));
  // A profile equal to the built-in sRGB one is answered with the shared SRGB object, so callers
  // can compare pointers. Other profiles get an object of their own, named after the picture.
  EXPECT_EQ(srgb->ColorProfile, SRGB);
  auto adobe = Load(WithSegments(jpeg, {{JM_APP1, BytesOf("Exif")},
                                        {JM_APP2, IccSegment(ADOBERGB1998_ICC)}}),
                    u"wide.jpg");
  ASSERT_NE(adobe->ColorProfile, nullptr);
  EXPECT_EQ(adobe->ColorProfile->Name, u"wide.jpg");
  EXPECT_EQ(adobe->ColorProfile->Data,
            TBYTEDYNARRAY(ADOBERGB1998_ICC.begin(), ADOBERGB1998_ICC.end()));
  EXPECT_EQ(Load(jpeg)->ColorProfile, nullptr);
  // A short APP2 holds no profile; a foreign one gives what follows its first 14 bytes.
  EXPECT_EQ(Load(WithSegments(jpeg, {{JM_APP2, BytesOf("ICC")}}))->ColorProfile, nullptr);
  auto foreign = Load(WithSegments(jpeg, {{JM_APP2, BytesOf("FPXR-0123456789xyz")}}));
  ASSERT_NE(foreign->ColorProfile, nullptr);
  // The first 14 bytes, "FPXR-012345678", are dropped without a look at what they say.
  EXPECT_EQ(foreign->ColorProfile->Data, BytesOf("9xyz"));
}

TEST(JpegLoader, IccExtractorRules) {
  const TBytes jpeg = MakeJpeg({});
  // An expected size of 0 means that no profile is found. A length of 0x4000 runs past the end,
  // and 14 payload bytes leave nothing behind the header. In the last case the end marker is
  // removed and a well-formed APP2 of 0x12 = 18 bytes appended, which must be ignored because the
  // search ends at the first scan.
  struct TCase {
    const char* Name;
    TBytes Data;
    size_t Expected;
  } cases[] = {
      {"APP2 first", WithSegments(jpeg, {{JM_APP2, IccSegment(FUNKY_ICC)}}), FUNKY_ICC.size()},
      {"length below 2", Concat({{0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x01}, jpeg}), 0},
      {"length past the end", {0xFF, 0xD8, 0xFF, 0xE2, 0x40, 0x00, 'I', 'C'}, 0},
      {"exactly the header", WithSegments(jpeg, {{JM_APP2, TBytes(14, 'x')}}), 0},
      {"no SOI", {0xFF, 0xE2, 0x00, 0x14}, 0},
      {"after SOS", Concat({TBytes(jpeg.begin(), jpeg.end() - 2),
                            {0xFF, 0xE2, 0x00, 0x12}, TBytes(16, 'x')}), 0},
  };
  for (const TCase& c : cases) {
    auto s = StreamOf(c.Data);
    EXPECT_EQ(EXTRACTICC(s.get()).size(), c.Expected) << c.Name;
  }
}

// A length field of 0 or 1 would send the walk back into the bytes it has just read; it ends
// there instead, quietly, before the profile that follows.
TEST(JpegLoader, IccWalkEndsAtALengthBelowTwo) {
  const TBytes icc = WithSegments(MakeJpeg({}), {{JM_APP2, IccSegment(FUNKY_ICC)}});
  // The start marker is dropped here because the loop writes its own in front of the damaged
  // segment. The intact profile behind it would be found if the walk went on.
  const TBytes rest(icc.begin() + 2, icc.end());
  // An application segment, a comment (0xFE) and the profile segment itself.
  for (uint8_t marker : {JM_APP1, uint8_t(0xFE), JM_APP2})
    for (uint8_t length : {uint8_t(0), uint8_t(1)}) {
      SCOPED_TRACE("marker " + std::to_string(marker) + ", length " + std::to_string(length));
      auto s = StreamOf(Concat({{0xFF, 0xD8, 0xFF, marker, 0x00, length}, rest}));
      TLogLines log(LOGOFF::LOG());
      EXPECT_TRUE(EXTRACTICC(s.get()).empty());
      // An empty log shows that the walk ended by its own test of the length and not through a
      // reported error.
      EXPECT_EQ(log.Lines, std::vector<std::u16string>{});
    }
}

// A stream that claims more bytes than a profile search allows.
class THugeStream : public TMemoryStream {
 public:
  // One byte above the limit is the smallest size that must be refused. The reported size alone is
  // false; the content stays an ordinary small JPEG.
  int64_t GETSIZE() override { return MAXALLOWEDJPEGSIZE + 1; }
};

TEST(JpegLoader, HugeStreamsAreNotSearchedForAProfile) {
  const TBytes jpeg = WithSegments(MakeJpeg({}), {{JM_APP2, IccSegment(FUNKY_ICC)}});
  auto s = MakeRef<THugeStream>();
  s->WRITE(jpeg, int32_t(jpeg.size()));
  EXPECT_TRUE(EXTRACTICC(s.get()).empty());
  // The same bytes in an ordinary stream give the profile, so the refusal above can come from
  // nothing but the size.
  EXPECT_EQ(EXTRACTICC(StreamOf(jpeg).get()).size(), FUNKY_ICC.size());
}

TEST(JpegLoader, RegisteredForItsExtensionsAndProgressReported) {
  const TBytes jpeg = MakeJpeg({.Width = 50, .Height = 40});
  // The upper-case name shows that the extension is compared without regard to case.
  for (const char16_t* name : {u"a.JPG", u"b.jpeg", u"c.jpe", u"d.jfif"}) {
    auto s = StreamOf(jpeg);
    TRef<TBitmapStore> store(LOADSTORE(s.get(), name, false, DEFLOADFILTER));
    EXPECT_NE(dynamic_cast<TJpegBitmapStore*>(store.get()), nullptr);
  }
  auto store = Load(jpeg);
  std::vector<float> progress;
  // The callback is set after loading, so the values collected come from the decoding that
  // GETBITMAP starts. It returns true each time.
  store->OnProgress = [&](float f) {
    progress.push_back(f);
    return true;
  };
  store->GETBITMAP(0, nullptr, nullptr);
  // This has to be an ASSERT, because front() and back() on an empty vector are undefined.
  ASSERT_FALSE(progress.empty());
  EXPECT_FLOAT_EQ(progress.front(), 0.0f);
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);
}

TEST(JpegLoader, OutputFormats) {
  EXPECT_EQ(GETIMAGEPIXELFORMAT(0), PF_RGB8);
  EXPECT_EQ(GETIMAGEPIXELFORMAT(1), PF_GRAY8);
  CaptureStdout out;
  // A format number other than 0 and 1 is reported on the output and answered with null, not
  // replaced by a default.
  EXPECT_EQ(GETIMAGEPIXELFORMAT(2), nullptr);
  EXPECT_NE(out.Finish().find("Assertion:  at SysJpegLoader line:91 addr "), std::string::npos);

  // 8-bit palette output of a colour picture comes back as R, G, B through the palette.
  const TJpegShape shape{.Width = 40, .Height = 24};
  auto s = StreamOf(MakeJpeg(shape));
  auto* loader = new TJpegLoader;
  // Set before loading, so that both the store's parameters and the decoding see palette output.
  loader->Settings.PixelFormat = 1;
  loader->LOADFROMSTREAM(s.get(), INT32_MAX);
  // The store takes over the loader, which is why nothing deletes it here. The pointer stays
  // usable below as long as the store lives.
  auto store = MakeRef<TJpegBitmapStore>(u"p.jpg", loader, DEFLOADFILTER);
  EXPECT_EQ(store->GetParams().PixelFormat, PF_GRAY8);
  TRef<TDibBitmap> b(store->JPEGIMAGE2BMP(0));
  // The store describes itself as GRAY8, yet the converted bitmap is RGB8, because the indices of
  // a colour picture mean nothing without their palette.
  EXPECT_EQ(b->PixelFormat, PF_RGB8);
  EXPECT_GT(loader->PaletteCount, 0);
  EXPECT_LE(loader->PaletteCount, 236);
  EXPECT_LE(PatternError(b.get(), 0, shape), 64);
}

TEST(JpegLoader, HostileSizesAreRefused) {
  TBytes jpeg = MakeJpeg({.Width = 8, .Height = 8});
  for (size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      // At three bytes per pixel this size would need about 12.9 GB, so it has to be refused from
      // the header before anything is allocated for the pixels.
      jpeg[i + 5] = jpeg[i + 6] = jpeg[i + 7] = jpeg[i + 8] = 0xFF;  // 65535 × 65535
      break;
    }
  CaptureStdout quiet;
  EXPECT_FALSE(Load(jpeg));
}

}  // namespace
}  // namespace sp
