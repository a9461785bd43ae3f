/*
 * Checks the geometry of the flip and the swap without a GPU. A filter is set up over a 640 by 480
 * rectangle and a length of 1000, SETPHASEOFFS picks the moment, and GENPHASE emits triangles into
 * a recording controller: clearing ones into Colors, textured ones into Maps3D. The tests find a
 * corner by its texture position and compare where it was put, how deep and how dark. Recordings
 * pile up until Forget is called. The swap draws one slide per GENPHASE call, so there the order
 * of calls after SETPHASEOFFS matters as well.
 */
#include "engine/transitions/mvDrawFilter2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "CaptureStdout.h"
#include "TransitionRecorder.h"

namespace sp {
namespace {

using test::TRecordingController;

constexpr TRect kRect{0, 0, 640, 480};
constexpr float kLength = 1000;
constexpr double PI = std::numbers::pi;

// The rectangle is split into cols by rows tiles, and the filters emit their triangles tile by
// tile, so the expected counts follow from this grid.
TRef<TRecordingController> GridOver(const TRect& rect, int32_t cols, int32_t rows) {
  TRef<TRecordingController> c(new TRecordingController);
  c->InitGrid(rect, cols, rows);
  return c;
}

// The out position of a texture point among the recorded 3-D maps.
const T3DPointInfo* Dest(const TRecordingController& c, float x, float y) {
  // Exact float comparison works because the points asked for are corners of the picture or of a
  // tile. The first match wins, so older recordings must be forgotten first, and the pointer
  // refers into the controller's own list. A point that is no triangle's corner gives null.
  for (const test::TRecordedMap3D& m : c.Maps3D)
    for (size_t i = 0; i < 3; ++i)
      if (m.Source[i].X == x && m.Source[i].Y == y) return &m.Dest[i];
  return nullptr;
}

void ExpectClearedTiles(const TRecordingController& c, size_t tiles) {
  // Two opaque black triangles cover a tile. A failed ASSERT leaves this helper but not the test
  // that called it.
  ASSERT_EQ(c.Colors.size(), 2 * tiles);
  for (const test::TRecordedColor& t : c.Colors)
    for (const TFColorA& colour : t.Colors) EXPECT_EQ(colour, (TFColorA{0, 0, 0, 255}));
}

// --- The flip

TRef<TOverturnEffect> Flip(int32_t direction, bool centred, bool easing = false,
                           float depth = 0.5f) {
  TRef<TOverturnEffect> f(new TOverturnEffect(direction, depth, centred, easing));
  f->INIT(kRect, kLength, 0);
  return f;
}

// At phase 0 the angle is 0 and at 1000 it is PI. A plain rotation by PI would mirror the picture,
// so equal source and destination at the end show that the mirroring is undone.
TEST(TOverturnEffect, FlatWithFullShadeAtBothEndsAndUnmirroredAtTheEnd) {
  for (int32_t direction = 1; direction <= 8; ++direction) {
    for (float phase : {0.0f, kLength}) {
      SCOPED_TRACE(testing::Message() << "direction " << direction << " phase " << phase);
      // Values 5 to 8 stand for the centred variants of 1 to 4: 6 becomes Flip(2, true).
      TRef<TOverturnEffect> f = Flip(direction > 4 ? direction - 4 : direction, direction > 4);
      auto c = GridOver(kRect, 1, 1);
      f->SETPHASEOFFS(phase);
      f->GENPHASE(c.get());
      ExpectClearedTiles(*c, 1);
      ASSERT_EQ(c->Maps3D.size(), 2u);
      for (const test::TRecordedMap3D& m : c->Maps3D)
        for (size_t i = 0; i < 3; ++i) {
          EXPECT_EQ(m.Source[i].V, 255);
          EXPECT_NEAR(m.Dest[i].X, m.Source[i].X, 1e-3);
          EXPECT_NEAR(m.Dest[i].Y, m.Source[i].Y, 1e-3);
          EXPECT_NEAR(m.Dest[i].Z, 0, 1e-3);
        }
    }
  }
}

TEST(TOverturnEffect, EdgeOnAtTheHalfWithTheDarkestShade) {
  struct Case {
    int32_t direction;
    bool centred;
    // The edge that stays on the picture plane: 'l', 'r', 't', 'b', or 'c' for the centre.
    char pivot;
  };
  // Odd directions turn by -a: the right (or bottom) edge goes back, the other one stays.
  const Case cases[] = {{1, false, 'l'}, {2, false, 'r'}, {3, false, 't'}, {4, false, 'b'},
                        {1, true, 'c'},  {2, true, 'c'},  {3, true, 'c'},  {4, true, 'c'}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.direction << (k.centred ? " centred" : ""));
    TRef<TOverturnEffect> f = Flip(k.direction, k.centred);
    auto c = GridOver(kRect, 1, 1);
    // Directions 1 and 2 narrow the picture in X, 3 and 4 in Y.
    const bool horizontal = k.direction <= 2;
    f->SETPHASEOFFS(kLength / 4);
    f->GENPHASE(c.get());
    const T3DPointInfo* tl = Dest(*c, 0, 0);
    const T3DPointInfo* br = Dest(*c, 640, 480);
    ASSERT_TRUE(tl && br);
    // Half the extent times the depth factor 0.5 that Flip uses by default: 160 across, 120 down.
    const double half = (horizontal ? 320 : 240) * 0.5;
    // How far an edge swings from the centre line at a quarter: 160 * sin(PI/4) is about 113.1,
    // and 120 gives about 84.9.
    const double z = std::sin(PI / 4) * half;
    // At a quarter the picture has narrowed by cos(pi/4) about its centre line.
    if (horizontal) {
      // 640 narrows to about 452.5.
      EXPECT_NEAR(br->X - tl->X, 640 * std::cos(PI / 4), 1e-2);
      EXPECT_NEAR(tl->Y, 0, 1e-3);
    } else {
      EXPECT_NEAR(br->Y - tl->Y, 480 * std::cos(PI / 4), 1e-2);
      EXPECT_NEAR(tl->X, 0, 1e-3);
    }
    switch (k.pivot) {
      case 'l':
      case 't':
        EXPECT_NEAR(tl->Z, 0, 1e-3);
        // When not centred, the whole picture is pushed back until the pivot edge lies at depth 0,
        // so the opposite edge gets the swing twice, about 226.3 for a horizontal flip.
        EXPECT_NEAR(br->Z, 2 * z, 1e-2);
        break;
      case 'r':
      case 'b':
        EXPECT_NEAR(tl->Z, 2 * z, 1e-2);
        EXPECT_NEAR(br->Z, 0, 1e-3);
        break;
      default:
        // A centred flip swings one edge forward and the other back by the same amount. Which one
        // depends on the direction, so just the size is compared.
        EXPECT_NEAR(tl->Z + br->Z, 0, 1e-2);
        EXPECT_NEAR(std::abs(tl->Z), z, 1e-2);
        break;
    }
    EXPECT_EQ(c->Maps3D[0].Source[0].V, TOverturnEffect::SHADE(PI / 4));

    // Without this, Dest and Maps3D[0] would still give the triangles of the quarter phase.
    c->Forget();
    f->SETPHASEOFFS(kLength / 2);
    f->GENPHASE(c.get());
    tl = Dest(*c, 0, 0);
    br = Dest(*c, 640, 480);
    ASSERT_TRUE(tl && br);
    EXPECT_NEAR(horizontal ? br->X - tl->X : br->Y - tl->Y, 0, 1e-2);
    EXPECT_EQ(c->Maps3D[0].Source[0].V, 100);

    // The second half shows the picture the right way round again.
    c->Forget();
    f->SETPHASEOFFS(kLength * 3 / 4);
    f->GENPHASE(c.get());
    tl = Dest(*c, 0, 0);
    br = Dest(*c, 640, 480);
    ASSERT_TRUE(tl && br);
    // The signed difference matters: at 135 degrees the cosine is negative, and a picture left
    // mirrored would give about -452.5 instead of 452.5.
    EXPECT_NEAR(horizontal ? br->X - tl->X : br->Y - tl->Y,
                (horizontal ? 640 : 480) * std::cos(PI / 4), 1e-2);
    if (!k.centred) {
      // One edge still rests on the picture plane in the second half. Taking the smaller depth
      // leaves open which of the two it is.
      EXPECT_NEAR(std::min(tl->Z, br->Z), 0, 1e-3);
    }
  }
}

TEST(TOverturnEffect, TheCentredFlagAddsFourAndEasingSlowsBothEnds) {
  EXPECT_EQ(Flip(3, true)->Direction, 7);
  EXPECT_EQ(Flip(3, false)->Direction, 3);
  // Factors from a damaged project text.
  EXPECT_EQ(Flip(1, false, false, std::nanf(""))->Depth, 0);
  // NaN and both infinities become 0 instead of being limited, so they cannot spread into the
  // vertices. A finite but huge depth is cut to 1.0e4, as the next case shows.
  TRef<TTwoSlidesEffect> damaged(new TTwoSlidesEffect(1, INFINITY, std::nanf(""), -INFINITY));
  EXPECT_EQ(damaged->Depth, 0);
  EXPECT_EQ(damaged->Amplitude, 0);
  EXPECT_EQ(damaged->Tilt, 0);
  TRef<TTwoSlidesEffect> huge(new TTwoSlidesEffect(1, 3e30f, 1, 0));
  EXPECT_EQ(huge->Depth, 1.0e4f);
  TRef<TOverturnEffect> linear = Flip(2, false), eased = Flip(2, false, true);
  for (float phase : {0.0f, 100.0f, 250.0f, 500.0f, 750.0f, 900.0f, 1000.0f}) {
    linear->SETPHASEOFFS(phase);
    eased->SETPHASEOFFS(phase);
    const double p = phase / kLength;
    EXPECT_NEAR(linear->ANGLE(), PI * p, 1e-6);
    // Easing is quadratic in each half: at 250 the linear angle is PI / 4 and the eased one 2 *
    // 0.0625 * PI, that is PI / 8. Both curves meet at the half and at the ends.
    EXPECT_NEAR(eased->ANGLE(), PI * (p < 0.5 ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p)), 1e-6);
  }
  EXPECT_EQ(TOverturnEffect::SHADE(0), 255);
  EXPECT_EQ(TOverturnEffect::SHADE(PI), 255);
  EXPECT_EQ(TOverturnEffect::SHADE(PI / 2), 100);
  // The four values fit 100 + 155 * |cos(a)|, rounded: at PI / 3 that is 177.5, which becomes 178.
  EXPECT_EQ(TOverturnEffect::SHADE(PI / 3), 178);
}

TEST(TOverturnEffect, EachTileGetsItsPieceOfTheTurnedQuad) {
  TRef<TOverturnEffect> f = Flip(2, false);
  auto whole = GridOver(kRect, 1, 1), grid = GridOver(kRect, 2, 2);
  f->SETPHASEOFFS(300);
  f->GENPHASE(whole.get());
  f->GENPHASE(grid.get());
  ExpectClearedTiles(*grid, 4);
  // Four tiles with two triangles each.
  ASSERT_EQ(grid->Maps3D.size(), 8u);
  // A point inside the picture lands where the one-tile quad puts it, depth included.
  for (auto [x, y] : {std::pair{320.0f, 240.0f}, {320.0f, 0.0f}, {0.0f, 240.0f}}) {
    const T3DPointInfo* inGrid = Dest(*grid, x, y);
    ASSERT_TRUE(inGrid);
    // Direction 2 turns about a vertical axis, so X and Z change with x alone and can be
    // interpolated between two opposite corners: x = 320 lies halfway.
    const double fx = x / 640.0;
    const T3DPointInfo* tl = Dest(*whole, 0, 0);
    const T3DPointInfo* br = Dest(*whole, 640, 480);
    EXPECT_NEAR(inGrid->X, tl->X + (br->X - tl->X) * fx, 1e-2);
    EXPECT_NEAR(inGrid->Z, tl->Z + (br->Z - tl->Z) * fx, 1e-2);
    EXPECT_NEAR(inGrid->Y, y, 1e-3);
  }
  // Tiles outside the output rectangle are only cleared.
  f->SetOutRect({0, 0, 320, 240});
  grid->Forget();
  f->GENPHASE(grid.get());
  // The new rectangle covers the top left tile of the 2 by 2 grid. The four tiles are still
  // cleared, with 8 triangles, but that one alone gets its 2 textured ones.
  EXPECT_EQ(grid->Colors.size(), 8u);
  EXPECT_EQ(grid->Maps3D.size(), 2u);
}

TEST(TOverturnEffect, AnUnknownDirectionLeavesTheTilesCleared) {
  // The direction is passed as not centred, since the flag would add four to it.
  TRef<TOverturnEffect> f = Flip(9, false);
  auto c = GridOver(kRect, 1, 1);
  test::CaptureStdout capture;
  f->SETPHASEOFFS(300);
  f->GENPHASE(c.get());
  EXPECT_NE(capture.Finish().find("TOverturnEffect direction"), std::string::npos);
  ExpectClearedTiles(*c, 1);
  EXPECT_TRUE(c->Maps3D.empty());
  // A null controller must be tolerated; returning at all is what is tested.
  f->GENPHASE(nullptr);
}

// --- The swap

TRef<TTwoSlidesEffect> Swap(int32_t direction, float depth = 0.5f, float amplitude = 0.5f,
                            float tilt = 30) {
  TRef<TTwoSlidesEffect> f(new TTwoSlidesEffect(direction, depth, amplitude, tilt));
  f->INIT(kRect, kLength, 0);
  return f;
}

TEST(TTwoSlidesEffect, MappingFlatAtZeroBackAndTiltedAtOneShiftedMostAtTheHalf) {
  // The corners run clockwise from the top left, at full brightness.
  const TPointInfo corners[4] = {{0, 0, 255}, {640, 0, 255}, {640, 480, 255}, {0, 480, 255}};
  const TFloatSize s{640, 480};
  struct Case {
    int32_t direction;
    float dx, dy;
  };
  for (const Case& k : {Case{1, 640, 0}, Case{2, -640, 0}, Case{3, 0, 480}, Case{4, 0, -480}}) {
    SCOPED_TRACE(k.direction);
    TRef<TTwoSlidesEffect> f = Swap(k.direction);
    T3DPointInfo out[4];
    f->MAPING2(corners, out, 4, 0, s);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(out[i].X, corners[i].X, 1e-3);
      EXPECT_NEAR(out[i].Y, corners[i].Y, 1e-3);
      EXPECT_NEAR(out[i].Z, 0, 1e-3);
    }
    f->MAPING2(corners, out, 4, 1, s);
    const double tilt = std::sin(30 * PI / 180);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(out[i].X, corners[i].X, 1e-2);
      EXPECT_NEAR(out[i].Y, corners[i].Y, 1e-2);
      // Pushed back by |sy| * depth, the edge away from the move tilted furthest.
      double lever = 0;
      // The lever is the distance from the edge on the side the slide moves towards, so that edge
      // is not tilted at all.
      if (k.dx > 0) lever = k.dx - corners[i].X;
      if (k.dx < 0) lever = corners[i].X;
      if (k.dy > 0) lever = k.dy - corners[i].Y;
      if (k.dy < 0) lever = corners[i].Y;
      // The push back uses the height 480 for horizontal moves too. For direction 1 the right
      // corners lie at 240 and the left ones at 240 + 640 * 0.5 = 560.
      EXPECT_NEAR(out[i].Z, 480 * 0.5 + lever * tilt, 1e-2) << i;
    }
    auto shift = [&](float t) {
      f->MAPING2(corners, out, 1, t, s);
      return std::hypot(out[0].X - corners[0].X, out[0].Y - corners[0].Y);
    };
    // Half the size with the amplitude 0.5: 320 across or 240 down. One of dx and dy is zero, so
    // their sum is the signed size of the move.
    EXPECT_NEAR(shift(0.5f), 0.5 * std::abs(k.dx + k.dy), 1e-2);
    EXPECT_LT(shift(0.4f), shift(0.5f));
    EXPECT_LT(shift(0.6f), shift(0.5f));
  }
}

// Which slide each call of a frame drew: the outgoing one moves with +size, so its points shift
// towards +x for direction 1 (or not at all at the ends).
struct TCallRecord {
  // Tells the first call of a frame, which clears the tiles, from the second, which must draw over
  // what the first one left.
  bool Cleared;
  // Depth of the texture's left edge: the outgoing picture goes back with t, the incoming one
  // comes forward with 1 - t.
  float LeftDepth;
};

TCallRecord Call(TTwoSlidesEffect& f, TRecordingController& c) {
  // Forgetting first keeps the record to one call; otherwise the clearing of the first call would
  // count for the second as well. A depth of -1 marks a call that put no texture corner at 0, 0.
  c.Forget();
  f.GENPHASE(&c);
  const T3DPointInfo* left = Dest(c, 0, 0);
  return {!c.Colors.empty(), left ? left->Z : -1};
}

TEST(TTwoSlidesEffect, TheSlideInFrontChangesAtTheHalfAndASingleCallFrameChangesNothing) {
  // With no tilt a slide has one depth throughout, so its left edge speaks for all of it: 240 * t.
  TRef<TTwoSlidesEffect> f = Swap(1, 0.5f, 0.5f, 0);
  auto c = GridOver(kRect, 1, 1);
  auto depthOf = [](double t) { return 480 * 0.5 * t; };
  // Before the half: the incoming slide first (behind, cleared under it), then the outgoing one.
  for (float phase : {100.0f, 300.0f, 700.0f, 900.0f}) {
    SCOPED_TRACE(phase);
    const double p = phase / kLength;
    // The curve is taken from the code under test, so this checks which slide gets t and which 1 -
    // t, not the shape of the curve.
    const double t = mvDrawFilter2::SMOOTH(p);
    f->SETPHASEOFFS(phase);
    // The order of these two calls is the point: after SETPHASEOFFS the first one draws the slide
    // behind and the second the slide in front.
    const TCallRecord behind = Call(*f, *c);
    const TCallRecord front = Call(*f, *c);
    EXPECT_TRUE(behind.Cleared);
    EXPECT_FALSE(front.Cleared);
    // The one behind lies deeper.
    EXPECT_GT(behind.LeftDepth, front.LeftDepth);
    if (p < 0.5) {
      EXPECT_NEAR(behind.LeftDepth, depthOf(1 - t), 1e-2);
      EXPECT_NEAR(front.LeftDepth, depthOf(t), 1e-2);
    } else {
      EXPECT_NEAR(behind.LeftDepth, depthOf(t), 1e-2);
      EXPECT_NEAR(front.LeftDepth, depthOf(1 - t), 1e-2);
    }
    // A frame whose drawing ended after its first call.
    f->SETPHASEOFFS(phase);
    // The frame is left after one call on purpose. The next round of the loop must again begin
    // with a clearing call, so SETPHASEOFFS has to restart the sequence and not carry it on.
    EXPECT_TRUE(Call(*f, *c).Cleared);
  }
}

TEST(TTwoSlidesEffect, OnlyHorizontalSwapsReflectWithValuesWithinRange) {
  for (int32_t direction = 1; direction <= 4; ++direction) {
    SCOPED_TRACE(direction);
    TRef<TTwoSlidesEffect> f = Swap(direction);
    auto c = GridOver(kRect, 2, 2);
    f->SETPHASEOFFS(300);
    f->GENPHASE(c.get());
    const bool reflects = direction <= 2;
    // Two triangles a tile, two more for each tile reaching below a third of the height: all
    // four here.
    EXPECT_EQ(c->Maps3D.size(), reflects ? 16u : 8u);
    size_t mirrored = 0;
    for (const test::TRecordedMap3D& m : c->Maps3D) {
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(m.Source[i].V, 0);
        EXPECT_LE(m.Source[i].V, 255);
      }
      // The first corner's shade tells the kinds apart: the slide itself has 255, while a
      // reflection reaches 192 - 64 = 128 at most, at the bottom edge.
      if (m.Source[0].V == 255) continue;
      ++mirrored;
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(m.Source[i].Y, 0.33f * 480 - 1e-3f);
        // The shade fades upwards: 128 at y = 480, 32 at 240 and 0 at 160. At 158.4 the formula
        // falls just below zero, which is why it is limited.
        EXPECT_NEAR(m.Source[i].V, std::max(0.0, 192.0 * m.Source[i].Y / 480 - 64), 1e-3);
        // Mirrored about the bottom edge.
        EXPECT_GE(m.Dest[i].Y, 480 - 1e-3);
      }
    }
    EXPECT_EQ(mirrored, reflects ? 8u : 0u);
  }
}

TEST(TTwoSlidesEffect, AnUnknownDirectionMovesAlongBothAxes) {
  // Depth and tilt are 0 and the amplitude is 1, so at the half the point moves by the full size,
  // 640 and 480. Unlike the flip, an unknown direction still yields a position here besides the
  // message.
  TRef<TTwoSlidesEffect> f = Swap(7, 0, 1, 0);
  const TPointInfo p{0, 0, 255};
  T3DPointInfo out;
  test::CaptureStdout capture;
  f->MAPING2(&p, &out, 1, 0.5f, {640, 480});
  EXPECT_NE(capture.Finish().find("TTwoSlidesEffect direction"), std::string::npos);
  EXPECT_NEAR(out.X, 640, 1e-2);
  EXPECT_NEAR(out.Y, 480, 1e-2);
}

}  // namespace
}  // namespace sp
