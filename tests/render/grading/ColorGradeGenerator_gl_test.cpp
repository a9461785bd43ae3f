#include <gtest/gtest.h>

#include <vector>

#include "DrawerFixtures.h"
#include "GlFixtures.h"
#include "SpyRenderer.h"
#include "presentation/filters/mvTesObjectFilters.h"
#include "presentation/objects/mvTesObjects4.h"
#include "render/grading/ColorGradeGenerator.h"

namespace sp {
namespace {

using test::ColourNear;
using test::THeadlessDrawer;

// 64 x 64 colours spread over the cube, alpha 255.
TFColorA Spread(int32_t x, int32_t y) {
  return {uint8_t((x * 37 + y * 11) & 255), uint8_t(y * 4 + x / 16), uint8_t(x * 4 + 1), 255};
}

class ColourGradingGl : public ::testing::Test {
 protected:
  // Draws the spread picture 1:1 with the grading and reads it back.
  std::vector<TFColorA> Graded(TColorGradeWrapper* a, TColorGradeWrapper* b, uint8_t kind,
                               float blend) {
    TBitmapExtParams params = DEFBITMAPEXTPARAMS;
    params.ColorGrade = {blend, a, b, kind};
    Drawer.Frame([&](T3DDrawer* d) {
      d->DRAWIMAGE(Picture.get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, params);
    });
    return Drawer.Pixels();
  }
  // The number of pixels off by more than tolerance from what expected gives.
  int32_t Misses(const std::vector<TFColorA>& pixels,
                 const std::function<TFColorA(int32_t, int32_t)>& expected, int tolerance) {
    int32_t misses = 0;
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        auto near = ColourNear(Drawer.At(pixels, x, y), expected(x, y), tolerance);
        if (!near && ++misses <= 3) ADD_FAILURE() << x << ", " << y << ": " << near.message();
      }
    return misses;
  }
  TRef<TColorGradeWrapper> Holder(TObjectFilter* filter, int32_t type) {
    TRef<TColorGradeWrapper> holder(new TColorGradeWrapper(filter));
    holder->SETTYPE(Drawer.get(), type, nullptr);
    return holder;
  }

  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  THeadlessDrawer Drawer{64, 64};
  TRef<TImage> Picture = test::MakePicture(64, 64, Spread);
};

TEST_F(ColourGradingGl, IdentityTablesLeaveThePictureWithinOneLevel) {
  TRef<TColorGradeWrapper> volume = Holder(nullptr, FILTERTYPE_MIXING);
  TRef<TColorGradeWrapper> linear = Holder(nullptr, FILTERTYPE_CHANNEL);
  ASSERT_NE(GETCUSTOMGRADETEXTURE(volume.get()), nullptr);
  EXPECT_EQ(GETCUSTOMGRADETEXTURE(volume.get())->GETKIND(), GRADEKIND_VOLUME);
  EXPECT_EQ(GETCUSTOMGRADETEXTURE(linear.get())->GETKIND(), GRADEKIND_LINEAR);
  EXPECT_EQ(Misses(Graded(volume.get(), volume.get(), 1, 0.4f), Spread, 1), 0);
  EXPECT_EQ(Misses(Graded(linear.get(), linear.get(), 2, 0.4f), Spread, 1), 0);
}

TEST_F(ColourGradingGl, AFiltersTransformChangesThePictureAsOnTheCpu) {
  // What the filter makes of each colour, computed on the CPU.
  auto cpu = [](TObjectFilter* filter) {
    TRef<TSysBitmap> bmp(ALLOCSYSBITMAP(64, 64, PF_BGRA8));
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x)
        reinterpret_cast<TFColorA*>(bmp->SCANLINE(y))[x] = Spread(x, y);
    filter->TRANSFORM(bmp.get(), 64, 64);
    return [bmp](int32_t x, int32_t y) { return reinterpret_cast<TFColorA*>(bmp->SCANLINE(y))[x]; };
  };
  TRef<TObjectFilter> invert(new TInvertColor);
  invert->INIT();
  TRef<TColorGradeWrapper> inverted = Holder(invert.get(), FILTERTYPE_CHANNEL);
  EXPECT_EQ(Misses(Graded(inverted.get(), inverted.get(), 2, 0), cpu(invert.get()), 1), 0);

  // A mixing filter through the volume: its lattice is exact, between lattice points the
  // lookup interpolates.
  TRef<TObjectFilter> colourise(new TColorizationGenerator);
  colourise->INIT();
  ASSERT_EQ(colourise->GETFILTERTYPE(), FILTERTYPE_MIXING);
  TRef<TColorGradeWrapper> coloured = Holder(colourise.get(), FILTERTYPE_MIXING);
  EXPECT_EQ(Misses(Graded(coloured.get(), coloured.get(), 1, 0), cpu(colourise.get()), 3), 0);

  // Halfway between the identity and the inversion every channel is mid grey.
  TRef<TColorGradeWrapper> identity = Holder(nullptr, FILTERTYPE_CHANNEL);
  EXPECT_EQ(Misses(
                Graded(identity.get(), inverted.get(), 2, 0.5f),
                [](int32_t, int32_t) {
                  return TFColorA{128, 128, 128, 255};
                },
                1),
            0);
}

TEST_F(ColourGradingGl, AStartingTableAndADeviceChangeRebuildTheLookup) {
  auto* texture = new TCustomColorGradeTexture(Drawer->SCREEN(), GRADEKIND_VOLUME);
  TRef<TCustomColorGradeTexture> held(texture);
  // A starting table that swaps red and blue.
  TRef<TSysBitmap> swap(ALLOCSYSBITMAP(32, 1024, PF_BGR8));
  GETIDENTITYVOL24(swap.get());
  for (int32_t y = 0; y < 1024; ++y)
    for (int32_t x = 0; x < 32; ++x)
      std::swap(swap->SCANLINE(y)[3 * x], swap->SCANLINE(y)[3 * x + 2]);
  texture->SETPROFILE(swap.get(), false);
  TBaseTexture* first = texture->GETTEXTURE();
  ASSERT_NE(first, nullptr);
  TSysBitmap* table = texture->LOCK();
  ASSERT_NE(table, nullptr);
  // Slice 1 (blue 8), row 2 (green 16), column 3 (red 24) holds red 8 and blue 24.
  const uint8_t* entry = table->SCANLINE(32 + 2) + 4 * 3;
  EXPECT_EQ(entry[0], 24);
  EXPECT_EQ(entry[1], 16);
  EXPECT_EQ(entry[2], 8);
  EXPECT_EQ(entry[3], 255);
  texture->UNLOCK(table);
  // A device change drops the GPU object; the next use makes it again from the same table.
  Drawer->SCREEN()->MARKOBJECTSINVALID();
  TBaseTexture* second = texture->GETTEXTURE();
  ASSERT_NE(second, nullptr);
  table = texture->LOCK();
  EXPECT_EQ(table->SCANLINE(32 + 2)[4 * 3], 24);
  texture->UNLOCK(table);
}

}  // namespace
}  // namespace sp
