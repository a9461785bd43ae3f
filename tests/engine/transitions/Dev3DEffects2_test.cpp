/*
 * Tests the filters that fade or move one slide over another, and the factory that turns an
 * effect's kind, flags and numbers into a filter. The filter tests follow one path: build a
 * filter, call INIT with bounds and length, set a phase, then let GENPHASE draw into a recording
 * controller whose triangles are measured for alpha, position and area. The factory tests run
 * tables of effects through GETFILERCLASS and compare a one-line text of each result. The last
 * tests cover GETFILTER, which also initialises the filter, and the hooks kept in global function
 * pointers.
 */
#include "engine/transitions/Dev3DEffects2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <string>
#include <typeinfo>
#include <vector>

#include "TransitionRecorder.h"
#include "base/ini/mvIni.h"
#include "base/math/MVRANDOM.h"
#include "engine/transitions/mvDrawFilter2.h"
#include "presentation/effects/mvTesTypes2.h"

namespace sp {
namespace {

using test::AlphaAt;
using test::TRecordingController;

constexpr TRect kRect{0, 0, 640, 480};
constexpr float kLength = 1000;

TRef<TRecordingController> GridOver(const TRect& rect, int32_t cols, int32_t rows) {
  TRef<TRecordingController> c(new TRecordingController);
  c->InitGrid(rect, cols, rows);
  return c;
}

// Alpha is phase / length * 255, so 500 of 1000 gives 127.5 with no rounding. The areas must add
// up to 640 * 480 = 307200; a tile missed or drawn twice would change the sum.
TEST(TAlphaFilter, EveryVertexCarriesTheSameAlpha) {
  TRef<TAlphaFilter> f(new TAlphaFilter);
  f->INIT(kRect, kLength, 0);
  auto c = GridOver(kRect, 3, 2);
  for (auto [phase, alpha] :
       {std::pair{0.0f, 0.0f}, std::pair{500.0f, 127.5f}, std::pair{kLength, 255.0f}}) {
    // The recorder keeps adding triangles until told to forget; without this the second phase
    // would see the first one's alpha and twice the area.
    c->Forget();
    f->SETPHASEOFFS(phase);
    f->GENPHASE(c.get());
    double area = 0;
    for (const test::TRecordedTriangle& t : c->Triangles) {
      for (const TPointInfo& p : t.Points) EXPECT_FLOAT_EQ(p.V, alpha);
      area += test::TriangleArea(t.Points);
    }
    EXPECT_NEAR(area, 640.0 * 480.0, 1e-2);
  }
  f->GENPHASE(nullptr);
}

// The delays the run-time generator gives for a seed, rows outer and columns inner.
std::vector<int32_t> ReferenceDelays(uint32_t seed, int32_t cols, int32_t rows, int32_t range) {
  // Numbers are drawn row by row but stored column by column. With 5 columns and 4 rows, column 2
  // of row 1 takes draw number 1 * 5 + 2 = 7, counted from zero, and lands at index 2 * 4 + 1 = 9.
  // Swapping the loops would hand the same numbers to other cells.
  std::vector<int32_t> delays(static_cast<size_t>(cols * rows));
  RANDOMIZE32(seed);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      delays[static_cast<size_t>(c * rows + r)] = static_cast<int32_t>(RANDOMFLOAT() * range);
    }
  }
  return delays;
}

// Delays run up to Spread * 100, so a Spread of 10 is compared with a range of 1000. The filter
// has to reproduce the run-time generator's sequence without disturbing that generator's state.
TEST(TRandomFilter, TheSeedFixesTheOrderAndTheSharedGeneratorIsUntouched) {
  const std::vector<int32_t> expected = ReferenceDelays(0xC0FFEE, 5, 4, 1000);
  RANDOMIZE32(77);
  TRef<TRandomFilter> f(new TRandomFilter(5, 4, 0xC0FFEE));
  f->Spread = 10;
  f->INIT(kRect, kLength, 0);
  EXPECT_EQ(f->Delays, expected);
  RANDOMIZE32(77);
  const uint32_t afterSeed = RANDOM32();
  RANDOMIZE32(77);
  TRef<TRandomFilter> again(new TRandomFilter(5, 4, 0xC0FFEE));
  again->Spread = 10;
  again->INIT(kRect, kLength, 0);
  // The first number after seed 77 must be the same with and without a filter built in between; a
  // number drawn or a seed left behind by INIT would change it.
  EXPECT_EQ(RANDOM32(), afterSeed);
  EXPECT_EQ(again->Delays, f->Delays);
}

// The tile grid is 2 by 2 while the mosaic is 4 by 3, so the cells from y 160 to 320 are split by
// the tile line at 240.
TEST(TRandomFilter, CellsFadeInFromTheirDelay) {
  TRef<TRandomFilter> f(new TRandomFilter(4, 3, 99));
  f->Spread = 5;
  f->INIT(kRect, kLength, 0);
  auto c = GridOver(kRect, 2, 2);
  for (float phase : {0.0f, 300.0f, 612.0f, kLength}) {
    c->Forget();
    f->SETPHASEOFFS(phase);
    f->GENPHASE(c.get());
    // The level climbs from -256 to the top of the delay range, here 5 * 100 = 500, so even the
    // latest cell has time to fade in fully. Phase 300 gives 0.3 * 756 - 256 = -29.2, cut to -29.
    const int32_t level = static_cast<int32_t>(phase / kLength * (500 + 256) - 256);
    for (int32_t row = 0; row < 3; ++row) {
      for (int32_t col = 0; col < 4; ++col) {
        const int32_t d = f->GetDelay(col, row) - level;
        // A cell is invisible while its delay is 255 or more ahead of the level, and solid once
        // the level has reached it. At level -29 a delay of 100 leaves d = 129 and alpha 126.
        const double expected = d >= 255 ? 0 : d < 0 ? 255 : 255 - d;
        EXPECT_NEAR(AlphaAt(c->Triangles, col * 160 + 80, row * 160 + 80), expected, 1e-3)
            << "phase " << phase << " cell " << col << "," << row;
      }
    }
  }
}

TEST(TRandomFilter, SpreadZeroIsADissolve) {
  TRef<TRandomFilter> mosaic(new TRandomFilter(8, 6, 1234));
  TRef<TAlphaFilter> dissolve(new TAlphaFilter);
  mosaic->INIT(kRect, kLength, 0);
  dissolve->INIT(kRect, kLength, 0);
  for (int32_t delay : mosaic->Delays) EXPECT_EQ(delay, 0);
  auto a = GridOver(kRect, 2, 2);
  auto b = GridOver(kRect, 2, 2);
  for (float phase : {0.0f, 250.0f, 500.0f, 999.0f, kLength}) {
    a->Forget();
    b->Forget();
    mosaic->SETPHASEOFFS(phase);
    dissolve->SETPHASEOFFS(phase);
    mosaic->GENPHASE(a.get());
    dissolve->GENPHASE(b.get());
    for (double y = 7; y < 480; y += 61) {
      for (double x = 5; x < 640; x += 73) {
        // The mosaic works with a whole-number level and the dissolve does not, so they may differ
        // by less than one step: at phase 250 the mosaic gives 63 and the dissolve 63.75.
        EXPECT_NEAR(AlphaAt(a->Triangles, x, y), AlphaAt(b->Triangles, x, y), 1.0)
            << "phase " << phase;
      }
    }
  }
}

TEST(TRandomFilter, OneCellStartsLateWithALargeDelay) {
  TRef<TRandomFilter> f(new TRandomFilter(1, 1, 5));
  f->Spread = 1000;
  f->INIT(kRect, kLength, 0);
  const int32_t delay = f->GetDelay(0, 0);
  ASSERT_GT(delay, 255);
  auto c = GridOver(kRect, 1, 1);
  // The cell starts showing once the level passes delay - 255.
  const double start = (delay - 255 + 256) / (100000.0 + 256) * kLength;
  // Two phase units are about 200 levels here, far more than any float rounding. Before its start
  // the cell must not be drawn at all, rather than drawn with alpha 0.
  f->SETPHASEOFFS(static_cast<float>(start - 2));
  f->GENPHASE(c.get());
  EXPECT_TRUE(c->Triangles.empty());
  f->SETPHASEOFFS(kLength);
  f->GENPHASE(c.get());
  EXPECT_NEAR(AlphaAt(c->Triangles, 320, 240), 255, 1e-3);
}

TEST(TRandomFilter, ColumnsAndRowsAreClampedToThePixels) {
  struct Case {
    int32_t cols, rows;
    TRect rect;
    int32_t expectedCols, expectedRows;
  };
  // Counts are raised to 1 and cut to the width or height in pixels. The fourth rectangle has no
  // width and a negative height, yet gets one cell. The last is 4294967294 pixels wide, more than
  // int32_t holds, so its width must be worked out in a wider type for the 500 columns to survive.
  for (const Case& c :
       {Case{-5, 0, {0, 0, 100, 50}, 1, 1}, Case{1000000000, 2147483647, {0, 0, 100, 50}, 100, 50},
        Case{7, 9, {0, 0, 100, 50}, 7, 9}, Case{3, 3, {10, 10, 10, 5}, 1, 1},
        Case{500, 500, {-2147483647, 0, 2147483647, 2}, 500, 2}}) {
    TRef<TRandomFilter> f(new TRandomFilter(c.cols, c.rows, 1));
    // The clamp belongs to INIT, which is given the rectangle; the factory table further down
    // expects a mosaic that still has 0 columns and rows.
    f->INIT(c.rect, kLength, 0);
    EXPECT_EQ(f->Cols, c.expectedCols);
    EXPECT_EQ(f->Rows, c.expectedRows);
    EXPECT_EQ(f->Delays.size(), static_cast<size_t>(c.expectedCols * c.expectedRows));
  }
}

// Directions 1 to 4 enter from the left, right, top and bottom. The offset is the full width or
// height times the part still to go: direction 2 at phase 250 is 640 * 0.75 = 480. Direction 9
// leaves the slide in place.
TEST(TSlideFilter, MovesTheIncomingSlideInFromEachSide) {
  struct Case {
    int32_t direction;
    float phase;
    float dx, dy;
  };
  for (const Case& c :
       {Case{1, 0, -640, 0}, Case{1, 500, -320, 0}, Case{1, kLength, 0, 0}, Case{2, 0, 640, 0},
        Case{2, 250, 480, 0}, Case{3, 0, 0, -480}, Case{3, 500, 0, -240}, Case{4, 0, 0, 480},
        Case{4, 750, 0, 120}, Case{4, kLength, 0, 0}, Case{9, 500, 0, 0}}) {
    for (bool push : {false, true}) {
      TRef<TSlideFilter> f(push ? new TPushFilter(c.direction) : new TSlideFilter(c.direction));
      EXPECT_TRUE(f->ExpandEdges);
      f->INIT(kRect, kLength, 0);
      auto grid = GridOver(kRect, 2, 1);
      f->SETPHASEOFFS(c.phase);
      f->GENPHASE(grid.get());
      // Two tiles of two triangles each, recorded even at phase 0 when the slide is still wholly
      // outside the viewport.
      ASSERT_EQ(grid->Maps.size(), 4u);
      for (const test::TRecordedMap& m : grid->Maps) {
        const TRect tile = grid->GETTILE(m.Tile.X, m.Tile.Y)->TileRect;
        for (size_t i = 0; i < 3; ++i) {
          EXPECT_FLOAT_EQ(m.Dest[i].X - m.Source[i].X, c.dx) << c.direction << " " << c.phase;
          EXPECT_FLOAT_EQ(m.Dest[i].Y - m.Source[i].Y, c.dy) << c.direction << " " << c.phase;
          EXPECT_EQ(m.Source[i].V, 255);
          // A triangle takes its texture from the tile it was recorded for, so its source may not
          // reach past that tile.
          EXPECT_GE(m.Source[i].X, tile.Left);
          EXPECT_LE(m.Source[i].X, tile.Right);
        }
      }
    }
  }
}

// Tiles are 640 pixels wide and the viewport spans 100 to 600, so the second tile draws nothing
// and the first is cut to the viewport.
TEST(TSlideFilter, TilesOutsideTheViewportAreSkipped) {
  TRef<TSlideFilter> f(new TSlideFilter(1));
  f->INIT(kRect, kLength, 0);
  TRef<TRecordingController> c(new TRecordingController);
  c->InitGrid({0, 0, 1280, 480}, 2, 1);
  c->Viewport = {100, 0, 600, 480};
  f->GENPHASE(c.get());
  ASSERT_EQ(c->Maps.size(), 2u);
  EXPECT_EQ(c->Maps[0].Tile, (TPoint{0, 0}));
  EXPECT_FLOAT_EQ(c->Maps[0].Source[0].X, 100);
  EXPECT_FLOAT_EQ(c->Maps[0].Source[1].X, 600);
  // The shift uses the viewport's width of 600 - 100 = 500, not the 640 given to INIT. No phase
  // was set, and the filter behaves as at phase 0.
  EXPECT_FLOAT_EQ(c->Maps[0].Dest[0].X, 100 - 500);
}

TEST(TPushFilter, TheOutgoingSlideMovesWithTheIncoming) {
  struct Case {
    int32_t direction;
    float x, y;
  };
  const TRect viewport{0, 0, 640, 480};
  for (const Case& c : {Case{1, 320, 0}, Case{2, -320, 0}, Case{3, 0, 240}, Case{4, 0, -240},
                        Case{0, 0, 0}, Case{5, 0, 0}}) {
    TRef<TPushFilter> f(new TPushFilter(c.direction));
    f->INIT(kRect, kLength, 0);
    f->SETPHASEOFFS(500);
    const TFlatVector offset = f->GETPREVOFFS(viewport);
    EXPECT_FLOAT_EQ(offset.X, c.x) << c.direction;
    EXPECT_FLOAT_EQ(offset.Y, c.y) << c.direction;
    EXPECT_EQ(f->GetRole(), trPush);
    // The incoming slide's edge joins the outgoing slide's.
    const TFlatVector incoming = f->GetIncomingOffset(640, 480);
    // The slides must stay exactly one screen apart: for direction 1 the offsets -320 and 320
    // differ by 640, with no gap or overlap. Directions 0 and 5 move neither slide, so there is no
    // distance to check.
    if (c.direction >= 1 && c.direction <= 4) {
      EXPECT_FLOAT_EQ(std::abs(incoming.X - offset.X) + std::abs(incoming.Y - offset.Y),
                      c.direction <= 2 ? 640 : 480);
    }
  }
  TRef<TSlideFilter> slide(new TSlideFilter(1));
  EXPECT_EQ(slide->GetRole(), trMasked);
}

// --- The factory

TRef<TTesEffect> Effect(int32_t kind, std::vector<bool> flags = {},
                        std::vector<int32_t> ints = {}) {
  TRef<TTesEffect> e(new TTesEffect(kind));
  e->Flags = std::move(flags);
  e->IntParams = std::move(ints);
  return e;
}

std::vector<bool> OnlyFlag(size_t index, size_t count = 8) {
  std::vector<bool> flags(count, false);
  flags[index] = true;
  return flags;
}

// Gives the filter's class and the parameters the tables compare, or nil for null. The order of
// the casts matters: dynamic_cast also accepts derived classes, so TPushFilter is tried before its
// base TSlideFilter, or each push would read as a slide.
std::string Describe(TDrawFilter* f) {
  if (!f) return "nil";
  std::string reverse = f->Reverse ? " reverse" : "";
  if (auto* d = dynamic_cast<TDiagLines*>(f)) {
    return "diag " + std::to_string(d->StartPos) + (d->Flip ? " flip" : "") + reverse;
  }
  if (auto* s = dynamic_cast<TCommonFilter*>(f)) {
    // typeid compares the exact class. Whatever else derives from TCommonFilter falls through to
    // square, so a new shape needs its own branch here.
    std::string kind = typeid(*f) == typeid(TCircleFilter)  ? "circle"
                       : typeid(*f) == typeid(THLines)      ? "hlines"
                       : typeid(*f) == typeid(TVLines)      ? "vlines"
                       : typeid(*f) == typeid(TRhombFilter) ? "rhomb"
                                                            : "square";
    char centre[32];
    std::snprintf(centre, sizeof centre, " %.2f,%.2f", s->CenterX, s->CenterY);
    return kind + centre + reverse;
  }
  if (auto* p = dynamic_cast<TPushFilter*>(f)) return "push " + std::to_string(p->Direction);
  if (auto* s = dynamic_cast<TSlideFilter*>(f)) return "slide " + std::to_string(s->Direction);
  if (auto* m = dynamic_cast<TRandomFilter*>(f)) {
    char text[64];
    std::snprintf(text, sizeof text, "mosaic %d,%d seed %u spread %g", m->Cols, m->Rows, m->Seed,
                  static_cast<double>(m->Spread));
    return text;
  }
  if (auto* o = dynamic_cast<TOverturnEffect*>(f))
    return "flip " + std::to_string(o->Direction) + (o->Easing ? " eased" : "");
  if (auto* w = dynamic_cast<TTwoSlidesEffect*>(f)) return "swap " + std::to_string(w->Direction);
  if (auto* c = dynamic_cast<TClockEffect*>(f)) {
    char text[64];
    std::snprintf(text, sizeof text, "clock %.2f,%.2f%s", c->CenterX, c->CenterY,
                  c->Mirror ? " mirror" : "");
    return text;
  }
  if (auto* b = dynamic_cast<TBroomEffect*>(f)) {
    char text[64];
    std::snprintf(text, sizeof text, "broom %d%s %g", b->Direction, reverse.c_str(),
                  static_cast<double>(b->PivotDistance));
    return text;
  }
  if (auto* r = dynamic_cast<TRollEffect2*>(f)) {
    char text[128];
    std::snprintf(text, sizeof text, "curl %d/%d%s%s r%d%s%s", r->Kind, r->SubKind,
                  reverse.c_str(), r->FullTurn ? " full" : "", r->Radius,
                  r->BackColoring ? " coloured" : "", r->DepthFlag ? " depth" : "");
    return text;
  }
  if (typeid(*f) == typeid(TAlphaFilter)) return "dissolve";
  return "other";
}

// The factory only builds; INIT has not run, so the texts show parameters as the factory set them.
// Unknown kinds such as 13 and -1 fall back to a dissolve, whereas a shape or direction kind with
// nothing chosen gives null.
TEST(GETFILERCLASS, EveryRowOfTheTable) {
  struct Row {
    int32_t kind;
    std::vector<bool> flags;
    std::vector<int32_t> ints;
    std::string filter;
  };
  // Kind 3 reads its centre as percentages without clamping, so 150 and -20 become 1.50 and -0.20.
  // Kind 6 takes columns, rows, spread and seed: a spread of 100 turns into 1000, and seed -7
  // wraps to 2^32 - 7 = 4294967289. In kind 10 flags 4 and 5 alone choose no direction and give
  // nil.
  const std::vector<Row> rows = {
      {1, {}, {}, "dissolve"},
      {1, {true}, {}, "dissolve"},
      {3, {false, false, true, false, false}, {25, 75}, "circle 0.25,0.75"},
      {3, {true, false, true, false, false}, {0, 0}, "circle 0.00,0.00 reverse"},
      {3, {true, false, false, true, false}, {50, 50}, "rhomb 0.50,0.50 reverse"},
      {3, {false, false, false, false, true}, {150, -20}, "square 1.50,-0.20"},
      {3, {true, true}, {50, 50}, "nil"},
      {4, OnlyFlag(0), {}, "hlines 0.50,0.50 reverse"},
      {4, OnlyFlag(1), {}, "vlines 0.50,0.50 reverse"},
      {4, OnlyFlag(2), {}, "diag 1 reverse"},
      {4, OnlyFlag(3), {}, "diag 1 flip reverse"},
      {4, OnlyFlag(4), {}, "hlines 0.50,0.50"},
      {4, OnlyFlag(5), {}, "vlines 0.50,0.50"},
      {4, OnlyFlag(6), {}, "diag 1"},
      {4, OnlyFlag(7), {}, "diag 1 flip"},
      {4, std::vector<bool>(8, false), {}, "nil"},
      {5, OnlyFlag(0), {}, "diag 2"},
      {5, OnlyFlag(1), {}, "vlines 0.00,1.00"},
      {5, OnlyFlag(2), {}, "diag 0 flip"},
      {5, OnlyFlag(3), {}, "hlines 1.00,0.00"},
      {5, OnlyFlag(4), {}, "hlines 0.00,0.00"},
      {5, OnlyFlag(5), {}, "diag 2 flip"},
      {5, OnlyFlag(6), {}, "vlines 0.00,0.00"},
      {5, OnlyFlag(7), {}, "diag 0"},
      {5, {}, {}, "nil"},
      {6, {true}, {4, 3, 20, -7}, "mosaic 4,3 seed 4294967289 spread 20"},
      {6, {true}, {4, 3, 100, 1}, "mosaic 4,3 seed 1 spread 1000"},
      {6, {true}, {2, 2, 0, 1}, "mosaic 2,2 seed 1 spread 0"},
      {6, {true}, {}, "mosaic 0,0 seed 0 spread 0"},
      {7, OnlyFlag(0, 4), {}, "push 2"},
      {7, OnlyFlag(1, 4), {}, "push 4"},
      {7, OnlyFlag(2, 4), {}, "push 1"},
      {7, OnlyFlag(3, 4), {}, "push 3"},
      {7, {false, false, false, false}, {}, "nil"},
      {8, OnlyFlag(0, 4), {}, "slide 2"},
      {8, OnlyFlag(1, 4), {}, "slide 4"},
      {8, OnlyFlag(2, 4), {}, "slide 1"},
      {8, OnlyFlag(3, 4), {}, "slide 3"},
      {8, {}, {}, "nil"},
      {10, OnlyFlag(0, 6), {}, "flip 2"},
      {10, OnlyFlag(1, 6), {}, "flip 4"},
      {10, OnlyFlag(2, 6), {}, "flip 1"},
      {10, {false, false, false, true, true, true}, {}, "flip 7 eased"},
      {10, {false, false, false, false, true, true}, {}, "nil"},
      {11, OnlyFlag(0, 4), {}, "swap 2"},
      {11, OnlyFlag(3, 4), {}, "swap 3"},
      {11, {}, {}, "nil"},
      {12, {true}, {}, "dissolve"},
      {0, {}, {}, "dissolve"},
      {13, {}, {}, "dissolve"},
      {-1, {}, {}, "dissolve"},
  };
  for (const Row& row : rows) {
    TRef<TTesEffect> e = Effect(row.kind, row.flags, row.ints);
    TRef<TDrawFilter> f(GETFILERCLASS({640, 480}, e.get(), kLength, nullptr, false));
    EXPECT_EQ(Describe(f.get()), row.filter) << "kind " << row.kind;
  }
  EXPECT_EQ(GETFILERCLASS({640, 480}, nullptr, kLength, nullptr, false), nullptr);
}

// Flag 6 chooses the clock, flag 1 its mirror or the broom's reverse, and the other flags from 2
// to 10 a direction. For 640 by 480 the half sum is 560, so a factor of 0.25 gives 140, and a
// missing factor gives 0.
TEST(GETFILERCLASS, TheHourHandRows) {
  struct Row {
    std::vector<bool> flags;
    std::vector<float> floats;
    std::string filter;
  };
  std::vector<Row> rows = {
      {OnlyFlag(6, 11), {}, "clock 0.50,0.50"},
      {{false, true, false, false, false, false, true}, {}, "clock 0.50,0.50 mirror"},
      // The clock wins over any direction.
      {{false, false, true, false, false, false, true}, {0.5f}, "clock 0.50,0.50"},
      {std::vector<bool>(11, false), {}, "nil"},
      {{}, {}, "nil"},
      // The pivot distance is half the width and height's sum times Floats[0].
      {OnlyFlag(3, 11), {0.25f}, "broom 1 140"},
      {OnlyFlag(3, 4), {}, "broom 1 0"},
      // The first set flag wins.
      {{false, false, false, true, true}, {0.1f}, "broom 1 56"},
  };
  // Every direction flag, forwards and backwards.
  const std::pair<size_t, int32_t> directions[] = {{2, 8}, {3, 1}, {4, 5}, {5, 4},
                                                   {7, 2}, {8, 7}, {9, 3}, {10, 6}};
  for (auto [flag, n] : directions) {
    for (bool back : {false, true}) {
      std::vector<bool> flags = OnlyFlag(flag, 11);
      flags[1] = back;
      rows.push_back({flags, {1}, "broom " + std::to_string(n) + (back ? " reverse" : "") +
                                      " 560"});
    }
  }
  for (const Row& row : rows) {
    TRef<TTesEffect> e = Effect(ekHourHand, row.flags);
    e->FloatParams = row.floats;
    TRef<TDrawFilter> f(GETFILERCLASS({640, 480}, e.get(), kLength, nullptr, false));
    EXPECT_EQ(Describe(f.get()), row.filter) << ::testing::PrintToString(row.flags);
  }
}

// Flag 1 rolls backwards and adds 4 to the sub-kind, flags 2 to 9 choose the direction, 10 the
// coloured back and 11 the depth. The radius is the first float times the width, 0.1 * 640 = 64,
// and at least 2.
TEST(GETFILERCLASS, TheCurlingRows) {
  struct Row {
    std::vector<bool> flags;
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::string filter;
  };
  // With flags 3 and 4 both set, flag 3 gives sub-kind 4 and the diagonal flag 4 switches the kind
  // to 15. Huge factors have to be limited before the conversion to int32_t, because converting a
  // float that is out of range is undefined.
  std::vector<Row> rows = {
      // No direction flag rolls like the first; short arrays read 0 and the radius is raised.
      {{}, {}, {}, "curl 14/1 r2"},
      {OnlyFlag(1, 2), {}, {}, "curl 14/5 reverse r2"},
      {OnlyFlag(6, 12), {1}, {0.1f}, "curl 14/1 full r64"},
      {OnlyFlag(6, 12), {2}, {0.5f}, "curl 14/1 r320"},
      {{false, false, false, false, false, false, true, false, false, false, true, true},
       {0, 0x0000FF},
       {0.1f, 2},
       "curl 14/1 r64 coloured depth"},
      // The first set flag gives the sub-kind; any diagonal flag chooses the diagonal set.
      {{false, false, false, true, true}, {}, {}, "curl 15/4 r2"},
      {{false, false, true, true}, {}, {}, "curl 15/3 r2"},
      // A factor beyond any radius saturates; one that is not a number gives the smallest.
      {OnlyFlag(6, 12), {}, {1e30f}, "curl 14/1 r2147483647"},
      {OnlyFlag(6, 12), {}, {-1e30f}, "curl 14/1 r2"},
      {OnlyFlag(6, 12), {}, {std::numeric_limits<float>::infinity()}, "curl 14/1 r2147483647"},
      {OnlyFlag(6, 12), {}, {std::nanf("")}, "curl 14/1 r2"},
  };
  const std::tuple<size_t, int32_t, int32_t> directions[] = {
      {2, 15, 3}, {3, 14, 4}, {4, 15, 4}, {5, 14, 3}, {6, 14, 1}, {7, 15, 2}, {8, 14, 2},
      {9, 15, 1}};
  for (auto [flag, kind, d] : directions) {
    for (bool back : {false, true}) {
      std::vector<bool> flags = OnlyFlag(flag, 12);
      flags[1] = back;
      rows.push_back({flags, {}, {0.05f}, "curl " + std::to_string(kind) + "/" +
                                              std::to_string(d + (back ? 4 : 0)) +
                                              (back ? " reverse" : "") + " r32"});
    }
  }
  for (const Row& row : rows) {
    TRef<TTesEffect> e = Effect(ekCurling, row.flags, row.ints);
    e->FloatParams = row.floats;
    TRef<TDrawFilter> f(GETFILERCLASS({640, 480}, e.get(), kLength, nullptr, false));
    EXPECT_EQ(Describe(f.get()), row.filter) << ::testing::PrintToString(row.flags);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->ExpandEdges);
  }
  // The back colour is an RGB value with red in the low byte; the depth factor is kept as given.
  TRef<TTesEffect> e = Effect(ekCurling, OnlyFlag(10, 12), {0, 0x123456});
  e->FloatParams = {0.1f, 0.75f};
  TRef<TDrawFilter> f(GETFILERCLASS({640, 480}, e.get(), kLength, nullptr, false));
  auto* curl = dynamic_cast<TRollEffect2*>(f.get());
  ASSERT_TRUE(curl);
  EXPECT_EQ(curl->BackColor, INTTOFCOLOR(0x123456));
  EXPECT_EQ(curl->BackColor.R, 0x56);
  EXPECT_FLOAT_EQ(curl->DepthFactor, 0.75f);
}

// A plain function pointer carries no state of its own, so the fake hook leaves its arguments in
// these globals for the test to read.
TDrawItem* gHookItem = nullptr;
TIniSection* gHookSection = nullptr;
bool gHookFlag = false;

TDrawFilter* FakeSlideFilter(TDrawItem* item, TIniSection* section, bool flag) {
  gHookItem = item;
  gHookSection = section;
  gHookFlag = flag;
  return new TSlideFilter(3);
}

TEST(GETFILERCLASS, TheCustomKindAsksItsHook) {
  TRef<TTesEffect> e = Effect(ekCustom, {true});
  TRef<TIniSection> section(new TIniSection);
  e->SetSection(section.get());
  // A made-up address that is only compared and must not be followed; the factory has to hand it
  // on unchanged.
  auto* item = reinterpret_cast<TDrawItem*>(0x1234);
  const TGetSlideFilterProc started = GETSLIDEFILTER;
  GETSLIDEFILTER = FakeSlideFilter;
  TRef<TDrawFilter> f(GETFILERCLASS({640, 480}, e.get(), kLength, item, true));
  // The hook is global, so it is put back before the expectations, and later tests find it as it
  // was.
  GETSLIDEFILTER = started;
  EXPECT_EQ(Describe(f.get()), "slide 3");
  EXPECT_EQ(gHookItem, item);
  EXPECT_EQ(gHookSection, section.get());
  EXPECT_TRUE(gHookFlag);
}

TEST(GETFILTER, InitialisesWithTheLengthAndAnEdgeRelativeToTheWidth) {
  TRef<TTesEffect> e = Effect(ekShapes, {false, false, true}, {50, 50});
  TRef<TDrawFilter> f(GETFILTER({100, 0, 1100, 700}, e.get(), 2500, 0.1, nullptr, false));
  ASSERT_TRUE(f);
  // The edge is a share of the width: 0.1 * (1100 - 100) = 100. The centre counts from the left
  // bound: 100 + 0.5 * 1000 = 600.
  EXPECT_FLOAT_EQ(f->EdgeWidth, 100);
  EXPECT_FLOAT_EQ(f->Length, 2500);
  EXPECT_EQ(f->Bounds, (TRect{100, 0, 1100, 700}));
  EXPECT_FLOAT_EQ(static_cast<TCommonFilter*>(f.get())->Center.X, 600);
  // There are two ways to get no filter, a null effect and a push with no direction, and both must
  // return null instead of initialising a filter that does not exist.
  EXPECT_EQ(GETFILTER({0, 0, 10, 10}, nullptr, 1, 0.1, nullptr, false), nullptr);
  TRef<TTesEffect> none = Effect(ekPush);
  EXPECT_EQ(GETFILTER({0, 0, 10, 10}, none.get(), 1, 0.1, nullptr, false), nullptr);
}

TEST(GETFILTER, TheDrawersHookReachesTheFactory) {
  ASSERT_TRUE(GETTRANSITIONFILTER);
  TRef<TTesEffect> e = Effect(ekPush, OnlyFlag(2, 4));
  // From here the filter is used only through TTransitionFilter. Flag 2 gives direction 1, and 250
  // of 1000 moves the outgoing slide by 640 / 4 = 160.
  TRef<TTransitionFilter> f(
      GETTRANSITIONFILTER({0, 0, 640, 480}, e.get(), 1000, 0, nullptr, false));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetRole(), trPush);
  EXPECT_TRUE(f->GetExpandEdges());
  EXPECT_FLOAT_EQ(f->GetLength(), 1000);
  f->SETPHASEOFFS(250);
  EXPECT_FLOAT_EQ(f->GetPhase(), 250);
  EXPECT_FLOAT_EQ(f->GETPREVOFFS({0, 0, 640, 480}).X, 160);
  f->SetOutRect({0, 0, 320, 240});
  auto c = GridOver({0, 0, 320, 240}, 1, 1);
  f->GENPHASE(c.get());
  EXPECT_EQ(c->Maps.size(), 2u);
}

}  // namespace
}  // namespace sp
