/*
 * Widens the first operand of each sum or product to TExtended, computes there, and narrows
 * through S once per stored component. Normalising and _3DINITBASIS check their divisor with
 * ISREVERSIBLE first and fall back to the unchanged vector or a false result. _3DINITBASIS must
 * succeed before _3DPOINTTONEWBASIS, which multiplies by the stored InvDet; _3DPOINTATBASIS maps
 * the other way and needs only the origin and axes.
 */
#include "base/math/FloatGeometry.h"

#include <cmath>

namespace sp {

namespace {

using E = TExtended;

// Rounds an extended intermediate to the single it is stored as.
constexpr float S(E x) { return static_cast<float>(x); }

// Determinant of the matrix whose columns are x, y and z, term by term in extended precision.
E Determinant(T3DVector x, T3DVector y, T3DVector z) {
  // The cast on the first factor keeps the whole left-to-right product extended. Unit axes leave
  // only the first term, giving 1.
  return E(x.X) * y.Y * z.Z - E(x.Y) * y.X * z.Z - E(x.X) * y.Z * z.Y - E(x.Z) * y.Y * z.X +
         E(x.Y) * y.Z * z.X + E(x.Z) * y.X * z.Y;
}

}  // namespace

TFloatPoint FLOATPOINTOFFS(TFloatPoint p, double dx, double dy) {
  return {S(E(p.X) + dx), S(E(p.Y) + dy)};
}

TFloatPoint FLOATPOINTMOVE(TFloatPoint p, TFlatVector v) {
  return {S(E(p.X) + v.X), S(E(p.Y) + v.Y)};
}

T3DPoint _3DPOINTMOVE(T3DPoint p, T3DVector v) {
  return {S(E(p.X) + v.X), S(E(p.Y) + v.Y), S(E(p.Z) + v.Z)};
}

TFloatPoint FLOATPOINTSUM(TFloatPoint a, TFloatPoint b) {
  return {S(E(a.X) + b.X), S(E(a.Y) + b.Y)};
}

TFlatVector GETFLATVECTOR(TFloatPoint a, TFloatPoint b) {
  return {S(E(b.X) - a.X), S(E(b.Y) - a.Y)};
}

T3DVector GET3DVECTOR(T3DPoint a, T3DPoint b) {
  return {S(E(b.X) - a.X), S(E(b.Y) - a.Y), S(E(b.Z) - a.Z)};
}

TFlatVector VECTORSUM(TFlatVector a, TFlatVector b) { return {S(E(a.X) + b.X), S(E(a.Y) + b.Y)}; }

T3DVector _3DVECTORSUM(T3DVector a, T3DVector b) {
  return {S(E(a.X) + b.X), S(E(a.Y) + b.Y), S(E(a.Z) + b.Z)};
}

TFlatVector VECTORSCALE(TFlatVector v, double k) { return {S(E(v.X) * k), S(E(v.Y) * k)}; }

T3DVector _3DVECTORSCALE(T3DVector v, double k) {
  return {S(E(v.X) * k), S(E(v.Y) * k), S(E(v.Z) * k)};
}

T3DVector _3DVECTORSUMEX(T3DVector a, T3DVector b, double ka, double kb) {
  return {S(E(a.X) * ka + E(b.X) * kb), S(E(a.Y) * ka + E(b.Y) * kb), S(E(a.Z) * ka + E(b.Z) * kb)};
}

T3DVector _3DVECTORSUMEX(T3DVector a, T3DVector b, T3DVector c, double ka, double kb, double kc) {
  return {S(E(a.X) * ka + E(b.X) * kb + E(c.X) * kc), S(E(a.Y) * ka + E(b.Y) * kb + E(c.Y) * kc),
          S(E(a.Z) * ka + E(b.Z) * kb + E(c.Z) * kc)};
}

float DOTPRODUCTFLAT(TFlatVector a, TFlatVector b) { return S(E(a.X) * b.X + E(a.Y) * b.Y); }

// Order matters: (1,0,0) with (0,1,0) gives (0,0,1), and swapping the two flips the sign.
T3DVector VECTORPRODUCT(T3DVector a, T3DVector b) {
  return {S(E(a.Y) * b.Z - E(a.Z) * b.Y), S(E(a.Z) * b.X - E(a.X) * b.Z),
          S(E(a.X) * b.Y - E(a.Y) * b.X)};
}

float GETVECTORLEN(TFlatVector v) { return S(std::sqrt(E(v.X) * v.X + E(v.Y) * v.Y)); }

float GET3DDISTANCE(T3DPoint a, T3DPoint b) {
  // The differences stay extended here, whereas going through GET3DVECTOR would round them to
  // single first.
  E dx = E(b.X) - a.X;
  E dy = E(b.Y) - a.Y;
  E dz = E(b.Z) - a.Z;
  return S(std::sqrt(dx * dx + dy * dy + dz * dz));
}

bool ISEQUAL3DBASISES(const T3DBasis& a, const T3DBasis& b) {
  auto same = [](auto u, auto v) { return u.X == v.X && u.Y == v.Y && u.Z == v.Z; };
  return same(a.Origin, b.Origin) && same(a.X, b.X) && same(a.Y, b.Y) && same(a.Z, b.Z);
}

bool OFFSETFLOATRECT(TFloatRect& r, double dx, double dy) {
  r.Left = S(E(r.Left) + dx);
  r.Right = S(E(r.Right) + dx);
  r.Top = S(E(r.Top) + dy);
  r.Bottom = S(E(r.Bottom) + dy);
  return true;
}

TFlatVector NORMALIZEFLATVECTORBY(TFlatVector v, float len) {
  // The caller supplies the length: (3,4) with len 5 gives (0.6,0.8). A zero or NaN len returns v
  // as it came.
  if (!ISREVERSIBLE(len)) return v;
  E k = 1.0L / len;
  return {S(v.X * k), S(v.Y * k)};
}

T3DVector NORMALIZE3DVECTOR(T3DVector v) {
  E len = std::sqrt(E(v.X) * v.X + E(v.Y) * v.Y + E(v.Z) * v.Z);
  // The test sees the length as a single, while the division below uses the unrounded one.
  if (!ISREVERSIBLE(S(len))) return v;
  E k = 1.0L / len;
  return {S(v.X * k), S(v.Y * k), S(v.Z * k)};
}

TFlatVector NORMALIZEMAXCATET(TFlatVector v) {
  float ax = std::fabs(v.X);
  float ay = std::fabs(v.Y);
  // Scales by the larger magnitude, without a square root: (3,-4) has m = 4 and becomes (0.75,-1).
  float m = ay > ax ? ay : ax;
  if (!ISREVERSIBLE(m)) return v;
  E k = 1.0L / m;
  return {S(v.X * k), S(v.Y * k)};
}

bool INTERSECTFLOATRECT(TFloatRect& dst, TFloatRect a, TFloatRect b) {
  dst = {FLOATMAX(a.Left, b.Left), FLOATMAX(a.Top, b.Top), FLOATMIN(a.Right, b.Right),
         FLOATMIN(a.Bottom, b.Bottom)};
  // Rectangles that only touch count as disjoint: right edge 10 against left edge 10 leaves zero
  // width, so dst is replaced and the result is false.
  if (ISFLOATRECTEMPTY(dst)) {
    dst = EMPTYFLOATRECT;
    return false;
  }
  return true;
}

bool _3DINITBASIS(T3DBasis& b, T3DPoint origin, T3DVector x, T3DVector y, T3DVector z) {
  // Origin and axes are stored even when the determinant is then rejected, so a false result still
  // changes b.
  b.Origin = origin;
  b.X = x;
  b.Y = y;
  b.Z = z;
  double det = static_cast<double>(Determinant(x, y, z));
  // A determinant beyond the single range rounds to an infinity, which is reversible.
  if (!ISREVERSIBLE(static_cast<float>(det))) {
    b.InvDet = det;
    return false;
  }
  b.InvDet = static_cast<double>(1.0L / det);
  return true;
}

T3DVector _3DVECTORATBASIS(const T3DBasis& b, T3DVector v) {
  // The origin is left out because a vector has no position; _3DPOINTATBASIS adds it for points.
  return {S(E(b.X.X) * v.X + E(b.Y.X) * v.Y + E(b.Z.X) * v.Z),
          S(E(b.X.Y) * v.X + E(b.Y.Y) * v.Y + E(b.Z.Y) * v.Z),
          S(E(b.X.Z) * v.X + E(b.Y.Z) * v.Y + E(b.Z.Z) * v.Z)};
}

T3DPoint _3DPOINTATBASIS(const T3DBasis& b, T3DPoint p) {
  return {S(E(b.Origin.X) + E(b.X.X) * p.X + E(b.Y.X) * p.Y + E(b.Z.X) * p.Z),
          S(E(b.Origin.Y) + E(b.X.Y) * p.X + E(b.Y.Y) * p.Y + E(b.Z.Y) * p.Z),
          S(E(b.Origin.Z) + E(b.X.Z) * p.X + E(b.Y.Z) * p.Y + E(b.Z.Z) * p.Z)};
}

T3DPoint _3DPOINTTONEWBASIS(const T3DBasis& b, T3DPoint p) {
  // Measured from the frame's origin. With X = (2,0,0), the other axes unit and InvDet 0.5, d =
  // (4,0,0) gives determinant 4 and coordinate 2.
  T3DVector d = GET3DVECTOR(b.Origin, p);
  // Cramer's rule: each coordinate replaces its own axis by d.
  return {S(Determinant(d, b.Y, b.Z) * b.InvDet), S(Determinant(b.X, d, b.Z) * b.InvDet),
          S(Determinant(b.X, b.Y, d) * b.InvDet)};
}

TFloatPoint POINTTONEWBASIS(const TBasis& b, TFloatPoint p) {
  TFlatVector d = GETFLATVECTOR(b.Origin, p);
  // Cramer's rule in two dimensions, with InvDet taken as stored. For X = (2,0), Y = (0,4), InvDet
  // 0.125 and d = (6,4), the results are 24 * 0.125 = 3 and 8 * 0.125 = 1.
  return {S((E(b.Y.Y) * d.X - E(b.Y.X) * d.Y) * b.InvDet),
          S((E(b.X.X) * d.Y - E(b.X.Y) * d.X) * b.InvDet)};
}

}  // namespace sp
