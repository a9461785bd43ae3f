/*
 * Turns the phase of a transition into triangles for slides that flip over, swap places in depth,
 * are wiped by a turning edge or roll up. A frame starts in GENPHASE, which scales Phase by
 * InvLength, computes a pose or a generator position from it and emits triangles between BEGINDRAW
 * and ENDDRAW. The flip and the swap first paint the tiles black, then map the corners of the
 * clipped tiles into depth. The two wipes build a generator on first use and rescale its triangles
 * from Bounds to OutRect through a callback. The roll gathers its generator's triangles in two
 * splitters, cut at the tile borders, and only then bends the pieces into space. The swap needs
 * two GENPHASE calls per phase, counted from SETPHASEOFFS.
 */
#include "engine/transitions/mvDrawFilter2.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/core/AssertHook.h"

namespace sp {

// One colour per vertex for ClearTiles; InitUnit has to fill it before the first frame is drawn.
std::array<TFColorA, 3> C0{};

namespace {

constexpr double PI = std::numbers::pi;

float Left(const TRect& r) { return static_cast<float>(r.Left); }
float Top(const TRect& r) { return static_cast<float>(r.Top); }
float Right(const TRect& r) { return static_cast<float>(r.Right); }
float Bottom(const TRect& r) { return static_cast<float>(r.Bottom); }

// A factor from the project text: what is not a number counts as 0, and sizes stay far from
// overflowing a single once they multiply a side.
float Factor(float value) {
  // The finite test comes first because clamp would pass a NaN through. An infinity therefore
  // becomes 0, not the limit.
  return std::isfinite(value) ? std::clamp(value, -1.0e4f, 1.0e4f) : 0.0f;
}

// The fraction of the way from a to b at which v lies; 0 for an empty span.
float Fraction(float v, float a, float b) { return b != a ? (v - a) / (b - a) : 0.0f; }

// Covers every tile of the controller with opaque black.
void ClearTiles(TEffController* controller) {
  for (int32_t row = 0; row < controller->GetRowCount(); ++row) {
    for (int32_t col = 0; col < controller->GetColCount(); ++col) {
      TEffTile* tile = controller->GETTILE(col, row);
      if (!tile) continue;
      const TRect& r = tile->TileRect;
      const TPointInfo first[3] = {
          {Left(r), Top(r), 0}, {Right(r), Top(r), 0}, {Left(r), Bottom(r), 0}};
      const TPointInfo second[3] = {
          {Right(r), Top(r), 0}, {Right(r), Bottom(r), 0}, {Left(r), Bottom(r), 0}};
      // The first flag is false where this code draws plain colours and true in its other draws.
      tile->BEGINDRAW(false, false);
      tile->ADDCOLORTRIANGLE(first, C0);
      tile->ADDCOLORTRIANGLE(second, C0);
      tile->ENDDRAW();
    }
  }
}

// The rectangle's corners as texture points (top-left, top-right, bottom-right, bottom-left).
std::array<TPointInfo, 4> Corners(const TRect& r, float v) {
  // AddQuad splits by this order, and MAPHOR2 and MAPVERT2 return their quads in it: index 1 lies
  // right of index 0 and index 3 below it. Change all of them together.
  return {{{Left(r), Top(r), v},
           {Right(r), Top(r), v},
           {Right(r), Bottom(r), v},
           {Left(r), Bottom(r), v}}};
}

// The quad as the two triangles [0, 1, 3] and [1, 2, 3].
void AddQuad(TEffTile* tile, const std::array<TPointInfo, 4>& source,
             const std::array<T3DPointInfo, 4>& dest) {
  // Both triangles share the diagonal from corner 1 to corner 3, so they meet without overlapping.
  const TPointInfo s1[3] = {source[0], source[1], source[3]};
  const T3DPointInfo d1[3] = {dest[0], dest[1], dest[3]};
  const TPointInfo s2[3] = {source[1], source[2], source[3]};
  const T3DPointInfo d2[3] = {dest[1], dest[2], dest[3]};
  tile->ADDMAPTRIANGLE3D(s1, d1);
  tile->ADDMAPTRIANGLE3D(s2, d2);
}

}  // namespace

namespace mvDrawFilter2 {

double SMOOTH(double x) {
  if (x < 0.5) return 2 * x * x;
  return 1 - 2 * (1 - x) * (1 - x);
}

void InitUnit() { C0.fill({0, 0, 0, 255}); }

void DoneUnit() {}

}  // namespace mvDrawFilter2

// --- TOverturnEffect

TOverturnEffect::TOverturnEffect(int32_t direction, float depth, bool centred, bool easing)
    : Direction(centred ? direction + 4 : direction), Easing(easing), Depth(Factor(depth)) {}

// Runs from 0 to PI. Easing changes the speed but not the ends or the middle: at a quarter of the
// time the angle is 45 degrees without it and 22.5 with it. A zero Length gives InvLength 0 and so
// angle 0.
double TOverturnEffect::ANGLE() const {
  const double p = std::clamp(Phase * InvLength, 0.0, 1.0);
  return PI * (Easing ? mvDrawFilter2::SMOOTH(p) : p);
}

// Brightness for the whole slide: 255 when flat, 100 when edge-on, 178 at 60 degrees. The sign of
// the angle does not matter.
uint8_t TOverturnEffect::SHADE(double a) {
  return static_cast<uint8_t>(
      std::clamp(std::nearbyint(100 + 155 * std::abs(std::cos(a))), 0.0, 255.0));
}

namespace {

// One axis of the turned quad: where its two sides lie along the axis and how deep.
struct TTurnedAxis {
  // The side at the larger coordinate at angle 0 and the one at the smaller.
  float High, Low;
  // Depth of each side, in the same units as the coordinates before the depth factor is applied.
  float HighDepth, LowDepth;
};

// Example for 0..200, 60 degrees and depth 1: e is 50 and ez about 86.6, so the sides lie at 150
// and 50. Centred, their depths are -86.6 and 86.6; otherwise 0 and 173.2.
TTurnedAxis TurnAxis(double from, double to, double a, double depth, bool centred) {
  const double centre = (from + to) / 2, half = (to - from) / 2;
  // Past the edge-on angle the picture is shown from its front again, not mirrored.
  const double k = std::abs(a) < PI / 2 ? 1 : -1;
  // Multiplying by k keeps High at the larger coordinate after the edge-on angle. At 120 degrees
  // the sides are again 150 and 50, but the sign of ez has changed, so the slope in depth is
  // reversed.
  const double e = std::cos(a) * half * k;
  const double ez = std::sin(a) * half * depth * k;
  // Without centring both depths are raised by abs(ez), which leaves one side at depth 0 while the
  // other swings away by twice that amount.
  return {static_cast<float>(centre + e), static_cast<float>(centre - e),
          static_cast<float>(centred ? -ez : std::abs(ez) - ez),
          static_cast<float>(centred ? ez : std::abs(ez) + ez)};
}

}  // namespace

// Only X and depth change with the angle; Y keeps the full height. The last value of each point
// stays 0, since GENPHASE puts the shade on the texture points instead.
std::array<T3DPointInfo, 4> TOverturnEffect::MAPHOR2(const TRect& bounds, double a,
                                                     bool centred) const {
  const TTurnedAxis x = TurnAxis(bounds.Left, bounds.Right, a, Depth, centred);
  return {{{x.Low, Top(bounds), x.LowDepth, 0},
           {x.High, Top(bounds), x.HighDepth, 0},
           {x.High, Bottom(bounds), x.HighDepth, 0},
           {x.Low, Bottom(bounds), x.LowDepth, 0}}};
}

// The same turn along the vertical axis: corners 0 and 1 share the low side, corners 2 and 3 the
// high one.
std::array<T3DPointInfo, 4> TOverturnEffect::MAPVERT2(const TRect& bounds, double a,
                                                      bool centred) const {
  const TTurnedAxis y = TurnAxis(bounds.Top, bounds.Bottom, a, Depth, centred);
  return {{{Left(bounds), y.Low, y.LowDepth, 0},
           {Right(bounds), y.Low, y.LowDepth, 0},
           {Right(bounds), y.High, y.HighDepth, 0},
           {Left(bounds), y.High, y.HighDepth, 0}}};
}

// Places a point of the flat slide on the turned quad by linear interpolation. Depth follows x
// alone because both corners of a vertical side are equally deep. With X running 50..150 and depth
// 173.2..0, a point a quarter of the way across lands at X 75, depth 129.9.
T3DPointInfo TOverturnEffect::MAPHORTILE(const std::array<T3DPointInfo, 4>& quad,
                                         const TRect& bounds, float x, float y) {
  const float fx = Fraction(x, Left(bounds), Right(bounds));
  const float fy = Fraction(y, Top(bounds), Bottom(bounds));
  return {quad[0].X + (quad[1].X - quad[0].X) * fx, quad[0].Y + (quad[3].Y - quad[0].Y) * fy,
          quad[0].Z + (quad[1].Z - quad[0].Z) * fx, 0};
}

// As MAPHORTILE, but depth follows y, so it is taken between corners 0 and 3.
T3DPointInfo TOverturnEffect::MAPVERTTILE(const std::array<T3DPointInfo, 4>& quad,
                                          const TRect& bounds, float x, float y) {
  const float fx = Fraction(x, Left(bounds), Right(bounds));
  const float fy = Fraction(y, Top(bounds), Bottom(bounds));
  return {quad[0].X + (quad[1].X - quad[0].X) * fx, quad[0].Y + (quad[3].Y - quad[0].Y) * fy,
          quad[0].Z + (quad[3].Z - quad[0].Z) * fy, 0};
}

void TOverturnEffect::GENPHASE(TEffController* controller) {
  if (!controller) return;
  // The turned slide leaves part of the area uncovered, and that part must be black. Clearing
  // before the direction check also gives an unknown direction a black frame.
  ClearTiles(controller);
  if (!SP_ASSERT(Direction >= 1 && Direction <= 8, "mvDrawFilter2: TOverturnEffect direction"))
    return;
  // Odd directions turn the opposite way, which exchanges the depths of the two sides.
  const double a = Direction % 2 == 1 ? -ANGLE() : ANGLE();
  const bool horizontal = Direction == 1 || Direction == 2 || Direction == 5 || Direction == 6;
  // The constructor adds 4 to a centred direction, so 5..8 are the turns 1..4 about the middle.
  const bool centred = Direction > 4;
  const TRect bounds = controller->GETBOUNDS();
  const std::array<T3DPointInfo, 4> quad =
      horizontal ? MAPHOR2(bounds, a, centred) : MAPVERT2(bounds, a, centred);
  const float shade = SHADE(a);
  for (int32_t row = 0; row < controller->GetRowCount(); ++row) {
    for (int32_t col = 0; col < controller->GetColCount(); ++col) {
      Tile = controller->GETTILE(col, row);
      TRect r;
      // Clipping happens on the flat slide, before mapping, so texture points and their places in
      // space come from the same corners.
      if (!Tile || !INTERSECTRECT(r, Tile->TileRect, OutRect) || r.IsEmpty()) continue;
      const std::array<TPointInfo, 4> source = Corners(r, shade);
      std::array<T3DPointInfo, 4> dest;
      for (size_t i = 0; i < 4; ++i) {
        dest[i] = horizontal ? MAPHORTILE(quad, bounds, source[i].X, source[i].Y)
                             : MAPVERTTILE(quad, bounds, source[i].X, source[i].Y);
      }
      Tile->BEGINDRAW(true, false);
      AddQuad(Tile, source, dest);
      Tile->ENDDRAW();
    }
  }
  // The tile belongs to the current call only, so no pointer to it is kept between frames.
  Tile = nullptr;
}

// --- TTwoSlidesEffect

TTwoSlidesEffect::TTwoSlidesEffect(int32_t direction, float depth, float amplitude,
                                   float tiltDegrees)
    : Direction(direction),
      Depth(Factor(depth)),
      Amplitude(Factor(amplitude)),
      Tilt(static_cast<float>(Factor(tiltDegrees) / 180.0 * PI)) {}

// Restarts the count, so the next GENPHASE is the first of its pair. Without this an odd number of
// calls in one phase would swap the roles in the next.
void TTwoSlidesEffect::SETPHASEOFFS(float phase) {
  TDrawFilter::SETPHASEOFFS(phase);
  Calls = 0;
}

void TTwoSlidesEffect::GENPHASE(TEffController* controller) {
  if (!controller) return;
  ++Calls;
  const double p = std::clamp(Phase * InvLength, 0.0, 1.0);
  const float t = static_cast<float>(mvDrawFilter2::SMOOTH(p));
  // Odd calls open a frame and even ones complete it. While p is below 0.5 the first call draws
  // the incoming slide and the second the outgoing one; from 0.5 on the order is reversed. At p =
  // 0.25, t is 0.125, so the first call uses 0.875 with the negated size and the second 0.125 with
  // the plain size.
  const bool first = Calls % 2 == 1;
  // Clearing on the second call would wipe out the slide drawn by the first.
  if (first) ClearTiles(controller);
  const TRect bounds = controller->GETBOUNDS();
  // Rectangles come from outside: their sides are taken without overflowing an integer.
  const TFloatSize s{static_cast<float>(double(bounds.Right) - bounds.Left),
                     static_cast<float>(double(bounds.Bottom) - bounds.Top)};
  // The outgoing slide goes back with t, the incoming one comes forward with 1 - t from the
  // other side; the one drawn second is in front.
  if (first == (p >= 0.5))
    DRAW1(controller, t, s);
  else
    DRAW1(controller, 1 - t, {-s.Width, -s.Height});
}

void TTwoSlidesEffect::MAPING2(const TPointInfo* points, T3DPointInfo* out, int32_t count, float t,
                               TFloatSize size) const {
  // Direction keeps one axis and may flip its sign. A negated size, as passed for the incoming
  // slide, flips it once more, which sends the two slides to opposite sides.
  float dx = size.Width, dy = size.Height;
  switch (Direction) {
    case 1:
      dy = 0;
      break;
    case 2:
      dx = -size.Width;
      dy = 0;
      break;
    case 3:
      dx = 0;
      break;
    case 4:
      dx = 0;
      dy = -size.Height;
      break;
    default:
      SP_ASSERT(false, "mvDrawFilter2: TTwoSlidesEffect direction");
      break;
  }
  // Zero at both ends and largest at t = 0.5, so the slide moves aside and comes back. With a
  // width of 800 and Amplitude 0.5 it is 400 pixels away at the middle.
  const double shift = std::sin(PI * t) * Amplitude;
  const double tilt = std::sin(t * Tilt);
  // The height is taken without its sign because the incoming slide passes it negated, and both
  // slides must recede the same way.
  const double back = std::abs(size.Height) * Depth * t;
  for (int32_t i = 0; i < count; ++i) {
    // The tilt is measured from the bounds' own corner, wherever they lie on the device.
    const double x = points[i].X - Bounds.Left, y = points[i].Y - Bounds.Top;
    double z = back;
    // The side the sign of dx points to adds no tilt, and the opposite side adds the most. With dx
    // = 800 and tilt 0.5, x = 800 adds 0 and x = 0 adds 400. The next three lines do the same for
    // the other signs and axis.
    if (dx > 0) z += (dx - x) * tilt;
    if (dx < 0) z += x * tilt;
    if (dy > 0) z += (dy - y) * tilt;
    if (dy < 0) z += y * tilt;
    out[i] = {static_cast<float>(points[i].X + dx * shift),
              static_cast<float>(points[i].Y + dy * shift), static_cast<float>(z), points[i].V};
  }
}

void TTwoSlidesEffect::DRAW1(TEffController* controller, float t, TFloatSize size) {
  // Only the sideways directions get a mirror image below the slide.
  const bool reflect = Direction == 1 || Direction == 2;
  const float top = Top(OutRect), bottom = Bottom(OutRect);
  // The fade 192 * f - 64 reaches 0 at one third of the height, so nothing above this line would
  // be visible in the reflection.
  const float line = top + 0.33f * (bottom - top);
  for (int32_t row = 0; row < controller->GetRowCount(); ++row) {
    for (int32_t col = 0; col < controller->GetColCount(); ++col) {
      TEffTile* tile = controller->GETTILE(col, row);
      TRect r;
      if (!tile || !INTERSECTRECT(r, tile->TileRect, OutRect) || r.IsEmpty()) continue;
      std::array<TPointInfo, 4> source = Corners(r, 255);
      std::array<T3DPointInfo, 4> dest;
      MAPING2(source.data(), dest.data(), 4, t, size);
      tile->BEGINDRAW(true, false);
      AddQuad(tile, source, dest);
      if (reflect && Bottom(r) > line) {
        // The lower part again, mirrored about the bottom edge and fading out upwards.
        const float from = std::max(Top(r), line);
        // Starting the quad at the line keeps the clamped, invisible stretch out of the linear
        // fade between its vertices.
        source[0].Y = source[1].Y = from;
        // For an OutRect from 0 to 300 the value is 128 at the bottom, 64 at y = 200 and 0 at the
        // line.
        for (TPointInfo& p : source)
          p.V = std::clamp(192 * Fraction(p.Y, top, bottom) - 64, 0.0f, 255.0f);
        MAPING2(source.data(), dest.data(), 4, t, size);
        // Mirrored after the mapping, so the reflection keeps the depth and tilt of the slide:
        // with bottom 300, y = 200 goes to 400.
        for (T3DPointInfo& p : dest) p.Y = 2 * bottom - p.Y;
        AddQuad(tile, source, dest);
      }
      tile->ENDDRAW();
    }
  }
}

// --- TClockEffect, TBroomEffect

namespace {

// The order is top, height, left, width. Sizes are subtracted in double because the difference of
// two integers may not fit in one.
TBD BdOf(const TRect& r) {
  return {static_cast<float>(r.Top), static_cast<float>(double(r.Bottom) - r.Top),
          static_cast<float>(r.Left), static_cast<float>(double(r.Right) - r.Left)};
}

// The generator's triangle in Bounds to the tile's in OutRect, its value inverted.
void SendMapped(TEffTile* tile, const TTriangleV& points, const TRect& bounds, const TRect& out,
                bool mirror) {
  const double bl = bounds.Left, bt = bounds.Top;
  // Both divisors are non-zero because the callers return early on empty Bounds.
  const double sx = (double(out.Right) - out.Left) / (double(bounds.Right) - bounds.Left);
  const double sy = (double(out.Bottom) - out.Top) / (double(bounds.Bottom) - bounds.Top);
  TPointInfo mapped[3];
  for (size_t i = 0; i < 3; ++i) {
    double x = points[i].X;
    // Reflects x about the middle of Bounds: within 100..300, 120 becomes 280.
    if (mirror) x = bl + double(bounds.Right) - x;
    mapped[i] = {static_cast<float>(out.Left + (x - bl) * sx),
                 static_cast<float>(out.Top + (points[i].Y - bt) * sy), 255 - points[i].V};
  }
  tile->ADDTRANSTRIANGLE(mapped);
}

}  // namespace

void TClockEffect::GENPHASE(TEffController* controller) {
  if (!controller || Bounds.IsEmpty()) return;
  // Built once and then kept: later changes to the centre or the edge width have no effect while
  // this generator exists.
  if (!Generator) {
    const TBD bd = BdOf(Bounds);
    // The centre falls on a whole pixel: a width of 101 from 0 with CenterX 0.5 gives 50, not
    // 50.5.
    const float cx = static_cast<float>(TRUNCSAT(double(bd.Left) + double(bd.Width) * CenterX));
    const float cy = static_cast<float>(TRUNCSAT(double(bd.Top) + double(bd.Height) * CenterY));
    Generator = TRef<TArrow>(new TArrow(bd, cx, cy, EdgeWidth));
    // The callback holds a bare this, so the generator must not run after the filter is gone.
    Generator->OnTriangle = [this](const TTriangleV& t) { ADDTRANSTRIANGLE(t); };
  }
  Tile = controller->GETMULTITILE();
  Tile->BEGINDRAW(true, false);
  try {
    // One full turn over the transition; the triangles come back through ADDTRANSTRIANGLE while
    // Tile is set.
    Generator->GENERATOR(2 * PI * Phase * InvLength);
  } catch (...) {
    // A frame keeps what was emitted before the failure.
  }
  // Reached after a failure too, so BEGINDRAW stays paired.
  Tile->ENDDRAW();
  Tile = nullptr;
}

void TClockEffect::ADDTRANSTRIANGLE(const TTriangleV& points) {
  // Tile is null outside GENPHASE, so a triangle arriving then is dropped.
  if (Tile) SendMapped(Tile, points, Bounds, OutRect, Mirror);
}

// Directions 9..16 are 1..8 played backwards: 11 is stored as 3 with Reverse set. A pivot distance
// that is negative or not finite counts as 0.
TBroomEffect::TBroomEffect(int32_t direction, float pivotDistance)
    : Direction(direction > 8 && direction <= 16 ? direction - 8 : direction),
      PivotDistance(pivotDistance > 0 && std::isfinite(pivotDistance) ? pivotDistance : 0) {
  // Tests the parameter, since the member has already been reduced.
  Reverse = direction > 8;
}

void TBroomEffect::GENPHASE(TEffController* controller) {
  if (!controller || Bounds.IsEmpty()) return;
  if (!Generator) {
    Generator = TRef<TBroom>(MAKEBROOM(Direction, BdOf(Bounds), PivotDistance, EdgeWidth));
    // Leaves before BEGINDRAW, so nothing is drawn; the next frame tries again.
    if (!Generator) return;
    Generator->OnTriangle = [this](const TTriangleV& t) { ADDTRANSTRIANGLE(t); };
    double start = 0, end = 0;
    // The generator knows its own range of angles. It is read once, and each frame only
    // interpolates in it.
    Generator->GETPOSITIONINTERVAL(start, end);
    StartAngle = start;
    Span = end - start;
  }
  double t = Phase * InvLength;
  // Runs the same sweep from its end: a quarter of the time gives 0.75.
  if (Reverse) t = 1 - t;
  Tile = controller->GETMULTITILE();
  Tile->BEGINDRAW(true, false);
  try {
    Generator->GENERATOR(StartAngle + t * Span);
  } catch (...) {
    // A frame keeps what was emitted before the failure.
  }
  Tile->ENDDRAW();
  Tile = nullptr;
}

void TBroomEffect::ADDTRANSTRIANGLE(const TTriangleV& points) {
  if (Tile && Generator) SendMapped(Tile, points, Bounds, OutRect, false);
}

// --- TRollEffect2

TRollEffect2::TRollEffect2(int32_t kind, int32_t subKind) : Kind(kind), SubKind(subKind) {
  // Sub-kinds 5..8 reuse the modes of 1..4 and play them from end to start.
  Reverse = subKind > 4;
  ExpandEdges = true;
}

int32_t TRollEffect2::MODEOF(int32_t kind, int32_t subKind) {
  // Every mode appears once in each half of a row: for kind 14, sub-kind 1 is mode 1 and sub-kind
  // 7 is mode 1 reversed. A result of 0 means there is no such roll.
  static constexpr int32_t kAxis[8] = {1, 4, 2, 3, 2, 3, 1, 4};
  static constexpr int32_t kDiagonal[8] = {5, 7, 8, 6, 8, 6, 5, 7};
  if (subKind < 1 || subKind > 8) return 0;
  if (kind == 14) return kAxis[subKind - 1];
  if (kind == 15) return kDiagonal[subKind - 1];
  return 0;
}

bool TRollEffect2::BuildSplitters(TEffController* controller, const TRect& viewport) {
  // The tiles' rectangles are their cuts truncated toward zero.
  const auto clip = [](const std::vector<float>& cuts, int32_t count, int32_t from, int32_t to,
                       std::vector<float>& out, std::vector<int32_t>& map) {
    out.clear();
    map.clear();
    for (int32_t i = 0; i < count; ++i) {
      // Reads cut i + 1, so the list needs one entry more than there are tiles.
      const int32_t lo = std::max(TRUNCSAT(cuts[static_cast<size_t>(i)]), from);
      const int32_t hi = std::min(TRUNCSAT(cuts[static_cast<size_t>(i + 1)]), to);
      // Tiles outside the viewport or without width are skipped, and map remembers which were
      // kept. Cuts 0, 256, 512, 768 with a viewport of 300..700 give out = 300, 512, 700 and map =
      // 1, 2.
      if (hi <= lo) continue;
      if (out.empty()) out.push_back(static_cast<float>(lo));
      out.push_back(static_cast<float>(hi));
      map.push_back(i);
    }
  };
  std::vector<float> cols, rows;
  clip(controller->GetColCuts(), controller->GetColCount(), viewport.Left, viewport.Right, cols,
       ColMap);
  clip(controller->GetRowCuts(), controller->GetRowCount(), viewport.Top, viewport.Bottom, rows,
       RowMap);
  // Splitters are reused while viewport and cuts are unchanged. After a failed build FrontSplitter
  // is null, so the stored values cannot pass for a match.
  if (FrontSplitter && viewport == BuiltViewport && cols == BuiltCols && rows == BuiltRows)
    return true;
  BuiltViewport = viewport;
  BuiltCols = cols;
  BuiltRows = rows;
  // The roller is made for one viewport; dropping it makes GENPHASE build a new one.
  Roller.Reset();
  FrontSplitter.Reset();
  BackSplitter.Reset();
  if (ColMap.empty() || RowMap.empty()) return false;
  FrontSplitter = TRef<T2DSeparator>(new T2DSeparator(rows, cols));
  BackSplitter = TRef<T2DSeparator>(new T2DSeparator(rows, cols));
  return true;
}

void TRollEffect2::MakeRoller(const TRect& viewport, int32_t mode) {
  Roller = TRef<TRoller3>(new TRoller3(static_cast<float>(viewport.Left),
                                       static_cast<float>(viewport.Top),
                                       static_cast<float>(viewport.Right),
                                       static_cast<float>(viewport.Bottom), mode, DepthFlag,
                                       DepthFactor));
  Roller->OnTriangle = [this](const TTriangleV& t, bool back) { ADDTRANS(t, back); };
  // Radius, turn, depth and Reverse are read only here, so changing them later has no effect until
  // the roller is rebuilt.
  Roller->MaxAngle = FullTurn ? 2 * PI : PI;
  const int32_t radius = std::max(Radius, 2);
  Roller->SETRADIUS(radius);
  // Finer steps for thin rolls: radius 20 gives 3, 50 gives 5, and 100 or more gives 8.
  Roller->Step = radius < 100 ? std::max(3, radius / 10) : 8;
  double start = 0, end = 0;
  Roller->GETPOSITIONINTERVAL(start, end);
  StartPos = static_cast<float>(start);
  EndPos = static_cast<float>(end);
  // Swapping the ends plays the roll backwards without a special case in GENPHASE.
  if (Reverse) std::swap(StartPos, EndPos);
}

void TRollEffect2::GENPHASE(TEffController* controller) {
  if (!controller) return;
  const int32_t mode = MODEOF(Kind, SubKind);
  if (!mode) {
    // Reported limits the message to once per effect instead of once per frame.
    if (!Reported) SP_ASSERT(false, "mvDrawFilter2: TRollEffect2 kind or sub-kind");
    Reported = true;
    return;
  }
  const TRect viewport = controller->GETVIEWPORT();
  if (viewport.IsEmpty() || !BuildSplitters(controller, viewport)) return;
  if (!Roller) MakeRoller(viewport, mode);
  Controller = controller;
  // The splitters outlive the frame, so the pieces of the previous one must go before the roller
  // adds new ones.
  FrontSplitter->CLEAR();
  BackSplitter->CLEAR();
  // Fills both splitters through ADDTRANS; drawing starts only once all triangles are cut.
  Roller->GENERATOR(StartPos + (double(EndPos) - StartPos) * Phase * InvLength);
  // All front pieces are emitted before the first back piece.
  DrawCells(FrontSplitter.get(), false);
  DrawCells(BackSplitter.get(), true);
  Controller = nullptr;
}

void TRollEffect2::ADDTRANS(const TTriangleV& points, bool back) {
  T2DSeparator* splitter = back ? BackSplitter.get() : FrontSplitter.get();
  if (!splitter) return;
  const TPointInfo triangle[3] = {{points[0].X, points[0].Y, points[0].V},
                                  {points[1].X, points[1].Y, points[1].V},
                                  {points[2].X, points[2].Y, points[2].V}};
  // Cutting is done in flat slide coordinates, where the tile borders are straight lines.
  splitter->SEPARATE(triangle, 0, 2);
}

void TRollEffect2::DrawCells(T2DSeparator* separator, bool back) {
  const bool coloured = back && BackColoring;
  // Scales the back colour by the vertex value: a channel of 200 at value 128 gives 100. Alpha
  // stays 255, so the value darkens the back and does not make it transparent.
  const auto shaded = [this](float v) {
    const int32_t value = static_cast<int32_t>(std::nearbyint(std::clamp(v, 0.0f, 255.0f)));
    return TFColorA{static_cast<uint8_t>((BackColor.B * value) >> 8),
                    static_cast<uint8_t>((BackColor.G * value) >> 8),
                    static_cast<uint8_t>((BackColor.R * value) >> 8), 255};
  };
  // The roller decides the order in which the cells are visited.
  Roller->ENUMBLOCKS(
      [&](int32_t col, int32_t row) {
        const TCell* cell = separator->GETCELL(col, row);
        if (!cell || cell->EndCount() == 0) return;
        // Cells are numbered within the viewport, so the maps turn their indices back into the
        // controller's.
        TEffTile* tile = Controller->GETTILE(ColMap[static_cast<size_t>(col)],
                                             RowMap[static_cast<size_t>(row)]);
        if (!tile) return;
        tile->BEGINDRAW(!coloured, false);
        for (int32_t k = 0; k < cell->EndCount(); ++k) {
          // All polygons of a cell share one point array; polygon k ends just before Ends[k].
          const int32_t first = cell->PolygonStart(k), end = cell->Ends[static_cast<size_t>(k)];
          // Each piece is convex: a fan about its first point covers it once.
          for (int32_t i = first + 1; i + 1 < end; ++i) {
            const TPointInfo source[3] = {cell->Points[static_cast<size_t>(first)],
                                          cell->Points[static_cast<size_t>(i)],
                                          cell->Points[static_cast<size_t>(i + 1)]};
            T3DPointInfo dest[3];
            for (size_t j = 0; j < 3; ++j) {
              // The flat point stays the texture coordinate, while the roller gives its place in
              // space. Mapping after the cut keeps each piece within one tile's part of the slide.
              const T3DPoint p = Roller->MAPPOINT(source[j].X, source[j].Y);
              dest[j] = {p.X, p.Y, p.Z, source[j].V};
            }
            if (coloured) {
              const TFColorA colours[3] = {shaded(source[0].V), shaded(source[1].V),
                                           shaded(source[2].V)};
              tile->ADDCOLORTRIANGLE3D(dest, colours);
            } else {
              tile->ADDMAPTRIANGLE3D(source, dest);
            }
          }
        }
        tile->ENDDRAW();
      },
      separator->GetColCount(), separator->GetRowCount());
}

}  // namespace sp
