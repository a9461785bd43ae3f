// Video frames made, written and dropped on other threads while the engine's thread draws and
// walks the drawer's frame list and the screen's object list, on the spy renderer (no GPU work):
// clean under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "DrawerFixtures.h"
#include "SpyRenderer.h"
#include "render/drawing/Draw3DVideo.h"
#include "render/drawing/DrawManager3D2.h"

namespace sp {
namespace {

// Writes every plane the frame has; false when one could not be locked.
bool WriteFrame(TYUVImage* frame, uint8_t value) {
  bool all = true;
  for (int32_t plane = 0; plane < 5; ++plane) {
    TSysBitmap* bitmap = frame->LOCKTEXTURE(plane);
    if (!bitmap) continue;
    const auto* yuv = static_cast<T3DYUV*>(frame);
    const TSize size = yuv->PLANESIZE(plane);
    const int32_t bytes = size.cx * bitmap->PixelFormat->BytesPerPixel;
    for (int32_t y = 0; y < size.cy; ++y) std::memset(bitmap->SCANLINE(y), value, bytes);
    all = frame->UNLOCKTEXTURE(plane, bitmap) && all;
  }
  return all;
}

TEST(VideoFramesThreads, LoaderAndDecoderWorkWhileTheEngineDrawsAndDropsDeviceObjects) {
  test::TSpyEngineScope engine;
  TRef<TDrawDevice> device(new TDrawDevice(0));
  device->SETPARAMS({0, 0, 320, 240}, {}, false);
  TRef<T3DDrawer> drawer(new T3DDrawer);
  drawer->INIT(device.get());
  ASSERT_TRUE(drawer->GETINITED());
  TRef<TYUVImage> shown(drawer->ALLOCYUV(64, 48, false));
  ASSERT_TRUE(shown);
  std::atomic<int32_t> invalidations{0};
  shown->OnUpdate = [&](TYUVImage*) { ++invalidations; };
  std::atomic<bool> stop{false};

  // The slide loader: frames of new video objects, some of them dropped at once.
  std::thread loader([&] {
    for (int32_t round = 0; round < 150; ++round) {
      TRef<TYUVImage> frame(drawer->ALLOCYUV(16 + round % 7, 12 + round % 5, round % 3 == 0));
      EXPECT_TRUE(frame);
      if (frame) {
        WriteFrame(frame.get(), uint8_t(round));
        frame->PRELOAD();
      }
    }
  });
  // The decoder of the frame on screen.
  std::thread decoder([&] {
    for (int32_t round = 0; !stop.load() || round < 50; ++round) {
      WriteFrame(shown.get(), uint8_t(round));
      shown->PRELOAD();
    }
  });
  int32_t frames = 0;
  for (; frames < 200; ++frames) {
    TRef<test::TCallbackItem> item(new test::TCallbackItem([&](TDeviceDrawer* d) {
      d->DRAWVIDEOOBJECT(shown.get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, {});
    }));
    drawer->DRAWITEM(item.get());
    // A device change: every GPU object of the screen goes, planes being written included.
    if (frames % 20 == 0) drawer->SCREEN()->MARKOBJECTSINVALID();
    EXPECT_GE(drawer->YUVIMAGECOUNT(), 1);
  }
  loader.join();
  stop = true;
  decoder.join();
  EXPECT_GT(invalidations.load(), 0);
  // Frames the loader let go were freed as later ones were made; a few stay until the next.
  EXPECT_LT(drawer->YUVIMAGECOUNT(), 10);
  // Still writable after all of it.
  EXPECT_TRUE(WriteFrame(shown.get(), 7));
  drawer.Reset();
  // The drawer released the frame's textures: it ignores further writes.
  auto* yuv = static_cast<T3DYUV*>(shown.get());
  EXPECT_TRUE(yuv->RELEASED());
  EXPECT_EQ(shown->LOCKTEXTURE(TYUVImage::PLANE_GREY), nullptr);
}

}  // namespace
}  // namespace sp
