// A dissolve draws a slide that shows one opaque picture straight with the dissolve's alpha,
// instead of through the off-screen pass; this must never change a pixel. Each incoming slide is
// made from a packed show as the loader makes it, dissolved over a photo-like slide, and painted
// both ways at several phases; the frames must be identical, byte for byte. Slides whose pictures
// are translucent or have something above them must keep the off-screen pass: drawn straight,
// they would show other pixels, and the comparison would catch it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BmpWriter.h"
#include "ComposedSlides.h"
#include "ContainerWriter.h"
#include "DrawerFixtures.h"
#include "LoaderSlides.h"
#include "ShowFixtures.h"
#include "SpyRenderer.h"
#include "SlideFixtures.h"
#include "TempFolder.h"
#include "engine/frame/TesRootItem.h"
#include "engine/frame/mvTesEngineUtils2.h"
#include "engine/slides/mvTesSlideUtils3.h"
#include "presentation/effects/mvTesTypes2.h"
#include "presentation/show/mvTesLoader2.h"
#include "presentation/show/mvTesSource2.h"
#include "render/drawing/DrawManager3D2.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 64, kHeight = 48;
constexpr double kLength = 1000;

// A picture of fine detail, so that any resampling or blending difference shows; alpha from
// alpha(x, y) in the 32-bit variant.
std::string Picture(int32_t width, int32_t height, uint32_t seed, int bits = 24,
                    int (*alpha)(int32_t, int32_t) = nullptr) {
  std::vector<std::vector<uint32_t>> rows(size_t(height), std::vector<uint32_t>(size_t(width), 0));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t r = (uint32_t(x) * 37 + uint32_t(y) * 11 + seed * 53) & 255;
      const uint32_t g = (uint32_t(x * y) * 7 + seed * 29) & 255;
      const uint32_t b = (uint32_t(x) * 5 + uint32_t(y) * 41 + seed) & 255;
      const uint32_t a = alpha ? uint32_t(alpha(x, y)) : 0;
      rows[size_t(height - 1 - y)][size_t(x)] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  test::TBmpFixture f(width, height, uint16_t(bits));
  f.Pixels = test::PackBmpRows(bits, rows);
  return test::WriteBmp(f);
}

int HalfClear(int32_t x, int32_t) { return x < kWidth / 2 ? 255 : 96; }

std::string Background(const std::string& file) { return "bstyle=2\r\nbfn=" + file + "\r\n"; }

// Slide 1 the outgoing photo; the others the incoming slides of the cases below.
std::string Project() {
  std::string text = test::Lines({"[Main]", "TesVersion=7.2",
                                  "opt_scr_width=" + std::to_string(kWidth),
                                  "opt_scr_height=" + std::to_string(kHeight), "[Times]",
                                  "opt_slidescount=6", "opt_synchpos1=1000", "opt_synchpos2=2000",
                                  "opt_synchpos3=3000", "opt_synchpos4=4000", "opt_synchpos5=5000",
                                  "opt_synchpos6=6000"});
  text += test::SlideSection(1, Background("out.bmp"), "");
  text += test::SlideSection(2, Background("photo.bmp"), "");
  text += test::SlideSection(3, Background("small.bmp"), "");
  text += test::SlideSection(4, Background("band.bmp"), "");
  text += test::SlideSection(5, Background("clear.bmp"), "");
  text += test::SlideSection(
      6, Background("photo.bmp"),
      test::ObjectBlock("Image", "over", {"ImageName=small.bmp"},
                        test::KeyAt(0, {"Position=10,5", "ScaleX=40", "ScaleY=40"})));
  return text;
}

class StraightDissolve : public ::testing::Test {
 protected:
  StraightDissolve() {
    test::ContainerWriter writer;
    writer.Add("Project.tes", Project())
        .Add("out.bmp", Picture(kWidth, kHeight, 1))
        .Add("photo.bmp", Picture(kWidth, kHeight, 2))
        .Add("small.bmp", Picture(40, 30, 3))
        .Add("band.bmp", Picture(kWidth, kHeight / 2, 4))
        .Add("clear.bmp", Picture(kWidth, kHeight, 5, 32, HalfClear));
    writer.WriteFile(Path);
    Loaded = std::make_unique<test::TLoaderSlides>(Path, kWidth, kHeight);
    Controller = Loaded->Controller;
  }
  TTesSlide* Slide(int32_t index) { return Loaded->Slide(index); }
  // The frame of the dissolve into the slide at phase ms, read back top row first.
  std::vector<TFColorA> Paint(TTesFilter* transition, TTesSlide* incoming, double phase,
                              bool straight) {
    Controller->DRAWER()->StraightTransitions = straight;
    double clock = 1000 + phase;
    TTesSlide* outgoing = Slide(0);
    outgoing->SETTIME(clock, true);
    // Each incoming slide at its own start plus the phase, whatever its place in the show.
    incoming->SETTIME(incoming->SlideStart + phase, true);
    test::TClockSlide a(clock, {0, 1000, 0, kLength, 1000 + kLength}, outgoing, nullptr);
    test::TClockSlide b(clock, {1000, 3000, kLength, 0, 3000}, incoming, transition);
    std::vector<TComposedSlide*> slides{&a, &b};
    TRef<TRootItem> root(new TRootItem(true));
    EXPECT_TRUE(root->SETPARAMS(slides, nullptr));
    EXPECT_TRUE(Controller->PAINT(root.get()));
    return test::FramePixels(Controller->DRAWER(), kWidth, kHeight);
  }

  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  test::TempFolder Folder;
  std::string Path = Folder.Path() + "/Show.app";
  std::unique_ptr<test::TLoaderSlides> Loaded;
  TTesDrawController* Controller = nullptr;
};

TEST_F(StraightDissolve, DrawsOpaquePhotoSlidesStraightWithTheOffScreenPassesPixels) {
  ASSERT_TRUE(Controller->DRAWER()->GETINITED());
  struct Case {
    const char* Name;
    int32_t Slide;
    bool Straight;
  };
  const Case cases[] = {
      {"a photo the size of the slide", 1, true},
      {"a smaller photo enlarged to the slide", 2, true},
      {"a band repeated over the slide", 3, true},
      {"a picture half translucent", 4, false},
      {"a photo with a picture over it", 5, false},
  };
  for (const Case& c : cases) {
    TRef<TTesEffect> dissolve(new TTesEffect(ekDissolve));
    TRef<TTesFilter> transition(new TTesFilter(dissolve.get(), kLength, 0));
    TTesSlide* incoming = Slide(c.Slide);
    ASSERT_TRUE(incoming) << c.Name;
    for (double phase : {1.0, 250.0, 613.0, 999.0}) {
      const std::vector<TFColorA> offScreen = Paint(transition.get(), incoming, phase, false);
      const std::vector<TFColorA> straight = Paint(transition.get(), incoming, phase, true);
      ASSERT_EQ(offScreen.size(), size_t(kWidth * kHeight)) << c.Name;
      uint8_t alpha = 0;
      EXPECT_EQ(Controller->DRAWER()->CANDRAWSTRAIGHT(transition->Filter, incoming, alpha),
                c.Straight)
          << c.Name;
      size_t differing = 0, first = offScreen.size();
      for (size_t i = 0; i < offScreen.size(); ++i)
        if (std::memcmp(&offScreen[i], &straight[i], sizeof(TFColorA)) != 0) {
          ++differing;
          first = std::min(first, i);
        }
      EXPECT_EQ(differing, 0u) << c.Name << " at phase " << phase << ": first at "
                               << first % kWidth << "," << first / kWidth;
    }
  }
}

}  // namespace
}  // namespace sp
