/*
 * Computes a sheet curling round a travelling cylinder, both as shaded strips of the flat picture
 * and as positions of its points on the rolled sheet. GENERATOR stores Position, limits MaxAngle
 * for the axis modes and then hands strips to OnTriangle. MAPPOINT reads both fields, so call it
 * after GENERATOR if strips and mapped points are to match. Diagonals use two coordinates along
 * the travel: strips count from X0, while Position and the mapping are shifted so that the far
 * corner falls on X1, and WalkPosition converts between them.
 */
#include "engine/transitions/RollTriangles3.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sp {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double DIAG = 0.7071;
// Strip length where the sheet lies flat.
constexpr double FLATSTRIP = 50;
// A walk over a huge picture takes longer strips rather than more of them.
constexpr double MOSTSTRIPS = 4096;

double Sgn(double v) { return v < 0 ? -1 : 1; }

// The result has the sign of x, so a negative root in CALCULATEANGLES gives an angle above pi and
// std::min prefers a positive root's angle.
double Acot(double x) { return std::atan(1 / x); }

double TriangleArea(const TFloatPointV& a, const TFloatPointV& b, const TFloatPointV& c) {
  return std::abs((double(b.X) - a.X) * (double(c.Y) - a.Y) -
                  (double(c.X) - a.X) * (double(b.Y) - a.Y)) /
         2;
}

}  // namespace

// Solves (2r - b)t² + 2at + b = 0 for t, the tangent of half the angle, and returns the smaller
// angle. With a = 0, b = 10, r = 2 the roots are about ±1.29, the angles about 1.82 and 4.46, and
// 1.82 is returned.
double CALCULATEANGLES(double a, double b, double r) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(r)) return PI / 2;
  const double d = a * a - (r - b / 2) * (4 * b / 2);
  // Written as a negation so that a NaN from overflowing inputs also takes this exit.
  if (!(d >= 0)) return PI / 2;
  const double den = 2 * r - b;
  double result;
  if (den == 0) {
    // The quadratic is linear: its one root gives one term, the root at infinity pi.
    if (a == 0) return PI / 2;
    result = std::min(PI - 2 * Acot(-b / (2 * a)), PI);
  } else {
    const double root = std::sqrt(d);
    result = std::min(PI - 2 * Acot((-a - root) / den), PI - 2 * Acot((root - a) / den));
  }
  return std::isfinite(result) ? result : PI / 2;
}

TRoller3::TRoller3(float left, float top, float right, float bottom, int32_t mode, bool depth,
                   float depthFactor)
    : Mode(mode >= 1 && mode <= 8 ? mode : 1),
      Depth(depth),
      // Beyond these the depth of a large cylinder leaves the range of a single.
      DepthFactor(std::isfinite(depthFactor) ? std::clamp(depthFactor, -1.0e4f, 1.0e4f) : 0),
      MaxAngle(PI) {
  // Indexed by Mode - 1, so the order must follow the mode numbers. Y grows downward, which is why
  // mode 3, travelling up, has a Dy of -1.
  static constexpr double kDirections[8][2] = {{1, 0},    {-1, 0},     {0, -1},     {0, 1},
                                               {DIAG, DIAG}, {DIAG, -DIAG}, {-DIAG, DIAG},
                                               {-DIAG, -DIAG}};
  Dx = kDirections[Mode - 1][0];
  Dy = kDirections[Mode - 1][1];
  // X0 and Y0 are the edges the roll leaves, X1 and Y1 those it heads for, so X0 is greater than
  // X1 when travelling left. Width and Height keep their sign whatever the direction.
  X0 = Dx < 0 ? right : left;
  X1 = Dx < 0 ? left : right;
  Y0 = Dy < 0 ? bottom : top;
  Y1 = Dy < 0 ? top : bottom;
  Width = double(right) - left;
  Height = double(bottom) - top;
}

// Radius divides distances in Shade, Curl and TURNOVERANGLE, so it must not reach zero.
void TRoller3::SETRADIUS(double radius) { Radius = radius >= 2 ? radius : 2; }

double TRoller3::WalkStart() const { return VERTICAL() ? Y0 : X0; }

double TRoller3::WalkEnd() const {
  // The last diagonal strip line passes through the far corner, where |x - X0| + |y - Y0| is Width
  // + Height. An 800 by 600 picture therefore ends 700 from X0.
  if (DIAGONAL()) return X0 + Sgn(Dx) * (Width + Height) / 2;
  return VERTICAL() ? Y1 : X1;
}

double TRoller3::WalkCentre() const {
  if (DIAGONAL()) return X0 + Sgn(Dx) * std::min(Width, Height) / 2;
  return (WalkStart() + WalkEnd()) / 2;
}

double TRoller3::WalkPosition() const {
  // Removes the shift of the mapping's coordinate. For 800 by 600 in mode 5 with X0 = 0, a
  // Position from 100 to 800 becomes 0 to 700 here.
  if (DIAGONAL()) return Position - (std::abs(Width) - std::abs(Height)) * Sgn(Dx) / 2;
  return Position;
}

void TRoller3::GETPOSITIONINTERVAL(double& start, double& end) const {
  // A flat curl reaches at most one radius ahead of the roll line, so starting one radius early
  // keeps it off the picture. In depth the start lies a quarter of the circumference early, which
  // gives Curl a quarter turn about the start edge.
  const double k = Depth ? PI / 2 : 1;
  if (DIAGONAL()) {
    start = X0 - (k * Radius / std::numbers::sqrt2 + (Height - Width) / 2) * Sgn(Dx);
    end = X1;
  } else {
    start = WalkStart() - k * Radius * WalkFactor();
    end = WalkEnd();
  }
}

double TRoller3::TURNOVERANGLE() const {
  if (!Depth || DepthFactor == 0) return PI / 2;
  const double s = WalkStart(), k = WalkFactor(), pos = WalkPosition(), r = Radius;
  // The cylinder's axis: on the roll line while it lies on the picture, else turned in about the
  // start edge.
  const double e = (s - pos) / k;
  double px = pos, pz = r;
  if (e > 0) {
    // The distance still to go is taken as an arc. At e = r * pi / 2 the axis lies one radius
    // before the start edge with pz at 0; as e falls to 0 it rises to its normal height r.
    const double phi = e / r;
    px = s - r * std::sin(phi) * k;
    pz = r * std::cos(phi);
  }
  return CALCULATEANGLES((px - WalkCentre()) / k, Height / DepthFactor + r - pz, r);
}

float TRoller3::Shade(double c) const {
  // Length along the sheet past the roll line equals arc length on the cylinder, so dividing by
  // Radius gives the wound angle. With the default limits the shade is 255 at angle 0, 50 at pi/2
  // and 255 again at pi.
  double a = (c - WalkPosition()) / WalkFactor() / Radius;
  a = a > 0 ? std::min(a, MaxAngle) : 0;
  return static_cast<float>(std::abs(std::cos(a)) * (ShadeMax - ShadeMin) + ShadeMin);
}

void TRoller3::COUNTPOINT(double c, TFloatPointV& a, TFloatPointV& b) const {
  const float v = Shade(c);
  const float f = static_cast<float>(c);
  if (VERTICAL()) {
    a = {static_cast<float>(X0), f, v};
    b = {static_cast<float>(X1), f, v};
  } else {
    a = {f, static_cast<float>(Y0), v};
    b = {f, static_cast<float>(Y1), v};
  }
}

void TRoller3::COUNTDIAGPOINT(double s, TFloatPointV& a, TFloatPointV& b) const {
  const double sx = Sgn(Dx), sy = Sgn(Dy);
  const double byHeight = X0 + sx * Height / 2, byWidth = X0 + sx * Width / 2;
  // End a follows the X0 side and then the Y1 side; end b follows the Y0 side and then the X1
  // side. For 800 by 600 in mode 5 from (0, 0), s = 350 gives a = (100, 600) and b = (700, 0),
  // both with x + y = 700.
  const float v = Shade(s);
  // The strip line |x - x0| + |y - y0| = 2 |s - x0|, ended on the border.
  if ((s - byHeight) * sx <= 0)
    a = {static_cast<float>(X0), static_cast<float>(Y0 + 2 * sy * std::abs(s - X0)), v};
  else
    a = {static_cast<float>(X0 + 2 * sx * std::abs(s - byHeight)), static_cast<float>(Y1), v};
  if ((s - byWidth) * sx <= 0)
    b = {static_cast<float>(X0 + 2 * sx * std::abs(s - X0)), static_cast<float>(Y0), v};
  else
    b = {static_cast<float>(X1), static_cast<float>(Y0 + 2 * sy * std::abs(s - byWidth)), v};
}

void TRoller3::GENERATOR(double position) {
  Position = position;
  // Beyond 1.5 pi the cosine turns positive and the tail in Curl would run forward again. The
  // limit is set before the OnTriangle test, so mapping works with no callback set.
  if (!DIAGONAL()) MaxAngle = std::min(MaxAngle, 1.5 * PI);
  if (!OnTriangle) return;
  const double k = WalkFactor(), sg = Sgn(k), r = Radius;
  const double start = WalkStart(), end = WalkEnd(), pos = WalkPosition();
  const double turn = pos + r * TURNOVERANGLE() * k;
  const double curlEnd = pos + r * MaxAngle * k;
  // Strips end on the roll line, the turn-over line, the end of the curl and, on a diagonal, where
  // a strip line's end turns a corner.
  double stops[5] = {pos, turn, curlEnd, start, start};
  if (DIAGONAL()) {
    stops[3] = X0 + sg * Height / 2;
    stops[4] = X0 + sg * Width / 2;
  }
  const double shortest = std::abs(end - start) / MOSTSTRIPS;
  double c = start;
  while ((end - c) * sg > 0) {
    // Only the part between the roll line and the end of the curl bends, so only it needs strips
    // as short as Step.
    const bool flat = (pos - c) * sg > 0 || (c - curlEnd) * sg >= 0;
    const double length = std::max(flat ? FLATSTRIP : double(Step), shortest);
    double n = c + length * sg;
    // Each stop strictly between c and n pulls n back, which leaves n at the nearest one whatever
    // the order of the array.
    for (double stop : stops) {
      if ((stop - c) * sg > 0 && (n - stop) * sg > 0) n = stop;
    }
    if ((n - end) * sg > 0) n = end;
    // A step that does not advance (a coordinate too large for its length) ends the walk.
    if (!((n - c) * sg > 0)) break;
    TFloatPointV a1, a2, b1, b2;
    if (DIAGONAL()) {
      COUNTDIAGPOINT(c, a1, a2);
      COUNTDIAGPOINT(n, b1, b2);
    } else {
      COUNTPOINT(c, a1, a2);
      COUNTPOINT(n, b1, b2);
    }
    // The turn-over line is itself a stop, so no strip straddles it and testing the near end
    // decides for the whole strip.
    const bool back = (c - turn) * sg >= 0;
    // On a diagonal the first strip starts at a corner where a1 and a2 coincide; the area test
    // drops that empty triangle.
    if (TriangleArea(a1, a2, b2) > 0) OnTriangle({a1, a2, b2}, back);
    if (TriangleArea(a1, b2, b1) > 0) OnTriangle({a1, b2, b1}, back);
    c = n;
  }
}

bool TRoller3::Curl(double start, double u, double k, bool depth, double& out, double& z) const {
  const double r = Radius;
  const double e = (start - Position) / k;
  const double base = depth && e > 0 ? start : Position;
  const double d = (u - base) / k;
  const double a = std::min(d / r, MaxAngle);
  // Points not yet past the base line stay flat, and the caller then returns them unchanged.
  if (!(a > 0)) return false;
  // Wound on the cylinder up to the largest angle, then on along the tangent.
  out = base + (r * std::sin(a) - std::cos(PI - a) * (d - a * r)) * k;
  // Example with k = 1, r = 10, MaxAngle pi and Position 100: u = 150 gives d = 50, of which 31.4
  // is wound, so out is about 81.4 and z is -20 * DepthFactor.
  z = depth ? -r * (1 - std::cos(a)) * DepthFactor : 0;
  // A z of 0 is left out because the division by DepthFactor below would fail for a factor of 0.
  if (depth && e > 0 && z != 0) {
    // The cylinder has not reached the picture yet: the wound sheet turns about the start edge.
    const double zz = z / DepthFactor, f = (start - out) / k;
    const double radius = std::hypot(zz, f);
    double phi = std::atan(zz / f);
    // The point lies above the sheet's plane, so its polar angle about the start edge is between 0
    // and pi; atan alone gives the wrong half for points behind the edge.
    if (phi < 0) phi += PI;
    const double theta = e / r;
    out = start + std::cos(theta + phi) * radius * k;
    z = -std::sin(theta + phi) * radius * DepthFactor;
  }
  return true;
}

namespace {

T3DPoint Point(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

}  // namespace

T3DPoint TRoller3::MAPINGNOTDIAG(double x, double y) const {
  double u = 0, z = 0;
  if (VERTICAL()) {
    if (!Curl(Y0, y, Dy, false, u, z)) return Point(x, y, 0);
    return Point(x, u, 0);
  }
  if (!Curl(X0, x, Dx, false, u, z)) return Point(x, y, 0);
  return Point(u, y, 0);
}

T3DPoint TRoller3::MAPINGNOTDIAG3D(double x, double y) const {
  double u = 0, z = 0;
  if (VERTICAL()) {
    if (!Curl(Y0, y, Dy, true, u, z)) return Point(x, y, 0);
    return Point(x, u, z);
  }
  if (!Curl(X0, x, Dx, true, u, z)) return Point(x, y, 0);
  return Point(u, y, z);
}

T3DPoint TRoller3::Diag(double x, double y, bool depth) const {
  const double sx = Sgn(Dx), sy = Sgn(Dy);
  const double s = X1 - sx * (std::abs(x - X1) + std::abs(y - Y1)) / 2;
  // q is the position along the strip line, which curling leaves unchanged. In mode 5 on 800 by
  // 600 from (0, 0), point (600, 500) has s = 650 and q = 50; if Curl gives out = 620 the result
  // is (570, 470), moved equally in x and y.
  const double q = (std::abs(x - X1) - std::abs(y - Y1)) / 2;
  const double e0 = X0 - (Height - Width) * sx / 2;
  double out = 0, z = 0;
  if (!Curl(e0, s, Dx, depth, out, z)) return Point(x, y, 0);
  return Point(out - sx * q, Y1 - sy * std::abs(X1 - out) + sy * q, z);
}

T3DPoint TRoller3::MAPINGDIAG(double x, double y) const { return Diag(x, y, false); }

T3DPoint TRoller3::MAPINGDIAG3D(double x, double y) const { return Diag(x, y, true); }

T3DPoint TRoller3::MAPPOINT(double x, double y) const {
  if (DIAGONAL()) return Depth ? MAPINGDIAG3D(x, y) : MAPINGDIAG(x, y);
  return Depth ? MAPINGNOTDIAG3D(x, y) : MAPINGNOTDIAG(x, y);
}

void TRoller3::ENUMBLOCKS(const std::function<void(int32_t, int32_t)>& cell, int32_t cols,
                          int32_t rows) const {
  for (int32_t i = 0; i < rows; ++i) {
    // Both loops begin at the edge the roll leaves: with Dx < 0 and 4 columns the order is 3, 2,
    // 1, 0.
    const int32_t row = Dy < 0 ? rows - 1 - i : i;
    for (int32_t j = 0; j < cols; ++j) cell(Dx < 0 ? cols - 1 - j : j, row);
  }
}

}  // namespace sp
