#include "ui/controls/mvThemedCheckBox.h"

#include <algorithm>

#include "base/core/AssertHook.h"
#include "ui/controls/mvInputTypes.h"

namespace sp {

namespace mvThemedCheckBox {

namespace {
TAllocFrameCheckBoxFunc PreviousAllocFrameCheckBox = nullptr;

bool PtIn(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}
}  // namespace

TRect ControlBounds(TFrameControl* control) {
  if (!control) return {};
  const TPoint o = control->GETORIGIN();
  return {o.X, o.Y, o.X + control->Width, o.Y + control->Height};
}

int32_t CheckLayoutHitTest(const TRect& image, const TRect* caption, bool captionLeft, int32_t x,
                           int32_t y) {
  if (PtIn(image, x, y)) return 2;
  if (!caption) return 0;
  if (PtIn(*caption, x, y)) return 3;
  const TRect gap{captionLeft ? caption->Right : image.Right, std::min(image.Top, caption->Top),
                  captionLeft ? image.Left : caption->Left,
                  std::max(image.Bottom, caption->Bottom)};
  return PtIn(gap, x, y) ? 1 : 0;
}

TFrameCaption* MakeLabelCaption(TFrameControl* control, TControlStyles* styles) {
  if (!control || !ALLOCFRAMECAPTION) return nullptr;
  TDrawFrame* frame = control->ADDFRAME();
  if (!frame) return nullptr;
  TFrameCaption* caption = ALLOCFRAMECAPTION(frame, styles);
  if (!caption) {
    Free(frame);
    return nullptr;
  }
  caption->SETTEXTFILTER(DEFBUTTONTEXTFILTER);
  caption->SETTEXTALIGN(1);
  caption->GETEVENTS()->ADD(CE_CHANGE, control);
  caption->GETEVENTS()->ADD(CE_DISPOSING, control);
  return caption;
}

TSize LabelCaptionSize(TFrameCaption* caption, bool autoSize) {
  if (!caption) return {};
  const int32_t width = autoSize ? caption->GETREQUIREDWIDTH() : caption->Width;
  return {width, caption->GETREQUIREDHEIGHT(width)};
}

void PlaceChild(TFrameControl* child, const TRect& r) {
  child->SETORIGIN(r.Left, r.Top);
  child->SETSIZE(r.Width(), r.Height());
}

}  // namespace mvThemedCheckBox

using mvThemedCheckBox::ControlBounds;

// ----- TCheckBoxImage -----------------------------------------------------------------------------

TCheckBoxImage::TCheckBoxImage(TDrawFrame* frame, TThemedFrameCheckBox* owner)
    : TThemedControlAnimatedPart(frame), Owner(owner) {}

int32_t TCheckBoxImage::HITTEST(int32_t, int32_t) { return 0; }

void TCheckBoxImage::UPDATEBOUNDS() {
  if (Owner) Owner->REALIGN();
}

void TCheckBoxImage::UPDATEIMAGE() {
  if (Owner) Owner->UPDATEIMAGE();
}

void TCheckBoxImage::NEEDIMAGE(const std::u16string& tag, TPoint& offset, TImage*& image) {
  offset = {};
  image = nullptr;
  if (Owner && Owner->Theme) image = Owner->Theme->GETDRAWIMAGE(tag, {Width, Height}, offset);
}

// ----- TThemedFrameCheckBox -----------------------------------------------------------------------

TThemedFrameCheckBox::TThemedFrameCheckBox(TDrawFrame* frame, TControlStyles* styles,
                                           TCheckBoxTheme* theme)
    : TFrameCheckBox(frame, styles), Theme(theme) {
  if (TDrawFrame* partFrame = ADDFRAME()) {
    ImagePart = new TCheckBoxImage(partFrame, this);
    ImagePart->GETEVENTS()->ADD(CE_DISPOSING, this);
  }
  if (GETFOCUSHELPER) FocusSource = TRef<TFocusHelper>::Share(GETFOCUSHELPER(this));
  if (FocusSource) FocusSource->ADD(1, this);
  UPDATESIZE();
}

void TThemedFrameCheckBox::DISPOSE() {
  TFrameCheckBox::DISPOSE();
  FocusSource.Reset();
}

TFrameCaption* TThemedFrameCheckBox::GETCAPTION() {
  if (!Caption) Caption = mvThemedCheckBox::MakeLabelCaption(this, Styles.get());
  return Caption;
}

void TThemedFrameCheckBox::EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) {
  TFrameCheckBox::EVENTPROC(Sender, EventId, Param);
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
    // The focus helper's owner tells that focus frames were shown or hidden.
    REFRESH();
  }
}

void TThemedFrameCheckBox::UPDATESIZE() { SETSIZE(Width, Height); }

void TThemedFrameCheckBox::DOADJUSTSIZE(int32_t& width, int32_t& height) {
  if (Theme) {
    // Sizing never makes the caption: without one it measures (0, 0).
    const TSize caption = mvThemedCheckBox::LabelCaptionSize(Caption, AutoSize);
    const TSize size = Theme->GETCHEKBOXSIZE(Frame, caption);
    if (AutoSize) width = size.cx;
    height = size.cy;
  }
  TFrameCheckBox::DOADJUSTSIZE(width, height);
}

void TThemedFrameCheckBox::REALIGN() {
  if (!Theme) return;
  const TSize size{Width, Height};
  if (ImagePart)
    mvThemedCheckBox::PlaceChild(ImagePart, Theme->GETCHEKBOXIMAGERECT(Frame, size, CaptionLeft));
  if (Caption)
    mvThemedCheckBox::PlaceChild(
        Caption, Theme->GETCHEKBOXTEXTRECT(Frame, size, CaptionLeft, Caption->GETREQUIREDWIDTH()));
}

TCHECKBOXCONTROLSTATE TThemedFrameCheckBox::GETCONTROLSTATE() {
  if (!GETENABLED()) return CBCS_DISABLED;
  return (Pressed ? CBCS_PRESSED : 0) | (Hot ? CBCS_HOT : 0);
}

void TThemedFrameCheckBox::UPDATEIMAGE() {
  if (!ImagePart || !Theme) return;
  TCheckBoxState state = State;
  if (!SP_ASSERT(state <= CBS_CHECKED, "TThemedFrameCheckBox.UpdateImage: Unknown State"))
    state = CBS_UNCHECKED;
  const TCHECKBOXCONTROLSTATE controlState = GETCONTROLSTATE();
  const std::u16string tag = Theme->GETDRAWIMAGETAG(state, controlState);
  uint32_t ms = 0;
  if (!Theme->GETANIMATIONTIME(LastState, state, LastControlState, controlState, ms)) ms = 0;
  ImagePart->SETIMAGE(tag, ms);
  LastState = state;
  LastControlState = controlState;
}

void TThemedFrameCheckBox::DOCHECKEDCHANGE() {
  UPDATEIMAGE();
  TFrameCheckBox::DOCHECKEDCHANGE();
}

void TThemedFrameCheckBox::DOENABLECHANGE() {
  UPDATEIMAGE();
  TFrameCheckBox::DOENABLECHANGE();
}

void TThemedFrameCheckBox::SETHOT(bool value) {
  if (value == Hot) return;
  Hot = value;
  UPDATEIMAGE();
  REFRESH();
}

void TThemedFrameCheckBox::SETPRESSED(bool value) {
  if (value == Pressed) return;
  Pressed = value;
  UPDATEIMAGE();
  REFRESH();
}

void TThemedFrameCheckBox::DOMOUSE(mvInputTypes::TMouseData* mouse) {
  TFrameCheckBox::DOMOUSE(mouse);
  if (!mouse || !GETENABLED()) return;
  const bool inside =
      mouse->Pos.X >= 0 && mouse->Pos.X < Width && mouse->Pos.Y >= 0 && mouse->Pos.Y < Height;
  switch (mouse->Action) {
    case 0:
      SETHOT(inside);
      break;
    case 1:
      if (mouse->Button != 1) break;
      // A press with no move before it still lies over the control.
      SETHOT(inside);
      SETPRESSED(true);
      if (GETTABSTOP()) SETFOCUS();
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

void TThemedFrameCheckBox::DOMOUSELEAVE() {
  TFrameCheckBox::DOMOUSELEAVE();
  SETHOT(false);
}

void TThemedFrameCheckBox::DOPAINT(TDrawSurface* surface) {
  TFrameCheckBox::DOPAINT(surface);
  if (Focused && Caption && Theme && FocusSource && FocusSource->FOCUSVISIBLE())
    Theme->DRAWFOCUS(surface, ControlBounds(Caption));
}

int32_t TThemedFrameCheckBox::HITTEST(int32_t x, int32_t y) {
  if (!ImagePart) return 0;
  const TRect caption = ControlBounds(Caption);
  return mvThemedCheckBox::CheckLayoutHitTest(ControlBounds(ImagePart),
                                              Caption ? &caption : nullptr, CaptionLeft, x, y);
}

TFrameCheckBox* ALLOCTHEMEDCHECKBOX(TDrawFrame* frame, TControlStyles* styles) {
  if (!styles) styles = DEFCONTROLSTYLES;
  TCheckBoxTheme* theme = FINDTHEME<TCheckBoxTheme>(styles);
  if (!theme && styles && ALLOCCHECKBOXTHEME) theme = ALLOCCHECKBOXTHEME(styles);
  return new TThemedFrameCheckBox(frame, styles, theme);
}

namespace mvThemedCheckBox {

void InitUnit() {
  PreviousAllocFrameCheckBox = ALLOCFRAMECHECKBOX;
  ALLOCFRAMECHECKBOX = ALLOCTHEMEDCHECKBOX;
}

void DoneUnit() {
  ALLOCFRAMECHECKBOX = PreviousAllocFrameCheckBox;
  PreviousAllocFrameCheckBox = nullptr;
}

}  // namespace mvThemedCheckBox
}  // namespace sp
