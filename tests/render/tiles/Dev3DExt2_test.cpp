#include "render/tiles/Dev3DExt2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CaptureStdout.h"
#include "SpyRenderer.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/LoadCallback.h"

namespace sp {
namespace {

using test::TSpyEngineScope;
using test::TSpyRenderer;
using test::TSpyTexture;

// A picture whose pixel (x, y) is (x mod 256, y mod 256, x div 256 + 16 (y div 256), 255).
TRef<TSysBitmap> Picture(int32_t width, int32_t height) {
  TRef<TSysBitmap> bmp(ALLOCSYSBITMAP(width, height, PF_BGRA8));
  for (int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<TFColorA*>(bmp->SCANLINE(y));
    for (int32_t x = 0; x < width; ++x)
      row[x] = {uint8_t(x), uint8_t(y), uint8_t(x / 256 + 16 * (y / 256)), 255};
  }
  return bmp;
}

class TilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Device = new TDrawDevice(0);
    OnScreen({320, 240});
  }
  void TearDown() override {
    Free(Manager);
    Free(Screen);
    Free(Device);
  }
  // A new screen and manager for a device of size.
  void OnScreen(TSize size) {
    Free(Manager);
    Free(Screen);
    Device->SETPARAMS({0, 0, size.cx, size.cy}, {}, false);
    Screen = new T3DScreen;
    Screen->ASSIGNDEVICE(Device);
    Manager = new TTextureManager6(Screen);
  }
  TSpyRenderer* Spy() const { return dynamic_cast<TSpyRenderer*>(Screen->RENDERER()); }
  TRef<TMultiTexture6> Covered(TSysBitmap* bmp) {
    TRef<TMultiTexture6> texture(new TMultiTexture6(Manager));
    texture->SETSOURCE(bmp, false, bmp->BOUNDS(), 1, 1, false, false);
    texture->ALLOCTILES();
    return texture;
  }
  // The tiles, waiting or in use, that hold a GPU texture.
  int32_t TexturesHeld() const {
    int32_t held = 0;
    for (int32_t i = 0; i < Manager->ClassCount; ++i) {
      TList* all = Manager->Classes[i]->AllTiles;
      for (int32_t j = 0; j < all->GetCount(); ++j)
        held += static_cast<TTextureTile*>(all->GETITEMS(j))->GPUTEXTURE() != nullptr;
    }
    return held;
  }
  int32_t TilesMade() const {
    int32_t made = 0;
    for (int32_t i = 0; i < Manager->ClassCount; ++i) made += Manager->Classes[i]->Made;
    return made;
  }

  TSpyEngineScope Engine;
  TDrawDevice* Device = nullptr;
  T3DScreen* Screen = nullptr;
  TTextureManager6* Manager = nullptr;
};

TEST_F(TilesTest, TheBestTileCoversMostWithTheLeastWaste) {
  struct {
    int32_t Width, Height;
    TSize Tile;
    TSize Used;
  } const cases[] = {
      {512, 512, {512, 512}, {512, 512}},  // 510 x 510 pixels with their border
      {300, 100, {512, 256}, {300, 100}},   {100, 100, {256, 128}, {100, 100}},
      {60, 60, {64, 64}, {60, 60}},         {600, 40, {512, 256}, {512, 40}},
      {40, 600, {256, 512}, {40, 512}},     {3, 102, {64, 256}, {3, 102}},
      {1000, 1000, {512, 512}, {512, 512}},
  };
  // Equal waste goes to the class registered first: 256 x 128 before 128 x 256.
  for (const auto& c : cases) {
    TTextureTile* tile = Manager->GETBESTTILE(c.Width, c.Height);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->SIZE(), c.Tile) << c.Width << " x " << c.Height;
    EXPECT_EQ(tile->Used, c.Used) << c.Width << " x " << c.Height;
    tile->RETURN();
  }
  EXPECT_EQ(Manager->GETBESTTILE(0, 10), nullptr);
}

TEST_F(TilesTest, APictureIsCoveredRowByRowWithALeftoverColumnOnASecondTile) {
  TRef<TSysBitmap> square = Picture(510, 510);
  TRef<TMultiTexture6> one = Covered(square.get());
  ASSERT_EQ(one->TILECOUNT(), 1);
  EXPECT_EQ(one->TILE(0)->SIZE(), (TSize{512, 512}));
  EXPECT_EQ(one->TILE(0)->SourceOffset, (TPoint{-1, -1}));

  TRef<TSysBitmap> wide = Picture(511, 100);
  TRef<TMultiTexture6> two = Covered(wide.get());
  ASSERT_EQ(two->TILECOUNT(), 2);
  EXPECT_EQ(two->TILE(0)->SIZE(), (TSize{512, 256}));
  EXPECT_EQ(two->TILE(0)->Used, (TSize{512, 102}));
  EXPECT_EQ(two->TILE(1)->SIZE(), (TSize{64, 256}));
  EXPECT_EQ(two->TILE(1)->Used, (TSize{3, 102}));
  EXPECT_EQ(two->TILE(1)->SourceOffset, (TPoint{509, -1}));

  // A tall picture: rows of tiles, each as high as its first tile's interior.
  TRef<TSysBitmap> tall = Picture(100, 700);
  TRef<TMultiTexture6> column = Covered(tall.get());
  ASSERT_EQ(column->TILECOUNT(), 2);
  EXPECT_EQ(column->TILE(0)->SourceOffset, (TPoint{-1, -1}));
  EXPECT_EQ(column->TILE(1)->SourceOffset, (TPoint{-1, 509}));
  EXPECT_EQ(column->TILE(1)->Used.cy, 192);
}

TEST_F(TilesTest, TilesHoldTheirBorderOfNeighbouringPixelsAndRepeatTheEdges) {
  TRef<TSysBitmap> bmp = Picture(511, 20);
  TRef<TMultiTexture6> texture = Covered(bmp.get());
  texture->UPDATEFAST();
  TTextureTile* left = texture->TILE(0);
  TTextureTile* right = texture->TILE(1);
  auto* leftGpu = dynamic_cast<TSpyTexture*>(left->GETTEXTURE());
  auto* rightGpu = dynamic_cast<TSpyTexture*>(right->GETTEXTURE());
  ASSERT_TRUE(leftGpu && rightGpu);
  auto source = [&](int32_t x, int32_t y) {
    return reinterpret_cast<TFColorA*>(bmp->SCANLINE(y))[x];
  };
  auto same = [](TFColorA a, TFColorA b) {
    return a.B == b.B && a.G == b.G && a.R == b.R && a.A == b.A;
  };
  const auto* l = leftGpu->LEVEL(0);
  const auto* r = rightGpu->LEVEL(0);
  // Texel (1, 1) is the picture's (0, 0); the outer border repeats the edge.
  EXPECT_TRUE(same(l->PIXEL(1, 1), source(0, 0)));
  EXPECT_TRUE(same(l->PIXEL(0, 0), source(0, 0)));
  EXPECT_TRUE(same(l->PIXEL(510, 5), source(509, 4)));
  // The seam: the left tile's last texel is the right tile's first interior pixel.
  EXPECT_TRUE(same(l->PIXEL(511, 5), source(510, 4)));
  EXPECT_TRUE(same(r->PIXEL(0, 5), source(509, 4)));
  EXPECT_TRUE(same(r->PIXEL(1, 5), source(510, 4)));
  // Beyond the picture the last column and row repeat over the whole backing.
  EXPECT_TRUE(same(r->PIXEL(2, 5), source(510, 4)));
  // The right tile is of the 64 x 64 class.
  ASSERT_EQ(right->SIZE(), (TSize{64, 64}));
  EXPECT_TRUE(same(r->PIXEL(63, 63), source(510, 19)));
  EXPECT_TRUE(same(r->PIXEL(2, 40), source(510, 19)));
  EXPECT_FALSE(left->NeedsUpdate);
}

// Within the pool's budget returned tiles keep their GPU textures, and the next picture takes
// them with their textures: nothing is made in the driver, yet every tile is filled again.
TEST_F(TilesTest, ReturnedTilesKeepTheirTexturesWithinTheBudgetAndAreReused) {
  OnScreen({1920, 1080});
  TRef<TSysBitmap> bmp = Picture(700, 300);
  TRef<TMultiTexture6> first = Covered(bmp.get());
  first->PRELOAD();
  const int32_t tiles = first->TILECOUNT();
  EXPECT_EQ(TilesMade(), tiles);
  std::vector<T3DTexture*> textures;
  for (int32_t i = 0; i < tiles; ++i) textures.push_back(first->TILE(i)->GPUTEXTURE());
  first.Reset();
  EXPECT_EQ(TexturesHeld(), tiles);
  const int32_t texturesMade = Spy()->TexturesMade;

  // Another picture of the same size, its first pixel changed.
  TRef<TSysBitmap> other = Picture(700, 300);
  reinterpret_cast<TFColorA*>(other->SCANLINE(0))[0] = {1, 2, 3, 255};
  TRef<TMultiTexture6> second = Covered(other.get());
  second->PRELOAD();
  ASSERT_EQ(second->TILECOUNT(), tiles);
  EXPECT_EQ(TilesMade(), tiles);
  EXPECT_EQ(Spy()->TexturesMade, texturesMade);
  for (int32_t i = 0; i < tiles; ++i) {
    EXPECT_NE(std::find(textures.begin(), textures.end(), second->TILE(i)->GPUTEXTURE()),
              textures.end());
    // Taken again, a tile is filled again from its new picture: whole, so its GPU texture
    // need not keep a client copy.
    EXPECT_FALSE(second->TILE(i)->NeedsUpdate);
    ASSERT_NE(second->TILE(i)->GPUTEXTURE(), nullptr);
    EXPECT_FALSE(second->TILE(i)->GPUTEXTURE()->KeepClientPixels);
  }
  const TFColorA changed =
      dynamic_cast<TSpyTexture*>(second->TILE(0)->GPUTEXTURE())->LEVEL(0)->PIXEL(1, 1);
  EXPECT_EQ(std::vector<int>({changed.B, changed.G, changed.R}), std::vector<int>({1, 2, 3}));
}

// The free tiles' textures never hold more than the budget; a tile past it gives its texture
// back, and a tile with a texture is taken before one without.
TEST_F(TilesTest, PastTheBudgetReturnedTilesGiveBackTheirTextures) {
  const struct {
    TSize Screen;
    int32_t Kept;  // of the four 512 x 512 tiles (1 MiB each) within one screen of 4-byte texels
  } cases[] = {{{320, 240}, 0}, {{768, 512}, 1}, {{1024, 512}, 2}, {{1024, 1024}, 4}};
  for (const auto& c : cases) {
    OnScreen(c.Screen);
    Manager->KeptScreens = 1;
    TRef<TSysBitmap> bmp = Picture(1020, 1020);
    TRef<TMultiTexture6> first = Covered(bmp.get());
    first->PRELOAD();
    ASSERT_EQ(first->TILECOUNT(), 4);
    first.Reset();
    EXPECT_EQ(TexturesHeld(), c.Kept) << c.Screen.cx << " x " << c.Screen.cy;
    int64_t kept = 0;
    for (int32_t i = 0; i < Manager->ClassCount; ++i)
      kept += Manager->Classes[i]->KEPTTEXTUREBYTES();
    EXPECT_LE(kept, Manager->KEPTTEXTUREBUDGET());
    // One small picture takes a tile of the largest class: one with a texture when any is kept.
    TRef<TSysBitmap> small = Picture(500, 500);
    TRef<TMultiTexture6> second = Covered(small.get());
    ASSERT_EQ(second->TILECOUNT(), 1);
    EXPECT_EQ(second->TILE(0)->GPUTEXTURE() != nullptr, c.Kept > 0);
  }
}

// A window of three pictures of different sizes moves on twice: the pool then holds textures for
// the tiles of the pictures in the window and, without a budget, no more.
TEST_F(TilesTest, WithoutABudgetThePoolHoldsTexturesOnlyForThePicturesInUse) {
  Manager->KeptScreens = 0;
  std::vector<TRef<TSysBitmap>> pictures;
  for (TSize size :
       {TSize{1100, 700}, TSize{700, 300}, TSize{300, 200}, TSize{200, 90}, TSize{90, 60}})
    pictures.push_back(Picture(size.cx, size.cy));
  std::vector<TRef<TMultiTexture6>> window;
  for (size_t next = 0; next < pictures.size(); ++next) {
    if (window.size() == 3) window.erase(window.begin());
    window.push_back(Covered(pictures[next].get()));
    window.back()->PRELOAD();
    int32_t inUse = 0;
    for (const auto& texture : window) inUse += texture->TILECOUNT();
    EXPECT_EQ(TexturesHeld(), inUse) << "after picture " << next;
  }
}

// Once every tile holds its pixels the texture gives up its source; tiles that lose their
// textures get the same pixels again from the source the texture asks back for.
TEST_F(TilesTest, TheSourceIsGivenUpOnceUploadedAndAskedBackWhenATileLosesItsTexture) {
  TRef<TSysBitmap> bmp = Picture(700, 300);
  TRef<TMultiTexture6> texture = Covered(bmp.get());
  int32_t released = 0, reacquired = 0;
  texture->OnSourceReleased = [&](TSysBitmap* source) {
    if (released++ == 0) {
      EXPECT_EQ(source, bmp.get());
    }
    return true;
  };
  texture->Reacquire = [&] {
    ++reacquired;
    TRef<TSysBitmap> copy = Picture(700, 300);
    return copy.Detach();
  };
  auto pixels = [&] {
    std::vector<uint32_t> all;
    for (int32_t i = 0; i < texture->TILECOUNT(); ++i) {
      const auto* level = dynamic_cast<TSpyTexture*>(texture->TILE(i)->GPUTEXTURE())->LEVEL(0);
      for (int32_t y = 0; y < texture->TILE(i)->Used.cy; ++y)
        for (int32_t x = 0; x < texture->TILE(i)->Used.cx; ++x) {
          const TFColorA c = level->PIXEL(x, y);
          all.push_back(uint32_t(c.B) | uint32_t(c.G) << 8 | uint32_t(c.R) << 16);
        }
    }
    return all;
  };
  texture->PRELOAD();
  EXPECT_EQ(released, 1);
  EXPECT_EQ(texture->VIEW(), nullptr);
  const std::vector<uint32_t> first = pixels();
  // Drawn or preloaded again with every tile in place, it needs no source.
  texture->PRELOAD();
  EXPECT_EQ(reacquired, 0);

  texture->TILE(1)->CLEAR3DOBJECTS();
  texture->PRELOAD();
  EXPECT_EQ(reacquired, 1);
  EXPECT_EQ(released, 2);
  EXPECT_EQ(pixels(), first);
}

TEST_F(TilesTest, AnAbortFromTheLoadCallbackLeavesTheTileNeedingItsUpload) {
  TRef<TSysBitmap> bmp = Picture(40, 40);
  TRef<TMultiTexture6> texture = Covered(bmp.get());
  const TLoadCallback saved = static_cast<const TLoadCallback&>(LOADCALLBACK);
  LOADCALLBACK = [](TObject*) { return false; };
  texture->PRELOAD();
  EXPECT_TRUE(texture->TILE(0)->NeedsUpdate);
  EXPECT_FALSE(texture->TILE(0)->Preloaded);
  LOADCALLBACK = saved;
  texture->PRELOAD();
  EXPECT_FALSE(texture->TILE(0)->NeedsUpdate);
  EXPECT_TRUE(texture->TILE(0)->Preloaded);
}

TEST_F(TilesTest, AManagerFreedFirstOrphansItsTextures) {
  TRef<TSysBitmap> bmp = Picture(40, 40);
  TRef<TMultiTexture6> texture = Covered(bmp.get());
  {
    test::CaptureStdout capture;
    FreeAndNil(Manager);
    EXPECT_NE(capture.Finish().find("Error: Multi Textures Count = 1"), std::string::npos);
  }
  EXPECT_EQ(texture->Manager, nullptr);
  EXPECT_EQ(texture->TILECOUNT(), 1);
  // The orphan's tile is freed when it is returned; nothing more is allocated.
  texture->ALLOCTILES();
  EXPECT_EQ(texture->TILECOUNT(), 0);
}

TEST(FillEmpty, EdgesOfTheFilledRectangleSpreadOverTheBitmap) {
  TRef<TSysBitmap> bmp(ALLOCSYSBITMAP(5, 4, PF_BGRA8));
  bmp->FILLRECT(bmp->BOUNDS(), {9, 9, 9, 9});
  auto at = [&](int32_t x, int32_t y) -> TFColorA& {
    return reinterpret_cast<TFColorA*>(bmp->SCANLINE(y))[x];
  };
  at(1, 1) = {1, 0, 0, 255};
  at(2, 1) = {2, 0, 0, 255};
  at(1, 2) = {3, 0, 0, 255};
  at(2, 2) = {4, 0, 0, 255};
  BMP32_FILLEMPTY(bmp.get(), {1, 1, 3, 3});
  const uint8_t expected[4][5] = {
      {1, 1, 2, 2, 2}, {1, 1, 2, 2, 2}, {3, 3, 4, 4, 4}, {3, 3, 4, 4, 4}};
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(at(x, y).B, expected[y][x]) << x << ", " << y;
  TRect fill;
  EXPECT_TRUE(GETFILLRECT({0, 0, 10, 10}, {-3, 4}, {5, 20}, fill));
  EXPECT_EQ(fill, (TRect{0, 4, 2, 10}));
  EXPECT_FALSE(GETFILLRECT({0, 0, 10, 10}, {12, 0}, {5, 5}, fill));
}

}  // namespace
}  // namespace sp
