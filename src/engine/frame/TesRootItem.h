// The frame's one drawable item: from the prepared slides and the show time it decides which
// slides are visible, sets each to its own time, draws two of them through the incoming slide's
// transition while they overlap, and draws the overlay on top (or the hider bars without one). It
// tells the engine whether anything changed since the last frame, so that still frames are not
// painted again.
//
// Threads: engine thread only. The slides it points to belong to the loader's cache; they are
// replaced only between frames.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/pixels/mvColorTypes.h"
#include "presentation/drawing/TransitionFilter.h"
#include "presentation/show/mvTesSource2.h"

namespace sp {

class TDrawContainer;
class TTesSlide;

// One prepared slide as the composition reads it.
class TComposedSlide {
 public:
  virtual ~TComposedSlide() = default;
  // With the repetition offset added to start, end and full end.
  virtual const TSlideTimes& GETTIMES() const = 0;
  // The show time the slides follow.
  virtual double GETTIME() const = 0;
  // Nil when the slide's section is missing.
  virtual TDrawItem* GETSLIDE() const = 0;
  // The slide's incoming transition parameters, or nil.
  virtual TTesFilter* GETEFFECT() const = 0;
  // The slide to time less the repetition offset (with its children), the transition's phase
  // time to time less the slide's start.
  virtual void SETITEMTIME(double time) = 0;
};

// A loader's container as the composition reads it; the engine hands it the container's own
// slide and incoming transition.
class TContainerSlide : public TComposedSlide {
 public:
  // Borrows all three; slide and effect may be nil.
  TContainerSlide(TDrawContainer* container, TTesSlide* slide, TTesFilter* effect);
  const TSlideTimes& GETTIMES() const override;
  double GETTIME() const override;
  TDrawItem* GETSLIDE() const override;
  TTesFilter* GETEFFECT() const override { return Effect; }
  void SETITEMTIME(double time) override;

 private:
  TDrawContainer* Container;
  TTesSlide* Slide;
  TTesFilter* Effect;
};

class TRootItem : public TDrawItem {
 public:
  explicit TRootItem(bool hiderEnabled);

  // The items become the previous frame's; no items, no filter, nothing modified.
  void CLEAR();
  // Marks the composition modified when the previous frame had another item at index.
  void SETITEM(int32_t index, TDrawItem* item);
  // Nil outside the items.
  TDrawItem* GETITEM(int32_t index) const;
  // Takes transition parameters only; a filter whose phase time moved marks the composition
  // modified.
  void SETFILTER(TFilterParams* params);
  // Composes the frame for the slides' show time; false when no slide covers it (the last
  // picture then stays on screen).
  bool SETPARAMS(std::span<TComposedSlide* const> slides, TDrawItem* overlay);

  bool GETMODIFIED() override;
  // The slides (through their transition while two are drawn), the unsharp pass around them,
  // then the overlay above everything, or the hider bars without overlay. A failure ends the
  // frame's drawing.
  void DRAWTO(TDeviceDrawer* drawer) override;
  // Every item's, then the transition filter's.
  void PERFORMENDDRAW(TDeviceDrawer* drawer) override;
  void DRAWHIDER(TDeviceDrawer* drawer);

  int32_t COUNT() const { return static_cast<int32_t>(Items.size()); }
  TTesFilter* FILTER() const { return Filter; }
  bool TWOSLIDES() const { return TwoSlides; }
  bool MODIFIEDFLAG() const { return Modified; }

  // Set by the engine before each paint.
  TFColor HiderColor = CL_BLACK;
  // 0: no unsharp pass.
  float UnsharpAmount = 0;

 private:
  bool Modified = false;
  // Slot 0 the first slide, then the second while a transition runs, last the overlay (or nil).
  std::vector<TDrawItem*> Items;
  std::vector<TDrawItem*> PreviousItems;
  bool HiderEnabled;
  TTesFilter* Filter = nullptr;
  double FilterTime = 0;
  bool TwoSlides = false;
};

}  // namespace sp
