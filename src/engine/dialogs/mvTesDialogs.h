// An in-show dialog: a slide of the show that is not played in the slide sequence but drawn by
// the overlay over the show, with an opacity of its own that every one of its objects takes on.
// The slide producer makes it and sets its name, modal flag and starting opacity.
//
// Threads: made by the slide producer on the engine thread; afterwards the overlay's, on the
// engine thread only.
#pragma once

#include <string>

#include "presentation/objects/mvTesObjects4.h"

namespace sp {

class TTesDialog : public TTesSlide {
 public:
  using TTesSlide::TTesSlide;

  // Open dialogs are found by exact, case-sensitive equality of this name.
  std::u16string Name;
  // Percent, 0 to 100, driven by the overlay's fades.
  float Opacity = 0;
  // While a modal dialog is open the show waits.
  bool Modal = false;
  // Set by the overlay after the first draw; the fades start only then.
  bool Drawn = false;

  // Each child through the drawer, in child order; then the objects' modified flags are reset.
  // No background: the show shows through around the dialog's objects.
  void DRAWTO(TDeviceDrawer* drawer) override;
  // The dialog's opacity, so that every object is drawn with the dialog's fade.
  float SLIDEOPACITY() override;
};

}  // namespace sp
