// The GPU effecter on Mesa: what reaches the cells and the screen, read back as pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "ComposedSlides.h"
#include "DrawerFixtures.h"
#include "SpyRenderer.h"
#include "engine/frame/TesRootItem.h"
#include "engine/transitions/Dev3DEffects2.h"
#include "presentation/effects/mvTesTypes2.h"

namespace sp {
namespace {

using test::MakePicture;
using test::TCallbackItem;
using test::THeadlessDrawer;

constexpr TFColorA MAGENTA{255, 0, 255, 255};
constexpr TFColorA BLACK{0, 0, 0, 255};
// What a cell holds beyond the slide: the drawer's render targets keep no alpha, so the clear
// colour itself (grey for a filter's cell, black for a buffer).
constexpr TFColorA GREY{128, 128, 128, 255};

bool Near(TFColorA a, TFColorA b, int tolerance = 2) { return test::NearColour(a, b, tolerance); }
std::string Text(TFColorA c) { return test::ColourText(c); }

TRef<TCallbackItem> Solid(TFColorA colour) {
  return TRef<TCallbackItem>(new TCallbackItem([colour](TDeviceDrawer* d) {
    d->DRAWRECT({0, 0}, {64, 48}, colour);
  }));
}

// A picture whose every pixel tells where it lies.
TFColorA Where(int32_t x, int32_t y) {
  return {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), 90, 255};
}

// The pixel at (x, y) of a frame read back is exactly wanted.
void ExpectExact(const THeadlessDrawer& drawer, const std::vector<TFColorA>& pixels, int32_t x,
                 int32_t y, TFColorA wanted) {
  const TFColorA got = drawer.At(pixels, x, y);
  EXPECT_TRUE(Near(got, wanted, 0))
      << x << "," << y << ": " << Text(got) << " for " << Text(wanted);
}

class EffecterGl : public ::testing::Test {
 protected:
  TRef<TCallbackItem> PictureItem() {
    return TRef<TCallbackItem>(new TCallbackItem([this](TDeviceDrawer* d) {
      d->DRAWIMAGE(Picture.get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, DEFBITMAPEXTPARAMS);
    }));
  }
  // Shows a cell 1:1 at the device's top-left corner, unfiltered.
  void ShowCell(TCustomTexture* cell) {
    cell->PointFilter = true;
    Drawer->SCREEN()->DRAWQUAD(cell, {0, 0, 0}, {64, 0, 0}, {0, 48, 0}, {0, 0, 64, 48});
  }

  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  THeadlessDrawer Drawer{64, 48};
  TRef<TImage> Picture = MakePicture(64, 48, Where);
};

using TSlide = test::TClockSlide;

TEST_F(EffecterGl, ADissolveComposedByTheRootItemIsTheMixOfItsPhase) {
  ASSERT_TRUE(Drawer->GETINITED());
  const TFColorA out{200, 40, 0, 255}, in{0, 100, 250, 255};
  TRef<TCallbackItem> first = Solid(out), second = Solid(in);
  TRef<TTesEffect> dissolve(new TTesEffect(ekDissolve));
  TRef<TTesFilter> transition(new TTesFilter(dissolve.get(), 1000, 0));
  double clock = 0;
  TSlide a(clock, {0, 1000, 0, 1000, 2000}, first.get(), nullptr);
  TSlide b(clock, {1000, 3000, 1000, 0, 3000}, second.get(), transition.get());
  std::vector<TComposedSlide*> slides{&a, &b};
  TRef<TRootItem> root(new TRootItem(true));
  for (double phase : {0.0, 250.0, 500.0, 900.0, 1000.0}) {
    SCOPED_TRACE(phase);
    clock = 1000 + phase;
    ASSERT_TRUE(root->SETPARAMS(slides, nullptr));
    ASSERT_TRUE(root->TWOSLIDES());
    ASSERT_TRUE(Drawer->DRAWITEM(root.get()));
    const int a8 = static_cast<int>(255 * phase / 1000);
    auto mix = [&](uint8_t o, uint8_t i) {
      return static_cast<uint8_t>(std::lround((i * a8 + o * (255 - a8)) / 255.0));
    };
    const TFColorA expected{mix(out.B, in.B), mix(out.G, in.G), mix(out.R, in.R), 255};
    const std::vector<TFColorA> pixels = Drawer.Pixels();
    ASSERT_FALSE(pixels.empty());
    for (auto [x, y] : {std::pair{0, 0}, {32, 24}, {63, 47}, {5, 40}}) {
      const TFColorA got = Drawer.At(pixels, x, y);
      EXPECT_TRUE(Near(got, expected))
          << x << "," << y << ": " << Text(got) << " for " << Text(expected);
    }
  }
}

TEST_F(EffecterGl, TheTransitionReachesTwoPixelsBeyondTheLeftAndTopEdgesOnly) {
  Drawer->SETVIEWPORT({8, 8, 56, 40});
  TRef<TCallbackItem> nothing(new TCallbackItem(nullptr));
  TRef<TCallbackItem> red = Solid({0, 0, 255, 255});
  TRef<TTesEffect> dissolve(new TTesEffect(ekDissolve));
  TRef<TTesFilter> transition(new TTesFilter(dissolve.get(), 1000, 0));
  transition->Time = 500;
  ASSERT_TRUE(Drawer.Frame(
      [&](T3DDrawer* d) { d->DRAWITEMSFILTERED(nothing.get(), red.get(), transition.get()); }));
  const std::vector<TFColorA> pixels = Drawer.Pixels();
  ASSERT_FALSE(pixels.empty());
  // The moved edge carries the same alpha as the inside.
  const TFColorA half{0, 0, 127, 255};
  struct Probe {
    int32_t X, Y;
    TFColorA Expected;
  } const probes[] = {
      {30, 20, half}, {8, 20, half},  {7, 20, half},   {6, 20, half},
      {5, 20, BLACK}, {30, 8, half},  {30, 6, half},   {30, 5, BLACK},
      {6, 6, half},   {55, 39, half}, {56, 20, BLACK}, {30, 40, BLACK},
  };
  for (const Probe& p : probes) {
    const TFColorA got = Drawer.At(pixels, p.X, p.Y);
    EXPECT_TRUE(Near(got, p.Expected))
        << p.X << "," << p.Y << ": " << Text(got) << " for " << Text(p.Expected);
  }
}

TEST_F(EffecterGl, ACellHoldsTheViewportsPartOfALargerSlideAndRepeatsItsEdgeOnce) {
  for (bool expand : {false, true}) {
    SCOPED_TRACE(expand);
    TRef<TD3DEffecter> fx(new TD3DEffecter(Drawer->SCREEN(), Drawer->SHAREDPOOL()));
    fx->SETVIEWPORT({8, 8, 48, 32});
    TRef<TCallbackItem> picture = PictureItem();
    ASSERT_TRUE(Drawer.Frame(
        [&](T3DDrawer* d) {
          fx->INITCELLS(false);
          fx->GETEFFECTCONTROLLER([&] { d->TDeviceDrawer::DRAWITEM(picture.get()); }, expand);
          ShowCell(fx->GETBUFFER(0));
          fx->CLEARCELLS();
        },
        MAGENTA));
    EXPECT_EQ(fx->CELLORIGIN(), (TPoint{8, 8}));
    const std::vector<TFColorA> pixels = Drawer.Pixels();
    ASSERT_FALSE(pixels.empty());
    auto expect = [&](int32_t x, int32_t y, TFColorA wanted) {
      ExpectExact(Drawer, pixels, x, y, wanted);
    };
    // Only the viewport's 40 x 24 pixels, from its top-left corner on.
    for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 23}, {39, 23}, {17, 11}})
      expect(x, y, Where(x + 8, y + 8));
    expect(41, 5, GREY);
    expect(5, 25, GREY);
    expect(60, 40, GREY);
    // The last column and row once more, beside and below; not the corner.
    expect(40, 5, expand ? Where(47, 13) : GREY);
    expect(40, 23, expand ? Where(47, 31) : GREY);
    expect(12, 24, expand ? Where(20, 31) : GREY);
    expect(40, 24, GREY);
  }
}

TEST_F(EffecterGl, ABufferRepeatsItsEdgesUpTo31PixelsByDoubling) {
  TRef<TD3DEffecter> fx(new TD3DEffecter(Drawer->SCREEN(), Drawer->SHAREDPOOL()));
  fx->SETVIEWPORT({8, 8, 48, 32});
  TRef<TCallbackItem> picture = PictureItem();
  TSize cell{};
  ASSERT_TRUE(Drawer.Frame(
      [&](T3DDrawer* d) {
        fx->INITCELLS(true);
        cell = fx->GETBUFFER(0)->SIZE();
        fx->DRAWTOBUFFER([&] { d->TDeviceDrawer::DRAWITEM(picture.get()); }, true);
        ShowCell(fx->GETBUFFER(0));
        fx->CLEARCELLS();
      },
      MAGENTA));
  // The drawer's pool: 64 x 64 cells for its 64 x 48 viewport.
  ASSERT_EQ(cell, (TSize{64, 64}));
  const std::vector<TFColorA> pixels = Drawer.Pixels();
  ASSERT_FALSE(pixels.empty());
  auto expect = [&](int32_t x, int32_t y, TFColorA wanted) {
    ExpectExact(Drawer, pixels, x, y, wanted);
  };
  expect(0, 0, Where(8, 8));
  expect(39, 23, Where(47, 31));
  // 24 columns of room to the right: 1 + 2 + 4 + 8 = 15 copies of the last column.
  for (int32_t x : {40, 41, 43, 47, 54}) expect(x, 10, Where(47, 18));
  expect(55, 10, BLACK);
  // 40 rows of room below: 31 copies of the last row, across the widened width.
  for (int32_t y : {24, 25, 30, 38, 47}) {
    expect(3, y, Where(11, 31));
    expect(54, y, Where(47, 31));
  }
  expect(55, 30, BLACK);
}

// Tells every pixel of a picture up to 1024 x 1024 apart.
TFColorA Unique(int32_t x, int32_t y) {
  return {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
          static_cast<uint8_t>((x >> 8) * 16 + (y >> 8) * 64 + 8), 255};
}

// Strips longer than the scratch target go through it in pieces, several to a trip.
TEST(EffecterPiecesGl, EdgesLongerThanTheScratchTargetRepeatWholeAcrossThePieces) {
  test::TDisplayHooksScope monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  THeadlessDrawer drawer{640, 320};
  TRef<TImage> picture = MakePicture(640, 320, Unique);
  TRef<TCallbackItem> item(new TCallbackItem([&](TDeviceDrawer* d) {
    d->DRAWIMAGE(picture.get(), {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, DEFBITMAPEXTPARAMS);
  }));
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    TRef<TD3DEffecter> fx(new TD3DEffecter(drawer->SCREEN(), drawer->SHAREDPOOL()));
    fx->SETVIEWPORT({0, 0, 600, 300});
    ASSERT_TRUE(drawer.Frame(
        [&](T3DDrawer* d) {
          fx->INITCELLS(true);
          fx->DRAWTOBUFFER([&] { d->TDeviceDrawer::DRAWITEM(item.get()); }, wide);
          TCustomTexture* cell = fx->GETBUFFER(0);
          cell->PointFilter = true;
          d->SCREEN()->DRAWQUAD(cell, {0, 0, 0}, {640, 0, 0}, {0, 320, 0}, {0, 0, 640, 320});
          fx->CLEARCELLS();
        },
        MAGENTA));
    const std::vector<TFColorA> pixels = drawer.Pixels();
    ASSERT_FALSE(pixels.empty());
    auto expect = [&](int32_t x, int32_t y, TFColorA wanted) {
      ExpectExact(drawer, pixels, x, y, wanted);
    };
    // The last column beside every row, the last row below every column, on both sides of the
    // scratch target's 256-pixel pieces.
    for (int32_t y : {0, 255, 256, 299}) {
      expect(600, y, Unique(599, y));
      if (wide) expect(630, y, Unique(599, y));
    }
    for (int32_t x : {0, 255, 256, 511, 512, 599}) {
      expect(x, 300, Unique(x, 299));
      if (wide) expect(x, 319, Unique(x, 299));
    }
    expect(601, 10, wide ? Unique(599, 10) : BLACK);
    expect(10, 301, wide ? Unique(10, 299) : BLACK);
    expect(600, 300, wide ? Unique(599, 299) : BLACK);
  }
}

TEST_F(EffecterGl, AnEmptyIntersectionRendersAndCopiesNothing) {
  TRef<TD3DEffecter> fx(new TD3DEffecter(Drawer->SCREEN(), Drawer->SHAREDPOOL()));
  fx->SETVIEWPORT({8, 8, 48, 32});
  fx->INIT({100, 100, 140, 124});
  int32_t rendered = 0;
  ASSERT_TRUE(Drawer.Frame([&](T3DDrawer*) {
    fx->INITCELLS(true);
    EXPECT_EQ(fx->GETEFFECTCONTROLLER([&] { ++rendered; }, true), fx->CONTROLLER());
    fx->DRAWTOBUFFER([&] { ++rendered; }, true);
    fx->CLEARCELLS();
  }));
  EXPECT_EQ(rendered, 0);
  EXPECT_EQ(fx->CELLORIGIN(), (TPoint{0, 0}));
}

}  // namespace
}  // namespace sp
