/*
 * Defines the filter hook and the reference keeping of TTesFilter, which adds a reference to its
 * effect and gives up filter and effect together.
 */
#include "presentation/drawing/TransitionFilter.h"

#include "presentation/effects/mvTesTypes2.h"

namespace sp {

THook<TGetTransitionFilterProc> GETTRANSITIONFILTER;

TTesFilter::TTesFilter(TTesEffect* effect, double length, double smooth)
    : Effect(effect), Length(length), Smooth(smooth) {
  if (Effect) sp::_ADDREF(Effect);
}

void TTesFilter::DISPOSE() {
  FreeAndNil(Filter);
  FreeAndNil(Effect);
  TFilterParams::DISPOSE();
}

}  // namespace sp
