#include "render/drawing/DrawManager3D2.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "DrawerFixtures.h"
#include "SpyRenderer.h"
#include "render/targets/Dev3DRTPool.h"
#include "render/tiles/Dev3DExt2.h"

namespace sp {
namespace {

using test::TSpyDraw;
using test::TSpyEngineScope;
using test::TSpyRenderer;

// The vertex colours the drawer hands the renderer, on the spy renderer.
class DrawManagerColours : public ::testing::Test {
 protected:
  TSpyRenderer* Spy() { return dynamic_cast<TSpyRenderer*>(Drawer->SCREEN()->RENDERER()); }
  TFColorA LastColour() { return Spy()->Draws.back().Vertices.front().Color; }

  TSpyEngineScope Engine;
  test::THeadlessDrawer Drawer{64, 48};
};

TEST_F(DrawManagerColours, HalfOpacityIsRoundedForTiledTexturesAndTruncatedForProducedOnes) {
  TRef<TImage> picture = test::SolidPicture(16, 16, {0, 0, 255, 255});
  TRef<TImage> produced = test::SolidPicture(16, 16, {0, 0, 255, 255});
  produced->GETTAGS()->ADD(new TRenderTargetTexture(Drawer->SCREEN(), {32, 32}, false));
  TBitmapExtParams half = DEFBITMAPEXTPARAMS;
  half.Opacity = 50;
  TBitmapExtParams full = DEFBITMAPEXTPARAMS;
  full.UseColor = true;
  full.Color = FCOLOR(10, 20, 30);
  Drawer.Frame([&](T3DDrawer* d) {
    d->DRAWIMAGE(picture.get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, half);
    const TFColorA tiled = LastColour();
    EXPECT_EQ(tiled.A, 128);
    EXPECT_EQ(tiled.R, 255);
    d->DRAWIMAGE(produced.get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, half);
    const TFColorA direct = LastColour();
    EXPECT_EQ(direct.A, 127);
    EXPECT_EQ(direct.R, 127);
    EXPECT_EQ(direct.G, 127);
    // A tint colours the vertices of the tiled texture at full opacity.
    d->DRAWIMAGE(picture.get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, full);
    const TFColorA tint = LastColour();
    EXPECT_EQ(tint.R, 10);
    EXPECT_EQ(tint.G, 20);
    EXPECT_EQ(tint.B, 30);
    EXPECT_EQ(tint.A, 255);
  });
  Drawer->UNLOADIMAGE(picture.get());
}

// The bounds (left, top, right, bottom) in pixels of the 64 x 48 frame of the quads drawn from
// the first-th draw on (a picture may be drawn as several tiles); vertices come in clip space.
TFloatRect QuadBounds(const std::vector<TSpyDraw>& draws, size_t first) {
  TFloatRect r{1e9f, 1e9f, -1e9f, -1e9f};
  for (size_t i = first; i < draws.size(); ++i)
    for (const TVertexParams& v : draws[i].Vertices) {
      const float x = (v.X + 1) * 32, y = (1 - v.Y) * 24;
      r.Left = std::min(r.Left, x);
      r.Top = std::min(r.Top, y);
      r.Right = std::max(r.Right, x);
      r.Bottom = std::max(r.Bottom, y);
    }
  return r;
}

// Pictures are placed by their full-size pixels whatever level their texture comes from: the
// centre is a picture point, u and v span one picture pixel.
TEST_F(DrawManagerColours, PicturesArePlacedByTheirFullSizePixelsAtEveryLevel) {
  TRef<TImage> picture = test::SolidPicture(400, 300, {0, 0, 255, 255});
  struct Case {
    const char* what;
    int32_t level;
    TFloatRect src;
    TFloatPoint centre;
    TFloatRect quad;
  };
  const Case cases[] = {
      // The whole picture at 0.2 a pixel, its middle at (32, 24).
      {"whole, level 0", 0, {}, {200, 150}, {-8, -6, 72, 54}},
      {"whole, level 2", 2, {}, {200, 150}, {-8, -6, 72, 54}},
      // Pixels 100..300 × 50..250 around the same middle.
      {"part, level 1", 1, {100, 50, 300, 250}, {200, 150}, {12, 4, 52, 44}},
      // The part's own corner at the position.
      {"part by its corner, level 1", 1, {100, 50, 300, 250}, {100, 50}, {32, 24, 72, 64}},
  };
  for (const Case& c : cases) {
    TBitmapExtParams params = DEFBITMAPEXTPARAMS;
    params.Level = c.level;
    params.SrcRect = c.src;
    size_t first = 0;
    Drawer.Frame([&](T3DDrawer* d) {
      first = Spy()->Draws.size();
      d->DRAWIMAGE(picture.get(), {32, 24, 0}, c.centre, {0.2f, 0, 0}, {0, 0.2f, 0}, params);
    });
    ASSERT_GT(Spy()->Draws.size(), first) << c.what;
    const TFloatRect quad = QuadBounds(Spy()->Draws, first);
    EXPECT_NEAR(quad.Left, c.quad.Left, 1e-3) << c.what;
    EXPECT_NEAR(quad.Top, c.quad.Top, 1e-3) << c.what;
    EXPECT_NEAR(quad.Right, c.quad.Right, 1e-3) << c.what;
    EXPECT_NEAR(quad.Bottom, c.quad.Bottom, 1e-3) << c.what;
  }
  // The part at level 1 comes from the half-size texture: picture pixels 100..300 are texels
  // 50..150 of the tile, whose texel 1 is the picture's 0; the backing is 256 wide.
  TBitmapExtParams level = DEFBITMAPEXTPARAMS;
  level.Level = 1;
  level.SrcRect = {100, 50, 300, 250};
  Drawer.Frame([&](T3DDrawer* d) {
    d->DRAWIMAGE(picture.get(), {0, 0, 0}, {100, 50}, {0.2f, 0, 0}, {0, 0.2f, 0}, level);
  });
  TMultiTexture6* texture = Drawer->GETIMAGETEXTURE(picture.get(), level);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->SourceRect.Width(), 200);
  EXPECT_EQ(texture->SourceRect.Height(), 150);
  float left = 1;
  for (const TVertexParams& v : Spy()->Draws.back().Vertices) left = std::min(left, v.Tex[0].U);
  EXPECT_FLOAT_EQ(left, 51.0f / 256);
  Drawer->UNLOADIMAGE(picture.get());
}

// A texture made on the GPU is placed the same way, by its own pixels.
TEST_F(DrawManagerColours, AProducedTextureIsPlacedByItsPixels) {
  TRef<TImage> produced = test::SolidPicture(16, 16, {0, 0, 255, 255});
  produced->GETTAGS()->ADD(new TRenderTargetTexture(Drawer->SCREEN(), {32, 32}, false));
  TBitmapExtParams part = DEFBITMAPEXTPARAMS;
  part.SrcRect = {8, 8, 24, 16};
  size_t first = 0;
  Drawer.Frame([&](T3DDrawer* d) {
    first = Spy()->Draws.size();
    d->DRAWIMAGE(produced.get(), {10, 10, 0}, {16, 16}, {0.5f, 0, 0}, {0, 2, 0}, part);
  });
  ASSERT_GT(Spy()->Draws.size(), first);
  const TFloatRect quad = QuadBounds(Spy()->Draws, first);
  EXPECT_NEAR(quad.Left, 6, 1e-4);
  EXPECT_NEAR(quad.Top, -6, 1e-4);
  EXPECT_NEAR(quad.Right, 14, 1e-4);
  EXPECT_NEAR(quad.Bottom, 10, 1e-4);
}

}  // namespace
}  // namespace sp
