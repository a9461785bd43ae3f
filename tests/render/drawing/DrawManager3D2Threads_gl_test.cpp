// The slide loader's thread preloads and frees pictures while the engine's thread draws: the
// texture stores, tile pools and the screen's object list are shared between them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "DrawerFixtures.h"
#include "GlFixtures.h"
#include "SpyRenderer.h"
#include "render/drawing/DrawManager3D2.h"
#include "render/gl/oglWrapper.h"

namespace sp {
namespace {

using test::MakePicture;
using test::THeadlessDrawer;

TEST(DrawManagerThreads, ALoaderPreloadsAndFreesPicturesWhileTheEngineDraws) {
  test::TDisplayHooksScope monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  THeadlessDrawer drawer(256, 192);
  ASSERT_TRUE(drawer->GETINITED());
  auto* renderer = dynamic_cast<TOpenGLRenderer*>(drawer->SCREEN()->RENDERER());
  ASSERT_NE(renderer, nullptr);
  // Pictures both threads use; the engine's references keep them alive.
  std::vector<TRef<TImage>> shared;
  for (int32_t i = 0; i < 3; ++i)
    shared.push_back(MakePicture(90 + 70 * i, 60 + 40 * i, [i](int32_t x, int32_t y) {
      return TFColorA{uint8_t(x + i), uint8_t(y), uint8_t(40 * i), 255};
    }));
  std::atomic<bool> done{false};
  std::atomic<int32_t> rounds{0};

  std::thread loader([&] {
    for (int32_t round = 0; round < 200; ++round) {
      TImage* same = shared[round % 3].get();
      sp::_ADDREF(same);
      TBitmapExtParams params = DEFBITMAPEXTPARAMS;
      params.Columns = 1 + round % 2;
      drawer->PRELOADIMAGE(same, params);
      // A picture of the loader's own, freed on this thread with its textures.
      TRef<TImage> own =
          MakePicture(40 + (round * 37) % 280, 30 + (round * 13) % 90, [](int32_t x, int32_t y) {
            return TFColorA{uint8_t(x), uint8_t(y), 0, 255};
          });
      drawer->PRELOADIMAGE(own.get(), DEFBITMAPEXTPARAMS);
      if (round % 7 == 0) drawer->UNLOADIMAGE(same);
      own.Reset();
      Free(same);
      rounds = round + 1;
    }
    renderer->GETCONTEXT()->RELEASETHREAD();
    done = true;
  });

  int32_t frames = 0;
  while (!done || frames < 10) {
    TBitmapExtParams params = DEFBITMAPEXTPARAMS;
    params.Columns = 1 + frames % 2;
    drawer.Frame([&](T3DDrawer* d) {
      for (int32_t i = 0; i < 3; ++i)
        d->DRAWIMAGE(shared[i].get(), {float(20 * i), float(10 * i), 0}, {0, 0}, {1, 0, 0},
                     {0, 1, 0}, params);
    });
    ++frames;
  }
  loader.join();
  EXPECT_EQ(rounds, 200);
  EXPECT_GE(frames, 10);
  // The last frame shows the pictures 1:1 where they were drawn: the first alone up left, the
  // last on top further down.
  const std::vector<TFColorA> pixels = drawer.Pixels();
  ASSERT_FALSE(pixels.empty());
  EXPECT_TRUE(test::ColourNear(drawer.At(pixels, 10, 8), {10, 8, 0, 255}, 1));
  EXPECT_TRUE(test::ColourNear(drawer.At(pixels, 200, 150), {162, 130, 80, 255}, 1));
  for (TRef<TImage>& image : shared) drawer->UNLOADIMAGE(image.get());
}

// The driver makes a texture's storage outside its lock: a loader making large textures (the
// driver zeroes each for milliseconds) meets the engine's uploads and read-backs, which map
// pixels under the exclusive lock, many times over. Every frame still shows its picture.
TEST(DrawManagerThreads, TexturesMadeBesideTheEnginesUploadsAndReadBacks) {
  test::TDisplayHooksScope monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  THeadlessDrawer drawer(128, 96);
  ASSERT_TRUE(drawer->GETINITED());
  auto* renderer = dynamic_cast<TOpenGLRenderer*>(drawer->SCREEN()->RENDERER());
  ASSERT_NE(renderer, nullptr);
  std::atomic<bool> done{false};
  std::thread loader([&] {
    // Four 512 x 512 tiles a picture, each made anew: the screen is too small to keep any.
    for (int32_t round = 0; round < 12; ++round) {
      TRef<TImage> big = MakePicture(1000, 1000, [round](int32_t x, int32_t y) {
        return TFColorA{uint8_t(x + round), uint8_t(y), 7, 255};
      });
      drawer->PRELOADIMAGE(big.get(), DEFBITMAPEXTPARAMS);
      drawer->UNLOADIMAGE(big.get());
    }
    renderer->GETCONTEXT()->RELEASETHREAD();
    done = true;
  });
  int32_t frames = 0, wrong = 0;
  while (!done || frames < 5) {
    // A picture of the frame's own colour, uploaded and drawn, then the frame read back.
    const TFColorA colour{uint8_t(40 + frames % 150), 90, 200, 255};
    TRef<TImage> picture = MakePicture(100, 80, [&](int32_t, int32_t) { return colour; });
    drawer.Frame([&](T3DDrawer* d) {
      d->DRAWIMAGE(picture.get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, DEFBITMAPEXTPARAMS);
    });
    const std::vector<TFColorA> pixels = drawer.Pixels();
    if (pixels.empty() || !test::ColourNear(drawer.At(pixels, 50, 40), colour, 1)) ++wrong;
    drawer->UNLOADIMAGE(picture.get());
    ++frames;
  }
  loader.join();
  EXPECT_EQ(wrong, 0) << "of " << frames << " frames";
}

}  // namespace
}  // namespace sp
