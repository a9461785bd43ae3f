// A text enlarged far beyond the view is rasterised only for the part the view shows. Drawn
// through the real draw manager on Mesa, that part must give the frame the whole picture gives at
// the same scale (the same text with a second key frame that shows all of it is made whole), and
// it must be no larger than the view with its margin.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DrawerFixtures.h"
#include "GlFixtures.h"
#include "ImageCacheFixtures.h"
#include "SlideFixtures.h"
#include "SpyRenderer.h"
#include "TextFixtures.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/objects/TextObject.h"

namespace sp {
namespace {

using test::Block;
using test::KeyAt;
using test::Lines;
using test::SlideSection;

constexpr int32_t kWidth = 64, kHeight = 48;

class TextPart : public ::testing::Test {
 protected:
  TextPart() {
    GLYPHSTORAGE->CLEAR();
    test::LoadTestFont();
  }
  ~TextPart() override {
    if (Slide) Slide->UNLOAD(Drawer.get());
    Slide.Reset();
    GLYPHSTORAGE->CLEAR();
  }

  // The test font's "A" is a solid block: white on the black frame.
  TTesText* LoadLetter(const std::string& keys) {
    if (Slide) Slide->UNLOAD(Drawer.get());
    const std::string body =
        "GUID=t\r\nFontName=TestFont\r\nText=A\r\nTextColor=255,255,255\r\nShadowEnable=0\r\n";
    Doc = test::ProjectOf(
        Lines({"[Times]", "opt_slidescount=1", "opt_synchpos1=10000"}) +
        SlideSection(1, "", Block("Text", body + keys, "t")));
    Slide = Stage.Produce(Doc.get(), 0, 0, 0, {float(kWidth), float(kHeight)});
    Slide->SETTIME(Slide->SlideStart, true);
    Slide->PRELOAD(Drawer.get());
    return Slide->Items.empty() ? nullptr : dynamic_cast<TTesText*>(Slide->Items[0]);
  }
  std::vector<TFColorA> Frame() {
    if (!Drawer.Frame([&](T3DDrawer* d) { Slide->DRAWTO(d); })) return {};
    return Drawer.Pixels();
  }

  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  test::ScriptedVectorizerScope Vectorizer;
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  test::TSlideStage Stage{Accessor.get(), {kWidth, kHeight}};
  test::THeadlessDrawer Drawer{kWidth, kHeight};
  TRef<TIniFile> Doc;
  TRef<TTesSlide> Slide;
};

TEST_F(TextPart, APartGivesTheFrameOfTheWholePictureAtTheSameScale) {
  ASSERT_TRUE(Drawer->GETINITED());
  // 2000 % of the slide's height, moved right so that the letter's left edge is in view; the
  // whole picture, a few megapixels, is within the caps, so both are made at the same scale.
  const std::string huge = KeyAt(0, {"ScaleX=2000", "ScaleY=2000", "Position=1000,0"});
  TTesText* whole = LoadLetter(huge + KeyAt(5000, {"ScaleX=50", "ScaleY=50"}));
  ASSERT_TRUE(whole && whole->Image);
  EXPECT_TRUE(whole->RasterPart.IsEmpty());
  const double scale = whole->RasterScaleD;
  const TSize wholeSize = whole->ImageSize;
  const std::vector<TFColorA> expected = Frame();

  TTesText* part = LoadLetter(huge);
  ASSERT_TRUE(part && part->Image);
  EXPECT_EQ(part->RasterScaleD, scale);
  ASSERT_FALSE(part->RasterPart.IsEmpty());
  const double k = 1 / part->ScaleY;
  EXPECT_LE(part->ImageSize.cx, (kWidth + 2 * VISIBLEPARTMARGIN) * k + 6);
  EXPECT_LE(part->ImageSize.cy, (kHeight + 2 * VISIBLEPARTMARGIN) * k + 6);
  EXPECT_GT(int64_t(wholeSize.cx) * wholeSize.cy, 100 * int64_t(part->ImageSize.cx) * part->ImageSize.cy);
  const std::vector<TFColorA> drawn = Frame();

  ASSERT_EQ(expected.size(), size_t(kWidth) * kHeight);
  ASSERT_EQ(drawn.size(), expected.size());
  // The edge is in view: both ink and ground show.
  int32_t lit = 0;
  for (const TFColorA& c : expected) lit += c.R > 128;
  ASSERT_GT(lit, kWidth);
  ASSERT_LT(lit, kWidth * kHeight - kWidth);
  int32_t differing = 0;
  std::string first;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const TFColorA a = Drawer.At(drawn, x, y), b = Drawer.At(expected, x, y);
      if (std::abs(a.R - b.R) <= 2 && std::abs(a.G - b.G) <= 2 && std::abs(a.B - b.B) <= 2) continue;
      if (++differing == 1)
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(a.R) +
                " against " + std::to_string(b.R);
    }
  EXPECT_EQ(differing, 0) << "first " << first;
}

}  // namespace
}  // namespace sp
