#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DrawerFixtures.h"
#include "GlFixtures.h"
#include "SpyRenderer.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/gl/oglWrapper.h"
#include "render/targets/Dev3DRTPool.h"

namespace sp {
namespace {

using test::ColourNear;
using test::TCallbackItem;
using test::THeadlessDrawerOf;

::testing::AssertionResult RgbNear(TFColorA actual, TFColorA expected, int tolerance = 2) {
  actual.A = expected.A;
  return ColourNear(actual, expected, tolerance);
}

TFColorA Grey(int v) { return {uint8_t(v), uint8_t(v), uint8_t(v), 255}; }

void Box(TDeviceDrawer* d, float x, float y, float w, float h, TFColorA colour) {
  TBoxExtParams box = DEFBOXEXTPARAMS;
  box.Color1 = colour;
  d->DRAWBOX({x, y, 0}, {0, 0}, {w, 0, 0}, {0, h, 0}, box);
}

// Counts the passes it starts.
class TCountingDrawer : public T3DDrawer {
 public:
  int32_t Blurs = 0, Unsharps = 0;
  void STARTUNSHARPING() override {
    ++Unsharps;
    T3DDrawer::STARTUNSHARPING();
  }

 protected:
  void MAKE_BLUR_LEVELS(TDrawItem* item, double radius) override {
    ++Blurs;
    T3DDrawer::MAKE_BLUR_LEVELS(item, radius);
  }
};

using TDrawer = THeadlessDrawerOf<TCountingDrawer>;

class BlurGl : public ::testing::Test {
 protected:
  // One frame with the item drawn through the drawer with its blur.
  std::vector<TFColorA> Draw(TDrawer& drawer, TCallbackItem* item) {
    drawer.Frame([&](T3DDrawer* d) { d->DRAWITEM(item); });
    return drawer.Pixels();
  }
  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
};

TEST_F(BlurGl, AUniformFieldStaysUniformForEveryPath) {
  TDrawer drawer(128, 96);
  // Radius = blur / 1000 here: the mix, the direct pair, its full kernel and one doubling.
  for (float blur : {1000.0f, 4000.0f, 14000.0f, 24000.0f}) {
    SCOPED_TRACE(blur);
    TRef<TCallbackItem> item(
        new TCallbackItem([](TDeviceDrawer* d) { Box(d, 0, 0, 128, 96, Grey(150)); }, blur));
    const auto pixels = Draw(drawer, item.get());
    // Farther from the screen's edge, where the field ends, than the kernels reach.
    for (int32_t y = 26; y < 70; y += 3)
      for (int32_t x = 30; x < 98; x += 3)
        ASSERT_TRUE(RgbNear(drawer.At(pixels, x, y), Grey(150), 2)) << x << ", " << y;
  }
  EXPECT_EQ(drawer->Blurs, 4);
}

TEST_F(BlurGl, ABlurredWhiteSquareSpreadsAndKeepsItsLight) {
  TDrawer drawer(128, 128);
  // Radius 1 (the mix), 6 (the direct pair) and 24 (one doubling at half size).
  for (float blur : {1000.0f, 6000.0f, 24000.0f}) {
    SCOPED_TRACE(blur);
    TRef<TCallbackItem> item(
        new TCallbackItem([](TDeviceDrawer* d) { Box(d, 48, 48, 32, 32, Grey(255)); }, blur));
    const auto pixels = Draw(drawer, item.get());
    double light = 0;
    for (const TFColorA& p : pixels) light += p.G;
    EXPECT_NEAR(light / (32.0 * 32 * 255), 1.0, 0.02);
    // Spread: light outside the square, less at its centre's edge than inside.
    if (blur >= 6000) {
      EXPECT_GT(drawer.At(pixels, 45, 64).G, 10);
      EXPECT_LT(drawer.At(pixels, 48, 64).G, 250);
    }
  }
}

TEST_F(BlurGl, TheBoundsFollowRotatedQuadsAndCornersBehindTheCamera) {
  TDrawer drawer(128, 96);
  TRect rotated, behind, nearer;
  TRef<TCallbackItem> item(new TCallbackItem(
      [&](TDeviceDrawer* d) {
        auto* drawer3 = static_cast<T3DDrawer*>(d);
        // A square turned by 45 degrees around (64, 48), its corners 20 from the centre.
        const float r = 20;
        drawer3->RESETBLURBOUNDS();
        drawer3->UPDATEBLURAROUNDBOX({64, 28, 0}, {r, r, 0}, {-r, r, 0});
        rotated = drawer3->BLURBOUNDS();
        // The camera stands at (64, 48, -96): a corner beyond it reaches the screen's corner.
        drawer3->RESETBLURBOUNDS();
        drawer3->UPDATEBLURAROUNDBOX({60, 40, 0}, {10, 0, 0}, {0, 0, -200});
        behind = drawer3->BLURBOUNDS();
        // Halfway to the camera a quad looks twice as large.
        drawer3->RESETBLURBOUNDS();
        drawer3->UPDATEBLURAROUNDBOX({64, 48, -48}, {10, 0, 0}, {0, 10, 0});
        nearer = drawer3->BLURBOUNDS();
        Box(d, 0, 0, 10, 10, Grey(255));
      },
      20));
  Draw(drawer, item.get());
  EXPECT_EQ(rotated, (TRect{44, 28, 84, 68}));
  EXPECT_EQ(behind, (TRect{0, 0, 128, 40}));
  EXPECT_EQ(nearer, (TRect{64, 48, 84, 68}));
  // The pass's own bounds were put back afterwards.
  EXPECT_TRUE(drawer->BLURBOUNDS().IsEmpty());
}

TEST_F(BlurGl, PassesDoNotNest) {
  TDrawer drawer(64, 64);
  TRef<TCallbackItem> sharpened(
      new TCallbackItem([](TDeviceDrawer* d) { Box(d, 0, 0, 16, 16, Grey(255)); }, -500));
  TRef<TCallbackItem> inner(new TCallbackItem(
      [&](TDeviceDrawer* d) {
        EXPECT_TRUE(static_cast<T3DDrawer*>(d)->BLURINPROGRESS());
        d->DRAWITEM(sharpened.get());
      },
      30));
  TRef<TCallbackItem> outer(
      new TCallbackItem([&](TDeviceDrawer* d) { d->DRAWITEM(inner.get()); }, 30));
  Draw(drawer, outer.get());
  EXPECT_EQ(drawer->Blurs, 1);
  EXPECT_EQ(drawer->Unsharps, 0);
  EXPECT_FALSE(drawer->BLURINPROGRESS());
  // Every target went back to its pool.
  EXPECT_EQ(drawer->PASSPOOL()->FREECOUNT(), 1);
  EXPECT_EQ(drawer->HALFPASSPOOL()->FREECOUNT(), 1);
}

TEST_F(BlurGl, WhatTheItemDoesNotCoverKeepsTheBackground) {
  TDrawer drawer(128, 128);
  const TFColorA background = Grey(100);
  // A blurred square: around it the background, fading into the square's light.
  TRef<TCallbackItem> blurred(
      new TCallbackItem([](TDeviceDrawer* d) { Box(d, 48, 48, 32, 32, Grey(255)); }, 6000));
  drawer.Frame([&](T3DDrawer* d) { d->DRAWITEM(blurred.get()); }, background);
  auto pixels = drawer.Pixels();
  for (int32_t x : {2, 30, 40}) EXPECT_TRUE(RgbNear(drawer.At(pixels, x, 64), background, 2)) << x;
  EXPECT_GT(drawer.At(pixels, 46, 64).G, 100);
  EXPECT_TRUE(RgbNear(drawer.At(pixels, 64, 64), Grey(255), 2));
  // A sharpened square: the rest of the screen is left as it was.
  TRef<TCallbackItem> sharpened(
      new TCallbackItem([](TDeviceDrawer* d) { Box(d, 48, 48, 32, 32, Grey(200)); }, -2000));
  drawer.Frame([&](T3DDrawer* d) { d->DRAWITEM(sharpened.get()); }, background);
  pixels = drawer.Pixels();
  for (int32_t x : {2, 30, 40, 100})
    EXPECT_TRUE(RgbNear(drawer.At(pixels, x, 64), background, 2)) << x;
  EXPECT_TRUE(RgbNear(drawer.At(pixels, 64, 64), Grey(200), 2));
}

// An edge of 100 and 200 across the screen, sharpened by the item's negative blur.
TRef<TCallbackItem> Edge(float blur) {
  return TRef<TCallbackItem>(new TCallbackItem(
      [](TDeviceDrawer* d) {
        Box(d, 0, 0, 32, 64, Grey(100));
        Box(d, 32, 0, 32, 64, Grey(200));
      },
      blur));
}

TEST_F(BlurGl, UnsharpingSteepensAnEdgeByTheAmountOverTenThousand) {
  TDrawer drawer(64, 64);
  // blur -2000: amount 20 in the drawer, 0.2 in the shader; beside the edge the 3 x 3 blur is
  // 125 and 175.
  TRef<TCallbackItem> item = Edge(-2000);
  const auto pixels = Draw(drawer, item.get());
  EXPECT_EQ(drawer->Unsharps, 1);
  EXPECT_TRUE(RgbNear(drawer.At(pixels, 31, 20), Grey(95), 2));
  EXPECT_TRUE(RgbNear(drawer.At(pixels, 32, 20), Grey(205), 2));
  EXPECT_TRUE(RgbNear(drawer.At(pixels, 10, 20), Grey(100), 1));
  EXPECT_TRUE(RgbNear(drawer.At(pixels, 50, 20), Grey(200), 1));
  EXPECT_EQ(drawer->PASSPOOL()->FREECOUNT(), 1);
}

// Mesa's engine answering that only some shaders may be used.
class TPartShaderEngine : public TOpenGLEngine {
 public:
  TShaderAwaliability CANUSESHADER(int32_t) override { return 1; }
};

T3DEngine* AllocPartShaderEngine() { return new TPartShaderEngine; }

TEST_F(BlurGl, WithoutFullShaderSupportTheItemDrawsUnsharpened) {
  const TAllocEngineProc saved = ALLOCENGINE;
  RELEASED3D();
  ALLOCENGINE = AllocPartShaderEngine;
  {
    TDrawer drawer(64, 64);
    TRef<TCallbackItem> item = Edge(-2000);
    const auto pixels = Draw(drawer, item.get());
    EXPECT_EQ(drawer->Unsharps, 1);
    EXPECT_TRUE(RgbNear(drawer.At(pixels, 31, 20), Grey(100), 1));
    EXPECT_TRUE(RgbNear(drawer.At(pixels, 32, 20), Grey(200), 1));
    EXPECT_EQ(drawer->PASSPOOL(), nullptr);
  }
  RELEASED3D();
  ALLOCENGINE = saved;
}

}  // namespace
}  // namespace sp
