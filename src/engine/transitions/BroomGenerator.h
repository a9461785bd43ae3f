// The broom's mesh: a hand that sweeps across the picture from a pivot outside it, as a fan of
// triangles about the pivot whose values tell how far each direction is from being swept (0
// swept, 255 not yet, soft over the soft angle ahead of the hand). The eight direction classes
// place the pivot beyond one side or corner and choose the sweep's interval.
//
// Threads: a generator belongs to one thread (the engine's).
#pragma once

#include <cstdint>

#include "engine/transitions/ArrowGenerator.h"

namespace sp {

class TBroom : public TRefObject {
 public:
  TBD Bd;
  double PivotX = 0;
  double PivotY = 0;
  // The angle over which the hand's edge softens; 0 for a hard edge.
  double SoftAngle = 0;
  double Angle = 0;
  double StartAngle = 0;
  double EndAngle = 0;
  double PivotDistance;
  // Sample angles below pi count a full turn on, for a sweep that crosses straight up.
  bool Wrap = false;
  TOnTriangleV OnTriangle;

  // Emits the fan for the hand at the angle (0 up, clockwise on the screen). An empty picture
  // or an interval that is not a number emits nothing.
  void GENERATOR(double angle);
  void GETPOSITIONINTERVAL(double& start, double& end) const;
  double GETCENTERX() const;
  double GETCENTERY() const;
  // The value of the sample direction a (wrapped already) for the current angle.
  float SAMPLEVALUE(double a) const;
  // The fan's radius: far enough that every corner of the picture lies inside it.
  double RADIUS() const;

 protected:
  TBroom(const TBD& bd, float pivotDistance, float edgeWidth);
  // D is the distance from the pivot to the picture's middle across the sweep.
  void Place(double pivotX, double pivotY, double d, double start, double end, bool wrap);

 private:
  float EdgeWidth;
};

class TBroomUp : public TBroom {
 public:
  TBroomUp(const TBD& bd, float pivotDistance, float edgeWidth);
};
class TBroomRight : public TBroom {
 public:
  TBroomRight(const TBD& bd, float pivotDistance, float edgeWidth);
};
class TBroomDown : public TBroom {
 public:
  TBroomDown(const TBD& bd, float pivotDistance, float edgeWidth);
};
class TBroomLeft : public TBroom {
 public:
  TBroomLeft(const TBD& bd, float pivotDistance, float edgeWidth);
};
class TBroomUpRight : public TBroom {
 public:
  TBroomUpRight(const TBD& bd, float pivotDistance, float edgeWidth);
};
class TBroomDownRight : public TBroom {
 public:
  TBroomDownRight(const TBD& bd, float pivotDistance, float edgeWidth);
};
class TBroomDownLeft : public TBroom {
 public:
  TBroomDownLeft(const TBD& bd, float pivotDistance, float edgeWidth);
};
class TBroomUpLeft : public TBroom {
 public:
  TBroomUpLeft(const TBD& bd, float pivotDistance, float edgeWidth);
};

// The generator of direction 1..8 (up, right, down, left, up-right, down-right, down-left,
// up-left); nil for any other. The caller owns it.
TBroom* MAKEBROOM(int32_t direction, const TBD& bd, float pivotDistance, float edgeWidth);

}  // namespace sp
