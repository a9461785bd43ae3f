#include "render/egl/WindowCover.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "XWindowPixels.h"

// Xlib's error handler is the process's own, which GDK swaps on the main thread to trap errors.
// Every call that sets it passes here, and those made off the test's thread are counted.
namespace {
std::thread::id gHandlerThread;
std::atomic<int> gHandlerSetElsewhere{0};
}  // namespace

extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler) {
  using TSet = XErrorHandler (*)(XErrorHandler);
  static const auto set = reinterpret_cast<TSet>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
  if (std::this_thread::get_id() != gHandlerThread) ++gHandlerSetElsewhere;
  return set(handler);
}

namespace sp {
namespace {

constexpr int32_t kWidth = 64, kHeight = 48;
// The frame: red, in the server's byte order of a 24-bit visual (blue, green, red, alpha).
constexpr unsigned char kRedPixel[4] = {0, 0, 255, 255};
constexpr TFColorA kRed{0, 0, 255, 255};

// What the window shows wherever it does not show red, as "x,y colour"; empty when all red.
std::string NotRed(Window window) {
  const std::vector<TFColorA> pixels = test::ReadXWindowPixels(window, kWidth, kHeight);
  if (pixels.empty()) return "nothing could be read";
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const TFColorA p = pixels[size_t(y) * kWidth + x];
      if (p.R != kRed.R || p.G != kRed.G || p.B != kRed.B)
        return std::to_string(x) + "," + std::to_string(y) + " shows " + std::to_string(p.R) +
               "/" + std::to_string(p.G) + "/" + std::to_string(p.B);
    }
  return {};
}

class WindowCoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    X = XOpenDisplay(nullptr);
    ASSERT_NE(X, nullptr);
    // A black background, which the server would paint wherever the window is exposed.
    Parent = XCreateSimpleWindow(X, DefaultRootWindow(X), 0, 0, kWidth, kHeight, 0, 0,
                                 BlackPixel(X, DefaultScreen(X)));
  }
  void TearDown() override {
    if (!X) return;
    XDestroyWindow(X, Parent);
    XCloseDisplay(X);
  }

  // Covers the unmapped window with a red frame, then maps it.
  void CoverAndMap(TWindowCover& cover) {
    ASSERT_TRUE(cover.PREPARE(X, Parent, {kWidth, kHeight}));
    ASSERT_TRUE(cover.PREPAREDFOR(Parent, {kWidth, kHeight}));
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        std::memcpy(cover.PIXELS() + size_t(y) * cover.ROWBYTES() + size_t(x) * 4, kRedPixel, 4);
    ASSERT_TRUE(cover.SHOW());
    XMapWindow(X, Parent);
    XSync(X, False);
  }

  ::Display* X = nullptr;
  Window Parent = 0;
};

// The frame is what the window shows from its map on, and what it goes on showing once the cover
// is taken away for the first frame drawn into it: the window below is not painted black between
// the two.
TEST_F(WindowCoverTest, TheWindowShowsTheFrameFromItsMapUntilItIsDrawnInto) {
  TWindowCover cover;
  CoverAndMap(cover);
  EXPECT_TRUE(cover.SHOWN());
  EXPECT_EQ(NotRed(Parent), "") << "at the map";
  cover.REMOVE();
  XSync(X, False);
  EXPECT_FALSE(cover.SHOWN());
  EXPECT_EQ(NotRed(Parent), "") << "once the cover is gone";
}

// A cover prepared for one size is made again for another; nothing is shown before SHOW.
TEST_F(WindowCoverTest, AnotherSizeIsPreparedAgain) {
  TWindowCover cover;
  ASSERT_TRUE(cover.PREPARE(X, Parent, {kWidth / 2, kHeight / 2}));
  EXPECT_FALSE(cover.PREPAREDFOR(Parent, {kWidth, kHeight}));
  EXPECT_FALSE(cover.SHOWN());
  CoverAndMap(cover);
  EXPECT_EQ(NotRed(Parent), "");
  cover.REMOVE();
}

// The cover is made and shown on the drawing thread while GTK runs on the main thread: it finds
// out whether the server took its shared memory without touching the process's error handler,
// which would take GDK's traps from under it.
TEST_F(WindowCoverTest, TheDrawingThreadLeavesTheProcesssErrorHandlerAlone) {
  gHandlerThread = std::this_thread::get_id();
  gHandlerSetElsewhere = 0;
  std::thread drawing([&] {
    TWindowCover cover;
    CoverAndMap(cover);
    EXPECT_EQ(NotRed(Parent), "");
    cover.REMOVE();
  });
  drawing.join();
  EXPECT_EQ(gHandlerSetElsewhere.load(), 0);
}

}  // namespace
}  // namespace sp
