/*
 * Draws the overlay through a headless GL drawer and compares the pixels read back with computed
 * ones. One test draws two logos, of which just the one with an embedded colour profile must pass
 * through a lookup table; the other blends a half-faded dialog over a slide. The fixture supplies
 * pictures from memory and a clock that moves when a test changes it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DialogFixtures.h"
#include "DrawerFixtures.h"
#include "GlFixtures.h"
#include "ImageCacheFixtures.h"
#include "JpegFixtures.h"
#include "SlideFixtures.h"
#include "SpyRenderer.h"
#include "imaging/colour/MVCOLORPROFILERES.h"
#include "imaging/colour/mvColorProfile.h"
#include "imaging/metadata/QelExifJpegUtils.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "ui/overlay/TesThirdSlide3.h"

namespace sp {
namespace {

using test::ColourNear;
using test::THeadlessDrawer;
using TOverlay = TesThirdSlide3::TThirdSlide;

std::string Text(const test::TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class OverlayGl : public ::testing::Test {
 protected:
  OverlayGl() {
    const test::TBytes jpeg = test::MakeJpeg({});
    // The length 14 is passed because the literal holds a zero byte, at which a plain string
    // constructor would stop. It covers the 12 bytes of the terminated signature and two bytes of
    // 1, chunk one of one.
    test::TBytes icc = test::BytesOf(std::string("ICC_PROFILE\0\x01\x01", 14));
    icc.insert(icc.end(), ADOBERGB1998_ICC.begin(), ADOBERGB1998_ICC.end());
    Source->Files = {{u"plain.jpg", Text(jpeg)},
                     {u"wide.jpg", Text(test::WithSegments(jpeg, {{JM_APP2, icc}}))}};
  }

  // A 16 pixel high logo in the top-left corner of a 160 pixel high viewport: drawn 1:1.
  TRef<TOverlay> LogoOverlay(const char* file) {
    // No size key is given, so the height is the default tenth of the viewport: 16 of 160 rows.
    // Code 5 is the left-top corner, which lets the test compare from pixel (0, 0).
    return Overlay(std::string("opt_logo=1\r\nopt_logo_pos=5\r\nopt_logo_fn=") + file + "\r\n");
  }
  // An overlay on the whole 200 × 160 frame from [Main] with the keys.
  TRef<TOverlay> Overlay(const std::string& keys) {
    // Doc keeps the document alive while args.Ini points to it; the next call replaces it.
    Doc = test::ProjectOf("[Main]\r\n" + keys);
    TThirdSlideArgs args;
    args.Accessor = Accessor.get();
    args.Ini = Doc.get();
    args.Viewport = {0, 0, 200, 160};
    args.ViewportSize = {200, 160};
    args.WindowSize = {200, 160};
    return TRef<TOverlay>(TesThirdSlide3::LOADTHIRDSLIDE(args, [this] { return Now; }));
  }

  // The logo's own pixels, top row first.
  static std::vector<TFColorA> LogoPixels(TOverlay* overlay) {
    TBitmap* level = overlay->LogoImage()->Store->GETBITMAP(0, PF_BGRA8, TSysBitmap::CLASS());
    std::vector<TFColorA> pixels;
    for (int32_t y = 0; y < level->Height; ++y) {
      // Rows are fetched one by one through SCANLINE, so the copy depends neither on padding nor
      // on the order in which rows are stored.
      auto* row = reinterpret_cast<const TFColorA*>(level->SCANLINE(y));
      pixels.insert(pixels.end(), row, row + level->Width);
    }
    return pixels;
  }

  uint32_t Now = 0;
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  TRef<TIniFile> Doc;
  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
};

TEST_F(OverlayGl, ALogoWithAColourProfileIsDrawnThroughItsLookup) {
  // Must be in force before the overlays load, because the logo's table is filled at load time.
  test::TComplementTransformScope complement;
  THeadlessDrawer d(200, 160);
  for (const char* file : {"plain.jpg", "wide.jpg"}) {
    const bool graded = std::string(file) == "wide.jpg";
    TRef<TOverlay> overlay = LogoOverlay(file);
    ASSERT_TRUE(overlay->LogoImage()) << file;
    EXPECT_EQ(overlay->LogoLookup() != nullptr, graded) << file;
    ASSERT_TRUE(d.Frame([&](T3DDrawer* dr) { dr->DRAWITEM(overlay.get()); }));
    const std::vector<TFColorA> frame = d.Pixels();
    const std::vector<TFColorA> logo = LogoPixels(overlay.get());
    ASSERT_EQ(logo.size(), 16u * 16u);
    int32_t bad = 0;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        TFColorA expected = logo[size_t(y) * 16 + x];
        // The complement transform turns each colour channel into 255 minus itself, so a logo
        // drawn without its table would miss by far more than the tolerance of 3.
        if (graded)
          expected = {uint8_t(255 - expected.B), uint8_t(255 - expected.G),
                      uint8_t(255 - expected.R), 255};
        TFColorA actual = d.At(frame, x, y);
        // Alpha is made equal on both sides, which leaves the colours to decide.
        actual.A = expected.A = 255;
        auto near = ColourNear(actual, expected, 3);
        // Details are printed for the first five bad pixels; the rest are just counted for the
        // check below.
        if (!near && ++bad <= 5) ADD_FAILURE() << file << " " << x << ", " << y << near.message();
      }
    EXPECT_EQ(bad, 0) << file;
    TFColorA outside = d.At(frame, 100, 100);
    outside.A = 255;
    EXPECT_TRUE(ColourNear(outside, {0, 0, 0, 255}, 0)) << file;
  }
}

TEST_F(OverlayGl, ADialogAtHalfOpacityOverASlide) {
  THeadlessDrawer d(200, 160);
  test::TSlideStage stage(Accessor.get(), {200, 160});
  const std::string times = "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=100000\r\n";
  TRef<TIniFile> slideDoc = test::ProjectOf(
      times + test::SlideSection(1, "",
                                 test::ObjectBlock("Box", "back",
                                                   {"Size=200,160", "Color1=200,40,0"})));
  TRef<TTesSlide> slide = stage.Produce(slideDoc.get(), 0, 0, 0, {200, 160});
  slide->SETTIME(0, true);

  // A scale of 20 percent of the 160 rows gives a box of 32 pixels, from (84, 64) to (116, 96).
  TRef<TIniFile> dialogDoc = test::ProjectOf(
      times + test::SlideSection(
                  1, "",
                  test::ObjectBlock("Box", "front", {"Size=20,20", "Color1=0,40,200"},
                                    test::KeyAt(0, {"ScaleX=20", "ScaleY=20"}))));
  TTesDialog* dialog = test::MakeDialog(stage, dialogDoc.get(), u"help", false);

  TRef<TOverlay> overlay = Overlay("");
  overlay->ADDDIALOG(dialog);

  auto frame = [&] {
    EXPECT_TRUE(d.Frame([&](T3DDrawer* dr) {
      dr->DRAWITEM(slide.get());
      dr->DRAWITEM(overlay.get());
    }));
    return d.Pixels();
  };
  // A dialog's fade waits for its first draw, so one frame has to come before the timer calls.
  frame();
  // Halfway through its 200 ms fade-in.
  overlay->TIMER(0);
  Now += 100;
  // The first timer call set the start of the fade; this one finds 100 of 200 ms gone, opacity 50.
  overlay->TIMER(0);
  ASSERT_EQ(dialog->Opacity, 50);
  const std::vector<TFColorA> pixels = frame();
  auto rgb = [&](int32_t x, int32_t y) {
    TFColorA c = d.At(pixels, x, y);
    c.A = 255;
    return c;
  };
  // The slide fills the frame; the dialog's box is 32 pixels square in the middle. Over it
  // (200, 40, 0) and (0, 40, 200) half and half, elsewhere the slide alone.
  EXPECT_TRUE(ColourNear(rgb(100, 80), {100, 40, 100, 255}, 2));
  // Colours are listed blue first, so {0, 40, 200} is the slide's Color1=200,40,0.
  EXPECT_TRUE(ColourNear(rgb(30, 30), {0, 40, 200, 255}, 2));
  // Four pixels left of the box's edge at 84: the dialog must not tint what lies beside it.
  EXPECT_TRUE(ColourNear(rgb(80, 80), {0, 40, 200, 255}, 2));
}

}  // namespace
}  // namespace sp
