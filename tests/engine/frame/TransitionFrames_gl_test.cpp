// The flip, the swap and the custom transition between two slides made as the loader makes them,
// composed by the root item and painted by the draw controller as the engine paints a frame; the
// frames are read back mid-transition.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ComposedSlides.h"
#include "CustomTransitionShow.h"
#include "DrawerFixtures.h"
#include "SpyRenderer.h"
#include "engine/frame/mvTesEngineUtils2.h"
#include "engine/transitions/TesSlideEffect.h"
#include "engine/transitions/mvDrawFilter2.h"
#include "render/drawing/DrawManager3D2.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 64, kHeight = 48;
constexpr double kLength = 1000;

constexpr TFColorA RED{0, 0, 200, 255};
constexpr TFColorA BLUE{200, 0, 0, 255};
constexpr TFColorA GREEN{0, 200, 0, 255};
constexpr TFColorA BLACK{0, 0, 0, 255};

bool Near(TFColorA a, TFColorA b, int tolerance = 8) { return test::NearColour(a, b, tolerance); }

std::string Text(TFColorA c) { return test::ColourText(c); }

class TransitionFrames : public ::testing::Test {
 protected:
  TransitionFrames() {
    Device = new TDrawDevice(0);
    Device->SETPARAMS({0, 0, kWidth, kHeight}, {}, false);
    Controller = new TTesDrawController(Device, true);
    Controller->INIT();
    Controller->DRAWER()->SnapshotMode = true;
  }
  ~TransitionFrames() override {
    Show.reset();
    TesSlideEffect::DROPPRODUCER();
    Free(Controller);
  }
  // The frame painted at phase ms into the transition, read back top row first.
  std::vector<TFColorA> Paint(TTesEffect* effect, double phase) {
    TRef<TTesFilter> transition(new TTesFilter(effect, kLength, 0));
    double clock = 1000 + phase;
    Show->Outgoing->SETTIME(clock, true);
    Show->Incoming->SETTIME(clock, true);
    test::TClockSlide a(clock, {0, 1000, 0, kLength, 1000 + kLength}, Show->Outgoing.get(),
                        nullptr);
    test::TClockSlide b(clock, {1000, 3000, kLength, 0, 3000}, Show->Incoming.get(),
                        transition.get());
    std::vector<TComposedSlide*> slides{&a, &b};
    TRef<TRootItem> root(new TRootItem(true));
    EXPECT_TRUE(root->SETPARAMS(slides, nullptr));
    EXPECT_TRUE(Controller->PAINT(root.get()));
    return test::FramePixels(Controller->DRAWER(), kWidth, kHeight);
  }
  static TFColorA At(const std::vector<TFColorA>& pixels, int32_t x, int32_t y) {
    return pixels.empty() ? TFColorA{} : pixels[size_t(y) * kWidth + x];
  }
  TRef<TTesEffect> Kind(int32_t kind, std::vector<bool> flags, std::vector<float> floats) {
    TRef<TTesEffect> effect(new TTesEffect(kind));
    effect->Flags = std::move(flags);
    effect->FloatParams = std::move(floats);
    return effect;
  }

  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  TDrawDevice* Device = nullptr;
  TTesDrawController* Controller = nullptr;
  std::unique_ptr<test::TCustomTransitionShow> Show = std::make_unique<test::TCustomTransitionShow>(
      test::MakeSource(test::CustomTransitionProject(kWidth, kHeight)).get(), kWidth, kHeight);
};

TEST_F(TransitionFrames, EachSlideLiesWhereTheTransitionsGeometryPutsIt) {
  ASSERT_TRUE(Controller->DRAWER()->GETINITED());
  struct Probe {
    TPoint At;
    TFColorA Colour;
  };
  // A flip of direction 2 without depth at a quarter: the outgoing slide narrowed by cos(pi/4)
  // about the middle and shaded, black beyond it.
  const int shade = TOverturnEffect::SHADE(std::numbers::pi / 4);
  TRef<TTesEffect> flip = Kind(ekFlip, {true}, {0});
  std::vector<TFColorA> frame = Paint(flip.get(), kLength / 4);
  for (const Probe& p : {Probe{{32, 24}, test::ShadedColour(RED, shade)},
                         Probe{{12, 24}, test::ShadedColour(RED, shade)},
                         Probe{{52, 5}, test::ShadedColour(RED, shade)}, Probe{{4, 24}, BLACK},
                         Probe{{60, 24}, BLACK}})
    EXPECT_TRUE(Near(At(frame, p.At.X, p.At.Y), p.Colour))
        << "flip at " << p.At.X << "," << p.At.Y << ": " << Text(At(frame, p.At.X, p.At.Y));

  // A swap of direction 1 without depth or tilt past the half: the outgoing slide moved right by
  // sin(pi t) * 32, the incoming one left by as much and in front where they overlap.
  TRef<TTesEffect> swap = Kind(ekSwap, {false, false, true}, {0, 0.5f, 0});
  frame = Paint(swap.get(), 600);
  const double t = mvDrawFilter2::SMOOTH(0.6);
  const int32_t shift = static_cast<int32_t>(std::sin(std::numbers::pi * t) * 32);
  for (const Probe& p : {Probe{{2, 24}, BLUE}, Probe{{32, 24}, BLUE}, Probe{{61, 24}, RED},
                         Probe{{shift - 2, 24}, BLUE}})
    EXPECT_TRUE(Near(At(frame, p.At.X, p.At.Y), p.Colour))
        << "swap at " << p.At.X << "," << p.At.Y << ": " << Text(At(frame, p.At.X, p.At.Y));

  // The custom transition at its half: the outgoing slide in the left picture, the incoming one
  // in the right picture halfway down, the effect slide's own green around them.
  TRef<TTesEffect> custom = Show->Effect(u"Effect0");
  frame = Paint(custom.get(), 500);
  for (const Probe& p :
       {Probe{{16, 24}, RED}, Probe{{48, 24}, BLUE}, Probe{{48, 4}, GREEN}, Probe{{16, 44}, GREEN}})
    EXPECT_TRUE(Near(At(frame, p.At.X, p.At.Y), p.Colour))
        << "custom at " << p.At.X << "," << p.At.Y << ": " << Text(At(frame, p.At.X, p.At.Y));
}

}  // namespace
}  // namespace sp
