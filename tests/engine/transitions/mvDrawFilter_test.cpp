/*
 * Draws the shape filters into a recording controller and compares the alpha read back at sample
 * points with values computed directly from distances. A filter goes through INIT with bounds,
 * length and edge width, then SETPHASEOFFS, then GENPHASE, which emits the triangles that AlphaAt
 * looks up. ShapeCases pairs a shape with a metric that reads fields INIT derives from the bounds,
 * so a metric may be called only after INIT. The band tests need no controller: TBandRecorder
 * overrides DRAWPART to catch what GENERATE produces.
 */
#include "engine/transitions/mvDrawFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "TransitionRecorder.h"

namespace sp {
namespace {

using test::AlphaAt;
using test::TRecordingController;

// The 4:3 sides give round distances: from the centre to a corner it is hypot(400, 300) = 500.
constexpr TRect kBounds{0, 0, 800, 600};
constexpr float kLength = 1000;

// The analytic alpha of a shape at offset distance x from where it starts (the metric minus the
// shape's own start radius), with the soft edge between offs - edge and offs.
double AnalyticAlpha(double x, double offs, double edge) {
  // With offs 500 and edge 140 the fade runs from 360 to 500, so x = 430 is halfway and gives 255
  // - SMOOTH(127.5). With edge 0, a equals offs and one of the two early returns is taken, so the
  // division by edge is not reached.
  const double a = offs - edge;
  // At offs 0 the shape has not started, so even points at or below the start count as undrawn.
  if (x <= a) return offs > 0 ? 255 : 0;
  if (x >= offs) return 0;
  return 255 - SMOOTH(static_cast<float>(255 * (x - a) / edge));
}

// Each call of make returns a new filter through a raw pointer; the callers put it into a TRef at
// once.
struct ShapeCase {
  std::string name;
  std::function<TCommonFilter*()> make;
  // The distance of a point from where the shape starts, in the shape's metric.
  std::function<double(const TCommonFilter&, double, double)> metric;
};

// Negative inside the start circle, which AnalyticAlpha then treats as solid as soon as offs
// exceeds edge. The cast holds only for the circle cases.
double Euclid(const TCommonFilter& f, double x, double y) {
  return std::hypot(x - f.Center.X, y - f.Center.Y) -
         static_cast<const TCircleFilter&>(f).MinRadius;
}

double DiagMetric(const TCommonFilter& f, double x, double y) {
  const auto& d = static_cast<const TDiagLines&>(f);
  // t runs from 0 at the top to 1 at the bottom and places the slanted line for this row. With
  // TopShift 700 and BottomShift 100, the row y = 300 of a 600-pixel height has t = 0.5 and the
  // line at x = 400.
  const double t = (y - f.Bounds.Top) / (f.Bounds.Bottom - f.Bounds.Top);
  const double line = f.Bounds.Left + d.TopShift + (d.BottomShift - d.TopShift) * t;
  // StartPos 0 spreads only to the right of the line and 2 only to the left. 1e9 lies beyond any
  // offs used here, so the other side is expected to stay at alpha 0.
  if (d.StartPos == 0) return x >= line ? x - line : 1e9;
  if (d.StartPos == 2) return x <= line ? line - x : 1e9;
  return std::abs(x - line);
}

std::vector<ShapeCase> ShapeCases() {
  return {
      {"circle inside", [] { return new TCircleFilter(0.5f, 0.4f, false); }, Euclid},
      {"circle on the left edge", [] { return new TCircleFilter(0.0f, 0.5f, false); }, Euclid},
      {"circle outside", [] { return new TCircleFilter(-0.25f, 1.5f, false); }, Euclid},
      {"gates across", [] { return new THLines(0.5f, 0.5f); },
       [](const TCommonFilter& f, double x, double) { return std::abs(x - f.Center.X); }},
      {"wipe from the right", [] { return new THLines(1.0f, 0.0f); },
       [](const TCommonFilter& f, double x, double) { return std::abs(x - f.Center.X); }},
      {"gates along", [] { return new TVLines(0.3f, 0.5f); },
       [](const TCommonFilter& f, double, double y) { return std::abs(y - f.Center.Y); }},
      {"diagonal from a corner", [] { return new TDiagLines(0, false); }, DiagMetric},
      {"diagonal both ways, flipped", [] { return new TDiagLines(1, true); }, DiagMetric},
      {"diagonal back", [] { return new TDiagLines(2, false); }, DiagMetric},
      {"diamond inside", [] { return new TRhombFilter(0.25f, 0.75f); },
       [](const TCommonFilter& f, double x, double y) {
         // The sum of the two distances is constant along a diamond's outline, which makes it the
         // radius of the diamond through the point.
         return std::abs(x - f.Center.X) + std::abs(y - f.Center.Y) -
                static_cast<const TRhombFilter&>(f).MinRadius;
       }},
      {"diamond outside", [] { return new TRhombFilter(1.5f, 0.5f); },
       [](const TCommonFilter& f, double x, double y) {
         return std::abs(x - f.Center.X) + std::abs(y - f.Center.Y) -
                static_cast<const TRhombFilter&>(f).MinRadius;
       }},
      {"rectangle inside", [] { return new TSquareFilter(0.6f, 0.5f); },
       [](const TCommonFilter& f, double x, double y) {
         const auto& s = static_cast<const TSquareFilter&>(f);
         // The larger of the two distances is constant along a rectangle's outline; Aspect scales
         // the vertical one so that both sides are reached at the same radius.
         return std::max(std::abs(x - f.Center.X), std::abs(y - f.Center.Y) * s.Aspect) -
                s.MinRadius;
       }},
      {"rectangle diagonally outside", [] { return new TSquareFilter(-0.2f, -0.5f); },
       [](const TCommonFilter& f, double x, double y) {
         const auto& s = static_cast<const TSquareFilter&>(f);
         return std::max(std::abs(x - f.Center.X), std::abs(y - f.Center.Y) * s.Aspect) -
                s.MinRadius;
       }},
  };
}

// Samples the recorded frame against the analytic alpha on a grid of points inside the bounds.
void ExpectFrameMatches(const ShapeCase& c, bool reverse, float phase, float edge) {
  TRef<TCommonFilter> f(c.make());
  f->Reverse = reverse;
  f->INIT(kBounds, kLength, edge);
  TRef<TRecordingController> controller(new TRecordingController);
  controller->InitGrid(kBounds, 2, 2);
  f->SETPHASEOFFS(phase);
  f->GENPHASE(controller.get());
  // The phase maps linearly onto the offset range: phase 370 of 1000 opens to 0.37 * MaxOffs, and
  // the same phase closing leaves 0.63 * MaxOffs.
  double offs = phase / kLength * f->MaxOffs;
  if (reverse) offs = f->MaxOffs - offs;
  // The soft edge is drawn as bands with alpha running straight between their borders, so it
  // departs a little from the smooth curve. A hard edge has no such error.
  const double tolerance = edge > 0 ? 3.0 : 0.5;
  int mismatches = 0;
  // Starting at half pixels with whole steps keeps the samples off whole-numbered coordinates. The
  // grid has 28 columns and 26 rows, 728 points.
  for (double y = 3.5; y < kBounds.Bottom; y += 23) {
    for (double x = 2.5; x < kBounds.Right; x += 29) {
      const double d = c.metric(*f, x, y);
      // A polygon stands for the circle: keep clear of the hard edges by a pixel.
      if (edge == 0 && std::abs(d - offs) < 1.5) continue;
      const double expected = AnalyticAlpha(d, offs, edge);
      const double actual = AlphaAt(controller->Triangles, x, y);
      // The counter goes up only when the tolerance is exceeded, because && stops early. The first
      // three misses are printed in full; the check after the loops reports the total.
      if (std::abs(expected - actual) > tolerance && ++mismatches <= 3) {
        ADD_FAILURE() << c.name << (reverse ? " closing" : " opening") << " phase " << phase
                      << " edge " << edge << " at (" << x << ", " << y << "): expected " << expected
                      << ", drawn " << actual;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << c.name;
}

TEST(TCommonFilter, ShapesMatchTheAnalyticAlpha) {
  for (const ShapeCase& c : ShapeCases()) {
    for (bool reverse : {false, true}) {
      for (float phase : {0.0f, 370.0f, 500.0f, kLength}) {
        ExpectFrameMatches(c, reverse, phase, 140);
      }
      // The hard edge is a separate path through both AnalyticAlpha and the sampling, which then
      // skips points near the border.
      ExpectFrameMatches(c, reverse, 500, 0);
    }
  }
}

TEST(TCommonFilter, StartAndEndOfAnOpeningShape) {
  for (const ShapeCase& c : ShapeCases()) {
    TRef<TCommonFilter> f(c.make());
    f->INIT(kBounds, kLength, 100);
    TRef<TRecordingController> controller(new TRecordingController);
    controller->InitGrid(kBounds, 3, 2);
    // No SETPHASEOFFS yet: after INIT an opening filter stands at its start and must emit nothing.
    // The later frame can therefore go into the same controller without old triangles mixing in.
    f->GENPHASE(controller.get());
    EXPECT_TRUE(controller->Triangles.empty()) << c.name;
    f->SETPHASEOFFS(kLength);
    f->GENPHASE(controller.get());
    // A corner on the circle lies just outside the inscribed polygon: 255 once rounded.
    for (TPoint corner : {TPoint{0, 0}, TPoint{800, 0}, TPoint{0, 600}, TPoint{800, 600}}) {
      EXPECT_NEAR(AlphaAt(controller->Triangles, corner.X, corner.Y), 255, 0.5)
          << c.name << " at " << corner.X << "," << corner.Y;
    }
  }
}

TEST(TCircleFilter, SegmentsAndStartRadiusFollowTheCentre) {
  struct Case {
    float cx, cy;
    int32_t segments;
    float minRadius;
  };
  // A centre inside the bounds or on their border gives 128 segments and radius 0; outside, 256
  // segments and the distance to the nearest point of the bounds. For -0.375 and -2/3 that is
  // hypot(300, 400) = 500.
  for (const Case& c : {Case{0.5f, 0.5f, 128, 0}, Case{0.0f, 0.0f, 128, 0},
                        Case{1.0f, 0.5f, 128, 0}, Case{-0.5f, 0.5f, 256, 400},
                        Case{0.5f, 1.5f, 256, 300}, Case{-0.375f, -2.0f / 3, 256, 500}}) {
    TRef<TCircleFilter> f(new TCircleFilter(c.cx, c.cy, false));
    f->INIT(kBounds, kLength, 10);
    EXPECT_EQ(f->Segments, c.segments) << c.cx << "," << c.cy;
    EXPECT_NEAR(f->MinRadius, c.minRadius, 1e-3) << c.cx << "," << c.cy;
    // The edge width of 10 is part of the travel, so at full phase the soft edge has moved past
    // the farthest point.
    EXPECT_NEAR(f->MaxOffs, f->MaxRadius - f->MinRadius + 10, 1e-3);
  }
}

// Records the bands instead of drawing them.
class TBandRecorder : public TCircleFilter {
 public:
  TBandRecorder() : TCircleFilter(0.5f, 0.5f, false) {}
  struct Band {
    float r1, r2, a1, a2;
    int32_t index;
  };
  std::vector<Band> Bands;

 protected:
  // GENERATE reaches this through the virtual call, so bands can be examined without a controller
  // or any triangles.
  void DRAWPART(float r1, float r2, float a1, float a2, int32_t index) override {
    Bands.push_back({r1, r2, a1, a2, index});
  }
};

TEST(TCommonFilter, BandsAreCappedAndThinOnesMerged) {
  struct Case {
    float a, b;
    size_t parts;
  };
  // Wide edges give the solid part and 14 bands; an edge of 14 pixels (1-pixel bands) merges
  // them into bands wider than 2 pixels; a hard edge gives the solid part and one empty band.
  for (const Case& c :
       {Case{300, 580, 15}, Case{300, 314, 0}, Case{300, 300, 2}, Case{-100, 180, 0}}) {
    TRef<TBandRecorder> f(new TBandRecorder);
    f->INIT(kBounds, kLength, 0);
    // Set after INIT, which computes MaxOffs itself. At 1000 the extent lies beyond every b in the
    // table, so no band is dropped for it.
    f->MaxOffs = 1000;
    f->GENERATE(c.a, c.b);
    // A parts value of 0 means that only the upper limit of 15 is checked, not an exact count.
    if (c.parts) {
      EXPECT_EQ(f->Bands.size(), c.parts) << c.a << ".." << c.b;
    }
    EXPECT_LE(f->Bands.size(), 15u);
    // Index -1 marks the solid part from the start up to a. It exists only when a is above 0, so
    // the case from -100 begins directly with band 0.
    int32_t expectedIndex = c.a > 0 ? -1 : 0;
    for (size_t i = 0; i < f->Bands.size(); ++i) {
      const auto& band = f->Bands[i];
      EXPECT_EQ(band.index, expectedIndex++);
      // The last band is exempt from the minimum width: it takes whatever remains, and for a hard
      // edge it is empty.
      if (band.index >= 0 && i + 1 < f->Bands.size()) {
        EXPECT_GT(band.r2 - band.r1, 2.0f);
      }
      // Each band must begin where the one before ended, or a gap or an overlap would show in the
      // frame.
      if (i > 0) {
        EXPECT_FLOAT_EQ(band.r1, f->Bands[i - 1].r2);
      }
    }
    EXPECT_FLOAT_EQ(f->Bands.back().a2, 0);
  }
  // Half the soft edge already below 0: the first band starts at 0 with the curve's value there.
  TRef<TBandRecorder> f(new TBandRecorder);
  f->INIT(kBounds, kLength, 0);
  f->GENERATE(-140, 140);
  ASSERT_FALSE(f->Bands.empty());
  EXPECT_FLOAT_EQ(f->Bands.front().r1, 0);
  // Position 0 is halfway from -140 to 140, so the curve is read at 255 * 140 / 280 = 127.5.
  EXPECT_NEAR(f->Bands.front().a1, 255 - SMOOTH(127.5f), 1e-3);
  // An edge as wide as a single allows keeps its alphas within 0..255.
  f->Bands.clear();
  f->MaxOffs = 1e37f;
  // Here 255 times half the width is about 1.07e39, above the largest float of about 3.4e38, so
  // multiplying before dividing would overflow. The range checks below also fail for NaN.
  f->GENERATE(-4.2e36f, 4.2e36f);
  for (const auto& band : f->Bands) {
    EXPECT_TRUE(band.a1 >= 0 && band.a1 <= 255 && band.a2 >= 0 && band.a2 <= 255);
  }
  // Bands that start beyond the shape's full extent are left out.
  f->Bands.clear();
  f->MaxOffs = 400;
  f->GENERATE(300, 580);
  // The last band kept starts inside the extent of 400 and reaches at least to it, so the visible
  // part of the fade is complete.
  EXPECT_LT(f->Bands.back().r1, 400);
  EXPECT_GE(f->Bands.back().r2, 400);
}

TEST(TCommonFilter, SoftEdgeTables) {
  // The positions divide 0..255 into 14 equal steps: 255 / 14 is about 18.214.
  EXPECT_FLOAT_EQ(SMOOTHPOS[1], 18.2142849f);
  EXPECT_FLOAT_EQ(SMOOTHVALUE[0], 0);
  EXPECT_FLOAT_EQ(SMOOTHVALUE[14], 255);
  EXPECT_FLOAT_EQ(SMOOTH(64), 32);
  // 191 is 255 - 64, so this pair checks that the curve is symmetric about its middle.
  EXPECT_FLOAT_EQ(SMOOTH(191), 255 - 32);
}

TEST(TDrawFilter, PhaseIsClampedAndZeroLengthStaysAtTheStart) {
  TRef<TCircleFilter> f(new TCircleFilter(0.5f, 0.5f, false));
  f->INIT(kBounds, 0, 50);
  // An inverse of 0 stands in for 1 / 0, so any phase multiplied by it stays at the start instead
  // of becoming infinite or NaN.
  EXPECT_EQ(f->InvLength, 0);
  TRef<TRecordingController> controller(new TRecordingController);
  controller->InitGrid(kBounds, 1, 1);
  f->SETPHASEOFFS(5);
  f->GENPHASE(controller.get());
  EXPECT_TRUE(controller->Triangles.empty());
  // Reverse takes effect on the next GENPHASE without a new INIT. The start of a closing shape is
  // the fully drawn frame.
  f->Reverse = true;
  f->GENPHASE(controller.get());
  EXPECT_NEAR(AlphaAt(controller->Triangles, 400, 300), 255, 1e-3);
  // A null controller must be tolerated; the call only has to return.
  f->GENPHASE(nullptr);

  f->INIT(kBounds, kLength, 50);
  // NaN fails every ordered comparison, so a plain clamp could let it through; it has to end up as
  // 0.
  for (auto [in, out] : {std::pair{-5.0f, 0.0f}, std::pair{NAN, 0.0f}, std::pair{2000.0f, kLength},
                         std::pair{250.0f, 250.0f}}) {
    f->SETPHASEOFFS(in);
    EXPECT_EQ(f->Phase, out) << in;
  }
  // Nonsense lengths and edge widths count as 0.
  f->INIT(kBounds, -3, NAN);
  EXPECT_EQ(f->Length, 0);
  EXPECT_EQ(f->EdgeWidth, 0);
}

TEST(TCommonFilter, VerticesAreMappedIntoTheOutputRectangle) {
  TRef<THLines> f(new THLines(0.0f, 0.0f));
  f->INIT({0, 0, 400, 300}, kLength, 0);
  f->SetOutRect({100, 50, 900, 650});
  TRef<TRecordingController> controller(new TRecordingController);
  // The grid covers the output rectangle, not the filter's bounds, because vertices arrive already
  // mapped. Source x becomes 100 + 2 * x, which puts the wipe's edge from 200 to 500, between the
  // first two samples.
  controller->InitGrid({100, 50, 900, 650}, 2, 2);
  f->SETPHASEOFFS(kLength / 2);
  f->GENPHASE(controller.get());
  // Half of the 400-pixel wipe, doubled into the output.
  EXPECT_NEAR(AlphaAt(controller->Triangles, 495, 300), 255, 1e-3);
  EXPECT_EQ(AlphaAt(controller->Triangles, 505, 300), 0);
  EXPECT_EQ(AlphaAt(controller->Triangles, 95, 300), 0);
}

TEST(TDiagLines, ModesAndDirections) {
  struct Case {
    int32_t mode, direction;
    TStartPos startPos;
    bool flip, reverse;
  };
  // Mode 8 gives StartPos 1 and uses odd directions for closing. Mode 10 does not close; there odd
  // directions give StartPos 0 and even ones 2. In both modes directions 3 and 4 flip.
  for (const Case& c :
       {Case{8, 1, 1, false, true}, Case{8, 2, 1, false, false}, Case{8, 3, 1, true, true},
        Case{8, 4, 1, true, false}, Case{10, 1, 0, false, false}, Case{10, 2, 2, false, false},
        Case{10, 3, 0, true, false}, Case{10, 4, 2, true, false}}) {
    TRef<TDiagLines> f(TDiagLines::CREATEEX(c.mode, c.direction));
    EXPECT_EQ(f->StartPos, c.startPos) << c.mode << "/" << c.direction;
    EXPECT_EQ(f->Flip, c.flip) << c.mode << "/" << c.direction;
    EXPECT_EQ(f->Reverse, c.reverse) << c.mode << "/" << c.direction;
  }
  // Flip mirrors the diagonal: the shifts of top and bottom change places.
  TRef<TDiagLines> plain(new TDiagLines(1, false));
  TRef<TDiagLines> flipped(new TDiagLines(1, true));
  // 801 + 600 is odd, so the expected 700 also fixes that the half, 700.5, is cut down and not
  // rounded up.
  plain->INIT({0, 0, 801, 600}, kLength, 0);
  flipped->INIT({0, 0, 801, 600}, kLength, 0);
  EXPECT_EQ(plain->TopShift, 700);  // (801 + 600) div 2
  EXPECT_EQ(plain->BottomShift, 100);
  EXPECT_EQ(flipped->TopShift, 100);
  EXPECT_EQ(flipped->BottomShift, 700);
  EXPECT_EQ(plain->MaxOffs, 700);
}

}  // namespace
}  // namespace sp
