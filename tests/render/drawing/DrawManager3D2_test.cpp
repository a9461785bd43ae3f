#include "render/drawing/DrawManager3D2.h"

#include <gtest/gtest.h>

#include "DrawerFixtures.h"
#include "SpyRenderer.h"
#include "render/targets/Dev3DRTPool.h"
#include "render/tiles/Dev3DExt2.h"

namespace sp {
namespace {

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
    d->DRAWIMAGE(picture.get(), {0, 0, 0}, {0, 0}, {16, 0, 0}, {0, 16, 0}, half);
    const TFColorA tiled = LastColour();
    EXPECT_EQ(tiled.A, 128);
    EXPECT_EQ(tiled.R, 255);
    d->DRAWIMAGE(produced.get(), {0, 0, 0}, {0, 0}, {16, 0, 0}, {0, 16, 0}, half);
    const TFColorA direct = LastColour();
    EXPECT_EQ(direct.A, 127);
    EXPECT_EQ(direct.R, 127);
    EXPECT_EQ(direct.G, 127);
    // A tint colours the vertices of the tiled texture at full opacity.
    d->DRAWIMAGE(picture.get(), {0, 0, 0}, {0, 0}, {16, 0, 0}, {0, 16, 0}, full);
    const TFColorA tint = LastColour();
    EXPECT_EQ(tint.R, 10);
    EXPECT_EQ(tint.G, 20);
    EXPECT_EQ(tint.B, 30);
    EXPECT_EQ(tint.A, 255);
  });
  Drawer->UNLOADIMAGE(picture.get());
}

TEST_F(DrawManagerColours, ALevelOnePictureIsDrawnFromItsHalfSizeTexture) {
  TRef<TImage> picture = test::SolidPicture(400, 300, {0, 0, 255, 255});
  TBitmapExtParams level = DEFBITMAPEXTPARAMS;
  level.Level = 1;
  level.SrcRect = {100, 50, 300, 250};
  Drawer.Frame([&](T3DDrawer* d) {
    d->DRAWIMAGE(picture.get(), {0, 0, 0}, {0, 0}, {40, 0, 0}, {0, 40, 0}, level);
  });
  TMultiTexture6* texture = Drawer->GETIMAGETEXTURE(picture.get(), level);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->VIEW()->Width, 200);
  EXPECT_EQ(texture->VIEW()->Height, 150);
  // The source rectangle halved: picture pixels 100..300 are texels 50..150 of the tile, whose
  // texel 1 is the picture's 0; the backing is 256 wide.
  const TVertexParams& first = Spy()->Draws.back().Vertices.front();
  EXPECT_FLOAT_EQ(first.Tex[0].U, 51.0f / 256);
  Drawer->UNLOADIMAGE(picture.get());
}

}  // namespace
}  // namespace sp
