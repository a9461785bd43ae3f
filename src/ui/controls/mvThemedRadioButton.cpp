#include "ui/controls/mvThemedRadioButton.h"

#include "ui/controls/mvInputTypes.h"
#include "ui/controls/mvThemedCheckBox.h"

namespace sp {

using mvThemedCheckBox::ControlBounds;

namespace {

TAllocFrameRadioButtonFunc PreviousAllocFrameRadioButton = nullptr;

// Whether another radio button of start's group, enabled or not, passes the test.
template <class F>
bool AnyOtherInGroup(TFrameControl* start, F test) {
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
      if (!wrap || !owner || wrapped) return nullptr;
      wrapped = true;
      c = forward ? owner->GETFIRSTCHILD() : owner->GETLASTCHILD();
      if (!c) return nullptr;
    }
    if (c == start) return nullptr;
    auto* button = dynamic_cast<TThemedFrameRadioButton*>(c);
    if (button && (!onlyEnabled || button->GETENABLED())) return button;
  }
}

// ----- TRadioButtonImage --------------------------------------------------------------------------

TRadioButtonImage::TRadioButtonImage(TDrawFrame* frame, TThemedFrameRadioButton* owner)
    : TThemedControlAnimatedPart(frame), Owner(owner) {}

int32_t TRadioButtonImage::HITTEST(int32_t, int32_t) { return 0; }

void TRadioButtonImage::UPDATEBOUNDS() {
  if (Owner) Owner->REALIGN();
}

void TRadioButtonImage::UPDATEIMAGE() {
  if (Owner) Owner->UPDATEIMAGE();
}

void TRadioButtonImage::NEEDIMAGE(const std::u16string& tag, TPoint& offset, TImage*& image) {
  offset = {};
  image = nullptr;
  if (Owner && Owner->Theme) image = Owner->Theme->GETDRAWIMAGE(tag, {Width, Height}, offset);
}

// ----- TThemedFrameRadioButton --------------------------------------------------------------------

TThemedFrameRadioButton::TThemedFrameRadioButton(TDrawFrame* frame, TControlStyles* styles,
                                                 TRadioButtonTheme* theme)
    : TFrameRadioButton(frame, styles), Theme(theme) {
  if (TDrawFrame* partFrame = ADDFRAME()) {
    ImagePart = new TRadioButtonImage(partFrame, this);
    ImagePart->GETEVENTS()->ADD(CE_DISPOSING, this);
  }
  if (GETFOCUSHELPER) FocusSource = TRef<TFocusHelper>::Share(GETFOCUSHELPER(this));
  if (FocusSource) FocusSource->ADD(1, this);
  UPDATESIZE();
  TRYSETTABSTOP();
  TRYSETCHECKED();
}

void TThemedFrameRadioButton::DISPOSE() {
  TFrameRadioButton::DISPOSE();
  FocusSource.Reset();
}

TFrameCaption* TThemedFrameRadioButton::GETCAPTION() {
  if (!Caption) Caption = mvThemedCheckBox::MakeLabelCaption(this, Styles.get());
  return Caption;
}

void TThemedFrameRadioButton::EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) {
  TFrameRadioButton::EVENTPROC(Sender, EventId, Param);
  if (Caption && Sender == Caption) {
    if (EventId == CE_CHANGE) {
      UPDATESIZE();
      REALIGN();
      REFRESH();
    } else if (EventId == CE_DISPOSING) {
      Caption = nullptr;
    }
  } else if (ImagePart && Sender == ImagePart) {
    if (EventId == CE_DISPOSING) ImagePart = nullptr;
  } else if (EventId == 1 && FocusSource && Sender == GETROOT()) {
    REFRESH();
  }
}

void TThemedFrameRadioButton::UPDATESIZE() { SETSIZE(Width, Height); }

void TThemedFrameRadioButton::DOADJUSTSIZE(int32_t& width, int32_t& height) {
  if (Theme) {
    const TSize caption = mvThemedCheckBox::LabelCaptionSize(Caption, AutoSize);
    const TSize size = Theme->GETRADIOBUTTONSIZE(Frame, caption);
    if (AutoSize) width = size.cx;
    height = size.cy;
  }
  TFrameRadioButton::DOADJUSTSIZE(width, height);
}

void TThemedFrameRadioButton::REALIGN() {
  if (!Theme) return;
  const TSize size{Width, Height};
  if (ImagePart)
    mvThemedCheckBox::PlaceChild(ImagePart,
                                 Theme->GETRADIOBUTTONIMAGERECT(Frame, size, CaptionLeft));
  if (Caption)
    mvThemedCheckBox::PlaceChild(
        Caption,
        Theme->GETRADIOBUTTONTEXTRECT(Frame, size, CaptionLeft, Caption->GETREQUIREDWIDTH()));
}

TCHECKBOXCONTROLSTATE TThemedFrameRadioButton::GETCONTROLSTATE() {
  if (!GETENABLED()) return CBCS_DISABLED;
  return (Pressed ? CBCS_PRESSED : 0) | (Hot ? CBCS_HOT : 0);
}

void TThemedFrameRadioButton::UPDATEIMAGE() {
  if (!ImagePart || !Theme) return;
  const bool state = Checked != 0;
  const TCHECKBOXCONTROLSTATE controlState = GETCONTROLSTATE();
  const std::u16string tag = Theme->GETDRAWIMAGETAG(state, controlState);
  uint32_t ms = 0;
  if (!Theme->GETANIMATIONTIME(LastState, state, LastControlState, controlState, ms)) ms = 0;
  ImagePart->SETIMAGE(tag, ms);
  LastState = state;
  LastControlState = controlState;
}

void TThemedFrameRadioButton::DOCHECKEDCHANGE() {
  if (Checked) {
    SETTABSTOP(true);
    UNTABSTOPNEARRADIOBUTTONS();
    UNCHECKNEARRADIOBUTTONS();
  }
  UPDATEIMAGE();
  TFrameRadioButton::DOCHECKEDCHANGE();
}

void TThemedFrameRadioButton::DOENABLECHANGE() {
  UPDATEIMAGE();
  TFrameRadioButton::DOENABLECHANGE();
}

void TThemedFrameRadioButton::DOACTIVECHANGE(bool active) {
  TFrameRadioButton::DOACTIVECHANGE(active);
  if (!active) return;
  SETTABSTOP(true);
  UNTABSTOPNEARRADIOBUTTONS();
}

void TThemedFrameRadioButton::DOKEYBOARD(TKeyboardData* data) {
  TFrameRadioButton::DOKEYBOARD(data);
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
  TThemedFrameRadioButton* next = GETNEARRADIOBUTTON(this, forward, true, true);
  if (next) next->SETFOCUS();
  data->Handled = next ? 1 : 0;
}

void TThemedFrameRadioButton::SETHOT(bool value) {
  if (value == Hot) return;
  Hot = value;
  UPDATEIMAGE();
  REFRESH();
}

void TThemedFrameRadioButton::SETPRESSED(bool value) {
  if (value == Pressed) return;
  Pressed = value;
  UPDATEIMAGE();
  REFRESH();
}

void TThemedFrameRadioButton::DOMOUSE(mvInputTypes::TMouseData* mouse) {
  TFrameRadioButton::DOMOUSE(mouse);
  if (!mouse || !GETENABLED()) return;
  const bool inside =
      mouse->Pos.X >= 0 && mouse->Pos.X < Width && mouse->Pos.Y >= 0 && mouse->Pos.Y < Height;
  switch (mouse->Action) {
    case 0:
      SETHOT(inside);
      break;
    case 1:
      if (mouse->Button != 1) break;
      SETHOT(inside);
      SETPRESSED(true);
      SETFOCUS();
      break;
    case 2:
      if (mouse->Button != 1 || !Pressed) break;
      SETPRESSED(false);
      if (Hot) CLICK();
      break;
    default:
      break;
  }
}

void TThemedFrameRadioButton::DOMOUSELEAVE() {
  TFrameRadioButton::DOMOUSELEAVE();
  SETHOT(false);
}

void TThemedFrameRadioButton::DOPAINT(TDrawSurface* surface) {
  TFrameRadioButton::DOPAINT(surface);
  if (Focused && Caption && Theme && FocusSource && FocusSource->FOCUSVISIBLE())
    Theme->DRAWFOCUS(surface, ControlBounds(Caption));
}

int32_t TThemedFrameRadioButton::HITTEST(int32_t x, int32_t y) {
  if (!ImagePart) return 0;
  const TRect caption = ControlBounds(Caption);
  return mvThemedCheckBox::CheckLayoutHitTest(ControlBounds(ImagePart),
                                              Caption ? &caption : nullptr, CaptionLeft, x, y);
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
  if (!theme && styles && ALLOCRADIOBUTTONTHEME) theme = ALLOCRADIOBUTTONTHEME(styles);
  return new TThemedFrameRadioButton(frame, styles, theme);
}

void InitUnit() {
  PreviousAllocFrameRadioButton = sp::ALLOCFRAMERADIOBUTTON;
  sp::ALLOCFRAMERADIOBUTTON = ALLOCFRAMERADIOBUTTON;
}

void DoneUnit() {
  sp::ALLOCFRAMERADIOBUTTON = PreviousAllocFrameRadioButton;
  PreviousAllocFrameRadioButton = nullptr;
}

}  // namespace mvThemedRadioButton
}  // namespace sp
