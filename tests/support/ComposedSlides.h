// Slides of the engine's frame composition without a loader: each a drawable item with its times
// on a clock the test moves and, for an incoming slide, its transition. Header-only: the engine's
// tests and benchmark feed the root item with them.
#pragma once

#include "engine/frame/TesRootItem.h"

namespace sp::test {

class TClockSlide : public TComposedSlide {
 public:
  TClockSlide(const double& clock, TSlideTimes times, TDrawItem* item, TTesFilter* effect)
      : Clock(clock), Times(times), Item(item), Effect(effect) {}
  const TSlideTimes& GETTIMES() const override { return Times; }
  double GETTIME() const override { return Clock; }
  TDrawItem* GETSLIDE() const override { return Item; }
  TTesFilter* GETEFFECT() const override { return Effect; }
  void SETITEMTIME(double time) override {
    if (Effect) Effect->Time = time - Times.Start;
  }
  const double& Clock;
  TSlideTimes Times;
  TDrawItem* Item;
  TTesFilter* Effect;
};

}  // namespace sp::test
