// The themed radio button: the standard radio button with the themed check box's glyph, caption,
// hover, press and focus frame (TThemedCheckControl), and group behaviour among its siblings:
// the radio buttons with one owner form a group (other controls between them do not split it)
// with one checked button and one tab stop, and the arrow keys move between its enabled buttons.
// The unit's initialisation makes every radio button of the framework a themed one.
//
// Threads: main thread only, like every frame control; the hooks are set during unit
// initialisation (base/core/Hooks.h).
#pragma once

#include <cstdint>

#include "ui/controls/mvStdFrameControls.h"
#include "ui/controls/mvThemedCheckBox.h"
#include "ui/controls/mvThemedRadioButtonTheme.h"

namespace sp {

class TThemedFrameRadioButton : public TThemedCheckControl<TRadioButtonKind> {
 public:
  // As the themed check box; then the group's tab stop when it has none, and checked when no
  // other button of the group is.
  TThemedFrameRadioButton(TDrawFrame* frame, TControlStyles* styles, TRadioButtonTheme* theme);

  // Becoming active makes the button its group's tab stop.
  void DOACTIVECHANGE(bool active) override;
  // The arrows move the focus to the group's previous or next enabled button, wrapping.
  void DOKEYBOARD(TKeyboardData* data) override;
  // Checking the button unchecks the rest of the group and makes it the group's tab stop.
  void DOCHECKEDCHANGE() override;

  // Unchecks every other button of the group, enabled or not.
  void UNCHECKNEARRADIOBUTTONS();
  // Every other button of the group stops being a tab stop.
  void UNTABSTOPNEARRADIOBUTTONS();
  // A tab stop exactly when no other button of the group is one.
  void TRYSETTABSTOP();
  // Checked when no other button of the group is.
  void TRYSETCHECKED();
};

// The first themed radio button from start among its siblings, walking forward or backward
// (continuing at the other end when wrap is set and start has an owner), enabled ones only when
// onlyEnabled is set; nil when the walk comes back to start or runs off the end.
TThemedFrameRadioButton* GETNEARRADIOBUTTON(TFrameControl* start, bool forward,
                                            bool onlyEnabled, bool wrap);

namespace mvThemedRadioButton {
// Named after the standard controls' hook it is stored in: a themed radio button with the first
// radio button theme of the styles (DEFCONTROLSTYLES for nil), made through ALLOCRADIOBUTTONTHEME
// when they have none.
TFrameRadioButton* ALLOCFRAMERADIOBUTTON(TDrawFrame* frame, TControlStyles* styles);

// Stores the allocator in the standard hook; DoneUnit puts the previous one back.
void InitUnit();
void DoneUnit();
}  // namespace mvThemedRadioButton

}  // namespace sp
