// Single-precision geometry records (points, sizes, rectangles, 2-D and 3-D vectors and coordinate
// frames) and the plain functions on them. Every intermediate result is formed in extended
// precision and rounded to single only where it is stored; equality tests are exact.
#pragma once

#include <bit>
#include <cstdint>

#include "base/core/RunTimeTypes.h"

namespace sp {

struct TFloatPoint {
  float X = 0;
  float Y = 0;
};

struct TFloatSize {
  float Width = 0;
  float Height = 0;
};

struct TFloatRect {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
};

struct TFlatVector {
  float X = 0;
  float Y = 0;
};

struct T3DPoint {
  float X = 0;
  float Y = 0;
  float Z = 0;
};

struct T3DVector {
  float X = 0;
  float Y = 0;
  float Z = 0;
};

// A 2-D frame; its users store 1 / (X.X * Y.Y - X.Y * Y.X) in InvDet themselves.
struct TBasis {
  TFloatPoint Origin;
  TFlatVector X;
  TFlatVector Y;
  double InvDet = 0;
};

// A 3-D frame: InvDet is 1 / determinant after a successful _3DINITBASIS, the determinant itself
// after a failed one.
struct T3DBasis {
  T3DPoint Origin;
  T3DVector X;
  T3DVector Y;
  T3DVector Z;
  double InvDet = 0;
};

inline constexpr TFloatPoint ZERROPOINT{0, 0};
inline constexpr TFloatSize NULLFLOATSIZE{0, 0};
inline constexpr TFloatRect NULLFLOATRECT{0, 0, 0, 0};
// The largest single near 3.4e38 on the top left and the smallest positive single on the bottom
// right: empty, and far from any rectangle a caller could intersect it with.
inline constexpr TFloatRect EMPTYFLOATRECT{
    std::bit_cast<float>(0x7F7FC99Eu), std::bit_cast<float>(0x7F7FC99Eu),
    std::bit_cast<float>(0x00000001u), std::bit_cast<float>(0x00000001u)};
inline constexpr TFlatVector NULLVECTOR{0, 0};
inline constexpr TFlatVector UNITVECTORX{1, 0};
inline constexpr TFlatVector UNITVECTORY{0, 1};
inline constexpr T3DPoint ZERROPOINT3D{0, 0, 0};
inline constexpr T3DVector NULL3DVECTOR{0, 0, 0};
inline constexpr T3DVector UNIT3DVECTORX{1, 0, 0};
inline constexpr T3DVector UNIT3DVECTORY{0, 1, 0};
inline constexpr T3DVector UNIT3DVECTORZ{0, 0, 1};

// Below this magnitude (1 / 3.4e38) a divisor would overflow a single.
inline constexpr TExtended REVERSIBLE_THRESHOLD = 1.0L / 3.4e38L;

// --- Constructors --------------------------------------------------------------------------------

constexpr TFloatRect FLOATRECT_(float left, float top, float right, float bottom) {
  return {left, top, right, bottom};
}
constexpr TFloatSize FLOATSIZE(float cx, float cy) { return {cx, cy}; }
constexpr TFloatPoint FLOATPOINT(float x, float y) { return {x, y}; }
constexpr TFlatVector FLATVECTOR(float x, float y) { return {x, y}; }
constexpr T3DPoint _3DPOINT(float x, float y, float z) { return {x, y, z}; }
constexpr T3DPoint _3DPOINT(TFloatPoint p, float z) { return {p.X, p.Y, z}; }
constexpr T3DVector _3DVECTOR(float x, float y, float z) { return {x, y, z}; }
constexpr T3DVector _3DVECTOR(TFlatVector v, float z) { return {v.X, v.Y, z}; }
constexpr TFloatRect RECTTOFLOATRECT(const TRect& r) {
  return {static_cast<float>(r.Left), static_cast<float>(r.Top), static_cast<float>(r.Right),
          static_cast<float>(r.Bottom)};
}
constexpr TFloatRect SIZETOFLOATRECT(const TSize& s) {
  return {0, 0, static_cast<float>(s.cx), static_cast<float>(s.cy)};
}

// --- Trivial operations --------------------------------------------------------------------------

constexpr float FLOATRECTWIDTH(const TFloatRect& r) { return r.Right - r.Left; }
constexpr float FLOATRECTHEIGHT(const TFloatRect& r) { return r.Bottom - r.Top; }
constexpr float FLOATMIN(float a, float b) { return a < b ? a : b; }
constexpr float FLOATMAX(float a, float b) { return a > b ? a : b; }

TFloatPoint FLOATPOINTOFFS(TFloatPoint p, double dx, double dy);
TFloatPoint FLOATPOINTMOVE(TFloatPoint p, TFlatVector v);
T3DPoint _3DPOINTMOVE(T3DPoint p, T3DVector v);
TFloatPoint FLOATPOINTSUM(TFloatPoint a, TFloatPoint b);
TFlatVector GETFLATVECTOR(TFloatPoint a, TFloatPoint b);
T3DVector GET3DVECTOR(T3DPoint a, T3DPoint b);
TFlatVector VECTORSUM(TFlatVector a, TFlatVector b);
T3DVector _3DVECTORSUM(T3DVector a, T3DVector b);
TFlatVector VECTORSCALE(TFlatVector v, double k);
T3DVector _3DVECTORSCALE(T3DVector v, double k);
T3DVector _3DVECTORSUMEX(T3DVector a, T3DVector b, double ka, double kb);
T3DVector _3DVECTORSUMEX(T3DVector a, T3DVector b, T3DVector c, double ka, double kb, double kc);
float DOTPRODUCTFLAT(TFlatVector a, TFlatVector b);
T3DVector VECTORPRODUCT(T3DVector a, T3DVector b);
constexpr TFlatVector GETPERPENDICULARLEFT(TFlatVector v) { return {v.Y, -v.X}; }
constexpr TFlatVector GETPERPENDICULARRIGHT(TFlatVector v) { return {-v.Y, v.X}; }
float GETVECTORLEN(TFlatVector v);
float GET3DDISTANCE(T3DPoint a, T3DPoint b);

constexpr bool ISEQUALFLOATPOINTS(TFloatPoint a, TFloatPoint b) { return a.X == b.X && a.Y == b.Y; }
constexpr bool ISEQUALFLOATRECTS(const TFloatRect& a, const TFloatRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}
// Compares origin and axes only: InvDet follows from the axes.
bool ISEQUAL3DBASISES(const T3DBasis& a, const T3DBasis& b);
constexpr bool ISFLOATRECTEMPTY(const TFloatRect& r) {
  return r.Right <= r.Left || r.Bottom <= r.Top;
}
bool OFFSETFLOATRECT(TFloatRect& r, double dx, double dy);

// --- Operations with decisions -------------------------------------------------------------------

// True when x is far enough from zero to divide by; NaN is not.
constexpr bool ISREVERSIBLE(float x) {
  return x < -REVERSIBLE_THRESHOLD || x > REVERSIBLE_THRESHOLD;
}
TFlatVector NORMALIZEFLATVECTORBY(TFlatVector v, float len);
T3DVector NORMALIZE3DVECTOR(T3DVector v);
TFlatVector NORMALIZEMAXCATET(TFlatVector v);
// dst may be a or b.
bool INTERSECTFLOATRECT(TFloatRect& dst, TFloatRect a, TFloatRect b);
bool _3DINITBASIS(T3DBasis& b, T3DPoint origin, T3DVector x, T3DVector y, T3DVector z);
T3DVector _3DVECTORATBASIS(const T3DBasis& b, T3DVector v);
T3DPoint _3DPOINTATBASIS(const T3DBasis& b, T3DPoint p);
// The basis must have been initialised successfully.
T3DPoint _3DPOINTTONEWBASIS(const T3DBasis& b, T3DPoint p);
TFloatPoint POINTTONEWBASIS(const TBasis& b, TFloatPoint p);

}  // namespace sp
