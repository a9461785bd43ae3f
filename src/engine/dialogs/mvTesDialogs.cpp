/*
 * Draws the children in list order, skipping null ones, then calls RESETMODIFIEDFLAGS; a null
 * drawer returns before either step.
 */
#include "engine/dialogs/mvTesDialogs.h"

#include "presentation/drawing/mvDrawManager2.h"

namespace sp {

void TTesDialog::DRAWTO(TDeviceDrawer* drawer) {
  if (!drawer) return;
  for (int32_t i = 0; i < GETCOUNT(); ++i)
    if (TTesObject* child = GETITEM(i)) drawer->DRAWITEM(child);
  RESETMODIFIEDFLAGS(false);
}

float TTesDialog::SLIDEOPACITY() { return Opacity; }

}  // namespace sp
