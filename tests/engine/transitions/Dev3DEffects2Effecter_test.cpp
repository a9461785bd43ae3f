// The GPU effecter over the spy renderer: what its tiles hand the renderer, batch by batch.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DrawerFixtures.h"
#include "SpyRenderer.h"
#include "engine/transitions/Dev3DEffects2.h"
#include "presentation/effects/mvTesTypes2.h"
#include "render/targets/Dev3DRTPool.h"

namespace sp {
namespace {

class Effecter : public ::testing::Test {
 protected:
  Effecter() {
    Fx = new TD3DEffecter(Drawer->SCREEN(), Drawer->SHAREDPOOL());
    Fx->SETVIEWPORT({0, 0, 64, 48});
  }
  ~Effecter() override { Free(Fx); }
  test::TSpyRenderer* Spy() const {
    return static_cast<test::TSpyRenderer*>(Drawer->SCREEN()->RENDERER());
  }
  // Runs body inside a frame and answers the draws the renderer saw meanwhile.
  std::vector<test::TSpyDraw> During(const std::function<void()>& body) {
    std::vector<test::TSpyDraw> draws;
    Drawer.Frame([&](T3DDrawer*) {
      const size_t before = Spy()->Draws.size();
      body();
      draws.assign(Spy()->Draws.begin() + static_cast<std::ptrdiff_t>(before), Spy()->Draws.end());
    });
    return draws;
  }
  TEffTile* Tile() { return Fx->CONTROLLER()->GETTILE(0, 0); }

  test::TSpyEngineScope Engine;
  test::THeadlessDrawer Drawer{64, 48};
  TD3DEffecter* Fx = nullptr;
};

// Device pixels from the clip-space coordinates the screen hands the renderer.
float PixelX(const TVertexParams& v) { return (v.X + 1) * 32; }
float PixelY(const TVertexParams& v) { return (1 - v.Y) * 24; }

TEST_F(Effecter, OneTileDrawsOneBatchWithOneCallSamplingTheFirstCell) {
  Fx->INITCELLS(false);
  ASSERT_NE(Fx->GETBUFFER(0), nullptr);
  const auto draws = During([&] {
    TEffTile* tile = Tile();
    tile->BEGINDRAW(true, false);
    for (int i = 0; i < 40; ++i) {
      const float x = static_cast<float>(i);
      const TPointInfo tri[3] = {{x + 1, 10, 100}, {x + 2, 10, 100}, {x + 1, 20, 100}};
      tile->ADDTRANSTRIANGLE(tri);
    }
    tile->ENDDRAW();
  });
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Vertices.size(), 120u);
  ASSERT_EQ(draws[0].Textures.size(), 1u);
  EXPECT_EQ(draws[0].Textures[0], Fx->GETBUFFER(0)->GPUTEXTURE());
  Fx->CLEARCELLS();
  EXPECT_EQ(Fx->GETBUFFER(0), nullptr);
}

TEST_F(Effecter, EdgeVerticesMoveOutWithTheirAlphaAndTheTextureFollows) {
  Fx->SETVIEWPORT({8, 6, 56, 40});
  Fx->INITCELLS(false);
  const auto draws = During([&] {
    // The cell holds the slide from the rectangle's left-top corner on.
    EXPECT_EQ(Fx->GETEFFECTCONTROLLER(nullptr, false), Fx->CONTROLLER());
    EXPECT_EQ(Fx->CELLORIGIN(), (TPoint{8, 6}));
    TEffTile* tile = Tile();
    tile->BEGINDRAW(true, false);
    const TPointInfo tri[3] = {{8, 6, 77.9f}, {56, 6, 300}, {8, 40, -4}};
    tile->ADDTRANSTRIANGLE(tri);
    tile->ENDDRAW();
  });
  ASSERT_EQ(draws.size(), 1u);
  const std::vector<TVertexParams>& v = draws[0].Vertices;
  ASSERT_EQ(v.size(), 3u);
  // Left and top edges: 2 pixels out; the right edge stays.
  EXPECT_FLOAT_EQ(PixelX(v[0]), 6);
  EXPECT_FLOAT_EQ(PixelY(v[0]), 4);
  EXPECT_FLOAT_EQ(PixelX(v[1]), 56);
  EXPECT_FLOAT_EQ(PixelY(v[1]), 4);
  EXPECT_FLOAT_EQ(PixelX(v[2]), 6);
  EXPECT_FLOAT_EQ(PixelY(v[2]), 40);
  // White, alpha trunc(V) within 0..255.
  EXPECT_EQ(v[0].Color, (TFColorA{255, 255, 255, 77}));
  EXPECT_EQ(v[1].Color, (TFColorA{255, 255, 255, 255}));
  EXPECT_EQ(v[2].Color, (TFColorA{255, 255, 255, 0}));
  // The moved vertex samples 2 texels before the cell's edge, where the clamp repeats it.
  EXPECT_LT(v[0].Tex[0].U, 0);
  EXPECT_FLOAT_EQ(v[0].Tex[0].U, v[2].Tex[0].U);
}

// A mesh covers the whole picture, and outside what it reveals every corner is clear: those
// triangles would cost a blend that changes no pixel.
TEST_F(Effecter, ATriangleClearAtEveryCornerIsLeftOutAndOneCornerOfOpacityKeepsItsTriangle) {
  Fx->INITCELLS(false);
  const auto draws = During([&] {
    TEffTile* tile = Tile();
    tile->BEGINDRAW(true, false);
    const TPointInfo clear[3] = {{1, 1, 0}, {30, 1, 0.9f}, {1, 30, -5}};
    const TPointInfo faint[3] = {{1, 1, 0}, {30, 1, 0}, {30, 30, 1}};
    tile->ADDTRANSTRIANGLE(clear);
    tile->ADDTRANSTRIANGLE(faint);
    tile->ENDDRAW();
  });
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].Vertices.size(), 3u);
  EXPECT_EQ(draws[0].Vertices[2].Color, (TFColorA{255, 255, 255, 1}));
}

TEST_F(Effecter, MapTrianglesAreGreyByValueAndColourTrianglesUntextured) {
  Fx->INITCELLS(false);
  const auto draws = During([&] {
    TEffTile* tile = Tile();
    tile->BEGINDRAW(true, false);
    const TPointInfo source[3] = {{10, 10, 128}, {20, 10, 255}, {10, 20, 0}};
    const TPointInfo dest[3] = {{30, 10, 0}, {40, 10, 0}, {30, 20, 0}};
    tile->ADDMAPTRIANGLE(source, dest);
    tile->ENDDRAW();
    tile->BEGINDRAW(false, true);
    const TPointInfo points[3] = {{1, 1, 0}, {5, 1, 0}, {1, 5, 0}};
    const TFColorA colours[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    tile->ADDCOLORTRIANGLE(points, colours);
    tile->ENDDRAW();
  });
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].Vertices[0].Color, (TFColorA{128, 128, 128, 255}));
  EXPECT_EQ(draws[0].Vertices[2].Color, (TFColorA{0, 0, 0, 255}));
  EXPECT_FLOAT_EQ(PixelX(draws[0].Vertices[0]), 30);
  EXPECT_TRUE(draws[1].Textures.empty());
  EXPECT_EQ(draws[1].Vertices[1].Color, (TFColorA{5, 6, 7, 8}));
  EXPECT_TRUE(static_cast<TD3DTriTile*>(Tile())->FLAG());
}

TEST_F(Effecter, ABatchLeftOpenByAFailedFrameIsDroppedNotDrawn) {
  Fx->INITCELLS(false);
  const TPointInfo stale[3] = {{1, 1, 255}, {9, 1, 255}, {1, 9, 255}};
  const TPointInfo fresh[3] = {{20, 20, 255}, {30, 20, 255}, {20, 30, 255}};
  // A second BEGINDRAW on the tile: the first batch goes, undrawn.
  auto draws = During([&] {
    TEffTile* tile = Tile();
    tile->BEGINDRAW(true, false);
    tile->ADDTRANSTRIANGLE(stale);
    tile->BEGINDRAW(true, false);
    tile->ADDTRANSTRIANGLE(fresh);
    tile->ENDDRAW();
  });
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].Vertices.size(), 3u);
  EXPECT_FLOAT_EQ(PixelX(draws[0].Vertices[0]), 20);
  // The drawer's clean-up after a raising filter: nothing is drawn, the tile is closed.
  draws = During([&] {
    Tile()->BEGINDRAW(true, false);
    Tile()->ADDTRANSTRIANGLE(stale);
    Fx->DISCARDBATCHES();
  });
  EXPECT_TRUE(draws.empty());
  EXPECT_FALSE(static_cast<TD3DTriTile*>(Tile())->ISOPEN());
  // An ENDDRAW without a batch does nothing.
  EXPECT_TRUE(During([&] { Tile()->ENDDRAW(); }).empty());
}

TEST_F(Effecter, BuffersAreTheTwoCellsAndNothingElse) {
  EXPECT_EQ(Fx->GETBUFFER(0), nullptr);
  Fx->INITCELLS(true);
  EXPECT_NE(Fx->GETBUFFER(0), nullptr);
  EXPECT_NE(Fx->GETBUFFER(1), nullptr);
  EXPECT_NE(Fx->GETBUFFER(0), Fx->GETBUFFER(1));
  for (int32_t index : {-1, 2, 3, 1000}) EXPECT_EQ(Fx->GETBUFFER(index), nullptr) << index;
  // Cells go back to the pool they came from, and come back from it.
  TCustomTexture* first = Fx->GETBUFFER(0);
  Fx->CLEARCELLS();
  EXPECT_EQ(Fx->GETBUFFER(1), nullptr);
  EXPECT_EQ(Drawer->SHAREDPOOL()->FREECOUNT(), 2);
  Fx->INITCELLS(true);
  EXPECT_TRUE(Fx->GETBUFFER(0) == first || Fx->GETBUFFER(1) == first);
}

TEST_F(Effecter, KeptCellsStayOnLoanUntilAnotherKindOfFrameOrALossGivesThemBack) {
  TRenderTargetManager* pool = Drawer->SHAREDPOOL();
  EXPECT_FALSE(Fx->CELLSINTACT());
  Fx->INITCELLS(true);
  TCustomTexture* cells[2] = {Fx->GETBUFFER(0), Fx->GETBUFFER(1)};
  Fx->KEEPCELLS();
  EXPECT_TRUE(Fx->CELLSINTACT());
  EXPECT_EQ(pool->FREECOUNT(), 0);
  // The next slide effect takes up the same cells.
  Fx->INITCELLS(true);
  EXPECT_EQ(Fx->GETBUFFER(0), cells[0]);
  EXPECT_EQ(Fx->GETBUFFER(1), cells[1]);
  EXPECT_TRUE(Fx->CELLSINTACT());
  // A lost GPU target is not intact, even once made again.
  cells[1]->CLEAR3DOBJECTS();
  EXPECT_FALSE(Fx->CELLSINTACT());
  ASSERT_NE(cells[1]->GETTEXTURE(), nullptr);
  EXPECT_FALSE(Fx->CELLSINTACT());
  Fx->KEEPCELLS();
  EXPECT_TRUE(Fx->CELLSINTACT());
  // Another kind of transition gives them back first: its cell comes from the own pool.
  Fx->INITCELLS(false);
  EXPECT_FALSE(Fx->CELLSINTACT());
  EXPECT_EQ(pool->FREECOUNT(), 2);
  EXPECT_NE(Fx->GETBUFFER(0), cells[0]);
  EXPECT_NE(Fx->GETBUFFER(0), cells[1]);
  Fx->CLEARCELLS();
  // So does a filter asking for its controller, and a pool resized meanwhile frees them quietly.
  Fx->INITCELLS(true);
  Fx->KEEPCELLS();
  Fx->GETEFFECTCONTROLLER({}, false);
  EXPECT_EQ(pool->FREECOUNT(), 2);
  Fx->CLEARCELLS();
  Fx->INITCELLS(true);
  Fx->KEEPCELLS();
  pool->SETSIZE({300, 300});
  Fx->CLEARCELLS();
  EXPECT_EQ(pool->FREECOUNT(), 0);
  // Without both cells there is nothing to keep.
  Fx->INITCELLS(false);
  Fx->KEEPCELLS();
  EXPECT_FALSE(Fx->CELLSINTACT());
  EXPECT_EQ(Fx->GETBUFFER(0), nullptr);
}

TEST_F(Effecter, TheTileCoversTheRectangleAndTheControllerAnswersTheViewport) {
  Fx->SETVIEWPORT({4, 2, 60, 46});
  EXPECT_EQ(Fx->INITRECT(), (TRect{4, 2, 60, 46}));
  EXPECT_EQ(Fx->CONTROLLER()->GetColCount(), 1);
  EXPECT_EQ(Fx->CONTROLLER()->GetRowCount(), 1);
  EXPECT_EQ(Tile()->TileRect, (TRect{4, 2, 60, 46}));
  EXPECT_EQ(Tile()->Origin, (TPoint{0, 0}));
  Fx->INIT({0, 0, 10, 10});
  EXPECT_EQ(Fx->CONTROLLER()->GETVIEWPORT(), (TRect{4, 2, 60, 46}));
}

TEST(EffecterHook, TheDrawerMakesTheEngineEffecter) {
  test::TSpyEngineScope engine;
  test::THeadlessDrawer drawer(64, 48);
  TRef<TTesEffect> effect(new TTesEffect(ekDissolve));
  TRef<TTesFilter> params(new TTesFilter(effect.get(), 1000, 0));
  params->Time = 500;
  TRef<test::TCallbackItem> item(new test::TCallbackItem(nullptr));
  drawer.Frame([&](T3DDrawer* d) { d->DRAWITEMSFILTERED(item.get(), item.get(), params.get()); });
  ASSERT_NE(dynamic_cast<TD3DEffecter*>(drawer->EFFECTER()), nullptr);
  EXPECT_EQ(static_cast<TD3DEffecter*>(drawer->EFFECTER())->VIEWPORT(), (TRect{0, 0, 64, 48}));
}

}  // namespace
}  // namespace sp
