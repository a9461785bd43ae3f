// Texture stores, tile pools and the screen's object list reached from two threads at once, on
// the spy renderer (no GPU work): clean under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "DrawerFixtures.h"
#include "SpyRenderer.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/tiles/Dev3DExt2.h"

namespace sp {
namespace {

TEST(DrawManagerStores, TwoThreadsMakeFindAndDropTexturesOfSharedAndOwnPictures) {
  test::TSpyEngineScope engine;
  TRef<TDrawDevice> device(new TDrawDevice(0));
  device->SETPARAMS({0, 0, 320, 240}, {}, false);
  TRef<T3DDrawer> drawer(new T3DDrawer);
  drawer->INIT(device.get());
  ASSERT_TRUE(drawer->GETINITED());
  TRef<TImage> shared = test::SolidPicture(700, 300, {1, 2, 3, 255});
  auto work = [&](int32_t seed) {
    for (int32_t round = 0; round < 200; ++round) {
      TBitmapExtParams params = DEFBITMAPEXTPARAMS;
      params.Columns = 1 + (round + seed) % 3;
      TMultiTexture6* texture = drawer->GETIMAGETEXTURE(shared.get(), params);
      EXPECT_NE(texture, nullptr);
      // A picture of this thread's own: its tiles go back to the pools when it is freed.
      TRef<TImage> own = test::SolidPicture(50 + (round * 31 + seed) % 700, 40, {4, 5, 6, 255});
      TMultiTexture6* ownTexture = drawer->GETIMAGETEXTURE(own.get(), DEFBITMAPEXTPARAMS);
      ASSERT_NE(ownTexture, nullptr);
      ownTexture->ALLOCTILES();
      EXPECT_GE(ownTexture->TILECOUNT(), 1);
      if (round % 5 == seed) drawer->UNLOADIMAGE(shared.get());
    }
  };
  std::thread other(work, 1);
  work(0);
  other.join();
  drawer->UNLOADIMAGE(shared.get());
  // Every tile made went back to its class.
  TTextureManager6* manager = drawer->TEXTUREMANAGER();
  ASSERT_NE(manager, nullptr);
  for (int32_t i = 0; i < manager->ClassCount; ++i)
    EXPECT_EQ(manager->Classes[i]->FreeTiles->GetCount(),
              manager->Classes[i]->AllTiles->GetCount());
  EXPECT_EQ(manager->Textures->GetCount(), 0);
}

}  // namespace
}  // namespace sp
