#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "render/device/Dev3DCore.h"

namespace sp {
namespace {

// The main thread resizes while the engine thread reads the parameters every frame: each read
// must be one of the sets written, never half of one and half of another.
TEST(DrawDevice, ParametersReadWhileTheyChangeAreNeverTorn) {
  TRef<TDrawDevice> device(new TDrawDevice(0));
  const TRect small{0, 0, 640, 480}, large{10, 20, 1930, 1100};
  const TPoint smallOrigin{1, 2}, largeOrigin{300, 400};
  device->SETPARAMS(small, smallOrigin, false);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread engine([&] {
    while (!done) {
      TRect rect;
      TPoint origin;
      bool fullScreen;
      device->GETPARAMS(rect, origin, fullScreen);
      bool isSmall = rect == small && origin == smallOrigin && !fullScreen;
      bool isLarge = rect == large && origin == largeOrigin && fullScreen;
      if (!isSmall && !isLarge) ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i) {
    bool odd = i % 2;
    device->SETPARAMS(odd ? large : small, odd ? largeOrigin : smallOrigin, odd);
  }
  done = true;
  engine.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace sp
