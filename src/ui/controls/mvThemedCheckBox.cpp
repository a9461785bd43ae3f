/*
 * Implements check boxes and radio buttons with one template, whose TKind argument supplies what
 * differs: the state, the size, the glyph and caption rectangles and whether a press takes the
 * focus. The control owns the logic and a child part shows the glyph: changes of state or input
 * run UPDATEIMAGE, which gives the part a tag and a fade time, and the part asks back through
 * GETGLYPHIMAGE for the picture. Events from the part, the caption and the focus helper come in
 * through EVENTPROC. UPDATESIZE settles the size and REALIGN places both children in it.
 */
#include "ui/controls/mvThemedCheckBox.h"

#include <algorithm>

#include "base/core/AssertHook.h"
#include "ui/controls/mvInputTypes.h"

namespace sp {

namespace {

TAllocFrameCheckBoxFunc PreviousAllocFrameCheckBox = nullptr;

// Rectangles hold their left and top edges, not their right and bottom ones.
bool PtIn(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// The hit code of a glyph and caption layout; no caption for nil.
int32_t CheckLayoutHitTest(const TRect& image, const TRect* caption, bool captionLeft, int32_t x,
                           int32_t y) {
  // The codes are 2 for the glyph, 3 for the caption, 1 for the gap between them and 0 for a miss.
  // The glyph is tested first and wins where the two overlap.
  if (PtIn(image, x, y)) return 2;
  if (!caption) return 0;
  if (PtIn(*caption, x, y)) return 3;
  // The gap spans the taller of the two. A glyph {0, 2, 13, 15} and a caption {17, 0, 60, 16} on
  // its right give {13, 0, 17, 16}, so (15, 5) answers 1, while (5, 1), just above the glyph,
  // answers 0.
  const TRect gap{captionLeft ? caption->Right : image.Right, std::min(image.Top, caption->Top),
                  captionLeft ? image.Left : caption->Left,
                  std::max(image.Bottom, caption->Bottom)};
  return PtIn(gap, x, y) ? 1 : 0;
}

void PlaceChild(TFrameControl* child, const TRect& r) {
  child->SETORIGIN(r.Left, r.Top);
  child->SETSIZE(r.Width(), r.Height());
}

}  // namespace

namespace mvThemedCheckBox {
TRect ControlBounds(TFrameControl* control) {
  // The empty rectangle for null lets callers pass a child that may not exist; PtIn finds no point
  // in it.
  if (!control) return {};
  const TPoint o = control->GETORIGIN();
  return {o.X, o.Y, o.X + control->Width, o.Y + control->Height};
}
}  // namespace mvThemedCheckBox

using mvThemedCheckBox::ControlBounds;

// ----- TCheckBoxImage -----------------------------------------------------------------------------

TCheckBoxImage::TCheckBoxImage(TDrawFrame* frame, TCheckGlyphOwner* owner)
    : TThemedControlAnimatedPart(frame), Owner(owner) {}

// The part never claims a point itself; the control's own HITTEST covers the glyph's area.
int32_t TCheckBoxImage::HITTEST(int32_t, int32_t) { return 0; }

// The part doesn't choose its own place: the owner lays out glyph and caption together, since each
// one's position depends on the other.
void TCheckBoxImage::UPDATEBOUNDS() {
  if (Owner) Owner->REALIGN();
}

void TCheckBoxImage::UPDATEIMAGE() {
  if (Owner) Owner->UPDATEIMAGE();
}

void TCheckBoxImage::NEEDIMAGE(const std::u16string& tag, TPoint& offset, TImage*& image) {
  offset = {};
  image = Owner ? Owner->GETGLYPHIMAGE(tag, {Width, Height}, offset) : nullptr;
}

// ----- TThemedCheckControl ------------------------------------------------------------------------

TCheckBoxState TCheckBoxKind::STATE(TFrameCheckBox* control) {
  // A state above CBS_CHECKED is reported and then shown as unchecked, so the theme is only asked
  // about states up to CBS_CHECKED.
  if (!SP_ASSERT(control->State <= CBS_CHECKED, "TThemedFrameCheckBox.UpdateImage: Unknown State"))
    return CBS_UNCHECKED;
  return control->State;
}

template <class TKind>
TThemedCheckControl<TKind>::TThemedCheckControl(TDrawFrame* frame, TControlStyles* styles,
                                                TTheme* theme)
    : TStd(frame, styles), Theme(theme) {
  if (TDrawFrame* partFrame = this->ADDFRAME()) {
    ImagePart = new TCheckBoxImage(partFrame, this);
    // ImagePart is a plain pointer; this event lets EVENTPROC clear it when the part is disposed
    // of, and the other methods test it before use.
    ImagePart->GETEVENTS()->ADD(CE_DISPOSING, this);
  }
  if (GETFOCUSHELPER) FocusSource = TRef<TFocusHelper>::Share(GETFOCUSHELPER(this));
  if (FocusSource) FocusSource->ADD(1, this);
  UPDATESIZE();
}

template <class TKind>
void TThemedCheckControl<TKind>::DISPOSE() {
  TStd::DISPOSE();
  FocusSource.Reset();
}

template <class TKind>
TFrameCaption* TThemedCheckControl<TKind>::GETCAPTION() {
  // Made on the first call only. Painting, placing and hit tests read the field instead, so a
  // control nobody gave a caption stays without one.
  if (!Caption) Caption = MAKEBUTTONCAPTION(this, this->Styles.get());
  return Caption;
}

template <class TKind>
void TThemedCheckControl<TKind>::EVENTPROC(TRefObject* Sender, int32_t EventId,
                                           TRefObject* Param) {
  TStd::EVENTPROC(Sender, EventId, Param);
  if (Caption && Sender == Caption) {
    if (EventId == CE_CHANGE) {
      // The size comes first because REALIGN lays out within the current Width and Height. REALIGN
      // is called even so, as a new caption may leave the size unchanged.
      UPDATESIZE();
      REALIGN();
      this->REFRESH();
    } else if (EventId == CE_DISPOSING) {
      Caption = nullptr;
    }
  } else if (ImagePart && Sender == ImagePart) {
    if (EventId == CE_DISPOSING) ImagePart = nullptr;
  } else if (EventId == 1 && FocusSource && Sender == this->GETROOT()) {
    // The focus helper's owner tells that focus frames were shown or hidden.
    this->REFRESH();
  }
}

template <class TKind>
void TThemedCheckControl<TKind>::DOADJUSTSIZE(int32_t& width, int32_t& height) {
  if (Theme) {
    // Sizing never makes the caption: without one it measures (0, 0).
    TSize caption{};
    if (Caption) {
      // With AutoSize the caption's wish sets the width. Otherwise the width stays as given, and
      // the caption's present width decides how tall the control must be.
      caption.cx = this->AutoSize ? Caption->GETREQUIREDWIDTH() : Caption->Width;
      caption.cy = Caption->GETREQUIREDHEIGHT(caption.cx);
    }
    const TSize size = TKind::SIZE(Theme, this->Frame, caption);
    if (this->AutoSize) width = size.cx;
    height = size.cy;
  }
  TStd::DOADJUSTSIZE(width, height);
}

template <class TKind>
void TThemedCheckControl<TKind>::REALIGN() {
  if (!Theme) return;
  const TSize size{this->Width, this->Height};
  if (ImagePart) PlaceChild(ImagePart, TKind::IMAGERECT(Theme, this->Frame, size, CaptionLeft));
  if (Caption)
    PlaceChild(Caption, TKind::TEXTRECT(Theme, this->Frame, size, CaptionLeft,
                                        Caption->GETREQUIREDWIDTH()));
}

template <class TKind>
TCHECKBOXCONTROLSTATE TThemedCheckControl<TKind>::GETCONTROLSTATE() {
  // Disabled hides both other flags, so a control disabled while hot or pressed shows neither.
  if (!this->GETENABLED()) return CBCS_DISABLED;
  return (Pressed ? CBCS_PRESSED : 0) | (Hot ? CBCS_HOT : 0);
}

template <class TKind>
void TThemedCheckControl<TKind>::UPDATEIMAGE() {
  if (!ImagePart || !Theme) return;
  const TState state = TKind::STATE(this);
  const TCHECKBOXCONTROLSTATE controlState = GETCONTROLSTATE();
  const std::u16string tag = Theme->GETDRAWIMAGETAG(state, controlState);
  uint32_t ms = 0;
  // The theme compares the old pair of states with the new one; if it grants no fade, the time is
  // forced to 0.
  if (!Theme->GETANIMATIONTIME(LastState, state, LastControlState, controlState, ms)) ms = 0;
  ImagePart->SETIMAGE(tag, ms);
  // Stored only after the theme has compared: set earlier, old and new would be equal and no
  // change could be told apart.
  LastState = state;
  LastControlState = controlState;
}

template <class TKind>
TImage* TThemedCheckControl<TKind>::GETGLYPHIMAGE(const std::u16string& tag, TSize size,
                                                  TPoint& offset) {
  offset = {};
  return Theme ? Theme->GETDRAWIMAGE(tag, size, offset) : nullptr;
}

template <class TKind>
void TThemedCheckControl<TKind>::DOCHECKEDCHANGE() {
  UPDATEIMAGE();
  TStd::DOCHECKEDCHANGE();
}

template <class TKind>
void TThemedCheckControl<TKind>::DOENABLECHANGE() {
  UPDATEIMAGE();
  TStd::DOENABLECHANGE();
}

template <class TKind>
void TThemedCheckControl<TKind>::SETHOT(bool value) {
  if (value == Hot) return;
  Hot = value;
  UPDATEIMAGE();
  this->REFRESH();
}

template <class TKind>
void TThemedCheckControl<TKind>::SETPRESSED(bool value) {
  if (value == Pressed) return;
  Pressed = value;
  UPDATEIMAGE();
  this->REFRESH();
}

template <class TKind>
void TThemedCheckControl<TKind>::DOMOUSE(mvInputTypes::TMouseData* mouse) {
  TStd::DOMOUSE(mouse);
  if (!mouse || !this->GETENABLED()) return;
  // Inside means anywhere in the control's bounds, wider than HITTEST, which only knows the glyph,
  // the caption and the gap.
  const bool inside = PtIn({0, 0, this->Width, this->Height}, mouse->Pos.X, mouse->Pos.Y);
  switch (mouse->Action) {
    case 0:
      SETHOT(inside);
      break;
    case 1:
      if (mouse->Button != 1) break;
      // Set here as well, so a press that no move came before can still end in a click.
      SETHOT(inside);
      SETPRESSED(true);
      if (TKind::FOCUSONPRESS(this)) this->SETFOCUS();
      break;
    case 2:
      if (mouse->Button != 1 || !Pressed) break;
      // Cleared before CLICK, so whatever the click runs sees the control released. Hot, from the
      // last move, press or leave, decides whether the release counts.
      SETPRESSED(false);
      if (Hot) this->CLICK();
      break;
    default:
      break;
  }
}

template <class TKind>
void TThemedCheckControl<TKind>::DOMOUSELEAVE() {
  TStd::DOMOUSELEAVE();
  // Pressed stays set, so coming back with the mouse held and releasing there still clicks.
  SETHOT(false);
}

template <class TKind>
void TThemedCheckControl<TKind>::DOPAINT(TDrawSurface* surface) {
  TStd::DOPAINT(surface);
  // The focus mark goes around the caption, so a control without one shows none; nor does one
  // without a focus helper.
  if (this->Focused && Caption && Theme && FocusSource && FocusSource->FOCUSVISIBLE())
    Theme->DRAWFOCUS(surface, ControlBounds(Caption));
}

template <class TKind>
int32_t TThemedCheckControl<TKind>::HITTEST(int32_t x, int32_t y) {
  if (!ImagePart) return 0;
  const TRect caption = ControlBounds(Caption);
  return CheckLayoutHitTest(ControlBounds(ImagePart), Caption ? &caption : nullptr, CaptionLeft,
                            x, y);
}

// The member bodies exist only in this source file, so each kind in use has to be instantiated
// here, and a new kind without its own line would fail to link.
template class TThemedCheckControl<TCheckBoxKind>;
template class TThemedCheckControl<TRadioButtonKind>;

// ----- Allocation ---------------------------------------------------------------------------------

TFrameCheckBox* ALLOCTHEMEDCHECKBOX(TDrawFrame* frame, TControlStyles* styles) {
  if (!styles) styles = DEFCONTROLSTYLES;
  TCheckBoxTheme* theme = FINDTHEME<TCheckBoxTheme>(styles);
  // A new theme is made only when the styles hold none, so controls with the same styles share
  // one. The result may still be null, which sizing, REALIGN and UPDATEIMAGE test for.
  if (!theme && styles && ALLOCCHECKBOXTHEME) theme = ALLOCCHECKBOXTHEME(styles);
  return new TThemedFrameCheckBox(frame, styles, theme);
}

namespace mvThemedCheckBox {

void InitUnit() {
  // Saved before the hook is overwritten, because DoneUnit puts this value back.
  PreviousAllocFrameCheckBox = ALLOCFRAMECHECKBOX;
  ALLOCFRAMECHECKBOX = ALLOCTHEMEDCHECKBOX;
}

void DoneUnit() {
  ALLOCFRAMECHECKBOX = PreviousAllocFrameCheckBox;
  PreviousAllocFrameCheckBox = nullptr;
}

}  // namespace mvThemedCheckBox
}  // namespace sp
