#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "DrawerFixtures.h"
#include "GlFixtures.h"
#include "SpyRenderer.h"
#include "presentation/drawing/TransitionFilter.h"
#include "presentation/effects/mvTesTypes2.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/targets/Dev3DRTPool.h"
#include "render/tiles/Dev3DExt2.h"

namespace sp {
namespace {

using test::ColourNear;
using test::MakePicture;
using test::SolidPicture;
using test::TCallbackItem;
using test::THeadlessDrawer;
using test::THeadlessDrawerOf;

constexpr TFColorA kBlack{0, 0, 0, 255};
constexpr TFColorA kWhite{255, 255, 255, 255};
constexpr TFColorA kRed{0, 0, 255, 255};
constexpr TFColorA kBlue{255, 0, 0, 255};
constexpr TFColorA kGreen{0, 255, 0, 255};

// The colour channels within tolerance; the back buffer's alpha is whatever blending left there.
::testing::AssertionResult RgbNear(TFColorA actual, TFColorA expected, int tolerance = 2) {
  actual.A = expected.A;
  return ColourNear(actual, expected, tolerance);
}

// Draws the picture (or its source rectangle) with its top-left at (x, y), each pixel of the
// full-size picture sx by sy screen pixels.
void DrawAt(TDeviceDrawer* d, TImage* image, float x, float y, float sx, float sy,
            const TBitmapExtParams& params = DEFBITMAPEXTPARAMS) {
  const TFloatPoint corner = ISFLOATRECTEMPTY(params.SrcRect)
                                 ? TFloatPoint{0, 0}
                                 : TFloatPoint{params.SrcRect.Left, params.SrcRect.Top};
  d->DRAWIMAGE(image, {x, y, 0}, corner, {sx, 0, 0}, {0, sy, 0}, params);
}

void Box(TDeviceDrawer* d, float x, float y, float w, float h, TFColorA colour) {
  TBoxExtParams box = DEFBOXEXTPARAMS;
  box.Color1 = colour;
  d->DRAWBOX({x, y, 0}, {0, 0}, {w, 0, 0}, {0, h, 0}, box);
}

TMultiTexture6* TextureOf(T3DDrawer* d, TImage* image,
                          const TBitmapExtParams& params = DEFBITMAPEXTPARAMS) {
  return d->GETIMAGETEXTURE(image, params);
}

class DrawManagerGl : public ::testing::Test {
 protected:
  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
};

TEST_F(DrawManagerGl, APictureDrawnOneToOneAcrossTileSeamsEqualsItsSource) {
  THeadlessDrawer d(640, 320);
  ASSERT_TRUE(d->GETINITED());
  auto colour = [](int32_t x, int32_t y) {
    return TFColorA{uint8_t(x * 7 + y), uint8_t(y * 5 + x / 3), uint8_t((x + y) * 3), 255};
  };
  TRef<TImage> picture = MakePicture(600, 300, colour);
  EXPECT_TRUE(d.Frame([&](T3DDrawer* dr) { DrawAt(dr, picture.get(), 0, 0, 1, 1); }));
  // Two tiles side by side: the seam lies between pixels 509 and 510.
  EXPECT_EQ(TextureOf(d.get(), picture.get())->TILECOUNT(), 2);
  const std::vector<TFColorA> pixels = d.Pixels();
  ASSERT_EQ(pixels.size(), 640u * 320u);
  int32_t bad = 0;
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 600; ++x) {
      auto near = ColourNear(d.At(pixels, x, y), colour(x, y), 1);
      if (!near && ++bad <= 5) ADD_FAILURE() << x << ", " << y << ": " << near.message();
    }
  EXPECT_EQ(bad, 0);
  EXPECT_TRUE(ColourNear(d.At(pixels, 620, 100), kBlack, 0));
  EXPECT_TRUE(ColourNear(d.At(pixels, 300, 310), kBlack, 0));
}

TEST_F(DrawManagerGl, ScaledAndReducedPicturesStayWithinTheFiltersTolerance) {
  THeadlessDrawer d(600, 400);
  // Smooth ramps, so that bilinear filtering and mip averaging reproduce them closely.
  TRef<TImage> ramp = MakePicture(600, 256, [](int32_t x, int32_t y) {
    return TFColorA{128, uint8_t(y), uint8_t(x * 255 / 599), 255};
  });
  // Drawn at half size from the full picture, and at full size from level 1: the vectors span
  // one pixel of the full-size picture either way.
  TBitmapExtParams level1 = DEFBITMAPEXTPARAMS;
  level1.Level = 1;
  d.Frame([&](T3DDrawer* dr) {
    DrawAt(dr, ramp.get(), 0, 0, 0.5f, 0.5f);
    DrawAt(dr, ramp.get(), 0, 140, 1, 1, level1);
  });
  EXPECT_EQ(TextureOf(d.get(), ramp.get(), level1)->SourceRect.Width(), 300);
  const std::vector<TFColorA> pixels = d.Pixels();
  int32_t bad = 0;
  for (int32_t y = 1; y < 127; y += 3)
    for (int32_t x = 1; x < 299; x += 3) {
      // Pixel centre (x + 0.5) of the half-size quad shows picture position 2x + 1.
      const TFColorA expected{128, uint8_t(std::lround(2 * y + 0.5)),
                              uint8_t(std::lround((2 * x + 0.5) * 255 / 599)), 255};
      if (!ColourNear(d.At(pixels, x, y), expected, 2)) ++bad;
    }
  for (int32_t y = 142; y < 394; y += 3)
    for (int32_t x = 2; x < 598; x += 3) {
      const TFColorA expected{128, uint8_t(std::lround(y - 140 + 0.0)),
                              uint8_t(std::lround(x * 255.0 / 599)), 255};
      if (!ColourNear(d.At(pixels, x, y), expected, 2)) ++bad;
    }
  EXPECT_EQ(bad, 0);
}

// A picture whose image says it needs fewer pixels than its level holds is reduced before it is
// tiled: smaller tiles, the same place on the screen and the same pixels (ramps, and a sharp step
// that falls between screen pixels) as the level drawn unreduced, at every level and crop.
TEST_F(DrawManagerGl, APictureReducedToWhatTheScreenNeedsIsDrawnInPlaceWithTheSamePixels) {
  THeadlessDrawer d(640, 320);
  TRef<TImage> picture = MakePicture(600, 300, [](int32_t x, int32_t y) {
    return TFColorA{uint8_t(x * 255 / 599), uint8_t(y * 255 / 299), uint8_t(x < 300 ? 40 : 220),
                    255};
  });
  struct Case {
    int32_t Level;
    TSize Fit;
    float Scale;
    TFloatRect Crop;
    TSize Texture;
    // Level 1 spreads the step over two texels, which bilinear sampling and area averaging
    // weigh a little differently.
    int Tolerance;
  } cases[] = {
      {0, {300, 150}, 0.5f, {}, {300, 150}, 2},
      {0, {200, 90}, 1 / 3.0f, {}, {200, 100}, 2},  // the larger need keeps the shape
      {1, {200, 100}, 1 / 3.0f, {150, 60, 540, 270}, {200, 100}, 5},
      {1, {400, 200}, 2 / 3.0f, {}, {300, 150}, 0},  // needs all of level 1: kept as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.Level << ", scale " << c.Scale);
    TBitmapExtParams plain = DEFBITMAPEXTPARAMS;
    plain.Level = c.Level;
    plain.SrcRect = c.Crop;
    TBitmapExtParams fitted = plain;
    fitted.FitSize = c.Fit;
    d.Frame([&](T3DDrawer* dr) { DrawAt(dr, picture.get(), 10, 10, c.Scale, c.Scale, plain); });
    const std::vector<TFColorA> before = d.Pixels();
    d.Frame([&](T3DDrawer* dr) { DrawAt(dr, picture.get(), 10, 10, c.Scale, c.Scale, fitted); });
    const std::vector<TFColorA> after = d.Pixels();
    EXPECT_EQ(TextureOf(d.get(), picture.get(), fitted)->SourceRect.Width(), c.Texture.cx);
    EXPECT_EQ(TextureOf(d.get(), picture.get(), fitted)->SourceRect.Height(), c.Texture.cy);
    int32_t bad = 0;
    for (int32_t y = 0; y < 320; ++y)
      for (int32_t x = 0; x < 640; ++x) {
        auto near = RgbNear(d.At(after, x, y), d.At(before, x, y), c.Tolerance);
        if (!near && ++bad <= 3) ADD_FAILURE() << x << ", " << y << ": " << near.message();
      }
    EXPECT_EQ(bad, 0);
    d->UNLOADIMAGE(picture.get());
  }
}

TEST_F(DrawManagerGl, EdgeAntialiasingSoftensOnlyThePicturesOwnEdges) {
  THeadlessDrawer d(640, 160);
  TRef<TImage> white = SolidPicture(600, 100, kWhite);
  TBitmapExtParams soft = DEFBITMAPEXTPARAMS;
  soft.Antialias = true;
  d.Frame([&](T3DDrawer* dr) { DrawAt(dr, white.get(), 20, 20, 1, 1); });
  const std::vector<TFColorA> hard = d.Pixels();
  d.Frame([&](T3DDrawer* dr) { DrawAt(dr, white.get(), 20, 20, 1, 1, soft); });
  const std::vector<TFColorA> smooth = d.Pixels();
  // Along the seam between the tiles (picture columns 509 and 510) nothing changes.
  for (int32_t x : {527, 528, 529, 530, 531, 532})
    for (int32_t y : {20, 21, 70, 118, 119}) {
      EXPECT_TRUE(ColourNear(d.At(smooth, x, y), d.At(hard, x, y), 1)) << x << ", " << y;
      EXPECT_TRUE(ColourNear(d.At(smooth, x, y), kWhite, 1)) << x << ", " << y;
    }
  // One pixel outside each outer edge gets a soft fringe, in both tiles.
  for (auto [x, y] : {std::pair{19, 70}, {620, 70}, {100, 19}, {100, 120}, {560, 19}, {560, 120}}) {
    EXPECT_TRUE(ColourNear(d.At(hard, x, y), kBlack, 0)) << x << ", " << y;
    const TFColorA fringe = d.At(smooth, x, y);
    EXPECT_GT(fringe.R, 40) << x << ", " << y;
    EXPECT_LT(fringe.R, 215) << x << ", " << y;
  }
}

TEST_F(DrawManagerGl, OpacityTintPointFilteringLodBiasAndSourceRectangles) {
  THeadlessDrawer d(128, 64);
  TRef<TImage> white = SolidPicture(20, 20, kWhite);
  TRef<TImage> stripes =
      MakePicture(4, 1, [](int32_t x, int32_t) { return x % 2 ? kWhite : kBlack; });
  TRef<TImage> halves =
      MakePicture(100, 50, [](int32_t x, int32_t) { return x < 50 ? kRed : kBlue; });
  TBitmapExtParams half = DEFBITMAPEXTPARAMS;
  half.Opacity = 50;
  TBitmapExtParams tinted = DEFBITMAPEXTPARAMS;
  tinted.UseColor = true;
  tinted.Color = FCOLOR(255, 0, 0);
  TBitmapExtParams point = DEFBITMAPEXTPARAMS;
  point.Filtering = 0;
  point.LodBias = -0.5f;
  TBitmapExtParams right = DEFBITMAPEXTPARAMS;
  right.SrcRect = {50, 0, 100, 50};
  d.Frame([&](T3DDrawer* dr) {
    DrawAt(dr, white.get(), 0, 0, 1, 1, half);
    DrawAt(dr, white.get(), 20, 0, 1, 1, tinted);
    DrawAt(dr, stripes.get(), 0, 30, 16, 16);
    DrawAt(dr, stripes.get(), 64, 30, 16, 16, point);
    DrawAt(dr, halves.get(), 40, 0, 0.8f, 0.4f, right);
  });
  const std::vector<TFColorA> px = d.Pixels();
  // Opacity 50 is alpha 128 (127.5 to even).
  EXPECT_TRUE(RgbNear(d.At(px, 10, 10), {128, 128, 128, 255}, 1));
  EXPECT_TRUE(ColourNear(d.At(px, 30, 10), kRed, 1));
  // At the first stripe's right end: a blend when filtered, pure black with point filtering.
  EXPECT_GT(d.At(px, 14, 38).R, 30);
  EXPECT_LT(d.At(px, 14, 38).R, 225);
  EXPECT_TRUE(ColourNear(d.At(px, 64 + 14, 38), kBlack, 1));
  EXPECT_TRUE(ColourNear(d.At(px, 64 + 17, 38), kWhite, 1));
  // Only the blue half of the picture is drawn.
  for (int32_t x : {41, 60, 78}) EXPECT_TRUE(ColourNear(d.At(px, x, 10), kBlue, 1)) << x;
  // The parameters reach the tiles.
  TTextureTile* tile = TextureOf(d.get(), stripes.get(), point)->TILE(0);
  EXPECT_TRUE(tile->PointFilter);
  EXPECT_FLOAT_EQ(tile->MipLodBias, -0.5f);
}

TEST_F(DrawManagerGl, AGpuProducedTextureInThePicturesTagsIsDrawnDirectly) {
  THeadlessDrawer d(64, 48);
  TRef<TImage> picture = SolidPicture(16, 16, kRed);
  // An effect buffer: a premultiplied render target.
  auto* target = new TRenderTargetTexture(d->SCREEN(), {32, 32}, true);
  picture->GETTAGS()->ADD(target);
  TBitmapExtParams soft = DEFBITMAPEXTPARAMS;
  soft.Antialias = true;
  d.Frame([&](T3DDrawer* dr) {
    dr->SCREEN()->SETRENDERTARGET(target);
    dr->SCREEN()->CLEAREX(kGreen, {0, 0, 32, 32});
    dr->SCREEN()->SETRENDERTARGET(nullptr);
    dr->DRAWIMAGE(picture.get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, DEFBITMAPEXTPARAMS);
    dr->DRAWIMAGE(picture.get(), {40, 10, 0}, {0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, soft);
  });
  const std::vector<TFColorA> px = d.Pixels();
  EXPECT_TRUE(RgbNear(d.At(px, 10, 10), kGreen));
  EXPECT_TRUE(RgbNear(d.At(px, 31, 31), kGreen));
  EXPECT_TRUE(RgbNear(d.At(px, 33, 10), kBlack, 0));
  EXPECT_TRUE(RgbNear(d.At(px, 48, 18), kGreen));
  // Antialiased: a soft fringe one pixel outside.
  EXPECT_GT(d.At(px, 39, 18).G, 40);
  EXPECT_LT(d.At(px, 39, 18).G, 215);
  // No tiled texture was made for the picture.
  EXPECT_EQ(FINDTEXTURESTORE(picture.get()), nullptr);
}

TEST_F(DrawManagerGl, TheSamePicturesParametersShareOneTextureAndAnotherGridMakesASecond) {
  THeadlessDrawer d(64, 48);
  TRef<TImage> picture = SolidPicture(40, 20, kBlue);
  TBitmapExtParams grid = DEFBITMAPEXTPARAMS;
  grid.Columns = 2;
  EXPECT_EQ(MULTITEXTUREKEY(DEFBITMAPEXTPARAMS), u"MultiTexID: 0:1:1:False:False");
  grid.Rows = 0;
  grid.Animated = true;
  EXPECT_EQ(MULTITEXTUREKEY(grid), u"MultiTexID: 0:2:1:False:True");
  grid.Animated = false;
  d.Frame([&](T3DDrawer* dr) {
    DrawAt(dr, picture.get(), 0, 0, 1, 1);
    DrawAt(dr, picture.get(), 0, 20, 1, 1);
  });
  TTextureStore2* store = FINDTEXTURESTORE(picture.get());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->COUNT(), 1);
  d.Frame([&](T3DDrawer* dr) { DrawAt(dr, picture.get(), 0, 0, 1, 1, grid); });
  EXPECT_EQ(FINDTEXTURESTORE(picture.get()), store);
  EXPECT_EQ(store->COUNT(), 2);
  d->UNLOADIMAGE(picture.get());
  EXPECT_EQ(FINDTEXTURESTORE(picture.get()), nullptr);
}

// Two images of one picture (a slide shown in two passes) draw with the same tiles, uploaded
// once; unloading one leaves the other's picture on the screen, and the last unload gives the
// tiles back to the pool.
TEST_F(DrawManagerGl, ImagesOfOnePictureShareItsTilesUntilTheLastIsUnloaded) {
  THeadlessDrawer d(64, 48);
  TRef<TImage> first = SolidPicture(40, 20, kBlue);
  TRef<TImage> second(first->DUPLICATE());
  d->PRELOADIMAGE(first.get(), DEFBITMAPEXTPARAMS);
  d->PRELOADIMAGE(second.get(), DEFBITMAPEXTPARAMS);
  TMultiTexture6* shared = TextureOf(d.get(), first.get());
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(TextureOf(d.get(), second.get()), shared);
  auto tiles = [&](bool withTexture, bool free = false) {
    int32_t count = 0;
    TTextureManager6* manager = d->TEXTUREMANAGER();
    for (int32_t i = 0; i < manager->ClassCount; ++i) {
      TList* all = free ? manager->Classes[i]->FreeTiles : manager->Classes[i]->AllTiles;
      for (int32_t j = 0; j < all->GetCount(); ++j)
        count +=
            !withTexture || static_cast<TTextureTile*>(all->GETITEMS(j))->GPUTEXTURE() != nullptr;
    }
    return count;
  };
  EXPECT_EQ(tiles(false), 1);

  d->UNLOADIMAGE(first.get());
  d.Frame([&](T3DDrawer* dr) { DrawAt(dr, second.get(), 0, 0, 1, 1); });
  EXPECT_TRUE(RgbNear(d.At(d.Pixels(), 10, 10), kBlue));
  EXPECT_EQ(tiles(false), 1);
  EXPECT_EQ(tiles(true), 1);

  EXPECT_EQ(tiles(false, true), 0);

  d->UNLOADIMAGE(second.get());
  EXPECT_EQ(tiles(false, true), 1);
  EXPECT_EQ(first->Store->GETTAGS()->GetCount(), 0);
}

TEST_F(DrawManagerGl, AnAnimatedPicturesCellIsDrawnFromItsBorderedView) {
  THeadlessDrawer d(64, 48);
  // Four cells of 10 x 10 in a row: red, green, blue, white.
  const TFColorA cells[4] = {kRed, kGreen, kBlue, kWhite};
  TRef<TImage> sheet = MakePicture(40, 10, [&](int32_t x, int32_t) { return cells[x / 10]; });
  TBitmapExtParams frame = DEFBITMAPEXTPARAMS;
  frame.Animated = true;
  frame.Columns = 4;
  // The third cell as the image object hands it over: in its bordered view, one pixel in from
  // the cell's border and two more for each border pair before it.
  frame.SrcRect = {25, 1, 35, 11};
  d.Frame([&](T3DDrawer* dr) { DrawAt(dr, sheet.get(), 0, 0, 4, 4, frame); });
  const std::vector<TFColorA> px = d.Pixels();
  for (auto [x, y] : {std::pair{2, 2}, {20, 20}, {37, 37}})
    EXPECT_TRUE(ColourNear(d.At(px, x, y), kBlue, 1)) << x << ", " << y;
  EXPECT_EQ(TextureOf(d.get(), sheet.get(), frame)->VIEW()->Width, 48);
}

TEST_F(DrawManagerGl, EveryBoxStyleHasItsCornerColours) {
  THeadlessDrawer d(64, 64);
  const TFColorA c1 = kRed, c2 = kBlue, m{127, 0, 127, 255};
  const TFColorA table[9][4] = {{c1, m, m, c2},   {m, c1, c2, m},   {c2, m, m, c1},
                                {m, c2, c1, m},   {c2, c2, c1, c1}, {c1, c1, c2, c2},
                                {c1, c2, c1, c2}, {c2, c1, c2, c1}, {c1, c1, c1, c1}};
  const std::pair<int32_t, int32_t> corners[4] = {{0, 0}, {63, 0}, {0, 63}, {63, 63}};
  for (int32_t style : {0, 1, 2, 3, 4, 5, 6, 7, 8, 12}) {
    TBoxExtParams box = DEFBOXEXTPARAMS;
    box.Style = uint8_t(style);
    box.Color1 = c1;
    box.Color2 = c2;
    d.Frame([&](T3DDrawer* dr) {
      dr->DRAWBOX({32, 32, 0}, {0.5f, 0.5f}, {64, 0, 0}, {0, 64, 0}, box);
    });
    const std::vector<TFColorA> px = d.Pixels();
    // A style outside the table is drawn solid.
    const auto& row = table[std::min(style, 8)];
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(ColourNear(d.At(px, corners[i].first, corners[i].second), row[i], 6))
          << "style " << style << " corner " << i;
  }
}

TEST_F(DrawManagerGl, BoxOpacityEdgesBordersAndRectangles) {
  THeadlessDrawer d(64, 64);
  TBoxExtParams faint = DEFBOXEXTPARAMS;
  faint.Color1 = kWhite;
  faint.Opacity = 40;
  TBoxExtParams none = faint;
  none.Opacity = 0;
  TBoxExtParams soft = DEFBOXEXTPARAMS;
  soft.Color1 = kWhite;
  soft.EdgeAntialias[0] = true;  // the left edge only
  soft.ScaleU = 2;
  d.Frame([&](T3DDrawer* dr) {
    dr->DRAWBOX({0, 0, 0}, {0, 0}, {20, 0, 0}, {0, 10, 0}, faint);
    dr->DRAWBOX({0, 10, 0}, {0, 0}, {20, 0, 0}, {0, 10, 0}, none);
    // Scaled to 20 wide: from 30 to 50, soft on its left only.
    dr->DRAWBOX({30, 0, 0}, {0, 0}, {10, 0, 0}, {0, 10, 0}, soft);
    dr->DRAWBORDERBOXES({10, 24, 0}, {0, 0}, {4, 3}, {40, 30}, kGreen, 100, false);
    dr->DRAWBORDERBOXES({0, 0, 0}, {0, 0}, {0, 3}, {40, 30}, kRed, 100, false);
    dr->DRAWRECT({52, 24}, {60, 30}, kBlue);
  });
  const std::vector<TFColorA> px = d.Pixels();
  // Opacity 40 of alpha 255 is alpha 102.
  EXPECT_TRUE(RgbNear(d.At(px, 5, 5), {102, 102, 102, 255}, 1));
  EXPECT_TRUE(ColourNear(d.At(px, 5, 15), kBlack, 0));
  const TFColorA fringe = d.At(px, 29, 5);
  EXPECT_GT(fringe.R, 40);
  EXPECT_LT(fringe.R, 215);
  EXPECT_TRUE(ColourNear(d.At(px, 50, 5), kBlack, 0));
  EXPECT_TRUE(ColourNear(d.At(px, 49, 5), kWhite, 1));
  // Border strips: left 10..14, right 46..50, top 24..27, bottom 51..54; inside stays black.
  for (auto [x, y] : {std::pair{11, 40}, {48, 40}, {30, 25}, {30, 53}})
    EXPECT_TRUE(ColourNear(d.At(px, x, y), kGreen, 1)) << x << ", " << y;
  for (auto [x, y] : {std::pair{15, 40}, {30, 28}, {30, 50}, {9, 40}, {51, 40}})
    EXPECT_TRUE(ColourNear(d.At(px, x, y), kBlack, 0)) << x << ", " << y;
  EXPECT_TRUE(ColourNear(d.At(px, 55, 27), kBlue, 1));
  EXPECT_TRUE(ColourNear(d.At(px, 61, 27), kBlack, 0));
}

// Records where pictures are drawn and how items are routed to the blur passes.
class TRoutingDrawer : public T3DDrawer {
 public:
  void DRAWIMAGE(TImage* image, T3DPoint pos, TFloatPoint center, T3DVector u, T3DVector v,
                 const TBitmapExtParams& params) override {
    Images.push_back(pos);
    T3DDrawer::DRAWIMAGE(image, pos, center, u, v, params);
  }
  void STARTUNSHARPING() override { Log.push_back("start"); }
  void ENDUNSHARPING(float amount) override { Log.push_back("end " + std::to_string(amount)); }
  void MAKE_BLUR_LEVELS(TDrawItem* item, double radius) override {
    Log.push_back("blur " + std::to_string(radius));
    T3DDrawer::MAKE_BLUR_LEVELS(item, radius);
  }
  std::vector<T3DPoint> Images;
  std::vector<std::string> Log;
};

TEST_F(DrawManagerGl, AWhiteMaskShowsAViewportsContentAndABlackOneHidesIt) {
  THeadlessDrawer d(64, 48);
  TRef<TCallbackItem> content(
      new TCallbackItem([](TDeviceDrawer* dr) { Box(dr, 0, 0, 64, 48, kRed); }));
  TRef<TCallbackItem> leftMask(
      new TCallbackItem([](TDeviceDrawer* dr) { Box(dr, 0, 0, 32, 48, kWhite); }));
  TRef<TCallbackItem> blackMask(
      new TCallbackItem([](TDeviceDrawer* dr) { Box(dr, 0, 0, 64, 48, kBlack); }));
  int32_t nesting = -1;
  TRef<TCallbackItem> probe(new TCallbackItem([&](TDeviceDrawer* dr) {
    nesting = static_cast<T3DDrawer*>(dr)->MASKNESTING();
    Box(dr, 0, 0, 64, 48, kWhite);
  }));
  d.Frame([&](T3DDrawer* dr) {
    dr->DRAWVIEWPORT(content.get(), leftMask.get(), nullptr, 100);
    Box(dr, 0, 40, 64, 8, kGreen);
  });
  std::vector<TFColorA> px = d.Pixels();
  EXPECT_TRUE(ColourNear(d.At(px, 10, 20), kRed, 2));
  EXPECT_TRUE(ColourNear(d.At(px, 50, 20), kBlack, 2));
  // Drawing goes on at 1:1 after the viewport.
  EXPECT_TRUE(ColourNear(d.At(px, 50, 44), kGreen, 1));
  EXPECT_TRUE(ColourNear(d.At(px, 50, 39), kBlack, 1));

  d.Frame(
      [&](T3DDrawer* dr) {
        dr->DRAWVIEWPORT(content.get(), blackMask.get(), nullptr, 100);
        dr->DRAWVIEWPORT(content.get(), probe.get(), nullptr, 50);
      },
      kBlue);
  px = d.Pixels();
  // Hidden by black, then half of the content over the blue background.
  EXPECT_TRUE(RgbNear(d.At(px, 10, 20), {128, 0, 127, 255}, 3));
  EXPECT_EQ(nesting, 1);
  EXPECT_EQ(d->MASKNESTING(), 0);
  EXPECT_EQ(d->SHAREDPOOL()->FREECOUNT(), 2);
}

TEST_F(DrawManagerGl, ATileImageCoversTheWholeViewportTarget) {
  THeadlessDrawerOf<TRoutingDrawer> d(600, 600);
  TRef<TImage> tile = SolidPicture(300, 300, kGreen);
  d.Frame([&](TRoutingDrawer* dr) { dr->DRAWVIEWPORT(nullptr, nullptr, tile.get(), 100); });
  // The pool's target is 1024 x 1024: tiles at 0, 300, 600 and 900 in each direction.
  std::vector<std::pair<float, float>> at;
  for (const T3DPoint& p : d->Images) at.emplace_back(p.X, p.Y);
  std::vector<std::pair<float, float>> expected;
  for (float y : {0, 300, 600, 900})
    for (float x : {0, 300, 600, 900}) expected.emplace_back(x, y);
  EXPECT_EQ(at, expected);
}

TEST_F(DrawManagerGl, BlurredAndSharpenedItemsAreRoutedToTheirPasses) {
  THeadlessDrawerOf<TRoutingDrawer> d(64, 48);
  std::vector<std::string> drawn;
  TRef<TCallbackItem> inner(
      new TCallbackItem([&](TDeviceDrawer*) { drawn.push_back("inner"); }, 3));
  TRef<TCallbackItem> blurred(new TCallbackItem(
      [&](TDeviceDrawer* dr) {
        drawn.push_back("blurred");
        dr->DRAWITEM(inner.get());
      },
      5));
  TRef<TCallbackItem> sharpened(
      new TCallbackItem([&](TDeviceDrawer*) { drawn.push_back("sharpened"); }, -20));
  TRef<TCallbackItem> plain(new TCallbackItem([&](TDeviceDrawer*) { drawn.push_back("plain"); }));
  auto frame = [&] {
    d.Frame([&](TRoutingDrawer* dr) {
      dr->DRAWITEM(blurred.get());
      dr->DRAWITEM(sharpened.get());
      dr->DRAWITEM(plain.get());
    });
  };
  frame();
  EXPECT_EQ(d->Log, (std::vector<std::string>{"blur 0.005000", "start", "end 0.200000"}));
  // The item inside a blur pass is not routed again.
  EXPECT_EQ(drawn, (std::vector<std::string>{"blurred", "inner", "sharpened", "plain"}));

  // A virtual width of twice the device doubles both.
  d->Log.clear();
  d->SETVIRTUALRENDERSIZE({128, 96});
  EXPECT_DOUBLE_EQ(d->WIDTHFORBLUR(), 2.0);
  frame();
  EXPECT_EQ(d->Log, (std::vector<std::string>{"blur 0.010000", "start", "end 0.400000"}));
  // Outside a frame nothing is routed: the item opens a frame of its own.
  d->Log.clear();
  d->DRAWITEM(sharpened.get());
  EXPECT_TRUE(d->Log.empty());
}

TEST_F(DrawManagerGl, TheVirtualRenderSizeAndTheEditorParametersPlaceTheSlide) {
  THeadlessDrawer d(64, 48);
  d->SETVIEWPORT({10, 10, 50, 40});
  d->SETVIRTUALRENDERSIZE({21, 11});
  EXPECT_TRUE(d->VirtualRenderSizeSet);
  // Centred on the old viewport, 19.5 rounded to even.
  EXPECT_EQ(d->Viewport, (TRect{20, 20, 41, 31}));
  d->SETVIEWPORT({});

  // An editor showing the slide's top-left quarter: one slide pixel is two device pixels.
  d.Frame([&](T3DDrawer* dr) {
    dr->SETEDITORPARAMS({0, 0, 32, 24}, {64, 48}, {32, 24, -48}, true);
    Box(dr, 10, 10, 1, 1, kRed);
  });
  std::vector<TFColorA> px = d.Pixels();
  for (auto [x, y] : {std::pair{20, 20}, {21, 21}})
    EXPECT_TRUE(ColourNear(d.At(px, x, y), kRed, 1));
  for (auto [x, y] : {std::pair{19, 20}, {22, 21}, {10, 10}})
    EXPECT_TRUE(ColourNear(d.At(px, x, y), kBlack, 0)) << x << ", " << y;
  EXPECT_EQ(d->EditorRect.Right, 32);
}

// The first frame after the device grew is drawn at the new size: the hider's bars beside a
// viewport laid out for it reach the new edges, where the frame before the resize never drew.
TEST_F(DrawManagerGl, TheFirstFrameAfterTheDeviceGrewHasTheHiderAtItsNewEdges) {
  THeadlessDrawer d(32, 16);
  ASSERT_TRUE(d.Frame([](T3DDrawer*) {}));
  d.Device->SETPARAMS({0, 0, 48, 24}, {}, false);
  d->SETVIEWPORT({8, 0, 40, 18});
  ASSERT_TRUE(d.Frame([](T3DDrawer* dr) { dr->DRAWHIDER({255, 0, 0}); }));
  const std::vector<TFColorA> px = test::FramePixels(d.get(), 48, 24);
  ASSERT_EQ(px.size(), 48u * 24u);
  const auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * 48 + size_t(x)]; };
  for (auto [x, y] : {std::pair{2, 8}, {45, 8}, {20, 21}, {46, 22}})
    EXPECT_TRUE(RgbNear(at(x, y), kBlue, 0)) << "the hider at " << x << ", " << y;
  EXPECT_TRUE(RgbNear(at(24, 8), kBlack, 0)) << "the viewport";
}

TEST_F(DrawManagerGl, ASnapshotReadsTheFrameTheRightWayUp) {
  THeadlessDrawer d(32, 16);
  d.Frame([&](T3DDrawer* dr) {
    Box(dr, 0, 0, 32, 8, kRed);
    Box(dr, 0, 8, 32, 8, kBlue);
  });
  TRef<TImage> shot(d->GETIMAGE());
  ASSERT_TRUE(shot);
  TBitmap* bmp = shot->GETORIGINALBITMAP();
  ASSERT_EQ(bmp->PixelFormat, PF_BGR8);
  EXPECT_EQ(bmp->SCANLINE(0)[2], 255);
  EXPECT_EQ(bmp->SCANLINE(0)[0], 0);
  EXPECT_EQ(bmp->SCANLINE(15)[0], 255);
  EXPECT_EQ(bmp->SCANLINE(15)[2], 0);
  // Outside snapshot mode the buffer is not read.
  d->SnapshotMode = false;
  TRef<TSysBitmap> untouched(ALLOCSYSBITMAP(32, 16, PF_BGRA8));
  untouched->FILLRECT(untouched->BOUNDS(), {1, 2, 3, 4});
  EXPECT_TRUE(d->GETBUFFER(untouched.get()));
  EXPECT_EQ(untouched->SCANLINE(0)[0], 1);
}

// What the factory hook was given.
struct TSeenFilterArgs {
  TRect Rect;
  double Length = 0, Edge = 0;
};

// A transition filter that records what the drawer asks of it.
class TFakeFilter : public TTransitionFilter {
 public:
  TFakeFilter(TTransitionRole role, std::vector<std::string>& log) : Role(role), Log(log) {}
  float GetLength() const override { return 1000; }
  double GetInvLength() const override { return 0.001; }
  float GetPhase() const override { return std::clamp(Phase, 0.0f, 1000.0f); }
  bool GetReverse() const override { return Reverse; }
  bool GetExpandEdges() const override { return true; }
  void SetOutRect(const TRect& rect) override { OutRect = rect; }
  TTransitionRole GetRole() const override { return Role; }
  void SETPHASEOFFS(float phase) override { Phase = phase; }
  void GENPHASE(TEffController*) override {
    Log.push_back("genphase");
    if (Raise) throw std::runtime_error("filter failed");
  }
  void PERFORMENDDRAW(TDeviceDrawer*) override {}
  TFlatVector GETPREVOFFS(const TRect&) override { return {-7, 0}; }
  TTransitionRole Role;
  std::vector<std::string>& Log;
  float Phase = -1;
  bool Reverse = false;
  bool Raise = false;
  TRect OutRect;
};

// An effecter that renders each controller's item at once, into the log.
class TFakeEffecter : public TCustomD3DEffecter {
 public:
  void SETVIEWPORT(const TRect& rect) override { Viewport = rect; }
  void INITCELLS(bool) override { Log->push_back("init"); }
  void CLEARCELLS() override { Log->push_back("clear"); }
  void DRAWTOBUFFER(const TDrawProc& draw, bool) override { draw(); }
  void SWAP() override {}
  TCustomTexture* GETBUFFER(int32_t) const override { return nullptr; }
  void DISCARDBATCHES() override { Log->push_back("discard"); }
  TEffController* GETEFFECTCONTROLLER(const TDrawProc& draw, bool expandEdges) override {
    Log->push_back(expandEdges ? "controller expanded" : "controller");
    draw();
    return nullptr;
  }
  TRect Viewport;
  static inline std::vector<std::string>* Log = nullptr;
};

class FilteredDrawing : public DrawManagerGl {
 protected:
  void SetUp() override {
    SavedFilter = GETTRANSITIONFILTER;
    SavedEffecter = ALLOCD3DEFFECTER;
    TFakeEffecter::Log = &Log;
    Role = trMasked;
    Made = 0;
    GETTRANSITIONFILTER = [](const TRect& rect, const TTesEffect* effect, double length,
                             double edge, TDrawItem*, bool) -> TTransitionFilter* {
      ++Made;
      Seen = {rect, length, edge};
      if (!effect) return nullptr;
      return new TFakeFilter(Role, *TFakeEffecter::Log);
    };
    ALLOCD3DEFFECTER = [](T3DScreen*, TRenderTargetManager* pool) -> TCustomD3DEffecter* {
      return pool ? new TFakeEffecter : nullptr;
    };
  }
  void TearDown() override {
    GETTRANSITIONFILTER = SavedFilter;
    ALLOCD3DEFFECTER = SavedEffecter;
    TFakeEffecter::Log = nullptr;
  }
  TRef<TCallbackItem> Item(const std::string& name) {
    return TRef<TCallbackItem>(new TCallbackItem([this, name](TDeviceDrawer* d) {
      Log.push_back(name + (d->HasDrawOffset ? " moved" : ""));
    }));
  }
  std::vector<std::string> Draw(TFilterParams* params) {
    Log.clear();
    Drawer.Frame([&](T3DDrawer* d) { d->DRAWITEMSFILTERED(Out.get(), In.get(), params); });
    return Log;
  }
  static inline TTransitionRole Role = trMasked;
  static inline int32_t Made = 0;
  static inline TSeenFilterArgs Seen;
  TGetTransitionFilterProc SavedFilter = nullptr;
  TAllocD3DEffecterProc SavedEffecter = nullptr;
  std::vector<std::string> Log;
  THeadlessDrawer Drawer{64, 48};
  TRef<TCallbackItem> Out = Item("out");
  TRef<TCallbackItem> In = Item("in");
};

using TLog = std::vector<std::string>;

TEST_F(FilteredDrawing, WithoutATransitionsFilterOnlyTheOutgoingSlideIsDrawn) {
  TRef<TFilterParams> other(new TFilterParams);
  EXPECT_EQ(Draw(other.get()), TLog{"out"});
  // No effect: the factory gives no filter.
  TRef<TTesFilter> plain(new TTesFilter(nullptr, 1000, 0.1));
  EXPECT_EQ(Draw(plain.get()), TLog{"out"});
  EXPECT_EQ(Made, 0);
  // An empty factory hook.
  TRef<TTesEffect> effect(new TTesEffect(1));
  TRef<TTesFilter> params(new TTesFilter(effect.get(), 1000, 0.1));
  GETTRANSITIONFILTER = nullptr;
  EXPECT_EQ(Draw(params.get()), TLog{"out"});
  EXPECT_EQ(params->Filter, nullptr);
}

TEST_F(FilteredDrawing, TheFilterIsMadeOnceMovedToThePhaseAndDrivesTheEffecter) {
  TRef<TTesEffect> effect(new TTesEffect(1));
  TRef<TTesFilter> params(new TTesFilter(effect.get(), 1500, 0.25));
  params->Time = 200;
  EXPECT_EQ(Draw(params.get()),
            (TLog{"init", "out", "controller expanded", "in", "genphase", "clear"}));
  ASSERT_NE(params->Filter, nullptr);
  auto* filter = static_cast<TFakeFilter*>(params->Filter);
  EXPECT_EQ(Made, 1);
  EXPECT_EQ(Seen.Rect, (TRect{0, 0, 64, 48}));
  EXPECT_EQ(Seen.Length, 1500);
  EXPECT_EQ(Seen.Edge, 0.25);
  EXPECT_EQ(filter->OutRect, (TRect{0, 0, 64, 48}));
  EXPECT_FLOAT_EQ(filter->Phase, 200);
  EXPECT_EQ(static_cast<TFakeEffecter*>(Drawer->EFFECTER())->Viewport, (TRect{0, 0, 64, 48}));
  // Reversed, the incoming slide stands and the outgoing one goes through the filter.
  filter->Reverse = true;
  params->Time = 300;
  EXPECT_EQ(Draw(params.get()),
            (TLog{"init", "in", "controller expanded", "out", "genphase", "clear"}));
  EXPECT_EQ(Made, 1);
  // Past the filter's length the incoming slide stands alone, before its start the outgoing one.
  params->Time = 1200;
  EXPECT_EQ(Draw(params.get()), TLog{"in"});
  params->Time = -5;
  EXPECT_EQ(Draw(params.get()), TLog{"out"});
}

TEST_F(FilteredDrawing, AFilterThatRaisesLeavesNoBatchOpenAndNoCellTaken) {
  TRef<TTesEffect> effect(new TTesEffect(1));
  TRef<TTesFilter> params(new TTesFilter(effect.get(), 1000, 0));
  params->Time = 100;
  Draw(params.get());
  static_cast<TFakeFilter*>(params->Filter)->Raise = true;
  Log.clear();
  EXPECT_THROW(
      Drawer.Frame([&](T3DDrawer* d) { d->DRAWITEMSFILTERED(Out.get(), In.get(), params.get()); }),
      std::runtime_error);
  EXPECT_EQ(Log,
            (TLog{"init", "out", "controller expanded", "in", "genphase", "discard", "clear"}));
}

TEST_F(FilteredDrawing, OverturningTwoSlideAndPushFiltersDrawTheirOwnWay) {
  TRef<TTesEffect> effect(new TTesEffect(10));
  struct {
    TTransitionRole Role;
    double Time;
    TLog Expected;
  } const cases[] = {
      {trOverturn, 100, {"init", "controller expanded", "out", "genphase", "clear"}},
      {trOverturn, 600, {"init", "controller expanded", "in", "genphase", "clear"}},
      {trTwoSlides,
       100,
       {"init", "controller expanded", "in", "genphase", "controller expanded", "out", "genphase",
        "clear"}},
      {trTwoSlides,
       500,
       {"init", "controller expanded", "out", "genphase", "controller expanded", "in", "genphase",
        "clear"}},
      {trPush, 100, {"init", "out moved", "controller expanded", "in", "genphase", "clear"}},
      {trSlideEffect, 100, {"out"}},
  };
  for (const auto& c : cases) {
    Role = c.Role;
    TRef<TTesFilter> params(new TTesFilter(effect.get(), 1000, 0));
    params->Time = c.Time;
    EXPECT_EQ(Draw(params.get()), c.Expected) << int(c.Role) << " at " << c.Time;
  }
  EXPECT_FALSE(Drawer->HasDrawOffset);
}

}  // namespace
}  // namespace sp
