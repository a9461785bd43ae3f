// The clock hand's mesh: a hand that turns clockwise about a centre, from straight up through a
// full circle. Each call generates translucent triangles over the whole picture whose values
// tell how far each point is from being swept: 0 well inside the swept wedge, 255 well outside,
// soft across a band of the edge width along the start line and along the hand. Also the points,
// the picture record and the soft-edge table that the broom's and the curl's meshes share.
//
// Threads: a generator belongs to one thread (the engine's); the table is constant.
#pragma once

#include <array>
#include <functional>

#include "base/core/SysObj2.h"

namespace sp {

// The picture rectangle, in this order: top, height, left, width.
struct TBD {
  float Top = 0;
  float Height = 0;
  float Left = 0;
  float Width = 0;
};

// A point with an opacity step on 0..255.
struct TFloatPointV {
  float X = 0;
  float Y = 0;
  float V = 0;
};

using TTriangleV = std::array<TFloatPointV, 3>;
using TOnTriangleV = std::function<void(const TTriangleV&)>;

// The soft-edge curve in 256 steps: (i * i) shr 7 over the first half, mirrored over the second.
extern const std::array<float, 256> TABLE;
// TABLE at the index rounded to the nearest integer (halves to even) and clamped to 0..255; an
// index that is not a number reads entry 0.
float TABLEAT(double index);

class TArrow : public TRefObject {
 public:
  // An edge width that is not a positive number becomes 0.001.
  TArrow(const TBD& bd, float centerX, float centerY, float edgeWidth);

  TBD Bd;
  float CenterX;
  float CenterY;
  float EdgeWidth;
  // Radians, 0 pointing up from the centre, growing clockwise on the screen (y grows down).
  double Angle = 0;
  TOnTriangleV OnTriangle;

  // Emits the frame's triangles for the angle: none near 0, the whole picture at value 0 near
  // 2 pi. An angle at pi is moved just below it, where the two bands would coincide.
  void GENERATOR(double angle);
  // The value a point carries at the current angle: 255 minus how far it is swept.
  float VESCOUNT(double x, double y) const;
};

}  // namespace sp
