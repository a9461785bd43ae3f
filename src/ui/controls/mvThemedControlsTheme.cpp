#include "ui/controls/mvThemedControlsTheme.h"

#include "ui/controls/mvFrameControls.h"

namespace sp {

constinit THook<TGetFocusHelperFunc> GETFOCUSHELPER = nullptr;

TFrameControlTheme::TFrameControlTheme(TControlStyles* styles) : Styles(styles) {
  if (styles) styles->GETTAGS()->ADD(this);
}

namespace mvThemedControlsTheme {

TFocusHelper* GETFOCUSHELPER(TFrameControl* control) {
  if (!control) return nullptr;
  // The root control when the tree has one; a tree without one keeps its helper with its
  // topmost control.
  TFrameControl* root = control->GETROOT();
  TList* tags = root->GETTAGS();
  int32_t index = 0;
  if (tags->FINDFIRSTCLASS<TFocusHelper>(index))
    return static_cast<TFocusHelper*>(tags->GETITEMS(index));
  auto* helper = new TFocusHelper(root, 16);
  tags->ADD(helper);
  return helper;
}

void InitUnit() { sp::GETFOCUSHELPER = GETFOCUSHELPER; }
void DoneUnit() { sp::GETFOCUSHELPER = nullptr; }

}  // namespace mvThemedControlsTheme
}  // namespace sp
