/*
 * Tests the page curl, from the cylinder mathematics up to the triangles that reach the
 * controller. TRollEffect2 derives a mode, radius, step and roll position from its settings and
 * phase and works through a TRoller3. There GENERATOR cuts the sheet into strips for a roll
 * position and hands them to OnTriangle, while MAPPOINT bends a sheet point round the cylinder.
 * Some tests drive the roller alone against formulas worked out here; others draw the whole effect
 * into a recording controller and check coverage, colour and order. The effect's roller is
 * examined only after a draw.
 */
#include "engine/transitions/RollTriangles3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "CaptureStdout.h"
#include "TransitionRecorder.h"
#include "engine/transitions/Dev3DEffects2.h"
#include "engine/transitions/mvDrawFilter2.h"
#include "presentation/effects/mvTesTypes2.h"

namespace sp {
namespace {

using test::TRecordedMap3D;
using test::TRecordingController;

constexpr double PI = std::numbers::pi;
constexpr TRect kRect{0, 0, 640, 480};
constexpr float kLength = 1000;

// Filled by position in braces, as in {14, 1, 60, false, 0, true}, so reordering the fields would
// silently change what the tests ask for.
struct TCurlSetup {
  int32_t Kind = 14, Sub = 1, Radius = 40;
  bool Depth = false;
  float Factor = 0.5f;
  bool Coloured = false;
  bool FullTurn = false;
};

TRef<TRollEffect2> Curl(const TCurlSetup& s) {
  TRef<TRollEffect2> f(new TRollEffect2(s.Kind, s.Sub));
  f->Radius = s.Radius;
  f->DepthFlag = s.Depth;
  f->DepthFactor = s.Factor;
  f->BackColoring = s.Coloured;
  f->BackColor = INTTOFCOLOR(0x20C080);
  f->FullTurn = s.FullTurn;
  f->INIT(kRect, kLength, 0);
  return f;
}

TRef<TRecordingController> Grid(int32_t cols, int32_t rows, const TRect& rect = kRect) {
  TRef<TRecordingController> c(new TRecordingController);
  c->InitGrid(rect, cols, rows);
  return c;
}

// Forgets the earlier records first, so that sums and orders taken from the recorder belong to
// this one phase.
void Draw(TRollEffect2* f, TRecordingController* c, float phase) {
  c->Forget();
  f->SETPHASEOFFS(phase);
  f->GENPHASE(c);
}

bool Finite(const T3DPointInfo& p) {
  return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z) && std::isfinite(p.V);
}

// Sub-kinds 5 to 8 set Reverse and borrow another one's mode: 5 and 6 roll like 3 and 4, 7 and 8
// like 1 and 2. The start edge follows the direction, so a negative dx begins at x = 640 and a
// negative dy at y = 480.
TEST(TRollEffect2, KindsAndSubKindsChooseModeDirectionAndStartEdge) {
  struct Row {
    int32_t kind, sub, mode;
    double dx, dy, x0, y0;
  };
  // The diagonal direction is the rounded 0.7071 and not 1 / sqrt(2): the tolerance of 1e-6 would
  // reject 0.70710678.
  const double k = 0.7071;
  const Row rows[] = {
      {14, 1, 1, 1, 0, 0, 0},      {14, 2, 4, 0, 1, 0, 0},       {14, 3, 2, -1, 0, 640, 0},
      {14, 4, 3, 0, -1, 0, 480},   {14, 5, 2, -1, 0, 640, 0},    {14, 6, 3, 0, -1, 0, 480},
      {14, 7, 1, 1, 0, 0, 0},      {14, 8, 4, 0, 1, 0, 0},       {15, 1, 5, k, k, 0, 0},
      {15, 2, 7, -k, k, 640, 0},   {15, 3, 8, -k, -k, 640, 480}, {15, 4, 6, k, -k, 0, 480},
      {15, 5, 8, -k, -k, 640, 480}, {15, 6, 6, k, -k, 0, 480},   {15, 7, 5, k, k, 0, 0},
      {15, 8, 7, -k, k, 640, 0},
  };
  for (const Row& r : rows) {
    TRef<TRollEffect2> f = Curl({r.kind, r.sub});
    EXPECT_EQ(f->Reverse, r.sub > 4);
    EXPECT_TRUE(f->ExpandEdges);
    auto c = Grid(1, 1);
    Draw(f.get(), c.get(), 500);
    ASSERT_TRUE(f->ROLLER()) << r.kind << "/" << r.sub;
    const TRoller3& roller = *f->ROLLER();
    EXPECT_EQ(roller.Mode, r.mode) << r.kind << "/" << r.sub;
    EXPECT_NEAR(roller.Dx, r.dx, 1e-6);
    EXPECT_NEAR(roller.Dy, r.dy, 1e-6);
    EXPECT_EQ(roller.X0, r.x0);
    EXPECT_EQ(roller.Y0, r.y0);
    EXPECT_FALSE(c->Maps3D.empty());
  }
  // Anything else draws nothing and says so once.
  for (auto [kind, sub] : {std::pair{13, 1}, std::pair{16, 1}, std::pair{14, 0}, std::pair{15, 9}}) {
    TRef<TRollEffect2> f = Curl({kind, sub});
    auto c = Grid(1, 1);
    test::CaptureStdout capture;
    Draw(f.get(), c.get(), 500);
    Draw(f.get(), c.get(), 600);
    const std::string out = capture.Finish();
    EXPECT_NE(out.find("TRollEffect2"), std::string::npos);
    // First and last match at the same place means the message was printed once, although the
    // effect was drawn twice.
    EXPECT_EQ(out.find("TRollEffect2"), out.rfind("TRollEffect2"));
    EXPECT_TRUE(c->Maps3D.empty() && c->Colors3D.empty() && c->Begun.empty());
    EXPECT_EQ(f->ROLLER(), nullptr);
  }
}

TEST(TRoller3, ThePositionInterval) {
  const double r = 40, half = PI / 2;
  struct Row {
    int32_t mode;
    bool depth;
    double start, end;
  };
  // The start lies outside the sheet by the radius, or with depth by a quarter of the
  // circumference, 62.83. Diagonals scale that by 1 / sqrt(2) and add the corner shift of -80:
  // mode 5 starts at -(28.28 - 80) = 51.72, mode 8 with depth at 640 + 44.43 - 80 = 604.43.
  const Row rows[] = {
      {1, false, -r, 640},
      {1, true, -half * r, 640},
      {2, false, 640 + r, 0},
      {3, true, 480 + half * r, 0},
      {4, false, -r, 480},
      // Diagonals: the start line lies (height - width) / 2 along x off the start corner.
      {5, false, 0 - (r / std::sqrt(2) + (480 - 640) / 2.0), 640},
      {8, true, 640 + (half * r / std::sqrt(2) + (480 - 640) / 2.0), 0},
  };
  for (const Row& row : rows) {
    TRef<TRoller3> roller(new TRoller3(0, 0, 640, 480, row.mode, row.depth, 1));
    roller->SETRADIUS(r);
    double start = 0, end = 0;
    roller->GETPOSITIONINTERVAL(start, end);
    EXPECT_NEAR(start, row.start, 1e-4) << row.mode << (row.depth ? " depth" : "");
    EXPECT_NEAR(end, row.end, 1e-9) << row.mode;
  }
  // The effect keeps the interval, swapped for the sub-kinds that roll the outgoing picture away.
  TRef<TRollEffect2> forward = Curl({14, 3});
  // 14/5 uses the same roll as 14/3 with the ends exchanged: 0 to 680 in place of 680 to 0, where
  // 680 is the width plus the radius of 40.
  TRef<TRollEffect2> backward = Curl({14, 5});
  auto c = Grid(1, 1);
  Draw(forward.get(), c.get(), 0);
  Draw(backward.get(), c.get(), 0);
  EXPECT_FLOAT_EQ(forward->StartPos, 680);
  EXPECT_FLOAT_EQ(forward->EndPos, 0);
  EXPECT_FLOAT_EQ(backward->StartPos, 0);
  EXPECT_FLOAT_EQ(backward->EndPos, 680);
}

// The sources of the textured triangles, front and back together.
std::vector<std::array<TPointInfo, 3>> Sources(const TRecordingController& c) {
  std::vector<std::array<TPointInfo, 3>> out;
  for (const TRecordedMap3D& m : c.Maps3D) out.push_back(m.Source);
  return out;
}

// The sheet is flat at the end for sub-kinds 1 to 4 but at the beginning for the reversed sub-kind
// 6, which is why the phases below swap on Reverse.
TEST(TRollEffect2, FromWoundToFlatAndTheSheetCoversTheViewportOnce) {
  const auto points = [](const std::array<TPointInfo, 3>& t) { return t; };
  for (int32_t kind : {14, 15}) {
    for (int32_t sub : {1, 2, 3, 4, 6}) {
      for (bool depth : {false, true}) {
        SCOPED_TRACE(::testing::Message() << kind << "/" << sub << (depth ? " depth" : ""));
        TRef<TRollEffect2> f = Curl({kind, sub, 40, depth});
        auto c = Grid(3, 2);
        // At the end the sheet lies flat where its picture is.
        Draw(f.get(), c.get(), f->Reverse ? 0 : kLength);
        ASSERT_FALSE(c->Maps3D.empty());
        for (const TRecordedMap3D& m : c->Maps3D) {
          for (size_t i = 0; i < 3; ++i) {
            // Compared exactly: a point the roll has not reached must come through without any
            // arithmetic that could shift it.
            ASSERT_EQ(m.Dest[i].X, m.Source[i].X);
            ASSERT_EQ(m.Dest[i].Y, m.Source[i].Y);
            ASSERT_EQ(m.Dest[i].Z, 0);
          }
        }
        // At the start every point is wound: moved off its place on the picture.
        Draw(f.get(), c.get(), f->Reverse ? kLength : 0);
        const TRoller3& roller = *f->ROLLER();
        for (double y = 3; y < 480; y += 41) {
          for (double x = 5; x < 640; x += 53) {
            const T3DPoint p = roller.MAPPOINT(x, y);
            ASSERT_GT(std::hypot(p.X - x, p.Y - y, p.Z), 1) << x << "," << y;
          }
        }
        // At any phase the texture triangles tile the viewport once.
        for (float phase : {0.0f, 150.0f, 420.0f, 500.0f, 777.0f, kLength}) {
          Draw(f.get(), c.get(), phase);
          const auto sources = Sources(*c);
          double area = 0;
          for (const auto& t : sources) area += test::TriangleArea(t);
          // Equal area alone would let an overlap make up for a hole, so the sampled points that
          // follow check that each is covered, and not covered twice.
          ASSERT_NEAR(area, 640.0 * 480, 0.5) << phase;
          for (double y = 2.1; y < 480; y += 31.7) {
            for (double x = 1.7; x < 640; x += 27.3) {
              ASSERT_GE(test::CoverCount(sources, points, x, y, false), 1) << x << "," << y;
              ASSERT_LE(test::CoverCount(sources, points, x, y, true), 1) << x << "," << y;
            }
          }
          for (const TRecordedMap3D& m : c->Maps3D)
            for (const T3DPointInfo& p : m.Dest) ASSERT_TRUE(Finite(p));
        }
      }
    }
  }
}

TEST(TRoller3, AxisMappingFollowsTheCylinder) {
  const double r = 40, pos = 200;
  for (int32_t mode : {1, 4}) {
    for (bool depth : {false, true}) {
      TRef<TRoller3> roller(new TRoller3(0, 0, 640, 480, mode, depth, 0.5f));
      roller->SETRADIUS(r);
      roller->GENERATOR(pos);
      // Mode 1 rolls along x and mode 4 along y; map and along hide the difference, so one set of
      // formulas serves both.
      const auto map = [&](double u) {
        return mode == 1 ? roller->MAPPOINT(u, 100) : roller->MAPPOINT(100, u);
      };
      const auto along = [&](const T3DPoint& p) { return mode == 1 ? p.X : p.Y; };
      // Before the roll line the sheet lies flat.
      EXPECT_FLOAT_EQ(along(map(150)), 150);
      EXPECT_EQ(map(150).Z, 0);
      // A wound point at arc length d lies R sin(d / R) past the roll line.
      for (double d : {5.0, 20.0, 60.0, 100.0}) {
        // For d = 20 the angle is 0.5, so the point lands at 200 + 40 * sin(0.5) = 219.18, and
        // with depth at z = -40 * (1 - cos(0.5)) * 0.5 = -2.45. Past a quarter turn the sine falls
        // again, so d = 100 ends nearer the roll line than d = 60.
        const T3DPoint p = map(pos + d);
        EXPECT_NEAR(along(p), pos + r * std::sin(d / r), 1e-3) << d;
        EXPECT_NEAR(p.Z, depth ? -r * (1 - std::cos(d / r)) * 0.5 : 0, 1e-3) << d;
        EXPECT_FLOAT_EQ(mode == 1 ? p.Y : p.X, 100);
      }
      // Past the largest angle (pi) it goes on along the tangent, back over the sheet.
      const T3DPoint beyond = map(pos + PI * r + 30);
      // Half the circumference is 125.66, so this point is at 355.66 on the sheet and ends up at
      // 200 - 30 = 170. With depth, z stays at -2 * 40 * 0.5 = -40 however far the sheet goes on.
      EXPECT_NEAR(along(beyond), pos - 30, 1e-3);
      EXPECT_NEAR(beyond.Z, depth ? -2 * r * 0.5 : 0, 1e-3);
    }
  }
}

TEST(TRoller3, ARollComingInTurnsTheWoundSheetAboutTheStartEdge) {
  const double r = 40, factor = 0.5;
  TRef<TRoller3> roller(new TRoller3(0, 0, 640, 480, 1, true, float(factor)));
  roller->SETRADIUS(r);
  roller->GENERATOR(-30);
  const double theta = 30 / r;
  for (double u : {10.0, 20.0, 70.0, 200.0}) {
    // Wound about the start edge as if the roll line lay there ...
    const double a = std::min(u / r, PI);
    // The second term is zero until the angle reaches pi; from there it carries the remaining
    // length back along the tangent. For u = 200 that is 200 - 125.66 = 74.34 pixels, giving flatU
    // = -74.34.
    const double flatU = r * std::sin(a) - std::cos(PI - a) * (u - a * r);
    const double flatZ = -r * (1 - std::cos(a));
    // ... then turned by theta about the start edge.
    const double radius = std::hypot(flatU, flatZ);
    const double angle = std::atan2(-flatZ, flatU) + theta;
    const T3DPoint p = roller->MAPPOINT(u, 50);
    // For u = 20 the radius is 19.79 and the angle 0.25 + 0.75 = 1, so x is 19.79 * cos(1) =
    // 10.69. The depth factor is applied after the turn and to z alone.
    EXPECT_NEAR(p.X, radius * std::cos(angle), 1e-3) << u;
    EXPECT_NEAR(p.Z, -radius * std::sin(angle) * factor, 1e-3) << u;
  }
  // The start edge itself stays.
  const T3DPoint edge = roller->MAPPOINT(0, 50);
  EXPECT_EQ(edge.X, 0);
  EXPECT_EQ(edge.Z, 0);
}

TEST(TRoller3, DiagonalMappingFollowsTheCylinderAcrossTheRollLine) {
  const double r = 30;
  for (int32_t mode : {5, 8}) {
    TRef<TRoller3> roller(new TRoller3(0, 0, 640, 480, mode, false, 0));
    roller->SETRADIUS(r);
    const double sx = roller->Dx < 0 ? -1 : 1;
    const double x1 = roller->X1, y1 = roller->Y1;
    // A diagonal position is measured on the x axis: a point moving equally in x and y changes
    // strip by that amount and leaves along as it is. With X1, Y1 at (640, 480), the point (320,
    // 240) has strip 640 - (320 + 240) / 2 = 360.
    const auto strip = [&](double x, double y) {
      return x1 - sx * (std::abs(x - x1) + std::abs(y - y1)) / 2;
    };
    const auto along = [&](double x, double y) {
      return (std::abs(x - x1) - std::abs(y - y1)) / 2;
    };
    const double pos = strip(320, 240);
    roller->GENERATOR(pos);
    // Mode 5 winds the first and last of these points and mode 8 the middle two, so both modes
    // take both branches below.
    for (auto [x, y] : {std::pair{330.0, 250.0}, std::pair{300.0, 230.0}, std::pair{400.0, 100.0},
                        std::pair{350.0, 260.0}}) {
      const double d = (strip(x, y) - pos) / roller->Dx;
      const T3DPoint p = roller->MAPPOINT(x, y);
      if (d <= 0) {
        EXPECT_EQ(p.X, float(x));
        EXPECT_EQ(p.Y, float(y));
        continue;
      }
      const double a = std::min(d / r, PI);
      // Across the roll line as on the axis; along it unchanged.
      EXPECT_NEAR((strip(p.X, p.Y) - pos) / roller->Dx,
                  r * std::sin(a) - std::cos(PI - a) * (d - a * r), 1e-2)
          << mode << " " << x << "," << y;
      EXPECT_NEAR(along(p.X, p.Y), along(x, y), 1e-2);
    }
  }
}

TEST(TRoller3, StripsShadeAndTurnOverAtTheTurnOverLine) {
  for (bool depth : {false, true}) {
    TRef<TRoller3> roller(new TRoller3(0, 0, 640, 480, 1, depth, 1));
    roller->SETRADIUS(40);
    roller->Step = 4;
    const double pos = 300;
    struct Strip {
      TTriangleV t;
      bool back;
    };
    std::vector<Strip> strips;
    // GENERATOR calls this for each triangle while it runs, so the callback, like the radius and
    // the step, must be set first. The points it receives are places on the unrolled sheet, before
    // bending.
    roller->OnTriangle = [&](const TTriangleV& t, bool back) { strips.push_back({t, back}); };
    roller->GENERATOR(pos);
    const double turn = pos + 40 * roller->TURNOVERANGLE();
    if (!depth) {
      EXPECT_DOUBLE_EQ(roller->TURNOVERANGLE(), PI / 2);
    }
    bool endsOnTurn = false, endsOnRoll = false;
    double area = 0;
    for (const Strip& s : strips) {
      double lo = 1e9, hi = -1e9;
      for (const TFloatPointV& p : s.t) {
        lo = std::min(lo, double(p.X));
        hi = std::max(hi, double(p.X));
        const double a = std::clamp((p.X - pos) / 40, 0.0, PI);
        // The shade falls from 255 where the sheet is level to 50 where it stands on edge, and
        // rises again beyond. At p.X = 320 the angle is 0.5 and the shade 0.8776 * 205 + 50 =
        // 229.9.
        EXPECT_NEAR(p.V, std::abs(std::cos(a)) * 205 + 50, 1e-3);
      }
      EXPECT_EQ(s.back, lo >= float(turn) - 1e-3) << lo << " turn " << turn;
      // 50 pixels where flat, the step inside the curl; never across the lines.
      EXPECT_LE(hi - lo, (lo >= pos + 40 * PI - 1e-3 || hi <= pos + 1e-3) ? 50.001 : 4.001);
      // The back flag is one value for a whole triangle, so none may straddle the turn-over line,
      // nor the roll line where bending starts. endsOnTurn and endsOnRoll then show that cuts were
      // really made there.
      EXPECT_FALSE(lo < turn - 1e-3 && hi > turn + 1e-3);
      EXPECT_FALSE(lo < pos - 1e-3 && hi > pos + 1e-3);
      endsOnTurn |= std::abs(hi - turn) < 1e-3;
      endsOnRoll |= std::abs(hi - pos) < 1e-3;
      area += std::abs((double(s.t[1].X) - s.t[0].X) * (double(s.t[2].Y) - s.t[0].Y) -
                       (double(s.t[2].X) - s.t[0].X) * (double(s.t[1].Y) - s.t[0].Y)) / 2;
    }
    EXPECT_TRUE(endsOnTurn);
    EXPECT_TRUE(endsOnRoll);
    EXPECT_NEAR(area, 640.0 * 480, 1e-2);
  }
}

TEST(TRollEffect2, TheColouredBackCarriesTheShadedColour) {
  TRef<TRollEffect2> f = Curl({14, 1, 60, false, 0, true});
  auto c = Grid(2, 2);
  Draw(f.get(), c.get(), 450);
  ASSERT_FALSE(c->Colors3D.empty());
  const TFColor colour = INTTOFCOLOR(0x20C080);
  for (const test::TRecordedColor3D& t : c->Colors3D) {
    for (size_t i = 0; i < 3; ++i) {
      // The shade is rounded to a whole number before it is multiplied in. Shifting by 8 divides
      // by 256, so even the full shade of 255 darkens a little: red 0x80 = 128 gives 128 * 255 >>
      // 8 = 127. Alpha is not shaded.
      const int v = int(std::nearbyint(t.Points[i].V));
      EXPECT_EQ(t.Colors[i].B, (colour.B * v) >> 8);
      EXPECT_EQ(t.Colors[i].G, (colour.G * v) >> 8);
      EXPECT_EQ(t.Colors[i].R, (colour.R * v) >> 8);
      EXPECT_EQ(t.Colors[i].A, 255);
    }
  }
  // The picture's texture then covers only the front.
  double front = 0, back = 0;
  for (const TRecordedMap3D& m : c->Maps3D) front += test::TriangleArea(m.Source);
  for (const test::TRecordedColor3D& t : c->Colors3D) {
    std::array<TPointInfo, 3> flat;
    for (size_t i = 0; i < 3; ++i) flat[i] = {t.Points[i].X, t.Points[i].Y, 0};
    back += test::TriangleArea(flat);
  }
  EXPECT_LT(front, 640.0 * 480);
  EXPECT_GT(back, 0);
}

TEST(TRollEffect2, RadiusAndStepInsideTheCurl) {
  struct Row {
    int32_t radius;
    double expected;
    int32_t step;
  };
  // Radii below 2 are raised to 2. Up to 99 the steps fit a tenth of the radius, cut to a whole
  // number and at least 3, so 40 gives 4 and 99 gives 9; both 100 and 400 give 8.
  for (const Row& row : {Row{1, 2, 3}, Row{-7, 2, 3}, Row{40, 40, 4}, Row{99, 99, 9},
                         Row{100, 100, 8}, Row{400, 400, 8}}) {
    TRef<TRollEffect2> f = Curl({14, 1, row.radius});
    auto c = Grid(1, 1);
    Draw(f.get(), c.get(), 100);
    EXPECT_EQ(f->ROLLER()->Radius, row.expected) << row.radius;
    EXPECT_EQ(f->ROLLER()->Step, row.step) << row.radius;
  }
  // The reversed sub-kinds run the same roll backwards.
  for (float p : {0.0f, 0.2f, 0.5f, 0.8f}) {
    TRef<TRollEffect2> back = Curl({14, 5});
    TRef<TRollEffect2> forth = Curl({14, 3});
    auto a = Grid(2, 1);
    auto b = Grid(2, 1);
    // The reversed curl at phase 200 must match the forward one at phase 800.
    Draw(back.get(), a.get(), p * kLength);
    Draw(forth.get(), b.get(), (1 - p) * kLength);
    ASSERT_EQ(a->Maps3D.size(), b->Maps3D.size());
    for (size_t i = 0; i < a->Maps3D.size(); ++i)
      for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(a->Maps3D[i].Dest[k].X, b->Maps3D[i].Dest[k].X, 1e-2);
  }
}

TEST(TRollEffect2, CellsFromTheFarSideFrontBeforeBackWithoutHoles) {
  struct Row {
    int32_t kind, sub;
    bool colsBackwards, rowsBackwards;
  };
  for (const Row& row : {Row{14, 1, false, false}, Row{14, 3, true, false}, Row{14, 4, false, true},
                         Row{15, 3, true, true}, Row{15, 2, true, false}}) {
    SCOPED_TRACE(::testing::Message() << row.kind << "/" << row.sub);
    // The coloured back sends front triangles to Maps3D and back ones to Colors3D, so the two
    // passes can be told apart; Seq orders the records across both lists.
    TRef<TRollEffect2> f = Curl({row.kind, row.sub, 50, false, 0, true});
    auto c = Grid(3, 3);
    Draw(f.get(), c.get(), 400);
    ASSERT_FALSE(c->Maps3D.empty());
    ASSERT_FALSE(c->Colors3D.empty());
    // The front (textured) before the back (coloured).
    int32_t lastFront = -1, firstBack = 1 << 30;
    for (const TRecordedMap3D& m : c->Maps3D) lastFront = std::max(lastFront, m.Seq);
    for (const test::TRecordedColor3D& t : c->Colors3D) firstBack = std::min(firstBack, t.Seq);
    EXPECT_LT(lastFront, firstBack);
    // Within each, cells in order from the side the roll starts from.
    const auto key = [&](TPoint tile) {
      return std::pair{row.rowsBackwards ? -tile.Y : tile.Y, row.colsBackwards ? -tile.X : tile.X};
    };
    std::vector<TPoint> front, back;
    for (const TRecordedMap3D& m : c->Maps3D)
      if (front.empty() || !(front.back() == m.Tile)) front.push_back(m.Tile);
    for (const test::TRecordedColor3D& t : c->Colors3D)
      if (back.empty() || !(back.back() == t.Tile)) back.push_back(t.Tile);
    // Repeats of a tile in a row were collapsed above, so the strict rise also fails when drawing
    // returns to a tile it had already left.
    for (const auto* cells : {&front, &back})
      for (size_t i = 1; i < cells->size(); ++i)
        EXPECT_LT(key((*cells)[i - 1]), key((*cells)[i]));
  }
  // Strip triangles cut by inner tile lines still cover the picture without holes or overlaps
  // (four-point pieces are fanned about their first point).
  const auto points = [](const std::array<TPointInfo, 3>& t) { return t; };
  // No back colour this time, so both sides are textured and the sources together must make up the
  // whole picture.
  TRef<TRollEffect2> f = Curl({15, 1, 50});
  auto c = Grid(4, 3);
  Draw(f.get(), c.get(), 300);
  const auto sources = Sources(*c);
  size_t pieces = 0;
  for (const auto& t : sources) pieces += test::TriangleArea(t) > 0;
  EXPECT_GT(pieces, 0u);
  for (double y = 0.9; y < 480; y += 7.1)
    for (double x = 0.7; x < 640; x += 9.3) {
      ASSERT_GE(test::CoverCount(sources, points, x, y, false), 1) << x << "," << y;
      ASSERT_LE(test::CoverCount(sources, points, x, y, true), 1) << x << "," << y;
    }
}

TEST(CALCULATEANGLES, RootsLimitsAndTheLinearCase) {
  // A viewer far above: the tangent point lies a quarter turn round.
  EXPECT_NEAR(CALCULATEANGLES(0, 1e12, 40), PI / 2, 1e-6);
  EXPECT_NEAR(CALCULATEANGLES(30, 1e12, 40), PI / 2, 1e-6);
  // No real root: a quarter turn.
  EXPECT_DOUBLE_EQ(CALCULATEANGLES(0, 10, 40), PI / 2);
  // 2R = b: the one root gives one term, the root at infinity pi.
  EXPECT_DOUBLE_EQ(CALCULATEANGLES(0, 80, 40), PI / 2);
  // Here 20 / 80 = 0.25, and twice its arc tangent is 0.49, so the angle is 2.65. The sign of the
  // first argument decides the case: -10 gives this value, 0 a quarter turn and 10 the full pi.
  EXPECT_NEAR(CALCULATEANGLES(-10, 80, 40), PI - 2 * std::atan(20.0 / 80), 1e-12);
  EXPECT_DOUBLE_EQ(CALCULATEANGLES(10, 80, 40), PI);
  // Squaring 1e300 overflows a double to infinity and squaring 1e-300 falls to 0, so intermediate
  // values can leave the finite range; the result must still be a usable angle.
  for (double a : {-1e300, -3.0, 0.0, 3.0, 1e300})
    for (double b : {-1e300, -80.0, 0.0, 1e-300, 80.0, 1e300})
      EXPECT_TRUE(std::isfinite(CALCULATEANGLES(a, b, 40))) << a << " " << b;
  EXPECT_DOUBLE_EQ(CALCULATEANGLES(std::nan(""), 1, 1), PI / 2);
  EXPECT_DOUBLE_EQ(CALCULATEANGLES(1, std::numeric_limits<double>::infinity(), 1), PI / 2);
}

TEST(TRollEffect2, OddDepthFactorsAndRadiiStayFinite) {
  const auto allFinite = [](const TRecordingController& c) {
    for (const TRecordedMap3D& m : c.Maps3D)
      for (const T3DPointInfo& p : m.Dest)
        if (!Finite(p)) return false;
    return true;
  };
  // A depth factor that is 0 or not a number lays the sheet flat with a quarter-turn fold.
  for (float factor : {0.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
    for (int32_t kind : {14, 15}) {
      // Depth is switched on, yet these factors have to behave as if it were off: z stays 0 and
      // the sheet turns over at pi / 2, in both axis and diagonal kinds.
      TRef<TRollEffect2> f = Curl({kind, 2, 40, true, factor});
      auto c = Grid(2, 2);
      for (float phase : {0.0f, 300.0f, 700.0f}) {
        Draw(f.get(), c.get(), phase);
        EXPECT_TRUE(allFinite(*c)) << factor;
        for (const TRecordedMap3D& m : c->Maps3D)
          for (const T3DPointInfo& p : m.Dest) EXPECT_EQ(p.Z, 0);
        EXPECT_DOUBLE_EQ(f->ROLLER()->TURNOVERANGLE(), PI / 2);
      }
    }
  }
  // 2R = b with the cylinder's axis left of, on and right of the middle: height / factor = 2R.
  for (double pos : {100.0, 320.0, 500.0}) {
    // The factor is 480 / 80 = 6, so height / factor is 80, twice the radius of 40, which is the
    // linear case of CALCULATEANGLES.
    TRef<TRoller3> roller(new TRoller3(0, 0, 640, 480, 1, true, 480.0f / 80));
    roller->SETRADIUS(40);
    int32_t count = 0;
    roller->OnTriangle = [&](const TTriangleV& t, bool) {
      ++count;
      for (const TFloatPointV& p : t) {
        EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.V));
        // MAPPOINT is called while GENERATOR is still running, so the roller must be ready to map
        // before it hands out the first triangle.
        const T3DPoint q = roller->MAPPOINT(p.X, p.Y);
        EXPECT_TRUE(std::isfinite(q.X) && std::isfinite(q.Y) && std::isfinite(q.Z));
      }
    };
    roller->GENERATOR(pos);
    EXPECT_TRUE(std::isfinite(roller->TURNOVERANGLE())) << pos;
    EXPECT_GT(count, 0);
  }
  // A radius from a huge factor of the project text.
  TRef<TTesEffect> effect(new TTesEffect(ekCurling));
  // Only the depth flag is set, so the curl takes the default 14/1. The radius factor times 640 is
  // beyond the range of float, so the radius saturates at 2147483647, a cylinder far larger than
  // the sheet.
  effect->Flags = std::vector<bool>(12, false);
  effect->Flags[11] = true;
  effect->FloatParams = {3e38f, 1e30f};
  TRef<TDrawFilter> filter(GETFILTER(kRect, effect.get(), kLength, 0, nullptr, false));
  ASSERT_TRUE(filter);
  filter->SetOutRect(kRect);
  auto c = Grid(2, 2);
  for (float phase : {0.0f, 1.0f, 500.0f, kLength}) {
    c->Forget();
    filter->SETPHASEOFFS(phase);
    filter->GENPHASE(c.get());
    EXPECT_TRUE(allFinite(*c)) << phase;
  }
}

}  // namespace
}  // namespace sp
