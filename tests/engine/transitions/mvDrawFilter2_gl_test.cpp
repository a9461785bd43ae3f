// The flip and the swap on Mesa, composed by the root item and drawn by the draw manager through
// the GPU effecter, read back as pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ComposedSlides.h"
#include "DrawerFixtures.h"
#include "SpyRenderer.h"
#include "engine/transitions/mvDrawFilter2.h"
#include "presentation/effects/mvTesTypes2.h"

namespace sp {
namespace {

using test::TCallbackItem;
using test::TClockSlide;

constexpr int32_t kWidth = 64, kHeight = 48;
constexpr double kLength = 1000;

bool Near(TFColorA a, TFColorA b, int tolerance) { return test::NearColour(a, b, tolerance); }

std::string Text(TFColorA c) { return test::ColourText(c); }

// A picture whose every pixel tells its column, with a steady middle row band.
TFColorA Where(int32_t x, int32_t) { return {static_cast<uint8_t>(x * 4), 120, 200, 255}; }

// Two slides of a second each with a transition of the given kind and options between them.
class FlipSwapGl : public ::testing::Test {
 protected:
  FlipSwapGl() {
    Items[0] = Item(Picture.get());
    Items[1] = Item(Second.get());
  }
  TRef<TCallbackItem> Item(TImage* picture) {
    return TRef<TCallbackItem>(new TCallbackItem([picture](TDeviceDrawer* d) {
      d->DRAWIMAGE(picture, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, DEFBITMAPEXTPARAMS);
    }));
  }
  // The frame at phase ms into a transition of that kind, options and floats.
  std::vector<TFColorA> Frame(int32_t kind, std::vector<bool> flags, std::vector<float> floats,
                              double phase) {
    TRef<TTesEffect> effect(new TTesEffect(kind));
    effect->Flags = std::move(flags);
    effect->FloatParams = std::move(floats);
    TRef<TTesFilter> transition(new TTesFilter(effect.get(), kLength, 0));
    double clock = 1000 + phase;
    TClockSlide a(clock, {0, 1000, 0, kLength, 1000 + kLength}, Items[0].get(), nullptr);
    TClockSlide b(clock, {1000, 3000, kLength, 0, 3000}, Items[1].get(), transition.get());
    std::vector<TComposedSlide*> slides{&a, &b};
    TRef<TRootItem> root(new TRootItem(true));
    EXPECT_TRUE(root->SETPARAMS(slides, nullptr));
    EXPECT_TRUE(root->TWOSLIDES());
    EXPECT_TRUE(Drawer->DRAWITEM(root.get()));
    return Drawer.Pixels();
  }

  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  test::THeadlessDrawer Drawer{kWidth, kHeight};
  TRef<TImage> Picture = test::MakePicture(kWidth, kHeight, Where);
  TRef<TImage> Second = test::SolidPicture(kWidth, kHeight, {0, 200, 0, 255});
  TRef<TCallbackItem> Items[2];
};

constexpr TFColorA BLACK{0, 0, 0, 255};
constexpr TFColorA GREEN{0, 200, 0, 255};

TEST_F(FlipSwapGl, AFlipAtAQuarterShowsTheOutgoingSlideNarrowedAndShaded) {
  ASSERT_TRUE(Drawer->GETINITED());
  // Direction 2 without depth: the picture narrows about its centre line by cos(pi/4).
  const std::vector<TFColorA> pixels = Frame(ekFlip, {true}, {0}, kLength / 4);
  ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight);
  const double c = std::cos(std::numbers::pi / 4);
  const int shade = TOverturnEffect::SHADE(std::numbers::pi / 4);
  for (int32_t x : {2, 7, 12, 20, 32, 44, 52, 57, 61}) {
    const double source = 32 + (x + 0.5 - 32) / c;
    const TFColorA got = Drawer.At(pixels, x, 24);
    if (source < 1 || source > kWidth - 1) {
      // Beyond the turned picture the tiles were cleared to black.
      if (source < -1 || source > kWidth + 1) {
        EXPECT_TRUE(Near(got, BLACK, 2)) << x;
      }
      continue;
    }
    const TFColorA expected = test::ShadedColour(Where(static_cast<int32_t>(source), 0), shade);
    EXPECT_TRUE(Near(got, expected, 10)) << x << ": " << Text(got) << " for " << Text(expected);
  }
}

TEST_F(FlipSwapGl, AFlipTurnsInDepthAboutTheEdgeThatStays) {
  // Direction 2 turns the left edge away: the far side is shorter on screen than the near one.
  const std::vector<TFColorA> pixels = Frame(ekFlip, {true}, {1}, kLength / 4);
  auto height = [&](int32_t x) {
    int32_t rows = 0;
    for (int32_t y = 0; y < kHeight; ++y) rows += !Near(Drawer.At(pixels, x, y), BLACK, 8);
    return rows;
  };
  int32_t left = 0, right = kWidth - 1;
  while (left < kWidth && height(left) == 0) ++left;
  while (right > 0 && height(right) == 0) --right;
  ASSERT_LT(left + 4, right);
  EXPECT_LT(height(left + 1), height(right - 1) - 4);
  EXPECT_GE(height(right - 1), kHeight - 2);
  // The second half shows the incoming picture, not mirrored: its far edge is now the right one.
  const std::vector<TFColorA> later = Frame(ekFlip, {true}, {1}, kLength * 3 / 4);
  EXPECT_TRUE(Near(Drawer.At(later, 20, 24),
                   test::ShadedColour(GREEN, TOverturnEffect::SHADE(0.75 * std::numbers::pi)), 12));
}

TEST_F(FlipSwapGl, TheSwapPutsTheOutgoingSlideInFrontBeforeTheHalfAndTheIncomingOneAfter) {
  // Direction 1 without depth or tilt: the slides only move apart sideways, the outgoing one to
  // the right, the incoming one to the left, and overlap around the middle.
  const std::vector<float> floats{0, 0.5f, 0};
  const std::vector<TFColorA> early = Frame(ekSwap, {false, false, true}, floats, 400);
  const std::vector<TFColorA> late = Frame(ekSwap, {false, false, true}, floats, 600);
  // The overlap at the middle shows the slide in front.
  EXPECT_FALSE(Near(Drawer.At(early, 32, 20), GREEN, 8)) << Text(Drawer.At(early, 32, 20));
  EXPECT_TRUE(Near(Drawer.At(late, 32, 20), GREEN, 8)) << Text(Drawer.At(late, 32, 20));
  // Both frames: the incoming slide alone at the left, the outgoing one alone at the right.
  for (const auto* pixels : {&early, &late}) {
    EXPECT_TRUE(Near(Drawer.At(*pixels, 4, 20), GREEN, 8));
    EXPECT_FALSE(Near(Drawer.At(*pixels, 60, 20), GREEN, 40));
  }
  // At the start the outgoing slide lies flat over everything.
  const std::vector<TFColorA> start = Frame(ekSwap, {false, false, true}, floats, 0);
  for (int32_t x : {4, 32, 60}) EXPECT_TRUE(Near(Drawer.At(start, x, 20), Where(x, 20), 8)) << x;
}

}  // namespace
}  // namespace sp
