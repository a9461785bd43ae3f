// The base of every transition filter, the soft-edge curve, and the shape filters that open from
// a centre with a soft edge: circle, horizontal and vertical gates, diagonal bands, diamond and
// rectangle. A filter never draws pixels: for the current phase it emits triangles whose
// vertices carry an alpha (0 = the slide under the filter is invisible there, 255 = fully
// visible) into the tiles of a TEffController.
//
// Threads: engine thread only; the soft-edge tables are filled once at unit start-up.
#pragma once

#include <array>
#include <cstdint>

#include "base/core/Types.h"
#include "base/math/FloatGeometry.h"
#include "engine/transitions/mvTriController.h"
#include "presentation/drawing/TransitionFilter.h"

namespace sp {

class TDrawFilter : public TTransitionFilter {
 public:
  // Milliseconds.
  float Length = 0;
  // 1 / Length, or 0 when Length is 0.
  double InvLength = 0;
  // Milliseconds into the transition, always within 0 .. Length.
  float Phase = 0;
  // Width of the soft edge in pixels.
  float EdgeWidth = 0;
  // Where the geometry is computed.
  TRect Bounds{};
  // False: the shape opens and the incoming slide shows through it. True: it closes and the
  // outgoing slide is drawn through it.
  bool Reverse = false;
  bool ExpandEdges = false;
  // Where vertices are emitted; Bounds until the drawer sets its viewport.
  TRect OutRect{};

  // A negative or non-finite length or edge width counts as 0.
  virtual void INIT(const TRect& bounds, float length, float edgeWidth);
  void SETPHASEOFFS(float phase) override;
  void PERFORMENDDRAW(TDeviceDrawer*) override {}

  float GetLength() const override { return Length; }
  double GetInvLength() const override { return InvLength; }
  float GetPhase() const override { return Phase; }
  bool GetReverse() const override { return Reverse; }
  bool GetExpandEdges() const override { return ExpandEdges; }
  void SetOutRect(const TRect& rect) override { OutRect = rect; }
  TTransitionRole GetRole() const override { return trMasked; }
  TFlatVector GETPREVOFFS(const TRect&) override { return {}; }
};

// A shape growing from Center: the offset runs from 0 to MaxOffs over the transition (the other
// way when reversed); the solid inside has alpha 255 and the soft edge, EdgeWidth wide, falls to
// 0 in at most 14 linear bands.
class TCommonFilter : public TDrawFilter {
 public:
  TCommonFilter(float centerX, float centerY) : CenterX(centerX), CenterY(centerY) {}

  // The centre as a fraction of the width and height (0 = left or top edge, 1 = right or bottom).
  float CenterX;
  float CenterY;
  TFloatPoint Center{};
  // The offset at which the shape covers all of Bounds, soft edge included.
  float MaxOffs = 0;

  void INIT(const TRect& bounds, float length, float edgeWidth) override;
  void GENPHASE(TEffController* controller) override;

  // Draws the band with inner offset a and outer offset b, the soft edge between them.
  void GENERATE(float a, float b);
  void DRRECT(float x1, float y1, float x2, float y2, float a11, float a21, float a22, float a12);
  void DRRECTEX(const TPointInfo& p0, const TPointInfo& p1, const TPointInfo& p2,
                const TPointInfo& p3);
  // Maps the triangle from Bounds into OutRect around the centre and hands it to the tile.
  void FONTRIANGLE(const std::array<TPointInfo, 3>& points);

 protected:
  virtual void INITMAXOFFS();
  // The ring between offsets r1 (alpha a1) and r2 (alpha a2); index -1 is the solid inside.
  virtual void DRAWPART(float r1, float r2, float a1, float a2, int32_t index) = 0;

  // The tile being filled during GENPHASE.
  TEffTile* TriProc = nullptr;
};

class TCircleFilter : public TCommonFilter {
 public:
  TCircleFilter(float centerX, float centerY, bool reverse);

  float MinRadius = 0;
  float MaxRadius = 0;
  int32_t Segments = 128;

 protected:
  void INITMAXOFFS() override;
  void DRAWPART(float r1, float r2, float a1, float a2, int32_t index) override;
};

// Opens left and right of the vertical line through the centre (a wipe from an edge centre).
class THLines : public TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;

 protected:
  void INITMAXOFFS() override;
  void DRAWPART(float r1, float r2, float a1, float a2, int32_t index) override;
};

// Opens above and below the horizontal line through the centre.
class TVLines : public TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;

 protected:
  void INITMAXOFFS() override;
  void DRAWPART(float r1, float r2, float a1, float a2, int32_t index) override;
};

// 0 sweeps from one corner, 1 opens both ways from the middle diagonal, 2 sweeps back from the
// far corner.
using TStartPos = uint8_t;

class TDiagLines : public TCommonFilter {
 public:
  TDiagLines(TStartPos startPos, bool flip);
  // Mode 8 (gates) or 10 (page) with a direction 1..4.
  static TDiagLines* CREATEEX(int32_t mode, int32_t direction);

  TStartPos StartPos;
  // Mirrors the diagonal.
  bool Flip;
  float TopShift = 0;
  float BottomShift = 0;

 protected:
  void INITMAXOFFS() override;
  void DRAWPART(float r1, float r2, float a1, float a2, int32_t index) override;
};

// A diamond: offset abs(dx) + abs(dy) from the centre.
class TRhombFilter : public TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;

  float MinRadius = 0;

 protected:
  void INITMAXOFFS() override;
  void DRAWPART(float r1, float r2, float a1, float a2, int32_t index) override;
};

// A rectangle of the slide's proportions: offset max(abs(dx), abs(dy) * W / H).
class TSquareFilter : public TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;

  // Width / height of Bounds (0 for a zero height).
  double Aspect = 0;
  float MinRadius = 0;

 protected:
  void INITMAXOFFS() override;
  void DRAWPART(float r1, float r2, float a1, float a2, int32_t index) override;
};

// The soft-edge curve on 0..255: x*x/128 below 127.5, 255 - (255-x)^2/128 above.
float SMOOTH(float x);
// The 15 band positions and their SMOOTH values (filled at start-up).
extern std::array<float, 15> SMOOTHPOS;
extern std::array<float, 15> SMOOTHVALUE;
void GENSMOOTHPAIRS();
double INVERTCHECK(double x);
float GETDISTANCESQR(TFloatPoint a, TFloatPoint b);
float GETDISTANCE(float x1, float y1, float x2, float y2);
TPointInfo GETCIRCLEPOINT(TFloatPoint center, float r, double angle, float v);
// 0 when (x, y) lies in the rectangle, else its distance to the nearest corner or side.
float GETMINVISIBLERADIUS(const TRect& rect, float x, float y);

namespace mvDrawFilter {
void InitUnit();
void DoneUnit();
}  // namespace mvDrawFilter

}  // namespace sp
