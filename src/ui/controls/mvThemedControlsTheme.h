// The two pieces every themed frame control shares: the base of control themes (a drawing policy
// bound to one TControlStyles, which owns it through its tag list), and the focus helper of a
// control tree, which decides whether focus frames are drawn there.
//
// Threads: main thread only, like the controls.
#pragma once

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"
#include "base/core/mvEvents.h"
#include "ui/controls/mvFrameControls.h"

namespace sp {

class TFrameControlTheme : public TRefObject {
 public:
  // Appends the theme to the styles' tag list: the styles free it with themselves (without
  // styles the caller keeps its reference).
  explicit TFrameControlTheme(TControlStyles* styles);

  // Not owned.
  TControlStyles* Styles = nullptr;
};

// One per control tree, in the tag list of the tree's root. Controls bind to its event 1 and
// repaint their focus frames when it fires (its sender is the root).
class TFocusHelper : public TEvents {
 public:
  using TEvents::TEvents;
  // False hides focus frames in the whole tree.
  virtual bool FOCUSVISIBLE() { return true; }
};

// The first theme of class T in the styles' tag list; nil for none or for nil styles.
template <class T>
T* FINDTHEME(TControlStyles* styles) {
  if (!styles || !styles->Tags) return nullptr;
  int32_t index = 0;
  if (!styles->Tags->FINDFIRSTCLASS<T>(index)) return nullptr;
  return static_cast<T*>(styles->Tags->GETITEMS(index));
}

using TGetFocusHelperFunc = TFocusHelper* (*)(TFrameControl* control);
// Where the themed controls ask for their tree's helper; the unit's initialisation fills it, a
// platform unit initialised later may replace it.
extern THook<TGetFocusHelperFunc> GETFOCUSHELPER;

namespace mvThemedControlsTheme {
// The helper in the tag list of the control's root control, made there on the first request.
// Without a root control above, the topmost control of the tree holds it (the control itself
// when it has no frame). Nil for a nil control.
TFocusHelper* GETFOCUSHELPER(TFrameControl* control);

void InitUnit();
void DoneUnit();
}  // namespace mvThemedControlsTheme

}  // namespace sp

