// The frame controls' default styles with the desktop's look: fonts and the selection colour from
// the GTK theme (MACTHEMES), the three-dimensional colours fixed. Without a display the fields
// the theme would give keep the values of the TControlStyles constructor.
#pragma once

#include "ui/controls/mvFrameControls.h"

namespace sp {

// The focus pattern it makes goes with the inherited disposal, once, with the brush and the tag
// list and its themes.
class TMacControlStyles : public TControlStyles {
 public:
  // Main thread only: reads the GTK theme.
  TMacControlStyles();
};

// The one platform styles object, owned by the unit; DEFCONTROLSTYLES points at it.
extern TMacControlStyles* MACCONTROLSTYLES;

namespace macFrameControls {
// Makes the styles, registers the check box, radio button, button and tab control themes in
// them, in that order, and turns DEFAULTBYFOCUS off.
void InitUnit();
void DoneUnit();
}  // namespace macFrameControls

}  // namespace sp
