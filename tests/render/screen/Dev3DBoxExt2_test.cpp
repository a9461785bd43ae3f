/*
 * Draws two boxes through the antialiaser on a spy renderer and checks that both share one white
 * texture, filled a single time, and one fixed layout of triangles. The texture is made along with
 * the antialiaser, and each DRAW only adds a draw that uses it.
 */
#include "render/screen/Dev3DBoxExt2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SpyRenderer.h"

namespace sp {
namespace {

TEST(BoxAntialiaser, TheWhiteTextureIsMadeAndFilledOnceAndEveryBoxUsesAllNineCells) {
  // Declared first, so it is destroyed last, after the boxes, the screen and the device that
  // depend on it.
  test::TSpyEngineScope engine;
  TRef<TDrawDevice> device(new TDrawDevice(0));
  device->SETPARAMS({0, 0, 320, 240}, {}, false);
  TRef<T3DScreen> screen(new T3DScreen);
  screen->ASSIGNDEVICE(device.get());
  auto* spy = dynamic_cast<test::TSpyRenderer*>(screen->RENDERER());
  ASSERT_NE(spy, nullptr);

  TRef<TBoxAntialiaser> boxes(new TBoxAntialiaser(screen.get()));
  EXPECT_EQ(spy->TexturesMade, 1);
  EXPECT_EQ(boxes->TEXTURE()->UPLOADS(), 1);
  auto* gpu = dynamic_cast<test::TSpyTexture*>(boxes->TEXTURE()->GPUTEXTURE());
  ASSERT_NE(gpu, nullptr);
  EXPECT_EQ(gpu->LEVEL(0)->GETSIZE(), DEFSIZE);
  for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {128, 200}, {255, 255}})
    EXPECT_EQ(gpu->LEVEL(0)->PIXEL(x, y), CLA_WHITE);

  screen->BEGINSCENE();
  const TFColorA colours[4] = {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}};
  // The screen's own layout for a left edge has only 4 triangles, but here both sets of edges must
  // give nine cells of two.
  for (int32_t edges : {AAE_LEFT, AAE_TOP | AAE_BOTTOM})
    boxes->DRAW({10, 10, 0}, {100, 0, 0}, {0, 50, 0}, colours, edges);
  EXPECT_EQ(spy->TexturesMade, 1);
  EXPECT_EQ(boxes->TEXTURE()->UPLOADS(), 1);
  ASSERT_EQ(spy->Draws.size(), 2u);
  for (const test::TSpyDraw& draw : spy->Draws) {
    EXPECT_EQ(draw.Flags, 7u);
    EXPECT_EQ(draw.Vertices.size(), 18u * 3);
    ASSERT_EQ(draw.Textures.size(), 1u);
    EXPECT_EQ(draw.Textures[0], gpu);
  }
  // The box's own corners carry its colours; the texture spans it exactly.
  const std::vector<TVertexParams>& v = spy->Draws[0].Vertices;
  // The corner is pixel (10, 10), at x = 20 / 320 - 1 = -0.9375. Requiring alpha 255 leaves out
  // transparent vertices.
  auto corner = std::find_if(v.begin(), v.end(), [](const TVertexParams& p) {
    return std::abs(p.X - (20.0f / 320 - 1)) < 1e-5 && std::abs(p.Y - (1 - 20.0f / 240)) < 1e-5 &&
           p.Color.A == 255;
  });
  ASSERT_NE(corner, v.end());
  EXPECT_EQ(corner->Color, colours[0]);
  EXPECT_NEAR(corner->Tex[0].U, 0, 1e-6);
  EXPECT_NEAR(corner->Tex[0].V, 0, 1e-6);
}

}  // namespace
}  // namespace sp
