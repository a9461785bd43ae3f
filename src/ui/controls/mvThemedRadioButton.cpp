/*
 * Adds the group to the themed radio button: the themed radio buttons under one owner, found by
 * walking the neighbouring controls with GETNEARRADIOBUTTON. A button that gains the check takes
 * the tab stop and clears both from the others; one that gains the focus takes only the tab stop.
 * Arrow keys move the focus within the group. The allocator at the end finds or makes the theme
 * and is installed through a hook.
 */
#include "ui/controls/mvThemedRadioButton.h"

namespace sp {

namespace {

TAllocFrameRadioButtonFunc PreviousAllocFrameRadioButton = nullptr;

// Whether another radio button of start's group, enabled or not, passes the test.
template <class F>
bool AnyOtherInGroup(TFrameControl* start, F test) {
  // Without wrapping, the two directions together visit each other button once and leave out start
  // itself.
  for (bool forward : {true, false})
    for (TThemedFrameRadioButton* b = GETNEARRADIOBUTTON(start, forward, false, false); b;
         b = GETNEARRADIOBUTTON(b, forward, false, false))
      if (test(b)) return true;
  return false;
}

// Every other radio button of start's group, forward first, then backward.
template <class F>
void ForOthersInGroup(TFrameControl* start, F action) {
  AnyOtherInGroup(start, [&](TThemedFrameRadioButton* b) {
    action(b);
    return false;
  });
}

}  // namespace

TThemedFrameRadioButton* GETNEARRADIOBUTTON(TFrameControl* start, bool forward,
                                            bool onlyEnabled, bool wrap) {
  if (!start) return nullptr;
  TFrameControl* owner = start->GETOWNER();
  TFrameControl* c = start;
  bool wrapped = false;
  for (;;) {
    c = forward ? c->GETNEXTCTRL() : c->GETPREVCTRL();
    if (!c) {
      // A second end of the list stops the search, so it goes round at most once.
      if (!wrap || !owner || wrapped) return nullptr;
      wrapped = true;
      c = forward ? owner->GETFIRSTCHILD() : owner->GETLASTCHILD();
      if (!c) return nullptr;
    }
    // Back at the start after wrapping: no other button qualifies, and the start is never its own
    // neighbour.
    if (c == start) return nullptr;
    auto* button = dynamic_cast<TThemedFrameRadioButton*>(c);
    if (button && (!onlyEnabled || button->GETENABLED())) return button;
  }
}

// ----- TThemedFrameRadioButton --------------------------------------------------------------------

TThemedFrameRadioButton::TThemedFrameRadioButton(TDrawFrame* frame, TControlStyles* styles,
                                                 TRadioButtonTheme* theme)
    : TThemedCheckControl(frame, styles, theme) {
  // The first button of a group finds no other and so becomes both tab stop and checked; later
  // ones leave an existing choice alone.
  TRYSETTABSTOP();
  TRYSETCHECKED();
}

void TThemedFrameRadioButton::DOCHECKEDCHANGE() {
  // Only gaining the check touches the group. A neighbour unchecked from here skips this branch,
  // so the change does not bounce back.
  if (Checked) {
    SETTABSTOP(true);
    UNTABSTOPNEARRADIOBUTTONS();
    UNCHECKNEARRADIOBUTTONS();
  }
  TThemedCheckControl::DOCHECKEDCHANGE();
}

void TThemedFrameRadioButton::DOACTIVECHANGE(bool active) {
  TThemedCheckControl::DOACTIVECHANGE(active);
  if (!active) return;
  SETTABSTOP(true);
  UNTABSTOPNEARRADIOBUTTONS();
}

void TThemedFrameRadioButton::DOKEYBOARD(TKeyboardData* data) {
  TThemedCheckControl::DOKEYBOARD(data);
  // Only action 1 on an enabled control goes further; otherwise Handled keeps what the inherited
  // handler left.
  if (!data || data->Action != 1 || !GETENABLED()) return;
  bool forward = false;
  switch (data->Key) {
    case 37:
    case 38:
      forward = false;
      break;
    case 39:
    case 40:
      forward = true;
      break;
    default:
      data->Handled = 0;
      return;
  }
  // Disabled buttons are skipped and the ends join: with A, B disabled and C, key 39 on C focuses
  // A. A lone button gets nil, and the key stays unhandled.
  TThemedFrameRadioButton* next = GETNEARRADIOBUTTON(this, forward, true, true);
  if (next) next->SETFOCUS();
  data->Handled = next ? 1 : 0;
}

void TThemedFrameRadioButton::UNCHECKNEARRADIOBUTTONS() {
  ForOthersInGroup(this, [](TThemedFrameRadioButton* b) { b->SETCHECKED(false); });
}

void TThemedFrameRadioButton::UNTABSTOPNEARRADIOBUTTONS() {
  ForOthersInGroup(this, [](TThemedFrameRadioButton* b) { b->SETTABSTOP(false); });
}

void TThemedFrameRadioButton::TRYSETTABSTOP() {
  SETTABSTOP(!AnyOtherInGroup(this, [](TThemedFrameRadioButton* b) { return b->GETTABSTOP(); }));
}

void TThemedFrameRadioButton::TRYSETCHECKED() {
  if (!AnyOtherInGroup(this, [](TThemedFrameRadioButton* b) { return b->Checked != 0; }))
    SETCHECKED(true);
}

namespace mvThemedRadioButton {

TFrameRadioButton* ALLOCFRAMERADIOBUTTON(TDrawFrame* frame, TControlStyles* styles) {
  if (!styles) styles = DEFCONTROLSTYLES;
  TRadioButtonTheme* theme = FINDTHEME<TRadioButtonTheme>(styles);
  // A theme constructed for these styles enters their tag list, so the next button finds it above
  // instead of making another.
  if (!theme && styles && ALLOCRADIOBUTTONTHEME) theme = ALLOCRADIOBUTTONTHEME(styles);
  return new TThemedFrameRadioButton(frame, styles, theme);
}

void InitUnit() {
  // The previous allocator is saved before the hook is overwritten, so that DoneUnit can put it
  // back; the two calls must pair up.
  PreviousAllocFrameRadioButton = sp::ALLOCFRAMERADIOBUTTON;
  sp::ALLOCFRAMERADIOBUTTON = ALLOCFRAMERADIOBUTTON;
}

void DoneUnit() {
  sp::ALLOCFRAMERADIOBUTTON = PreviousAllocFrameRadioButton;
  PreviousAllocFrameRadioButton = nullptr;
}

}  // namespace mvThemedRadioButton
}  // namespace sp
