// A slide of a show packed in the test, loaded as the engine's slide producer loads it, drawn
// through the real draw manager and compared with a committed picture of the expected frame.
// SP_WRITE_GOLDEN=1 writes the picture from the frame instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "ContainerWriter.h"
#include "DrawerFixtures.h"
#include "GlFixtures.h"
#include "JpegFixtures.h"
#include "ShowFixtures.h"
#include "SlideFixtures.h"
#include "SpyRenderer.h"
#include "TempFolder.h"
#include "imaging/colour/mvColorProfile.h"
#include "imaging/loaders/bmp/mvBitmapLoader.h"
#include "presentation/show/PresentationPaths.h"
#include "presentation/show/mvTesLoader2.h"
#include "presentation/show/mvTesSource2.h"

namespace sp {
namespace {

using test::Block;
using test::KeyAt;
using test::Lines;
using test::ObjectBlock;
using test::SlideSection;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
const std::string kGolden = std::string(SP_RENDER_TEST_DATA) + "/slide_golden.bmp";

// Designed and shown at 320 × 240, so one slide unit is one pixel; positions are percentages of
// half the slide's sides from its centre. A dark blue background; a picture of four quadrants up
// left; a red-to-yellow gradient box up right, fading in over 2 s; below, a half-transparent blue
// frame that a photo fills.
std::string Project() {
  std::string text = Lines({"[Main]", "TesVersion=7.2", "opt_bstyle=1", "opt_bcolor=5908500",
                            "[Times]", "opt_slidescount=1", "opt_synchpos1=5000"});
  text += SlideSection(
      1, "",
      ObjectBlock("Image", "quads", {"ImageName=quads.bmp"},
                  KeyAt(0, {"Position=-55,-45", "ScaleX=40", "ScaleY=40"})) +
          ObjectBlock(
              "Box", "gradient",
              {"Size=100,50", "FillMode=HGradient", "Color1=255,0,0", "Color2=255,255,0",
               "Antialiased=1"},
              KeyAt(0, {"Opacity=0", "Position=55,-45", "ScaleX=40", "ScaleY=40"}) +
                  KeyAt(2000, {"Opacity=100", "Position=55,-45", "ScaleX=40", "ScaleY=40"})) +
          ObjectBlock("Frame", "frame", {"Size=200,100", "Color1=0,0,255", "Alpha1=128"},
                      KeyAt(0, {"Position=0,55", "ScaleX=60", "ScaleY=60"}) +
                          ObjectBlock("Image", "photo", {"ImageName=photo.jpg"})));
  return text;
}

// 32 × 24: red, green, blue and white quadrants inside a black border two pixels wide.
std::string QuadrantsBmp() {
  constexpr int32_t w = 32, h = 24;
  std::vector<std::vector<uint32_t>> rows;
  for (int32_t y = h - 1; y >= 0; --y) {
    std::vector<uint32_t> row;
    for (int32_t x = 0; x < w; ++x) {
      const bool border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      const bool right = x >= w / 2, bottom = y >= h / 2;
      uint32_t rgb = bottom ? (right ? 0xFFFFFF : 0x0000FF) : (right ? 0x00FF00 : 0xFF0000);
      row.push_back(border ? 0 : rgb);
    }
    rows.push_back(row);
  }
  test::TBmpFixture f(w, h, 24);
  f.Pixels = test::PackBmpRows(24, rows);
  return test::WriteBmp(f);
}

// A 24-bit bottom-up file of pixels given top row first.
std::string BmpOf(const std::vector<TFColorA>& pixels, int32_t width, int32_t height) {
  std::vector<std::vector<uint32_t>> rows;
  for (int32_t y = height - 1; y >= 0; --y) {
    std::vector<uint32_t> row;
    for (int32_t x = 0; x < width; ++x) {
      const TFColorA c = pixels[size_t(y) * width + x];
      row.push_back(uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B);
    }
    rows.push_back(row);
  }
  test::TBmpFixture f(width, height, 24);
  f.Pixels = test::PackBmpRows(24, rows);
  return test::WriteBmp(f);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The golden picture's pixels top row first, or none when it is missing or unreadable.
std::vector<TFColorA> ReadGolden(int32_t& width, int32_t& height) {
  std::ifstream in(kGolden, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TRef<TStream> stream(new TStringStream(bytes));
  TRef<TDirectBitmap> bmp(LOADBITMAP(stream.get(), true));
  std::vector<TFColorA> pixels;
  if (!bmp || bmp->PIXELSIZE() != 3) return pixels;
  width = bmp->Width;
  height = bmp->Height;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = bmp->SCANLINE(y);
    for (int32_t x = 0; x < width; ++x, row += 3) pixels.push_back({row[0], row[1], row[2], 255});
  }
  return pixels;
}

class SlideGolden : public ::testing::Test {
 protected:
  SlideGolden() {
    test::ContainerWriter writer;
    test::TJpegShape photo;
    photo.Width = 40;
    photo.Height = 20;
    const test::TBytes jpeg = test::MakeJpeg(photo);
    writer.Add("Project.tes", Project())
        .Add("quads.bmp", QuadrantsBmp())
        .Add("photo.jpg", std::string(jpeg.begin(), jpeg.end()));
    writer.WriteFile(Path);
    std::u16string error;
    Show = TRef<TTesShowLocator>(GETEXESHOW(test::U16(Path), error));
  }
  ~SlideGolden() override {
    if (Slide) Slide->UNLOAD(Drawer.get());
    Slide.Reset();
    Stage.reset();
    Show.Reset();
    SETPATHMODIFIERSLIST(SavedModifiers);
    DISABLECOLORMANAGEMENT = false;
    SETDEFCOLORPROFILE(nullptr, false);
  }

  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  TPathModifiersList SavedModifiers = GETPATHMODIFIERSLIST();
  test::TempFolder Folder;
  std::string Path = Folder.Path() + "/Show.app";
  TRef<TTesShowLocator> Show;
  test::THeadlessDrawer Drawer{kWidth, kHeight};
  std::unique_ptr<test::TSlideStage> Stage;
  TRef<TTesSlide> Slide;
};

TEST_F(SlideGolden, FirstSlideAtOneSecondMatchesTheGoldenPicture) {
  ASSERT_TRUE(Show);
  ASSERT_TRUE(Show->GETSOURCE());
  ASSERT_TRUE(Drawer->GETINITED());
  Stage = std::make_unique<test::TSlideStage>(Show->Accessor, TSize{kWidth, kHeight});

  // Made as the producer makes it: the source's transition lengths, then preloaded.
  TTesSource* source = Show->GETSOURCE();
  TSlideTimes times;
  source->GETSLIDETIMESWITHREP(0, times);
  Slide = Stage->Produce(Show->Ini, 0, times.EffectIn, times.NextEffect,
                         {float(kWidth), float(kHeight)});
  double time = 0, smooth = 0;
  Slide->SETEFFECT(source->GETEFFPARAMS(0, time, smooth));
  Slide->PRELOAD(Drawer.get());

  // At 1 s the gradient box is half faded in.
  Slide->SETTIME(1000, true);
  ASSERT_TRUE(Drawer->DRAWITEM(Slide.get()));
  const std::vector<TFColorA> frame = Drawer.Pixels();
  ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight);

  if (const char* write = std::getenv("SP_WRITE_GOLDEN"); write && *write == '1') {
    WriteFile(kGolden, BmpOf(frame, kWidth, kHeight));
    GTEST_SKIP() << "wrote " << kGolden;
  }

  int32_t width = 0, height = 0;
  const std::vector<TFColorA> golden = ReadGolden(width, height);
  ASSERT_FALSE(golden.empty()) << kGolden << " is missing; SP_WRITE_GOLDEN=1 writes it";
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);

  // Channels within 3 steps; a few edge pixels may differ more, as rasterisers round edges
  // differently.
  constexpr int kTolerance = 3;
  constexpr int32_t kAllowedOff = 12;
  int32_t off = 0;
  std::ostringstream first;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const TFColorA a = frame[size_t(y) * kWidth + x], g = golden[size_t(y) * kWidth + x];
      if (std::abs(a.R - g.R) <= kTolerance && std::abs(a.G - g.G) <= kTolerance &&
          std::abs(a.B - g.B) <= kTolerance)
        continue;
      if (++off <= 8)
        first << "\n  (" << x << ", " << y << "): drawn " << int(a.R) << "," << int(a.G) << ","
              << int(a.B) << ", golden " << int(g.R) << "," << int(g.G) << "," << int(g.B);
    }
  if (off > kAllowedOff) {
    const std::string actual = ::testing::TempDir() + "slide_golden_actual.bmp";
    WriteFile(actual, BmpOf(frame, kWidth, kHeight));
    ADD_FAILURE() << off << " pixels differ (frame written to " << actual << "):" << first.str();
  }
}

}  // namespace
}  // namespace sp
