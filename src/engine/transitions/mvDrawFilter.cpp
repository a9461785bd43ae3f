/*
 * Draws wipe transitions as a growing or shrinking shape with a soft edge, made of triangles that
 * carry a value from 0 to 255 at each vertex. INIT fixes the centre and the travel MaxOffs,
 * SETPHASEOFFS sets the time, and GENPHASE turns it into an edge position. GENERATE cuts the edge
 * into bands and passes each to the shape's DRAWPART, whose triangles go through FONTRIANGLE to
 * the controller's tile drawer. InitUnit must fill the shared smoothing tables before the first
 * GENPHASE, and INIT must come before it too.
 */
#include "engine/transitions/mvDrawFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sp {

// Sample positions across the soft edge on a 0 to 255 scale, with their eased values in
// SMOOTHVALUE. The 15 samples bound 14 bands.
std::array<float, 15> SMOOTHPOS{};
std::array<float, 15> SMOOTHVALUE{};

namespace {

// Rectangle sides in double precision: the difference of two 32-bit edges may not fit in one.
double WidthOf(const TRect& r) { return static_cast<double>(r.Right) - r.Left; }
double HeightOf(const TRect& r) { return static_cast<double>(r.Bottom) - r.Top; }

// A NaN, infinite or negative length or edge width becomes 0, so the later arithmetic starts from
// finite values.
float SaneNonNegative(float value) { return std::isfinite(value) && value > 0 ? value : 0.0f; }

}  // namespace

// Eases in and out with two mirrored parabolas: 0 stays 0, 64 gives 32, 191 gives 223 and 255
// stays 255.
float SMOOTH(float x) {
  if (x < 127.5f) return x * x * 0.0078125f;
  return 255.0f - (255.0f - x) * (255.0f - x) * 0.0078125f;
}

void GENSMOOTHPAIRS() {
  const float step = 255.0f / 14.0f;
  for (size_t i = 0; i < SMOOTHPOS.size(); ++i) {
    SMOOTHPOS[i] = static_cast<float>(i) * step;
    SMOOTHVALUE[i] = SMOOTH(SMOOTHPOS[i]);
  }
}

// Zero gives zero, so a filter of zero length stays at offset 0 instead of dividing by zero.
double INVERTCHECK(double x) { return x == 0 ? 0.0 : 1.0 / x; }

float GETDISTANCESQR(TFloatPoint a, TFloatPoint b) {
  float dx = a.X - b.X;
  float dy = a.Y - b.Y;
  return dx * dx + dy * dy;
}

float GETDISTANCE(float x1, float y1, float x2, float y2) {
  return std::sqrt(GETDISTANCESQR({x1, y1}, {x2, y2}));
}

TPointInfo GETCIRCLEPOINT(TFloatPoint center, float r, double angle, float v) {
  return {static_cast<float>(center.X + r * std::cos(angle)),
          static_cast<float>(center.Y + r * std::sin(angle)), v};
}

// Shortest distance from the point to the rectangle, 0 when the point is inside or on the border.
// Beside the rectangle it is measured straight to the edge, diagonally outside to the nearest
// corner.
float GETMINVISIBLERADIUS(const TRect& rect, float x, float y) {
  auto side = [&](float edgeX) {
    if (y < rect.Top) return GETDISTANCE(edgeX, rect.Top, x, y);
    if (y > rect.Bottom) return GETDISTANCE(edgeX, rect.Bottom, x, y);
    return std::abs(edgeX - x);
  };
  if (x < rect.Left) return side(rect.Left);
  if (x > rect.Right) return side(rect.Right);
  // Here x is within the rectangle's span, so only the vertical overhang counts; inside, both
  // differences are negative or zero and 0.0f wins.
  return std::max({0.0f, rect.Top - y, y - rect.Bottom});
}

// --- TDrawFilter

void TDrawFilter::INIT(const TRect& bounds, float length, float edgeWidth) {
  Bounds = bounds;
  // An output rectangle set earlier is lost here, so a different one has to be set after INIT.
  OutRect = bounds;
  Length = SaneNonNegative(length);
  EdgeWidth = SaneNonNegative(edgeWidth);
  InvLength = INVERTCHECK(Length);
  Phase = 0;
}

void TDrawFilter::SETPHASEOFFS(float phase) {
  Phase = phase;
  // The negated test also sends a NaN to 0. Keeping Phase within 0 to Length keeps the offset
  // within 0 to MaxOffs.
  if (!(Phase >= 0)) Phase = 0;
  if (Phase > Length) Phase = Length;
}

// --- TCommonFilter

void TCommonFilter::INIT(const TRect& bounds, float length, float edgeWidth) {
  TDrawFilter::INIT(bounds, length, edgeWidth);
  // CenterX and CenterY are fractions of the bounds: 0.5 is the middle, and values outside 0 to 1
  // put the centre off the slide.
  Center = {static_cast<float>(Bounds.Left + WidthOf(Bounds) * CenterX),
            static_cast<float>(Bounds.Top + HeightOf(Bounds) * CenterY)};
  // Must come last, since the shapes compute their travel from Bounds, Center and EdgeWidth.
  INITMAXOFFS();
}

void TCommonFilter::INITMAXOFFS() {
  float farthest = 0;
  for (float x : {static_cast<float>(Bounds.Left), static_cast<float>(Bounds.Right)}) {
    for (float y : {static_cast<float>(Bounds.Top), static_cast<float>(Bounds.Bottom)}) {
      farthest = std::max(farthest, GETDISTANCE(x, y, Center.X, Center.Y));
    }
  }
  // Adding EdgeWidth lets the inner side of the soft edge reach the farthest corner at the end, so
  // no soft part remains on the slide.
  MaxOffs = farthest + EdgeWidth;
}

void TCommonFilter::GENPHASE(TEffController* controller) {
  if (!controller) return;
  TriProc = controller->GETMULTITILE();
  // With Length 2, Phase 1, MaxOffs 600 and EdgeWidth 100 the offset is 300 and the soft edge runs
  // from 200 to 300.
  float offs = static_cast<float>(Phase * InvLength * MaxOffs);
  if (Reverse) offs = MaxOffs - offs;
  TriProc->BEGINDRAW(true, false);
  GENERATE(offs - EdgeWidth, offs);
  TriProc->ENDDRAW();
  // TriProc is set only while a phase is being drawn; FONTRIANGLE ignores calls outside that time.
  TriProc = nullptr;
}

void TCommonFilter::GENERATE(float a, float b) {
  if (!(b > 0)) return;
  // The area inside the edge is one piece at full value. Its index of -1 is odd, so the circle's
  // first soft ring, index 0, alternates with it.
  if (a > 0) DRAWPART(0, a, 255, 255, -1);
  float lo = a;
  float startV = 0;
  // Part of the edge lies before offset 0, so drawing starts at 0 with the value the curve has
  // there. For a = -64 and b = 191, x is 64, startV is 32 and the first band starts at 223.
  if (lo < 0) {
    // In double precision: -a * 255 overflows a single for the widest edges.
    const double x = -static_cast<double>(a) * 255.0 / (static_cast<double>(b) - a);
    startV = SMOOTH(static_cast<float>(std::clamp(x, 0.0, 255.0)));
    lo = 0;
  }
  const float step = (b - a) / 255.0f;
  int32_t index = 0;
  for (size_t i = 1; i < SMOOTHPOS.size(); ++i) {
    float r = a + step * SMOOTHPOS[i];
    float v = SMOOTHVALUE[i];
    // Bands under 2 pixels merge into the next one; the last band is always drawn.
    bool last = i + 1 == SMOOTHPOS.size();
    // Once lo reaches MaxOffs nothing further is drawn. An edge 21 wide has samples 1.5 apart, so
    // samples pair up into bands of 3 pixels; a skipped sample leaves lo and startV alone, and the
    // next band covers its range without a gap.
    if (r > 0 && lo < MaxOffs && (last || r - lo > 2.0f)) {
      DRAWPART(lo, r, 255 - startV, 255 - v, index);
      // Counts drawn bands only, so neighbours differ in parity even after a merge, as the
      // circle's DRAWPART needs.
      ++index;
      lo = r;
      startV = v;
    }
  }
}

// In the value names the first digit selects x1 or x2 and the second y1 or y2, so the arguments
// run round the rectangle: a11, a21, a22, a12.
void TCommonFilter::DRRECT(float x1, float y1, float x2, float y2, float a11, float a21, float a22,
                           float a12) {
  FONTRIANGLE({TPointInfo{x1, y1, a11}, TPointInfo{x2, y1, a21}, TPointInfo{x1, y2, a12}});
  FONTRIANGLE({TPointInfo{x2, y1, a21}, TPointInfo{x2, y2, a22}, TPointInfo{x1, y2, a12}});
}

// The points must follow each other round the quadrilateral, because the two triangles share the
// diagonal from p1 to p3.
void TCommonFilter::DRRECTEX(const TPointInfo& p0, const TPointInfo& p1, const TPointInfo& p2,
                             const TPointInfo& p3) {
  FONTRIANGLE({p0, p1, p3});
  FONTRIANGLE({p1, p2, p3});
}

void TCommonFilter::FONTRIANGLE(const std::array<TPointInfo, 3>& points) {
  if (!TriProc) return;
  double w = WidthOf(Bounds);
  double h = HeightOf(Bounds);
  double outW = WidthOf(OutRect);
  double outH = HeightOf(OutRect);
  // Scales from Bounds to OutRect about the centre; an empty side collapses to the centre instead
  // of dividing by zero. For widths 800 and 1600, both from 0, with CenterX 0.5, x = 500 becomes
  // (500 - 400) * 2 + 800 = 1000.
  double sx = w != 0 ? outW / w : 0.0;
  double sy = h != 0 ? outH / h : 0.0;
  double outCenterX = OutRect.Left + outW * CenterX;
  double outCenterY = OutRect.Top + outH * CenterY;
  std::array<TPointInfo, 3> mapped = points;
  for (TPointInfo& p : mapped) {
    p.X = static_cast<float>((p.X - Center.X) * sx + outCenterX);
    p.Y = static_cast<float>((p.Y - Center.Y) * sy + outCenterY);
  }
  TriProc->ADDTRANSTRIANGLE(mapped);
}

// --- TCircleFilter

TCircleFilter::TCircleFilter(float centerX, float centerY, bool reverse)
    : TCommonFilter(centerX, centerY) {
  Reverse = reverse;
}

void TCircleFilter::INITMAXOFFS() {
  MaxRadius = 0;
  for (float x : {static_cast<float>(Bounds.Left), static_cast<float>(Bounds.Right)}) {
    for (float y : {static_cast<float>(Bounds.Top), static_cast<float>(Bounds.Bottom)}) {
      MaxRadius = std::max(MaxRadius, GETDISTANCE(x, y, Center.X, Center.Y));
    }
  }
  // Offsets count from the circle that first touches the slide, so a centre outside it wastes no
  // time on invisible radii. DRAWPART adds MinRadius back.
  MinRadius = GETMINVISIBLERADIUS(Bounds, Center.X, Center.Y);
  MaxOffs = MaxRadius - MinRadius + EdgeWidth;
  // Seen from outside the slide the circle is large: more segments keep its edge round.
  Segments = MinRadius > 0 ? 256 : 128;
}

void TCircleFilter::DRAWPART(float r1, float r2, float a1, float a2, int32_t index) {
  r1 += MinRadius;
  r2 += MinRadius;
  if (Segments < 2) return;
  const double s = 2 * std::numbers::pi / Segments;
  // Neighbouring rings interlock: one starts its inner circle half a step after the other.
  const bool innerFirst = index % 2 == 0;
  // An even ring has outer points at s, 3s, 5s and the next ring has inner points at the same
  // angles, so their shared circle uses the same vertices and leaves no cracks.
  const double a0 = innerFirst ? 0.0 : s;
  const double b0 = innerFirst ? s : 0.0;
  double a = a0;
  double b = b0;
  for (int32_t k = 1; k <= Segments; ++k) {
    // Triangles take turns moving the inner or the outer point on by 2s, so each circle gets half
    // of Segments as its points.
    const bool advanceInner = innerFirst ? (k % 2 == 1) : (k % 2 == 0);
    const bool last = k == Segments;
    // The closing triangle returns to the exact starting angles, because summed steps of 2s could
    // miss them by a rounding error and leave a slit.
    if (last) {
      if (advanceInner) {
        b = b0;
      } else {
        a = a0;
      }
    }
    TPointInfo p0 = GETCIRCLEPOINT(Center, r1, a, a1);
    TPointInfo p1 = GETCIRCLEPOINT(Center, r2, b, a2);
    TPointInfo p2;
    if (advanceInner) {
      a = last ? a0 : a + 2 * s;
      // With no inner radius this triangle would have two vertices at the centre. The angle has
      // already been moved on, so the sequence stays in step.
      if (r1 <= 0) continue;  // the ring is a fan around the centre
      p2 = GETCIRCLEPOINT(Center, r1, a, a1);
    } else {
      b = last ? b0 : b + 2 * s;
      p2 = GETCIRCLEPOINT(Center, r2, b, a2);
    }
    FONTRIANGLE({p0, p1, p2});
  }
}

// --- THLines, TVLines

void THLines::INITMAXOFFS() {
  MaxOffs =
      std::max(std::abs(Center.X - Bounds.Left), std::abs(Center.X - Bounds.Right)) + EdgeWidth;
}

// Two full-height bands mirrored about the centre, each with a1 on the side nearer to it.
void THLines::DRAWPART(float r1, float r2, float a1, float a2, int32_t) {
  const float top = static_cast<float>(Bounds.Top);
  const float bottom = static_cast<float>(Bounds.Bottom);
  DRRECT(Center.X - r2, top, Center.X - r1, bottom, a2, a1, a1, a2);
  DRRECT(Center.X + r1, top, Center.X + r2, bottom, a1, a2, a2, a1);
}

void TVLines::INITMAXOFFS() {
  MaxOffs =
      std::max(std::abs(Center.Y - Bounds.Top), std::abs(Center.Y - Bounds.Bottom)) + EdgeWidth;
}

void TVLines::DRAWPART(float r1, float r2, float a1, float a2, int32_t) {
  const float left = static_cast<float>(Bounds.Left);
  const float right = static_cast<float>(Bounds.Right);
  DRRECT(left, Center.Y - r2, right, Center.Y - r1, a2, a2, a1, a1);
  DRRECT(left, Center.Y + r1, right, Center.Y + r2, a1, a1, a2, a2);
}

// --- TDiagLines

TDiagLines::TDiagLines(TStartPos startPos, bool flip)
    : TCommonFilter(0, 0), StartPos(startPos), Flip(flip) {}

// Mode 8 opens from the middle diagonal both ways, or closes onto it for directions 1 and 3. Mode
// 10 with direction 2 or 4 sweeps back from the far corner; the remaining cases sweep forward.
// Directions above 2 use the mirrored slant.
TDiagLines* TDiagLines::CREATEEX(int32_t mode, int32_t direction) {
  const bool flip = direction > 2;
  if (mode == 8) {
    auto* filter = new TDiagLines(1, flip);
    filter->Reverse = direction == 1 || direction == 3;
    return filter;
  }
  if (mode == 10 && (direction == 2 || direction == 4)) return new TDiagLines(2, flip);
  return new TDiagLines(0, flip);
}

// The shifts place the line at offset 0 on the top and bottom edges. They differ by the height,
// which makes a 45 degree slant. For 800 by 600 and StartPos 1 they are 700 and 100, and an offset
// of 700 carries the line to the far corner.
void TDiagLines::INITMAXOFFS() {
  const double w = WidthOf(Bounds);
  const double h = HeightOf(Bounds);
  double top = 0;
  if (StartPos == 1) top = std::trunc((w + h) / 2);
  if (StartPos == 2) top = w + h;
  TopShift = static_cast<float>(top);
  BottomShift = static_cast<float>(top - h);
  MaxOffs = static_cast<float>((StartPos == 1 ? top : w + h) + EdgeWidth);
  if (Flip) std::swap(TopShift, BottomShift);
}

void TDiagLines::DRAWPART(float r1, float r2, float a1, float a2, int32_t) {
  const float left = static_cast<float>(Bounds.Left);
  const float top = static_cast<float>(Bounds.Top);
  const float bottom = static_cast<float>(Bounds.Bottom);
  // StartPos 0 draws the forward band, 2 the backward one, and 1 passes both tests and draws both.
  if (StartPos != 2) {
    DRRECTEX({left + TopShift + r1, top, a1}, {left + TopShift + r2, top, a2},
             {left + BottomShift + r2, bottom, a2}, {left + BottomShift + r1, bottom, a1});
  }
  if (StartPos != 0) {
    DRRECTEX({left + TopShift - r2, top, a2}, {left + TopShift - r1, top, a1},
             {left + BottomShift - r1, bottom, a1}, {left + BottomShift - r2, bottom, a2});
  }
}

// --- TRhombFilter

void TRhombFilter::INITMAXOFFS() {
  const float cx = Center.X;
  const float cy = Center.Y;
  const float outsideX = std::max({0.0f, Bounds.Left - cx, cx - Bounds.Right});
  const float outsideY = std::max({0.0f, Bounds.Top - cy, cy - Bounds.Bottom});
  // A diamond's radius is the sum of the x and y distances, so the first touch and the farthest
  // corner are sums too. From the middle of 800 by 600 the farthest corner is at 400 + 300 = 700.
  MinRadius = outsideX + outsideY;
  const float farX = std::max(std::abs(Bounds.Right - cx), std::abs(cx - Bounds.Left));
  const float farY = std::max(std::abs(Bounds.Bottom - cy), std::abs(cy - Bounds.Top));
  MaxOffs = farX + farY - MinRadius + EdgeWidth;
}

void TRhombFilter::DRAWPART(float r1, float r2, float a1, float a2, int32_t) {
  r1 += MinRadius;
  r2 += MinRadius;
  const float cx = Center.X;
  const float cy = Center.Y;
  // The diamond's vertices left, top, right, bottom at radius r.
  auto corner = [&](int32_t i, float r, float v) -> TPointInfo {
    switch (i % 4) {
      case 0:
        return {cx - r, cy, v};
      case 1:
        return {cx, cy - r, v};
      case 2:
        return {cx + r, cy, v};
      default:
        return {cx, cy + r, v};
    }
  };
  // Each side is a quadrilateral between the inner and outer diamond; corner takes the index
  // modulo 4, so side 3 closes back to vertex 0.
  for (int32_t side = 0; side < 4; ++side) {
    DRRECTEX(corner(side, r1, a1), corner(side + 1, r1, a1), corner(side + 1, r2, a2),
             corner(side, r2, a2));
  }
}

// --- TSquareFilter

void TSquareFilter::INITMAXOFFS() {
  const double w = WidthOf(Bounds);
  const double h = HeightOf(Bounds);
  // The shape keeps the slide's proportions: offsets measure its half-width, and vertical
  // distances are multiplied by Aspect to compare with it.
  Aspect = h != 0 ? w / h : 0.0;
  const double cx = Center.X;
  const double cy = Center.Y;
  const double outsideX = std::max({0.0, Bounds.Left - cx, cx - Bounds.Right});
  const double outsideY = std::max({0.0, Bounds.Top - cy, cy - Bounds.Bottom}) * Aspect;
  if (outsideX > 0 || outsideY > 0) {
    // Diagonally outside, the rectangle reaches the slide's nearest corner when both its
    // half-width and its scaled half-height do: the larger of the two distances.
    MinRadius = static_cast<float>(std::max(outsideX, outsideY));
    // The height times Aspect equals w, so the far side lies at most w beyond MinRadius in either
    // direction.
    MaxOffs = static_cast<float>(w + EdgeWidth);
    return;
  }
  MinRadius = 0;
  MaxOffs =
      static_cast<float>(std::max({Bounds.Right - cx, cx - Bounds.Left,
                                   (Bounds.Bottom - cy) * Aspect, (cy - Bounds.Top) * Aspect}) +
                         EdgeWidth);
}

void TSquareFilter::DRAWPART(float r1, float r2, float a1, float a2, int32_t) {
  r1 += MinRadius;
  r2 += MinRadius;
  // Turns a half-width into a half-height; a slide of zero height has Aspect 0 and gets
  // half-height 0.
  const double inverseAspect = INVERTCHECK(Aspect);
  const float cx = Center.X;
  const float cy = Center.Y;
  // The rectangle's corners top-left, top-right, bottom-right, bottom-left at half-width r.
  auto corner = [&](int32_t i, float r, float v) -> TPointInfo {
    const float hy = static_cast<float>(r * inverseAspect);
    switch (i % 4) {
      case 0:
        return {cx - r, cy - hy, v};
      case 1:
        return {cx + r, cy - hy, v};
      case 2:
        return {cx + r, cy + hy, v};
      default:
        return {cx - r, cy + hy, v};
    }
  };
  for (int32_t side = 0; side < 4; ++side) {
    DRRECTEX(corner(side, r1, a1), corner(side + 1, r1, a1), corner(side + 1, r2, a2),
             corner(side, r2, a2));
  }
}

namespace mvDrawFilter {

// Until this runs both tables hold zeros, and GENERATE would place each sample at the inner side
// of the edge.
void InitUnit() { GENSMOOTHPAIRS(); }

void DoneUnit() {}

}  // namespace mvDrawFilter

}  // namespace sp
