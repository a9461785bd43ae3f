/*
 * Runs the behaviour of buttons, scroll bars, check boxes and radio buttons and leaves their look
 * to descendants. The buttons of one control tree share a TButtonHandler, kept in the root
 * control's tags, which records the default, cancel and focused button and turns Return and Escape
 * into CLICK. A button joins that handler when it is constructed or given a frame, and must leave
 * it before its frame changes or it is disposed, because the handler holds plain pointers. Scroll
 * bar and toggle setters skip a value equal to the stored one and otherwise notify through the
 * change methods.
 */
#include "ui/controls/mvStdFrameControls.h"

namespace sp {

namespace {

// Stands in the hook until an allocator is installed, so a call made too early reaches an
// assertion and a null result instead of an empty hook.
TFrameButton* UnsetAllocFrameButton(TDrawFrame*, TControlStyles*) {
  SP_ASSERT(false, "AllocFrameButton not Assigned");
  return nullptr;
}
TFrameScrollBar* UnsetAllocFrameScrollBar(TDrawFrame*, TControlStyles*, TSide) {
  SP_ASSERT(false, "AllocFrameScrollBar not Assigned");
  return nullptr;
}
TFrameCheckBox* UnsetAllocFrameCheckBox(TDrawFrame*, TControlStyles*) {
  SP_ASSERT(false, "_AllocFrameCheckBox not Assigned");
  return nullptr;
}
TFrameRadioButton* UnsetAllocFrameRadioButton(TDrawFrame*, TControlStyles*) {
  SP_ASSERT(false, "_AllocFrameRadioButton not Assigned");
  return nullptr;
}
TFrameSpeedButton* UnsetAllocSpeedButton(TDrawFrame*, TControlStyles*) {
  SP_ASSERT(false, "_AllocFrameSpeedButton not Assigned");
  return nullptr;
}
TFrameProgressBar* UnsetAllocFrameProgressBar(TDrawFrame*, TControlStyles*) {
  SP_ASSERT(false, "_AllocFrameProgressBar not Assigned");
  return nullptr;
}

// NaN fails the first comparison and becomes 0. That keeps NaN out of SETPARAMS, where it would
// compare unequal to itself and announce a change on every call.
float Clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

}  // namespace

TControlSizeModes CSM_DEFAULT = 3;
uint8_t DEFAULTBYFOCUS = 1;
THook<TTextFilter> DEFBUTTONTEXTFILTER;

// Constant initialisation puts the placeholders in before any dynamic initialiser runs, whatever
// the order of the translation units.
constinit THook<TAllocFrameButtonFunc> ALLOCFRAMEBUTTON = UnsetAllocFrameButton;
constinit THook<TAllocFrameScrollBarFunc> ALLOCFRAMESCROLLBAR = UnsetAllocFrameScrollBar;
constinit THook<TAllocFrameCheckBoxFunc> ALLOCFRAMECHECKBOX = UnsetAllocFrameCheckBox;
constinit THook<TAllocFrameRadioButtonFunc> ALLOCFRAMERADIOBUTTON = UnsetAllocFrameRadioButton;
constinit THook<TAllocSpeedButtonFunc> ALLOCSPEEDBUTTON = UnsetAllocSpeedButton;
constinit THook<TAllocFrameProgressBarFunc> ALLOCFRAMEPROGRESSBAR = UnsetAllocFrameProgressBar;

// For example "A && E&xit&" becomes "A & Exit": the pair leaves its second character, the single
// one vanishes, and the last one has no follower, so nothing is added for it.
std::u16string AMPERSANDFILTER(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      // The character after the ampersand is kept unexamined: "&&" leaves one.
      if (++i < text.size()) out.push_back(text[i]);
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// ----- TButtonHandler -----------------------------------------------------------------------------

void TButtonHandler::EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) {
  TEventHandler::EVENTPROC(Sender, EventId, Param);
  if (EventId != CE_KEYBOARDAFTER) return;
  // The cast also yields null for a null Param or one of another type, and the event is then
  // ignored.
  auto* data = dynamic_cast<TKeyboardData*>(Param);
  if (!data || data->Action != 1) return;
  TFrameButton* target = nullptr;
  // With DEFAULTBYFOCUS set, Return prefers the focused button and falls back to the default one
  // when no button has the focus. ISVISUALDEFAULT makes the same choice, so the two must change
  // together.
  if (data->Key == 13)
    target = DEFAULTBYFOCUS && FocusedButton ? FocusedButton : DefaultButton;
  else if (data->Key == 27)
    target = CancelButton;
  if (target) target->CLICK();
}

void TButtonHandler::SETDEFAULT(TFrameButton* button) {
  if (button == DefaultButton) return;
  TFrameButton* old = DefaultButton;
  // Stored before the notifications, so that both buttons already see the new default when they
  // redraw.
  DefaultButton = button;
  if (old) old->DODEFAULTCHANGE();
  if (button) button->DODEFAULTCHANGE();
}

void TButtonHandler::SETFOCUS(TFrameButton* button) {
  if (button == FocusedButton) return;
  TFrameButton* old = FocusedButton;
  FocusedButton = button;
  if (old) old->REFRESH();
  if (button) button->REFRESH();
  // The default button's look depends on the focus as well: under DEFAULTBYFOCUS it stops showing
  // as default when another button takes the focus and shows so again when none has it.
  if (DefaultButton) DefaultButton->REFRESH();
}

// The button must still be alive here, since SETDEFAULT and SETFOCUS notify it as the old holder.
// Clearing the default first means SETFOCUS does not refresh the leaving button a second time as
// default.
void TButtonHandler::FORGET(TFrameButton* button) {
  if (!button) return;
  if (CancelButton == button) CancelButton = nullptr;
  if (DefaultButton == button) SETDEFAULT(nullptr);
  // The default button may show as default again.
  if (FocusedButton == button) SETFOCUS(nullptr);
}

TButtonHandler* TButtonHandler::FORTREE(TFrameControl* ctrl) {
  if (!ctrl || !ctrl->Frame) return nullptr;
  TFrameControl* root = ctrl->GETROOT();
  TList* tags = root->GETTAGS();
  // The search comes first so that later buttons of the tree find the handler the first one made;
  // a second handler would click twice for one key.
  for (int32_t i = 0; i < tags->GetCount(); ++i)
    if (auto* handler = dynamic_cast<TButtonHandler*>(tags->GETITEMS(i))) return handler;
  auto* handler = new TButtonHandler;
  root->GETEVENTS()->ADD(CE_KEYBOARDAFTER, handler);
  tags->ADD(handler);
  return handler;
}

// ----- TFrameButton -------------------------------------------------------------------------------

TFrameButton::TFrameButton(TDrawFrame* frame, TControlStyles* styles)
    : TFrameControl(frame), Styles(TRef<TControlStyles>::Share(styles)) {
  HSizeMode = CSM_DEFAULT;
  VSizeMode = CSM_DEFAULT;
  TabStop = 1;
  // The base constructor set the frame before this class's SETFRAME could take part.
  JOINTREE();
}

void TFrameButton::DISPOSE() {
  LEAVETREE();
  TFrameControl::DISPOSE();
  Styles.Reset();
}

void TFrameButton::JOINTREE() {
  ButtonHandler = TRef<TButtonHandler>::Share(TButtonHandler::FORTREE(this));
  // A button that already has the focus is entered here, because joining a tree does not itself
  // run DOFOCUSCHANGE.
  if (ButtonHandler && Focused) ButtonHandler->SETFOCUS(this);
}

void TFrameButton::LEAVETREE() {
  // Released only after FORGET: where it lies in this button's own tags, this may be the last
  // reference.
  TRef<TButtonHandler> handler = std::move(ButtonHandler);
  // ButtonHandler is already empty when FORGET calls back into this button, so ISVISUALDEFAULT
  // answers false during that last redraw.
  if (handler) handler->FORGET(this);
}

void TFrameButton::SETFRAME(TDrawFrame* frame) {
  if (frame == Frame) return;
  // Leaving needs the old handler and joining looks up the root through the new frame, so the base
  // call must lie between them. With a null frame FORTREE returns null and the button stays
  // without a handler.
  LEAVETREE();
  TFrameControl::SETFRAME(frame);
  JOINTREE();
}

void TFrameButton::EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) {
  TFrameControl::EVENTPROC(Sender, EventId, Param);
  // Other senders' events end here. When the caption is disposed its pointer is cleared, and the
  // next GETCAPTION makes a new one.
  if (!Caption || Sender != Caption) return;
  if (EventId == CE_CHANGE)
    DOCAPTIONCHANGE();
  else if (EventId == CE_DISPOSING)
    Caption = nullptr;
}

void TFrameButton::DOFOCUSCHANGE() {
  if (ButtonHandler) {
    // On losing the focus the entry is cleared only if it still names this button; another button
    // may have reported its focus first and must not be erased.
    if (Focused)
      ButtonHandler->SETFOCUS(this);
    else if (ButtonHandler->FocusedButton == this)
      ButtonHandler->SETFOCUS(nullptr);
  }
  TFrameControl::DOFOCUSCHANGE();
}

void TFrameButton::SETHSIZEMODE(TControlSizeModes mode) {
  if (mode == HSizeMode) return;
  HSizeMode = mode;
  DOCHANGE(this);
}

void TFrameButton::SETVSIZEMODE(TControlSizeModes mode) {
  if (mode == VSizeMode) return;
  VSizeMode = mode;
  DOCHANGE(this);
}

TFrameCaption* MAKEBUTTONCAPTION(TFrameControl* owner, TControlStyles* styles) {
  if (!ALLOCFRAMECAPTION) return nullptr;
  TDrawFrame* frame = owner->ADDFRAME();
  if (!frame) return nullptr;
  TFrameCaption* caption = ALLOCFRAMECAPTION(frame, styles);
  if (!caption) {
    // No caption took the new frame, so it is freed here rather than left behind on the owner.
    Free(frame);
    return nullptr;
  }
  // The filter the hook holds, not the hook itself: a std::function made from the hook would be
  // set even when the hook is empty, and calling it would throw.
  caption->SETTEXTFILTER(static_cast<const TTextFilter&>(DEFBUTTONTEXTFILTER));
  caption->SETTEXTALIGN(1);
  // These two bindings feed the owner's EVENTPROC; without the disposal event the owner would keep
  // a dangling caption pointer.
  caption->GETEVENTS()->ADD(CE_CHANGE, owner);
  caption->GETEVENTS()->ADD(CE_DISPOSING, owner);
  return caption;
}

TFrameCaption* TFrameButton::GETCAPTION() {
  // A failed attempt leaves Caption null, so the next call tries again.
  if (!Caption) Caption = MAKEBUTTONCAPTION(this, Styles.get());
  return Caption;
}

bool TFrameButton::GETDEFAULTED() const {
  return ButtonHandler && ButtonHandler->DefaultButton == this;
}

bool TFrameButton::GETCANCEL() const { return ButtonHandler && ButtonHandler->CancelButton == this; }

// With A as default and B focused, GETDEFAULTED is true for A while this is true for B. With
// DEFAULTBYFOCUS at 0, both are true for A.
bool TFrameButton::ISVISUALDEFAULT() const {
  if (!ButtonHandler) return false;
  if (DEFAULTBYFOCUS && ButtonHandler->FocusedButton)
    return ButtonHandler->FocusedButton == this;
  return ButtonHandler->DefaultButton == this;
}

// ----- TFrameScrollBar ----------------------------------------------------------------------------

TFrameScrollBar::TFrameScrollBar(TDrawFrame* frame, TControlStyles* styles, TSide side)
    : TFrameControl(frame), Styles(TRef<TControlStyles>::Share(styles)), Side(side) {}

void TFrameScrollBar::DISPOSE() {
  TFrameControl::DISPOSE();
  Styles.Reset();
}

// Stored as given, without the clamping that SETPARAMS applies.
void TFrameScrollBar::SETLARGECHANGE(float value) {
  if (value == LargeChange) return;
  LargeChange = value;
  DOCHANGE(this);
}

void TFrameScrollBar::SETSMALLCHANGE(float value) {
  if (value == SmallChange) return;
  SmallChange = value;
  DOCHANGE(this);
}

void TFrameScrollBar::SETPARAMS(float position, float pageSize) {
  // Clamping before the comparison keeps out-of-range repeats quiet: (1.4, -0.5) is stored as (1,
  // 0), and a following (2, 0) changes nothing.
  position = Clamp01(position);
  pageSize = Clamp01(pageSize);
  if (position == Position && pageSize == PageSize) return;
  Position = position;
  PageSize = pageSize;
  DOCHANGE(this);
}

// ----- TFrameToggleControl ------------------------------------------------------------------------

TFrameToggleControl::TFrameToggleControl(TDrawFrame* frame, TControlStyles* styles)
    : TFrameControl(frame), Styles(TRef<TControlStyles>::Share(styles)) {
  TabStop = 1;
}

void TFrameToggleControl::DISPOSE() {
  TFrameControl::DISPOSE();
  Styles.Reset();
}

void TFrameToggleControl::DOAFTERSETSIZE() {
  REALIGN();
  TFrameControl::DOAFTERSETSIZE();
}

void TFrameToggleControl::DOENABLECHANGE() {
  TFrameControl::DOENABLECHANGE();
  // GETCONTROLFONT picks its text colour by the enabled state, so the font has to be announced as
  // changed.
  PERFORMCONTROLFONTCHANGE();
  REFRESH();
}

TFontParams TFrameToggleControl::GETCONTROLFONT() {
  TFontParams font = TFrameControl::GETCONTROLFONT();
  if (Styles && !GETENABLED()) {
    const TFColorA shadow = Styles->ShadowColor;
    font.Colors.Text = FCOLOR(shadow.R, shadow.G, shadow.B);
  }
  return font;
}

// ----- TFrameCheckBox -----------------------------------------------------------------------------

void TFrameCheckBox::SETSTATE(TCheckBoxState state) {
  if (state == State) return;
  State = state;
  DOCHECKEDCHANGE();
}

void TFrameCheckBox::CLICK() {
  // With AllowMixed alone, clicks run unchecked, checked, mixed, unchecked; with MixedBetween too,
  // they run unchecked, mixed, checked, unchecked. Without AllowMixed no click leads to mixed, but
  // a mixed state set by SETSTATE still moves on, to checked if MixedBetween is set and otherwise
  // to unchecked.
  if (AutoCheck) {
    // Rows by (AllowMixed, MixedBetween), columns by the current state.
    static constexpr TCheckBoxState next[2][2][3] = {
        {{CBS_CHECKED, CBS_UNCHECKED, CBS_UNCHECKED}, {CBS_CHECKED, CBS_CHECKED, CBS_UNCHECKED}},
        {{CBS_CHECKED, CBS_UNCHECKED, CBS_MIXED}, {CBS_MIXED, CBS_CHECKED, CBS_UNCHECKED}}};
    // SETSTATE does not check its range, so a state above 2 counts as unchecked here to keep the
    // index inside the table.
    const TCheckBoxState from = State <= CBS_CHECKED ? State : CBS_UNCHECKED;
    SETSTATE(next[AllowMixed ? 1 : 0][MixedBetween ? 1 : 0][from]);
  }
  // Runs without AutoCheck too, and after the state change, so click listeners see the new state.
  DOCLICK();
}

void TFrameCheckBox::DOKEYBOARD(TKeyboardData* data) {
  if (data && data->Action == 1 && data->Key == 32 && GETENABLED()) {
    // The base still receives the event below, with Handled already set.
    data->Handled = 1;
    CLICK();
  }
  TFrameControl::DOKEYBOARD(data);
}

// ----- TFrameRadioButton --------------------------------------------------------------------------

TTabStopModes TFrameRadioButton::GETTABSTOPMODE() {
  return Checked ? TSM_TAB | TSM_ARROWS : TSM_ARROWS;
}

void TFrameRadioButton::DOFOCUSCHANGE() {
  TFrameControl::DOFOCUSCHANGE();
  if (Focused) SETCHECKED(true);
  REFRESH();
}

void TFrameRadioButton::CLICK() {
  // If this brings a focus change, DOFOCUSCHANGE has already checked the button and the SETCHECKED
  // below returns at once, so the change is announced once.
  SETFOCUS();
  // A button that was unchecked while it kept the focus gets no focus change to check it.
  SETCHECKED(true);
  DOCLICK();
}

void TFrameRadioButton::SETCHECKED(bool checked) {
  if (uint8_t(checked) == Checked) return;
  Checked = checked;
  // The active child is dropped before DOCHECKEDCHANGE, so listeners no longer find this unchecked
  // button there.
  if (!checked)
    if (TFrameControl* owner = GETOWNER(); owner && owner->ActiveChild == this)
      owner->SETACTIVECHILD(nullptr);
  DOCHECKEDCHANGE();
}

namespace mvStdFrameControls {

void InitUnit() {
  ALLOCFRAMEBUTTON = UnsetAllocFrameButton;
  ALLOCFRAMESCROLLBAR = UnsetAllocFrameScrollBar;
  ALLOCFRAMECHECKBOX = UnsetAllocFrameCheckBox;
  ALLOCFRAMERADIOBUTTON = UnsetAllocFrameRadioButton;
  ALLOCSPEEDBUTTON = UnsetAllocSpeedButton;
  ALLOCFRAMEPROGRESSBAR = UnsetAllocFrameProgressBar;
  DEFBUTTONTEXTFILTER = AMPERSANDFILTER;
}

void DoneUnit() {
  InitUnit();
  // Must follow InitUnit, which puts the ampersand filter back in.
  DEFBUTTONTEXTFILTER = TTextFilter{};
}

}  // namespace mvStdFrameControls
}  // namespace sp
