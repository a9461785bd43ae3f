// The curl's geometry: a sheet rolled on a cylinder that travels across the picture, along an
// axis or a diagonal, unrolling as it goes. The roller cuts the flat picture into strips across
// the direction of travel (two triangles each, with a shading value that darkens the sheet
// where it turns edge-on) and maps every point of the flat picture onto the rolled sheet, flat
// or in depth (negative z comes toward the viewer).
//
// Threads: a roller belongs to one thread (the engine's).
#pragma once

#include <cstdint>
#include <functional>

#include "base/math/FloatGeometry.h"
#include "engine/transitions/ArrowGenerator.h"

namespace sp {

// A strip triangle of the flat picture and whether it lies on the turned-over part.
using TOnRollTriangle = std::function<void(const TTriangleV&, bool back)>;

class TRoller3 : public TRefObject {
 public:
  // Mode 1 travels right, 2 left, 3 up, 4 down; 5..8 along the diagonals (down-right,
  // up-right, down-left, up-left). A depth factor that is 0 or not finite lays the sheet flat
  // in depth mode.
  TRoller3(float left, float top, float right, float bottom, int32_t mode, bool depth,
           float depthFactor);

  int32_t Mode;
  double Dx, Dy;
  // The roll line, in the coordinate of travel (x for the diagonals).
  double Position = 0;
  double X0, Y0;
  double Width, Height;
  double X1, Y1;
  double Radius = 2;
  bool Depth;
  double DepthFactor;
  double MaxAngle;
  double ShadeMax = 255, ShadeMin = 50;
  // Strip length inside the curl, pixels.
  int32_t Step = 3;
  TOnRollTriangle OnTriangle;

  bool DIAGONAL() const { return Mode >= 5; }
  bool VERTICAL() const { return Mode == 3 || Mode == 4; }

  // Emits the strips for the roll line at the position.
  void GENERATOR(double position);
  // Where the roll line starts (every point wound) and ends (the sheet flat).
  void GETPOSITIONINTERVAL(double& start, double& end) const;
  // Below 2, or not a number, gives 2.
  void SETRADIUS(double radius);
  // The point (x, y) of the flat picture on the rolled sheet, for the current position.
  T3DPoint MAPPOINT(double x, double y) const;
  T3DPoint MAPINGNOTDIAG(double x, double y) const;
  T3DPoint MAPINGNOTDIAG3D(double x, double y) const;
  T3DPoint MAPINGDIAG(double x, double y) const;
  T3DPoint MAPINGDIAG3D(double x, double y) const;
  // The angle past which the sheet shows its back, for the current position.
  double TURNOVERANGLE() const;
  // Calls cell(column, row) over the grid from the far side of the roll to the near side.
  void ENUMBLOCKS(const std::function<void(int32_t, int32_t)>& cell, int32_t cols,
                  int32_t rows) const;

 private:
  // The walk's own coordinate: the start edge, where it ends, the picture's middle along it, and
  // the factor from a distance across the strips to that coordinate (sign, or dx).
  double WalkStart() const;
  double WalkEnd() const;
  double WalkCentre() const;
  double WalkFactor() const { return DIAGONAL() ? Dx : (VERTICAL() ? Dy : Dx); }
  // The roll line in the walk's coordinate.
  double WalkPosition() const;
  // The two ends of the strip line at c, with their shading value.
  void COUNTPOINT(double c, TFloatPointV& a, TFloatPointV& b) const;
  void COUNTDIAGPOINT(double s, TFloatPointV& a, TFloatPointV& b) const;
  float Shade(double c) const;
  // The curl mapping along one coordinate: the start line, the coordinate, the factor; gives the
  // coordinate on the sheet and the depth, or false where the point lies flat where it is.
  bool Curl(double start, double u, double k, bool depth, double& out, double& z) const;
  T3DPoint Diag(double x, double y, bool depth) const;
};

// The turn-over angle for a cylinder of radius r whose axis lies a from the viewer's foot along
// the travel, with the viewer b above the axis: the smaller root of the tangent condition, pi/2
// where it has none. Always a number.
double CALCULATEANGLES(double a, double b, double r);

}  // namespace sp
