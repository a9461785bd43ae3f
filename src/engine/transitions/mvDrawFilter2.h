// The transitions that draw the slides themselves as textured 3-D quads in the tiles: the flip,
// which turns the picture like a card about its vertical or horizontal centre line, and the swap,
// which moves the two pictures apart sideways and back in depth, one passing behind the other,
// with a fading floor reflection for the horizontal variants. Beside them the mesh transitions:
// the clock hand and the broom, which mask the incoming picture with one translucent mesh over
// the whole picture, and the curl, which draws a sheet rolled on a cylinder as textured 3-D
// triangles in the tiles.
//
// Threads: engine thread only, like every filter.
#pragma once

#include <array>
#include <cstdint>

#include <vector>

#include "engine/transitions/ArrowGenerator.h"
#include "engine/transitions/BroomGenerator.h"
#include "engine/transitions/RollTriangles3.h"
#include "engine/transitions/mvDrawFilter.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

// Directions 1, 2, 5, 6 turn about the vertical centre line, 3, 4, 7, 8 about the horizontal one;
// odd directions turn one way, even ones the other; 5..8 turn about the centre in depth, 1..4 keep
// the nearer edge on the picture plane. The drawer hands it the outgoing slide's tiles for the
// first half and the incoming slide's for the second.
class TOverturnEffect : public TDrawFilter {
 public:
  // A set centred flag adds 4 to the direction. A depth that is not a number counts as 0.
  TOverturnEffect(int32_t direction, float depth, bool centred, bool easing);

  int32_t Direction;
  bool Easing;
  // Depth per pixel of half-width turned.
  float Depth;

  TTransitionRole GetRole() const override { return trOverturn; }
  // Clears every tile to black, then draws the turned picture in the tiles that meet OutRect. A
  // direction outside 1..8 is reported and leaves the tiles cleared.
  void GENPHASE(TEffController* controller) override;

  // The turn angle of the current phase (radians, 0 .. pi).
  double ANGLE() const;
  // The texture's shade on 0..255 at angle a: 255 flat, 100 edge-on.
  static uint8_t SHADE(double a);
  // The four corners of bounds turned by a, in the order top-left, top-right, bottom-right,
  // bottom-left of the picture; V is unused.
  std::array<T3DPointInfo, 4> MAPHOR2(const TRect& bounds, double a, bool centred) const;
  std::array<T3DPointInfo, 4> MAPVERT2(const TRect& bounds, double a, bool centred) const;
  // Where the picture point (x, y) of bounds lands inside the turned quad.
  static T3DPointInfo MAPHORTILE(const std::array<T3DPointInfo, 4>& quad, const TRect& bounds,
                                 float x, float y);
  static T3DPointInfo MAPVERTTILE(const std::array<T3DPointInfo, 4>& quad, const TRect& bounds,
                                  float x, float y);

 private:
  TEffTile* Tile = nullptr;
};

// The drawer calls it twice a frame, first with the slide that is behind (the incoming one before
// the half, the outgoing one from the half on), then with the other. Directions: 1 and 2 move the
// pictures apart sideways (with a reflection below them), 3 and 4 up and down.
class TTwoSlidesEffect : public TDrawFilter {
 public:
  // Factors that are not numbers count as 0.
  TTwoSlidesEffect(int32_t direction, float depth, float amplitude, float tiltDegrees);

  int32_t Direction;
  float Depth;
  // The largest sideways shift as a fraction of the width (or height).
  float Amplitude;
  // Radians.
  float Tilt;
  // Calls of GENPHASE since the last SETPHASEOFFS, which the drawer calls once a frame: a frame
  // that ended after one call must not swap the roles of the frames that follow.
  int32_t Calls = 0;

  TTransitionRole GetRole() const override { return trTwoSlides; }
  void SETPHASEOFFS(float phase) override;
  // Odd calls clear every tile and draw the slide behind, even calls the slide in front.
  void GENPHASE(TEffController* controller) override;
  // The tiles that meet OutRect drawn with parameter t and displacement size (which is negative
  // for the incoming slide).
  void DRAW1(TEffController* controller, float t, TFloatSize size);
  // The out positions of points for parameter t and displacement size.
  void MAPING2(const TPointInfo* points, T3DPointInfo* out, int32_t count, float t,
               TFloatSize size) const;
};

// A hand that turns a full circle clockwise about the centre (fractions of the width and height),
// revealing the incoming picture; mirrored, it turns the other way about the mirrored centre.
class TClockEffect : public TDrawFilter {
 public:
  TClockEffect(float centerX, float centerY, bool mirror)
      : CenterX(centerX), CenterY(centerY), Mirror(mirror) {}

  float CenterX;
  float CenterY;
  bool Mirror;

  // An empty Bounds draws nothing.
  void GENPHASE(TEffController* controller) override;
  // The generator's callback: the value inverted, mirrored if so, mapped from Bounds to OutRect.
  void ADDTRANSTRIANGLE(const TTriangleV& points);
  TArrow* GENERATOR() const { return Generator.get(); }

 private:
  TRef<TArrow> Generator;
  TEffTile* Tile = nullptr;
};

// A hand sweeping across the picture from a pivot outside it: directions 1..8 (up, right, down,
// left, then the corners up-right, down-right, down-left, up-left); 9..16 run the same sweeps
// backwards over the outgoing picture.
class TBroomEffect : public TDrawFilter {
 public:
  // A pivot distance that is not a positive number counts as 0. Any other direction draws
  // nothing.
  TBroomEffect(int32_t direction, float pivotDistance);

  int32_t Direction;
  float PivotDistance;
  double StartAngle = 0;
  double Span = 0;

  // An empty Bounds draws nothing.
  void GENPHASE(TEffController* controller) override;
  void ADDTRANSTRIANGLE(const TTriangleV& points);
  TBroom* GENERATOR() const { return Generator.get(); }

 private:
  TRef<TBroom> Generator;
  TEffTile* Tile = nullptr;
};

// A sheet on a cylinder travelling across the picture. Kind 14 rolls along the axes, 15 along
// the diagonals; sub-kinds 1..4 unroll the incoming picture over the outgoing one, 5..8 roll the
// outgoing one away (backwards over the same interval).
class TRollEffect2 : public TDrawFilter {
 public:
  TRollEffect2(int32_t kind, int32_t subKind);

  int32_t Kind;
  int32_t SubKind;
  bool FullTurn = false;
  // Pixels; below 2 counts as 2.
  int32_t Radius = 0;
  // With it the turned-over part is drawn in BackColor, shaded, instead of the picture.
  bool BackColoring = false;
  TFColor BackColor{};
  bool DepthFlag = false;
  float DepthFactor = 0;
  float StartPos = 0;
  float EndPos = 0;
  // The controller's column and row of each splitter column and row.
  std::vector<int32_t> ColMap;
  std::vector<int32_t> RowMap;

  // The roller's mode for a kind and sub-kind; 0 for any the factory does not make.
  static int32_t MODEOF(int32_t kind, int32_t subKind);
  // Cuts the frame's strips into the tiles of the controller's viewport, front first, then the
  // turned-over part over it. A kind or sub-kind without a mode draws nothing.
  void GENPHASE(TEffController* controller) override;
  // The roller's callback: the strip triangle goes to the front or the back splitter.
  void ADDTRANS(const TTriangleV& points, bool back);
  TRoller3* ROLLER() const { return Roller.get(); }

 private:
  // Rebuilds the splitters over the tiles that meet the viewport; false when none does.
  bool BuildSplitters(TEffController* controller, const TRect& viewport);
  void MakeRoller(const TRect& viewport, int32_t mode);
  void DrawCells(T2DSeparator* separator, bool back);

  TRef<TRoller3> Roller;
  TRef<T2DSeparator> BackSplitter;
  TRef<T2DSeparator> FrontSplitter;
  // What the splitters and the roller were built for.
  TRect BuiltViewport{};
  std::vector<float> BuiltCols, BuiltRows;
  bool Reported = false;
  TEffController* Controller = nullptr;
};

// Opaque black: what a flip or a swap clears its tiles to.
extern std::array<TFColorA, 3> C0;

namespace mvDrawFilter2 {
// The easing on 0..1: 2x^2 below 0.5, 1 - 2(1-x)^2 above.
double SMOOTH(double x);
void InitUnit();
void DoneUnit();
}  // namespace mvDrawFilter2

}  // namespace sp
