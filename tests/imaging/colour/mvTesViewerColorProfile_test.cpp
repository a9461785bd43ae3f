/*
 * Checks the transform that is built from a lookup image supplied by the current show. The image
 * holds differences, to which the identity volume is added before the table is used on bitmaps or
 * single colours. The fixture puts a fake show behind CURRENTSHOW and a counting function beneath
 * the unit's own transform, so each test can tell who was asked: the show's list of names or the
 * counter of the previous function. These hooks are global, so they are taken down in the reverse
 * order.
 */
#include "imaging/colour/mvTesViewerColorProfile.h"

#include <gtest/gtest.h>

#include <map>

#include "BmpWriter.h"
#include "imaging/colour/ColorVolume.h"
#include "imaging/images/mvImage.h"
#include "imaging/loaders/bmp/SysBitmapLoader.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {
namespace {

using namespace test;

// The show as the presentation layer would give it: named files and the colour-space flag.
class TFakeShow : public TColorSpaceShow {
 public:
  bool HASCOLORSPACES() override { return HasColorSpaces; }
  // The name is recorded before the lookup, so requests for missing files are counted as well.
  TStream* GETSTREAM(const std::u16string& name) override {
    Asked.push_back(name);
    auto it = Files.find(name);
    if (it == Files.end()) return nullptr;
    auto* s = new TStringStream(it->second);
    return s;
  }
  bool HasColorSpaces = true;
  std::map<std::u16string, std::string> Files;
  std::vector<std::u16string> Asked;
};

TFakeShow* gShow = nullptr;
TColorSpaceShow* FakeCurrentShow() { return gShow; }

// This function answers nil, just as a failed lookup does, so only the counter tells the two
// apart.
int gPreviousCalls = 0;
TColorTransform* PreviousFunc(TColorProfile*, TColorProfile*) {
  ++gPreviousCalls;
  return nullptr;
}

// Lookup images travel in the packed container; here a BMP stands in for it.
TBitmapStore* FakeMvgfxLoader(TStream* stream, const std::u16string& name, bool ownsStream,
                              const TLoadFilter& filter) {
  return LOADBMP(stream, name, ownsStream, filter);
}

// A lookup image whose pixels all hold the difference (b, g, r).
std::string DifferenceImage(int32_t width, int32_t height, TFColor diff) {
  return UniformBmp24(width, height, diff);
}

class ViewerColorTransform : public testing::Test {
 protected:
  void SetUp() override {
    gShow = &Show;
    gPreviousCalls = 0;
    SavedShow = std::exchange(CURRENTSHOW, FakeCurrentShow);
    // Installed over a known previous transform.
    mvTesViewerColorProfile::DoneUnit();
    // DoneUnit has to come first and InitUnit last: InitUnit then finds PreviousFunc in place and
    // keeps it as the function to fall back on.
    SavedFunc = std::exchange(COLORTRANSFORMFUNC, PreviousFunc);
    mvTesViewerColorProfile::InitUnit();
    REGISTERIMAGELOADER(FakeMvgfxLoader, {u".mvgfx"});
  }
  void TearDown() override {
    // Takes off the last loader, so a test must not leave another one registered after the
    // fixture's.
    IMAGELOADERS.pop_back();
    mvTesViewerColorProfile::DoneUnit();
    COLORTRANSFORMFUNC = SavedFunc;
    mvTesViewerColorProfile::InitUnit();
    CURRENTSHOW = SavedShow;
    DISABLEEMBEDEDCOLORPROFILES = false;
    gShow = nullptr;
  }
  TFakeShow Show;
  TCurrentShowFunc SavedShow = nullptr;
  TColorTransformFunc SavedFunc = nullptr;
};

TEST_F(ViewerColorTransform, ReadsTheLookupImageThroughTheShowAndAddsTheIdentity) {
  Show.Files[u"ColorSpaceExe_sRGB].MVGFX"] = DifferenceImage(32, 1024, FCOLOR(10, 0, 250));
  auto display = MakeRef<TColorProfile>(u"Display", TBYTEDYNARRAY{1});
  TRef<TColorTransform> t(GETCOLORTRANSFORM(SRGB, display.get()));
  ASSERT_TRUE(t);
  EXPECT_EQ(Show.Asked, std::vector<std::u16string>{u"ColorSpaceExe_sRGB].MVGFX"});
  TRef<TSysBitmap> volume(ALLOCSYSBITMAP(VOLUMEWIDTH, VOLUMEHEIGHT, PF_BGR8));
  SETIDENTITYVOL24(volume.get());
  t->APPLYPROFILE(volume.get());
  // Column 31 of row 32 × 4 + 1 stands for (red 255, green 8, blue 33).
  const uint8_t* p = volume->SCANLINE(32 * 4 + 1) + 3 * 31;
  // Bytes wrap: 33 + 250 = 283 → 27, which makes 250 a difference of −6, and 255 + 10 = 265 → 9.
  EXPECT_EQ(p[0], uint8_t(33 + 250));
  EXPECT_EQ(p[1], 8);
  EXPECT_EQ(p[2], uint8_t(255 + 10));
  EXPECT_EQ(gPreviousCalls, 0);

  // Through a profile's colour conversion: red gains 10, blue loses 6.
  EXPECT_EQ(SRGB2PROFILECOLOR(display.get(), FCOLOR(100, 50, 33)), FCOLOR(110, 50, 27));
}

TEST_F(ViewerColorTransform, WrongSizedImagesAndMissingFilesGiveNoTransform) {
  // Three failures in turn: one row too few, data that is no picture, and no file for YUVsRGB.
  // Once the show has been asked, a failure gives nil without turning to the previous function.
  Show.Files[u"ColorSpaceExe_AdobeRGB].MVGFX"] = DifferenceImage(32, 1023, FCOLOR(0, 0, 0));
  Show.Files[u"ColorSpaceExe_FunkyRGB].MVGFX"] = "not a picture";
  EXPECT_EQ(GETCOLORTRANSFORM(ADOBERGB, SRGB), nullptr);
  EXPECT_EQ(GETCOLORTRANSFORM(FUNKYRGB, SRGB), nullptr);
  EXPECT_EQ(GETCOLORTRANSFORM(YUVSRGB, SRGB), nullptr);
  EXPECT_EQ(Show.Asked.size(), 3u);
  EXPECT_EQ(gPreviousCalls, 0);
}

TEST_F(ViewerColorTransform, OtherwiseThePreviousTransformAnswers) {
  Show.Files[u"ColorSpaceExe_sRGB].MVGFX"] = DifferenceImage(32, 1024, FCOLOR(0, 0, 0));
  // The file is present throughout, so only the disabling flag, the show's own flag and the absent
  // show decide. Each sends one request to the previous function before a file is asked for.
  DISABLEEMBEDEDCOLORPROFILES = true;
  EXPECT_EQ(GETCOLORTRANSFORM(SRGB, ADOBERGB), nullptr);
  DISABLEEMBEDEDCOLORPROFILES = false;
  Show.HasColorSpaces = false;
  EXPECT_EQ(GETCOLORTRANSFORM(SRGB, ADOBERGB), nullptr);
  gShow = nullptr;
  EXPECT_EQ(GETCOLORTRANSFORM(SRGB, ADOBERGB), nullptr);
  EXPECT_EQ(gPreviousCalls, 3);
  EXPECT_TRUE(Show.Asked.empty());
}

}  // namespace
}  // namespace sp
