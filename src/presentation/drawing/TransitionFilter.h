// What the drawer needs of a transition filter. The filters and the tile grids they fill live in
// the engine above the drawing layer; the drawer reaches them only through this class and the
// GETTRANSITIONFILTER hook, which the engine fills at start-up.
//
// Threads: a filter is made and driven on the engine thread only; the hook is set only during
// unit start-up and shut-down.
#pragma once

#include <cstdint>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/math/FloatGeometry.h"
#include "presentation/drawing/mvDrawManager2.h"

namespace sp {

class TDeviceDrawer;
class TDrawItem;
class TTesEffect;
// The engine's tile grid that receives a filter's triangles; only named here.
class TEffController;

// How the drawer composes the outgoing and the incoming slide with a filter.
enum TTransitionRole : uint8_t {
  // One slide plain, the other through GENPHASE; Reverse exchanges the two.
  trMasked,
  // The outgoing slide moved by GETPREVOFFS, then the incoming one through GENPHASE.
  trPush,
  // One GENPHASE a frame: the outgoing slide's controller for the first half, then the incoming.
  trOverturn,
  // Two GENPHASE calls a frame, both slides, in an order that changes at half the length.
  trTwoSlides,
  // The custom transition, which draws an effect slide of its own.
  trSlideEffect,
};

class TTransitionFilter : public TRefObject {
 public:
  // Milliseconds.
  virtual float GetLength() const = 0;
  // 1 / length, or 0 for a zero length.
  virtual double GetInvLength() const = 0;
  // Milliseconds into the transition, within 0 .. length.
  virtual float GetPhase() const = 0;
  // True when the outgoing slide is drawn through the filter over the incoming one.
  virtual bool GetReverse() const = 0;
  // Handed on when a slide is rendered for this filter: draw it past the viewport's edges.
  virtual bool GetExpandEdges() const = 0;
  // The rectangle the triangles are emitted in; the drawer sets its viewport right after making.
  virtual void SetOutRect(const TRect& rect) = 0;
  virtual TTransitionRole GetRole() const = 0;

  virtual void SETPHASEOFFS(float phase) = 0;
  // Emits the current phase's triangles into the controller; nil does nothing.
  virtual void GENPHASE(TEffController* controller) = 0;
  virtual void PERFORMENDDRAW(TDeviceDrawer* drawer) = 0;
  // trPush only: where the outgoing slide is drawn, relative to the viewport.
  virtual TFlatVector GETPREVOFFS(const TRect& viewport) = 0;
  // True when GENPHASE lays the slide over the whole out rectangle with one alpha, which it
  // answers (0 to 255) with that rectangle: the drawer may then draw the slide straight with it.
  virtual bool GETUNIFORMALPHA(uint8_t& /*alpha*/, TRect& /*rect*/) const { return false; }
};

// Makes the filter of a transition: rectangle, effect (nil gives nil), length in ms, soft-edge
// width as a fraction of the rectangle's width, the outgoing item and the drawer's flag. The
// caller owns the result. Empty until the engine's transition unit starts.
using TGetTransitionFilterProc = TTransitionFilter* (*)(const TRect& rect, const TTesEffect* effect,
                                                        double length, double edgeFactor,
                                                        TDrawItem* item, bool flag);
extern THook<TGetTransitionFilterProc> GETTRANSITIONFILTER;

// A slide's incoming transition as the engine hands it to DRAWITEMSFILTERED: the effect, its
// length and soft edge, the phase time the engine writes before each frame, and the filter the
// drawer makes from them on first use.
class TTesFilter : public TFilterParams {
 public:
  // Holds a reference to effect (nil allowed).
  TTesFilter(TTesEffect* effect, double length, double smooth);
  // A real transition: there is a record and it has an effect to draw (nil or none is a cut).
  static bool ISREAL(const TTesFilter* filter) { return filter && filter->Effect; }

  TTesEffect* Effect = nullptr;
  // Milliseconds.
  double Length = 0;
  // The soft edge as a fraction of the rectangle's width.
  double Smooth = 0;
  // Milliseconds since the incoming slide's start.
  double Time = 0;
  // Taken from the incoming slide, which made it ahead, or made by the drawer on first use; owned.
  TTransitionFilter* Filter = nullptr;

 protected:
  void DISPOSE() override;
};

}  // namespace sp
