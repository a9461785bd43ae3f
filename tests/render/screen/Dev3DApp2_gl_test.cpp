/*
 * Draws small solid shapes through a real screen and renderer and compares single pixels read back
 * from the back buffer. The fixture makes the device first and assigns it to the screen; each test
 * then clears and draws between BEGINSCENE and ENDSCENE and reads pixels afterwards. The expected
 * coordinates come from arithmetic on object pixels, target offsets and box edges. The last test
 * frees the device under a living screen, so the fixture's device pointer may change within a
 * test.
 */
#include <gtest/gtest.h>

#include "GlFixtures.h"
#include "SpyRenderer.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "render/screen/Dev3DApp2.h"
#include "render/screen/Dev3DBoxExt2.h"
#include "render/targets/Dev3DRTPool.h"

namespace sp {
namespace {

using test::ColourNear;

// Channels are listed blue, green, red, alpha, so kRed has its 255 in the third place.
constexpr TFColorA kBlack{0, 0, 0, 255};
constexpr TFColorA kRed{0, 0, 255, 255};
constexpr TFColorA kBlue{255, 0, 0, 255};
constexpr TFColorA kGreen{0, 255, 0, 255};

// Paints its whole bitmap with Colour as it stands when DOUPDATETEXTURE runs, so a colour set
// later shows only after another update.
class TSolidTexture : public TCustomTexture {
 public:
  TSolidTexture(T3DScreen* screen, TSize size, TFColorA colour)
      : TCustomTexture(screen), Colour(colour) {
    SETSIZE(size);
  }
  void DOUPDATETEXTURE(TSysBitmap* bmp) override { bmp->FILLRECT(bmp->BOUNDS(), Colour); }
  TFColorA Colour;
};

// A screen on a headless device of Mesa's renderer.
class GlScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(64, 48); }
  // The test body's own references are gone by now, so its textures let go of the screen before it
  // is freed.
  void TearDown() override {
    Free(Screen);
    Free(Device);
  }
  // A failed assertion here returns from Open only, but googletest then skips the test body and
  // still runs TearDown, which finds both pointers set.
  void Open(int32_t width, int32_t height) {
    Device = new TDrawDevice(0);
    Device->SETPARAMS({0, 0, width, height}, {}, false);
    Screen = new T3DScreen;
    Screen->ASSIGNDEVICE(Device);
    ASSERT_TRUE(Screen->GETINITED());
  }
  // Two triangles share the diagonal from top right to bottom left and run in the same direction,
  // so both face the same way.
  void Marker(float x, float y, float w, float h, TFColorA colour) {
    const T3DPoint first[3] = {{x, y, 0}, {x + w, y, 0}, {x, y + h, 0}};
    const T3DPoint second[3] = {{x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}};
    const TFColorA colours[3] = {colour, colour, colour};
    Screen->DRAW2TRIANGLES(first, second, colours);
  }
  // Copies the whole back buffer for each pixel asked for. A failed read gives a default colour
  // rather than a failure of its own, and x and y must lie within the device.
  TFColorA PixelAt(int32_t x, int32_t y) {
    T3DSurface* back = nullptr;
    Screen->RENDERER()->GETBACKBUFFER(back);
    TRect rect = Screen->DEVICERECT();
    TRef<TSysBitmap> bmp(ALLOCSYSBITMAP(rect.Width(), rect.Height(), PF_BGRA8));
    if (!back || !back->GETDATA(bmp.get())) return {};
    return reinterpret_cast<TFColorA*>(bmp->SCANLINE(y))[x];
  }

  // As a member it is in place before SetUp makes the device and outlives TearDown.
  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  TDrawDevice* Device = nullptr;
  T3DScreen* Screen = nullptr;
};

TEST_F(GlScreenTest, ObjectPixelsMapOneToOneAndThroughAVirtualScreen) {
  Screen->BEGINSCENE();
  Screen->CLEAR(kBlack, true);
  Marker(10, 7, 1, 1, kRed);
  Marker(50, 40, 1, 1, kGreen);
  Screen->ENDSCENE(false);
  EXPECT_TRUE(ColourNear(PixelAt(10, 7), kRed));
  EXPECT_TRUE(ColourNear(PixelAt(11, 7), kBlack));
  EXPECT_TRUE(ColourNear(PixelAt(10, 8), kBlack));
  EXPECT_TRUE(ColourNear(PixelAt(50, 40), kGreen));

  // A 128 x 96 virtual screen seen from (16, 8): one object pixel covers two device pixels.
  Screen->BEGINSCENE();
  Screen->CLEAR(kBlack, true);
  // The scale is 128 / 64 = 2 and the origin counts in scaled pixels: x = 20 * 2 - 16 = 24, y = 20
  // * 2 - 8 = 32. The marker therefore fills columns 24 and 25 of rows 32 and 33.
  Screen->SETMATRICES(16, 8, 64, 48, 128, 96);
  Marker(20, 20, 1, 1, kRed);
  Screen->ENDSCENE(false);
  TFloatPoint projected = Screen->PROJECTPOINT({20, 20, 0}, Screen->DEFAULTCAMERA());
  EXPECT_FLOAT_EQ(projected.X, 24);
  EXPECT_FLOAT_EQ(projected.Y, 32);
  for (auto [x, y] : {std::pair{24, 32}, {25, 32}, {24, 33}, {25, 33}})
    EXPECT_TRUE(ColourNear(PixelAt(x, y), kRed)) << x << ", " << y;
  EXPECT_TRUE(ColourNear(PixelAt(26, 32), kBlack));
  EXPECT_TRUE(ColourNear(PixelAt(24, 31), kBlack));
}

TEST_F(GlScreenTest, ATargetPushedAtAnOffsetReceivesThatPartOfThePicture) {
  TRef<TRenderTargetTexture> target(new TRenderTargetTexture(Screen, {32, 32}, false));
  Screen->BEGINSCENE();
  Screen->CLEAR(kBlack, true);
  Screen->SETRENDERTARGET(target.get(), 16, 8);
  EXPECT_EQ(Screen->GETRTCOUNT(), 2);
  Screen->CLEAREX(kBlue, {0, 0, 32, 32});
  Marker(20, 10, 1, 1, kRed);
  Screen->SETRENDERTARGET(nullptr);
  // One call more than there were pushes: the count must stay at 1, with the screen's own target
  // left in place.
  Screen->SETRENDERTARGET(nullptr);
  EXPECT_EQ(Screen->GETRTCOUNT(), 1);
  // The target drawn back where it came from shows the marker at its device pixel.
  Screen->DRAWQUAD(target.get(), {16, 8, 0}, {32, 0, 0}, {0, 32, 0}, {0, 0, 32, 32});
  Screen->ENDSCENE(false);
  EXPECT_TRUE(ColourNear(PixelAt(20, 10), kRed));
  EXPECT_TRUE(ColourNear(PixelAt(21, 10), kBlue));
  EXPECT_TRUE(ColourNear(PixelAt(15, 10), kBlack));

  T3DSurface* surface = target->GPUTEXTURE()->GETSURFACE(0);
  TSysBitmap* bmp = surface->LOCK({}, true);
  ASSERT_NE(bmp, nullptr);
  auto pixel = [&](int32_t x, int32_t y) {
    return reinterpret_cast<TFColorA*>(bmp->SCANLINE(y))[x];
  };
  // The offset is subtracted on the way in: 20 - 16 = 4 and 10 - 8 = 2. Reading the target itself
  // tells a wrong offset from one that drawing it back at the same place would cancel out.
  EXPECT_TRUE(ColourNear(pixel(4, 2), kRed));
  EXPECT_TRUE(ColourNear(pixel(4, 3), kBlue));
  EXPECT_TRUE(ColourNear(pixel(0, 0), kBlue));
  surface->UNLOCK(bmp);
}

TEST_F(GlScreenTest, BoxEdgesFadeOverOnePixelWhereFlaggedAndStaySharpElsewhere) {
  TRef<TBoxAntialiaser> boxes(new TBoxAntialiaser(Screen));
  const TFColorA colours[4] = {kRed, kRed, kRed, kRed};
  Screen->BEGINSCENE();
  Screen->CLEAR(kBlack, true);
  boxes->DRAW({10, 10, 0}, {30, 0, 0}, {0, 20, 0}, colours, AAE_LEFT);
  Screen->ENDSCENE(false);
  // The box covers columns 10 to 39 and rows 10 to 29, so the fade lies in column 9, just outside
  // it, at about half strength.
  TFColorA fringe = PixelAt(9, 20);
  EXPECT_NEAR(fringe.R, 128, 24);
  EXPECT_TRUE(ColourNear(PixelAt(8, 20), kBlack));
  EXPECT_TRUE(ColourNear(PixelAt(10, 20), kRed));
  for (auto [x, y] : {std::pair{39, 20}, {20, 10}, {20, 29}})
    EXPECT_TRUE(ColourNear(PixelAt(x, y), kRed)) << x << ", " << y;
  for (auto [x, y] : {std::pair{40, 20}, {20, 9}, {20, 30}})
    EXPECT_TRUE(ColourNear(PixelAt(x, y), kBlack)) << x << ", " << y;

  Screen->BEGINSCENE();
  Screen->CLEAR(kBlack, true);
  boxes->DRAW({10, 10, 0}, {30, 0, 0}, {0, 20, 0}, colours,
              AAE_LEFT | AAE_TOP | AAE_RIGHT | AAE_BOTTOM);
  Screen->ENDSCENE(false);
  for (auto [x, y] : {std::pair{9, 20}, {40, 20}, {20, 9}, {20, 30}})
    EXPECT_NEAR(PixelAt(x, y).R, 128, 24) << x << ", " << y;
  // Two fades meet at the corner pixel, which must come out weaker than half.
  EXPECT_LT(PixelAt(40, 30).R, 128);
  EXPECT_TRUE(ColourNear(PixelAt(41, 20), kBlack));
  EXPECT_TRUE(ColourNear(PixelAt(25, 20), kRed));
}

TEST_F(GlScreenTest, AfterADeviceLossEachObjectComesBackOnItsNextUse) {
  TRef<TSolidTexture> texture(new TSolidTexture(Screen, {8, 8}, kGreen));
  auto drawTexture = [&] {
    Screen->BEGINSCENE();
    Screen->CLEAR(kBlack, true);
    Screen->DRAWQUAD(texture.get(), {4, 4, 0}, {8, 0, 0}, {0, 8, 0}, {0, 0, 8, 8});
    Screen->ENDSCENE(false);
  };
  drawTexture();
  EXPECT_TRUE(ColourNear(PixelAt(6, 6), kGreen));
  ASSERT_NE(texture->GPUTEXTURE(), nullptr);
  ASSERT_NE(Screen->VERTEXBUFFER()->LIST(), nullptr);

  // Freeing the device must make the screen and its objects drop what they hold on the GPU, while
  // the objects themselves live on.
  FreeAndNil(Device);
  EXPECT_EQ(texture->GPUTEXTURE(), nullptr);
  EXPECT_EQ(Screen->VERTEXBUFFER()->LIST(), nullptr);
  EXPECT_EQ(Screen->RENDERER(), nullptr);

  Device = new TDrawDevice(0);
  Device->SETPARAMS({0, 0, 64, 48}, {}, false);
  Screen->ASSIGNDEVICE(Device);
  // The new colour proves that the texture was filled again: green here would mean old content.
  texture->Colour = kRed;
  drawTexture();
  EXPECT_NE(texture->GPUTEXTURE(), nullptr);
  EXPECT_NE(Screen->VERTEXBUFFER()->LIST(), nullptr);
  EXPECT_TRUE(ColourNear(PixelAt(6, 6), kRed));
}

}  // namespace
}  // namespace sp
