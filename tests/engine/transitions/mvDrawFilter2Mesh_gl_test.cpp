// The clock, the broom and the curl on Mesa, composed by the root item and drawn by the draw
// manager through the GPU effecter between two slides, read back as pixels and compared with what
// the same filter's recorded geometry puts at those pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ComposedSlides.h"
#include "DrawerFixtures.h"
#include "SpyRenderer.h"
#include "TransitionRecorder.h"
#include "engine/transitions/Dev3DEffects2.h"
#include "engine/transitions/mvDrawFilter2.h"
#include "presentation/drawing/DeviceProjection.h"
#include "presentation/effects/mvTesTypes2.h"

namespace sp {
namespace {

using test::TCallbackItem;
using test::TClockSlide;

constexpr int32_t kWidth = 64, kHeight = 48;
constexpr double kLength = 1000;
constexpr TRect kRect{0, 0, kWidth, kHeight};

// The incoming picture tells where each of its points lies: blue grows with x, green with y.
TFColorA Where(int32_t x, int32_t y) {
  return {static_cast<uint8_t>(4 * x + 2), static_cast<uint8_t>(5 * y + 2), 128, 255};
}
// The same at a continuous texture position, as bilinear sampling gives it between pixels.
double WhereB(double x) { return 4 * (x - 0.5) + 2; }
double WhereG(double y) { return 5 * (y - 0.5) + 2; }

constexpr TFColorA OUTGOING{40, 200, 10, 255};

struct TTransitionSetup {
  int32_t Kind;
  std::vector<bool> Flags;
  std::vector<int32_t> Ints;
  std::vector<float> Floats;
};

class MeshTransitionsGl : public ::testing::Test {
 protected:
  MeshTransitionsGl() {
    Items[0] = Item(Outgoing.get());
    Items[1] = Item(Incoming.get());
  }
  TRef<TCallbackItem> Item(TImage* picture) {
    return TRef<TCallbackItem>(new TCallbackItem([picture](TDeviceDrawer* d) {
      d->DRAWIMAGE(picture, {0, 0, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, DEFBITMAPEXTPARAMS);
    }));
  }
  TRef<TTesEffect> Effect(const TTransitionSetup& setup) {
    TRef<TTesEffect> effect(new TTesEffect(setup.Kind));
    effect->Flags = setup.Flags;
    effect->IntParams = setup.Ints;
    effect->FloatParams = setup.Floats;
    return effect;
  }
  // The frame at phase ms into the transition.
  std::vector<TFColorA> Frame(const TTransitionSetup& setup, double phase) {
    TRef<TTesEffect> effect = Effect(setup);
    TRef<TTesFilter> transition(new TTesFilter(effect.get(), kLength, 0.1));
    double clock = 1000 + phase;
    TClockSlide a(clock, {0, 1000, 0, kLength, 1000 + kLength}, Items[0].get(), nullptr);
    TClockSlide b(clock, {1000, 3000, kLength, 0, 3000}, Items[1].get(), transition.get());
    std::vector<TComposedSlide*> slides{&a, &b};
    TRef<TRootItem> root(new TRootItem(true));
    EXPECT_TRUE(root->SETPARAMS(slides, nullptr));
    EXPECT_TRUE(Drawer->DRAWITEM(root.get()));
    return Drawer.Pixels();
  }
  // The same filter's geometry at that phase, on one tile over the frame.
  TRef<test::TRecordingController> Geometry(const TTransitionSetup& setup, double phase) {
    TRef<TTesEffect> effect = Effect(setup);
    TRef<TDrawFilter> filter(GETFILTER(kRect, effect.get(), kLength, 0.1, nullptr, false));
    TRef<test::TRecordingController> c(new test::TRecordingController);
    c->InitGrid(kRect, 1, 1);
    if (!filter) return c;
    filter->SetOutRect(kRect);
    filter->SETPHASEOFFS(static_cast<float>(phase));
    filter->GENPHASE(c.get());
    return c;
  }

  test::TDisplayHooksScope Monitors{{{{0, 0, 1920, 1080}, 0, 60}}};
  test::THeadlessDrawer Drawer{kWidth, kHeight};
  TRef<TImage> Outgoing = test::SolidPicture(kWidth, kHeight, OUTGOING);
  TRef<TImage> Incoming = test::MakePicture(kWidth, kHeight, Where);
  TRef<TCallbackItem> Items[2];
};

std::string Text(TFColorA c) { return test::ColourText(c); }

bool NearRGB(TFColorA got, double b, double g, double r, double tolerance) {
  return std::abs(got.B - b) <= tolerance && std::abs(got.G - g) <= tolerance &&
         std::abs(got.R - r) <= tolerance;
}

// Masks: the incoming picture blended over the outgoing one by the recorded alpha.
void ExpectMaskedPixels(const std::vector<TFColorA>& pixels, const test::TRecordingController& c,
                        const test::THeadlessDrawer& drawer, const std::vector<TPoint>& probes) {
  int32_t mixed = 0;
  for (TPoint p : probes) {
    const double alpha = test::AlphaAt(c.Triangles, p.X + 0.5, p.Y + 0.5) / 255;
    mixed += alpha > 0.1 && alpha < 0.9;
    const TFColorA in = Where(p.X, p.Y);
    const TFColorA got = drawer.At(pixels, p.X, p.Y);
    EXPECT_TRUE(NearRGB(got, in.B * alpha + OUTGOING.B * (1 - alpha),
                        in.G * alpha + OUTGOING.G * (1 - alpha),
                        in.R * alpha + OUTGOING.R * (1 - alpha), 8))
        << p.X << "," << p.Y << ": " << Text(got) << " alpha " << alpha;
  }
  // Some probes lie in the soft edge.
  EXPECT_GT(mixed, 0);
}

std::vector<TPoint> Probes() {
  std::vector<TPoint> probes;
  for (int32_t y = 2; y < kHeight; y += 5)
    for (int32_t x = 1; x < kWidth; x += 4) probes.push_back({x, y});
  return probes;
}

TEST_F(MeshTransitionsGl, TheClockShowsWhatItsMeshMasks) {
  ASSERT_TRUE(Drawer->GETINITED());
  const TTransitionSetup clock{ekHourHand, {false, false, false, false, false, false, true}, {}, {}};
  const std::vector<TFColorA> pixels = Frame(clock, 380);
  ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight);
  ExpectMaskedPixels(pixels, *Geometry(clock, 380), Drawer, Probes());
}

TEST_F(MeshTransitionsGl, TheBroomShowsWhatItsMeshMasksAlongAnAxisAndADiagonal) {
  // Direction 1 (from above) and 5 (from the top right corner) with a pivot distance.
  for (const TTransitionSetup& broom :
       {TTransitionSetup{ekHourHand, {false, false, false, true}, {}, {0.3f}},
        TTransitionSetup{ekHourHand, {false, false, false, false, true}, {}, {0.2f}}}) {
    const std::vector<TFColorA> pixels = Frame(broom, 450);
    ExpectMaskedPixels(pixels, *Geometry(broom, 450), Drawer, Probes());
  }
}

// What the curl's recorded geometry puts at a pixel centre: the last triangle drawn over it,
// projected as the drawer's camera sees it, with its texture position interpolated as the GPU
// does (perspective-correct); nothing where no triangle lies.
struct TSheetPoint {
  bool Coloured;
  double X, Y, V;
  TFColorA Colour;
};

std::optional<TSheetPoint> SheetAt(const test::TRecordingController& c, double px, double py) {
  const T3DPoint camera{kWidth / 2.0f, kHeight / 2.0f, -float(kHeight)};
  std::optional<TSheetPoint> best;
  int32_t bestSeq = -1;
  const auto consider = [&](const std::array<T3DPointInfo, 3>& dest,
                            const std::array<TPointInfo, 3>* source,
                            const std::array<TFColorA, 3>* colours, int32_t seq) {
    if (seq < bestSeq) return;
    std::array<TPointInfo, 3> screen;
    double w[3];
    for (size_t i = 0; i < 3; ++i) {
      const TFloatPoint s = DEV_PROJECTPOINT({dest[i].X, dest[i].Y, dest[i].Z}, camera);
      screen[i] = {s.X, s.Y, 0};
      w[i] = (dest[i].Z - camera.Z) / -camera.Z;
    }
    // Barycentric weights on the screen.
    screen[0].V = 1;
    auto l0 = test::InterpolateInside(screen, px, py);
    if (!l0) return;
    screen[0].V = 0;
    screen[1].V = 1;
    const double b1 = *test::InterpolateInside(screen, px, py, 1);
    const double b0 = *l0, b2 = 1 - b0 - b1;
    const double q[3] = {b0 / w[0], b1 / w[1], b2 / w[2]};
    const double sum = q[0] + q[1] + q[2];
    TSheetPoint p{colours != nullptr, 0, 0, 0, {}};
    double b = 0, g = 0, r = 0;
    for (size_t i = 0; i < 3; ++i) {
      const double k = q[i] / sum;
      if (source) {
        p.X += k * (*source)[i].X;
        p.Y += k * (*source)[i].Y;
        p.V += k * (*source)[i].V;
      } else {
        b += k * (*colours)[i].B;
        g += k * (*colours)[i].G;
        r += k * (*colours)[i].R;
      }
    }
    if (colours)
      p.Colour = {uint8_t(std::lround(b)), uint8_t(std::lround(g)), uint8_t(std::lround(r)), 255};
    best = p;
    bestSeq = seq;
  };
  for (const test::TRecordedMap3D& m : c.Maps3D) consider(m.Dest, &m.Source, nullptr, m.Seq);
  for (const test::TRecordedColor3D& t : c.Colors3D) consider(t.Points, nullptr, &t.Colors, t.Seq);
  return best;
}

TEST_F(MeshTransitionsGl, TheCurlPutsEachPointOfTheSheetWhereItsGeometrySays) {
  // Flat from the left, in depth from the top, and diagonal with a coloured back.
  const TTransitionSetup curls[] = {
      {ekCurling, {false, false, false, false, false, false, true}, {0, 0}, {0.15f, 0}},
      {ekCurling,
       {false, false, false, false, false, false, false, false, true, false, false, true},
       {0, 0},
       {0.15f, 1.0f}},
      {ekCurling,
       {false, false, true, false, false, false, false, false, false, false, true, false},
       {0, 0x3070E0},
       {0.2f, 0}},
  };
  for (const TTransitionSetup& curl : curls) {
    for (double phase : {300.0, 600.0}) {
      SCOPED_TRACE(::testing::Message() << "curl flags " << ::testing::PrintToString(curl.Flags)
                                        << " at " << phase);
      const std::vector<TFColorA> pixels = Frame(curl, phase);
      TRef<test::TRecordingController> geometry = Geometry(curl, phase);
      int32_t sheet = 0, back = 0;
      for (int32_t y = 1; y < kHeight; y += 3) {
        for (int32_t x = 1; x < kWidth; x += 3) {
          const TFColorA got = Drawer.At(pixels, x, y);
          // The rasteriser may put an edge of the sheet a fraction of a pixel either way: the
          // pixel must show what the geometry puts within three quarters of a pixel of its
          // centre.
          bool matched = false;
          std::string expected;
          for (double dy : {0.0, -0.75, 0.75}) {
            for (double dx : {0.0, -0.75, 0.75}) {
              const std::optional<TSheetPoint> at = SheetAt(*geometry, x + 0.5 + dx, y + 0.5 + dy);
              if (!at) {
                matched |= NearRGB(got, OUTGOING.B, OUTGOING.G, OUTGOING.R, 6);
                expected += " outgoing";
              } else if (at->Coloured) {
                matched |= NearRGB(got, at->Colour.B, at->Colour.G, at->Colour.R, 10);
                expected += " " + Text(at->Colour);
                if (dx == 0 && dy == 0) ++back;
              } else {
                // The picture's point there, darkened by the shading.
                const double k = std::floor(at->V) / 255;
                matched |= NearRGB(got, WhereB(at->X) * k, WhereG(at->Y) * k, 128 * k, 12);
                expected += " sheet(" + std::to_string(at->X) + "," + std::to_string(at->Y) +
                            " shade " + std::to_string(at->V) + ")";
                if (dx == 0 && dy == 0) ++sheet;
              }
            }
          }
          EXPECT_TRUE(matched) << x << "," << y << ": " << Text(got) << " for" << expected;
        }
      }
      EXPECT_GT(sheet + back, 20);
      if (curl.Ints[1]) {
        EXPECT_GT(back, 0);
      }
    }
  }
}

}  // namespace
}  // namespace sp
