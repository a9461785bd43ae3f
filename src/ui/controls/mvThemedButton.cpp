/*
 * Draws and drives a push button whose look comes from a theme. Input, focus and enable changes
 * set flags and end in REFRESH, which folds them into state bits; when the bits differ from
 * LastState it asks the theme for a tag and a fade time and hands both to Images. Images calls
 * back through the hooks set in the constructor for pictures, ticks and the end of a fade, and
 * DOPAINT draws its snapshot. Pictures hold for one size and theme, so a change of either empties
 * the caches.
 */
#include "ui/controls/mvThemedButton.h"

#include <algorithm>

#include "base/core/AssertHook.h"
#include "imaging/bitmaps/mvBitmapUtils.h"
#include "ui/controls/mvThemedAnimatedControl.h"

namespace sp {

using namespace mvThemedButtonTheme;

namespace {

// A null image, one without pixels and one with a zero side all count as nothing to show.
bool HasArea(TImage* image) {
  return image && image->Store && image->Params.Width > 0 && image->Params.Height > 0;
}

// The image must not be null. A 10 by 5 picture at (2, 3) gives {2, 3, 12, 8}.
TRect SnapshotRect(TImage* image, TPoint at) {
  return {at.X, at.Y, at.X + image->Params.Width, at.Y + image->Params.Height};
}

// Bits 0 and 1 of a size mode bound a length by the default length.
int32_t Bounded(int32_t length, TControlSizeModes mode, int32_t defaultLength) {
  // With both bits set the length becomes the default: for a default of 80, 50 is raised to 80 and
  // 120 is cut to 80. The order only works because both steps use the same bound.
  if (mode & 1) length = std::max(length, defaultLength);
  if (mode & 2) length = std::min(length, defaultLength);
  return length;
}

}  // namespace

TThemedFrameButton::TThemedFrameButton(TDrawFrame* frame, TControlStyles* styles,
                                       TButtonTheme* theme)
    : TFrameButton(frame, styles), Theme(theme), Images(new TThemedControlImages) {
  // The size is read when the hook runs, not when it is set, so a cached picture goes stale once
  // the button is resized; DOAFTERSETSIZE clears the cache for that reason.
  Images->OnNeedImage = [this](const std::u16string& tag, TPoint& offset, TImage*& image) {
    image = Theme ? Theme->GETDRAWIMAGE(tag, {Width, Height}, offset) : nullptr;
  };
  Images->OnStartAnimate = [this](TRefObject*) { STARTANIMATE(this); };
  Images->OnStopAnimate = [this](TRefObject*) { STOPANIMATE(this); };
  Images->OnDoneAnimate = [this](TRefObject*) { STARTPULSE(); };
  JOINFOCUSHELPER();
  // Comes last because sizing reads Theme and Images. Virtual calls made in a constructor reach
  // the overrides of this class, not those of a derived one.
  UPDATEBOUNDS();
}

void TThemedFrameButton::DISPOSE() {
  LEAVEFOCUSHELPER();
  // A running fade leaves the tick list while the root is still there.
  Images.Reset();
  HitTestImage.Reset();
  TFrameButton::DISPOSE();
}

void TThemedFrameButton::JOINFOCUSHELPER() {
  // Without a frame, a hook or a helper FocusTracker stays null, and FOCUSVISIBLE then answers
  // true.
  if (!Frame || !GETFOCUSHELPER) return;
  TFocusHelper* helper = GETFOCUSHELPER(this);
  if (!helper) return;
  FocusTracker = TRef<TFocusHelper>::Share(helper);
  FocusOwner = GETROOT();
  helper->ADD(CE_CHANGE, this);
}

void TThemedFrameButton::LEAVEFOCUSHELPER() {
  // Released after the unbinding: the reference keeps the helper alive until then.
  TRef<TFocusHelper> helper = std::move(FocusTracker);
  // The move above has already emptied FocusTracker, so a second call, as when DISPOSE follows
  // SETFRAME(nullptr), finds nothing to unbind.
  if (helper) helper->REMOVE(CE_CHANGE, this);
  FocusOwner = nullptr;
}

void TThemedFrameButton::SETFRAME(TDrawFrame* frame) {
  if (frame == Frame) return;
  // A fade or pulse that runs on goes on with the ticks of the new tree's notifier.
  TRootControl* oldRoot = GETROOTCONTROL(this);
  LEAVEFOCUSHELPER();
  TFrameButton::SETFRAME(frame);
  JOINFOCUSHELPER();
  MOVEANIMATIONTICKS(this, oldRoot, Images.get());
}

bool TThemedFrameButton::FOCUSVISIBLE() { return !FocusTracker || FocusTracker->FOCUSVISIBLE(); }

void TThemedFrameButton::EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) {
  TFrameButton::EVENTPROC(Sender, EventId, Param);
  // The event arrives with the root as its sender, hence the comparison with FocusOwner. The null
  // test keeps a null sender from matching after the button has left its tree.
  if (EventId == CE_CHANGE && FocusOwner && Sender == FocusOwner) REFRESH();
}

TThemedFrameButton::TButtonState TThemedFrameButton::GETBUTTONSTATE() {
  TButtonState state = 0;
  if (!GETENABLED()) state |= BS_DISABLED;
  if (ISVISUALDEFAULT()) state |= BS_DEFAULT;
  if (Focused && FOCUSVISIBLE()) state |= BS_FOCUSED;
  if (Pressed || KeyPressed) state |= BS_PRESSED;
  // Dragging off with the mouse held clears Hot, so 16 | 8 = 24 drops to 8 and the button looks
  // raised again; dragging back restores 24.
  if (MousePressed && Hot)
    state |= BS_PRESSED | BS_HOT;
  else if (MousePressed || Hot)
    state |= BS_HOT;
  return state;
}

void TThemedFrameButton::SETHOT(bool value) {
  if (uint8_t(value) == Hot) return;
  Hot = value;
  // The caption may have to move too: with the mouse held, a change of Hot switches BS_PRESSED,
  // and the client rectangle depends on that bit.
  UPDATECAPTION();
  REFRESH();
}

void TThemedFrameButton::SETMOUSEPRESSED(bool value) {
  if (uint8_t(value) == MousePressed) return;
  MousePressed = value;
  UPDATECAPTION();
  REFRESH();
}

void TThemedFrameButton::SETKEYPRESSED(bool value) {
  if (uint8_t(value) == KeyPressed) return;
  KeyPressed = value;
  UPDATECAPTION();
  REFRESH();
}

// ----- Picture ------------------------------------------------------------------------------------

void TThemedFrameButton::REFRESH() {
  if (!Frame || !Images || !Theme) return;
  const TButtonState state = GETBUTTONSTATE();
  TImage* image = nullptr;
  TPoint at;
  // The same state never restarts a fade, which lets DOANIMATE call REFRESH on each tick just to
  // repaint. Without a snapshot the picture is set again even though the state is unchanged.
  if (state == LastState && Images->GETSNAPSHOT(image, at)) {
    INVALIDATERECT(SnapshotRect(image, at));
    return;
  }
  uint32_t time = 0;
  if (!Theme->GETANIMATIONTIME(LastState, state, time)) time = 0;
  // Stored first: a change that happens at once ends in STARTPULSE, which reads it.
  LastState = state;
  Images->SETIMAGE(Theme->GETDRAWIMAGETAG(state), time, false);
  // Images is tested again because SETIMAGE can run the hooks back into the button.
  if (Images && Images->GETSNAPSHOT(image, at)) INVALIDATERECT(SnapshotRect(image, at));
}

void TThemedFrameButton::STARTPULSE() {
  if (StartingPulse || !Images || !Theme) return;
  // Focus is masked out, so states 2 and 6 may pulse while 10, default and hot, may not.
  if ((LastState & ~BS_FOCUSED) != BS_DEFAULT) return;
  uint32_t time = 0;
  if (!Theme->GETANIMATIONTIME(BS_DEFAULT, BS_ANIMATED, time) || time == 0) return;
  const std::u16string tag = Theme->GETDRAWIMAGETAG(BS_ANIMATED | (LastState & BS_FOCUSED));
  // Only a pulse that will run starts: a change at once would end here again, without end.
  TImage* target = nullptr;
  TImage* shown = nullptr;
  TPoint at;
  Images->NEEDIMAGE(tag, at, target);
  if (!HasArea(target) || !Images->GETSNAPSHOT(shown, at) || !HasArea(shown)) return;
  // LastState stays as it was, so REFRESH sees no change during the pulse and leaves it running,
  // and the next OnDoneAnimate can start another. The flag stops a done event raised inside
  // SETIMAGE from entering here again.
  StartingPulse = true;
  Images->SETIMAGE(tag, time, true);
  StartingPulse = false;
}

void TThemedFrameButton::DOANIMATE() {
  TFrameButton::DOANIMATE();
  if (!Images) return;
  Images->ANIMATE();
  REFRESH();
}

void TThemedFrameButton::DOPAINT(TDrawSurface* surface) {
  TImage* image = nullptr;
  TPoint at;
  // Painting fetches nothing: REFRESH must have given Images a picture beforehand.
  if (!SP_ASSERT(Images && Images->GETSNAPSHOT(image, at), "TThemedFrameButton.DoPaint: no image") ||
      !surface)
    return;
  surface->DRAWIMAGE(image, SnapshotRect(image, at), at.X, at.Y);
}

void TThemedFrameButton::DODEVTHEMECHANGE() {
  if (Images) Images->CLEAR();
  HitTestImage.Reset();
  HitTestFetched = false;
  // Goes through the size modes again, as the new theme may have another default size. The caption
  // is placed separately below in case the size stays the same.
  UPDATEBOUNDS();
  UPDATECAPTION();
  REFRESH();
}

// ----- Input --------------------------------------------------------------------------------------

void TThemedFrameButton::DOMOUSE(mvInputTypes::TMouseData* mouse) {
  TFrameButton::DOMOUSE(mouse);
  if (!mouse || !GETENABLED()) return;
  switch (mouse->Action) {
    case 0:
      SETHOT(mouse->HitCode != 0);
      break;
    case 1:
      // A press doesn't set Hot itself; it relies on an earlier move having done so.
      if (mouse->Button != 1 || !Hot) break;
      SETMOUSEPRESSED(true);
      if (TabStop) SETFOCUS();
      break;
    case 2:
      if (mouse->Button != 1 || !MousePressed) break;
      // Cleared before CLICK, so whatever the click runs finds the button released. A release off
      // the button clears the press without a click.
      SETMOUSEPRESSED(false);
      if (Hot) CLICK();
      break;
    default:
      break;
  }
}

void TThemedFrameButton::DOMOUSELEAVE() {
  TFrameButton::DOMOUSELEAVE();
  // MousePressed is kept, so returning with the mouse still held shows the press again and a
  // release then clicks.
  SETHOT(false);
}

void TThemedFrameButton::DOKEYBOARD(TKeyboardData* data) {
  TFrameButton::DOKEYBOARD(data);
  if (!data || data->Handled || data->Key != 32 || !GETENABLED()) return;
  // A repeated down is marked handled again but changes nothing, as SETKEYPRESSED ignores an equal
  // value.
  if (data->Action == 1) {
    data->Handled = 1;
    SETKEYPRESSED(true);
  } else if (data->Action == 0 && KeyPressed) {
    data->Handled = 1;
    SETKEYPRESSED(false);
    CLICK();
  }
}

void TThemedFrameButton::DOFOCUSCHANGE() {
  if (!Focused) {
    // Clearing the flag here means a space released after the focus has gone finds no press and
    // doesn't click.
    SETKEYPRESSED(false);
    SETMOUSEPRESSED(false);
  }
  TFrameButton::DOFOCUSCHANGE();
}

void TThemedFrameButton::DOENABLECHANGE() {
  TFrameButton::DOENABLECHANGE();
  // GETCONTROLFONT gives another text colour while disabled, so the font has to be announced again
  // before the repaint.
  PERFORMCONTROLFONTCHANGE();
  REFRESH();
}

TFontParams TThemedFrameButton::GETCONTROLFONT() {
  TFontParams font = TFrameButton::GETCONTROLFONT();
  if (!GETENABLED() && Styles) {
    const TFColorA shadow = Styles->ShadowColor;
    font.Colors.Text = FCOLOR(shadow.R, shadow.G, shadow.B);
  }
  return font;
}

int32_t TThemedFrameButton::HITTEST(int32_t x, int32_t y) {
  if (!HitTestFetched && Theme) {
    // Set even if the theme answers nil, so a theme without a hit-test picture is asked once and
    // not on every mouse move.
    HitTestFetched = true;
    HitTestImage.Reset(Theme->GETHITTESTIMAGE({Width, Height}, HitTestOffset));
  }
  if (HitTestImage)
    return IMAGEHITTEST(HitTestImage.get(), x + HitTestOffset.X, y + HitTestOffset.Y);
  return TFrameButton::HITTEST(x, y);
}

// ----- Sizing -------------------------------------------------------------------------------------

TSize TThemedFrameButton::DEFAULTSIZE() {
  return Frame && Theme ? Theme->GETDEFAULTSIZE(Frame) : TSize{Width, Height};
}

void TThemedFrameButton::DOADJUSTSIZE(int32_t& width, int32_t& height) {
  TFrameButton::DOADJUSTSIZE(width, height);
  if (!Frame || !Theme) return;
  const TSize d = DEFAULTSIZE();
  // Bit 2 takes the length from the caption before the bounds apply. With TButtonTheme a caption
  // 40 wide needs 40 + 18 = 58; mode 4 keeps 58, while mode 5 with a default of 80 gives 80. Width
  // is settled first because the caption's height depends on it.
  if (HSizeMode & 4) width = Theme->GETBUTTONWIDTH(Caption ? Caption->GETREQUIREDWIDTH() : 0);
  width = Bounded(width, HSizeMode, d.cx);
  if (VSizeMode & 4)
    height = Theme->GETBUTTONHEIGHT(Caption ? Caption->GETREQUIREDHEIGHT(width) : 0);
  height = Bounded(height, VSizeMode, d.cy);
}

int32_t TThemedFrameButton::GETREQUIREDWIDTH() {
  if (!Frame || !Theme) return Width;
  const int32_t width = Theme->GETBUTTONWIDTH(Caption ? Caption->GETREQUIREDWIDTH() : 0);
  return Bounded(width, HSizeMode, DEFAULTSIZE().cx);
}

int32_t TThemedFrameButton::GETREQUIREDHEIGHT(int32_t width) {
  if (!Frame || !Theme) return Height;
  const TSize d = DEFAULTSIZE();
  // Both bounds pin the height to the default, so the caption needn't be measured.
  if ((VSizeMode & 3) == 3) return d.cy;
  // The caption has only the client width to lay itself out in: 100 leaves 82 with TButtonTheme's
  // frames of 9.
  const TRect client = Theme->GETCLIENTRECT(0, {width, d.cy});
  const int32_t height =
      Theme->GETBUTTONHEIGHT(Caption ? Caption->GETREQUIREDHEIGHT(client.Width()) : 0);
  return Bounded(height, VSizeMode, d.cy);
}

void TThemedFrameButton::SETHSIZEMODE(TControlSizeModes mode) {
  TFrameButton::SETHSIZEMODE(mode);
  UPDATEBOUNDS();
}

void TThemedFrameButton::SETVSIZEMODE(TControlSizeModes mode) {
  TFrameButton::SETVSIZEMODE(mode);
  UPDATEBOUNDS();
}

void TThemedFrameButton::DOCAPTIONCHANGE() {
  TFrameButton::DOCAPTIONCHANGE();
  UPDATEBOUNDS();
  // The size may stay as it is: a new caption is placed all the same.
  UPDATECAPTION();
}

void TThemedFrameButton::UPDATECAPTION() {
  if (!Theme) return;
  if (!Caption) {
    Baseline = -1;
    return;
  }
  const TRect r = Theme->GETCLIENTRECT(GETBUTTONSTATE(), {Width, Height});
  Caption->SETORIGIN(r.Left, r.Top);
  Caption->SETSIZE(r.Width(), r.Height());
  // The caption's baseline is moved into button coordinates: 12 with a top of 6 gives 18, or 19
  // while pressed in TButtonTheme. A negative one means none and becomes -1.
  Baseline = Caption->Baseline >= 0 ? Caption->Baseline + r.Top : -1;
}

void TThemedFrameButton::DOAFTERSETSIZE() {
  if (Images) Images->CLEAR();
  HitTestImage.Reset();
  HitTestFetched = false;
  UPDATECAPTION();
  TFrameButton::DOAFTERSETSIZE();
}

// ----- Allocator ----------------------------------------------------------------------------------

namespace mvThemedButton {

namespace {
TAllocFrameButtonFunc gPrevious = nullptr;
}  // namespace

TFrameButton* ALLOCTHEMEDBUTTON(TDrawFrame* frame, TControlStyles* styles) {
  if (!styles) styles = DEFCONTROLSTYLES;
  // The theme lives in the styles' tags: without styles nobody would own it.
  if (!SP_ASSERT(styles != nullptr, "AllocThemedButton: no control styles")) return nullptr;
  // An existing theme is reused, so buttons made with the same styles share it.
  TButtonTheme* theme = FINDTHEME<TButtonTheme>(styles);
  if (!theme && ALLOCBUTTONTHEME) theme = ALLOCBUTTONTHEME(styles);
  if (!SP_ASSERT(theme != nullptr, "AllocThemedButton: no button theme")) return nullptr;
  return new TThemedFrameButton(frame, styles, theme);
}

void InitUnit() {
  gPrevious = ALLOCFRAMEBUTTON;
  ALLOCFRAMEBUTTON = ALLOCTHEMEDBUTTON;
}

void DoneUnit() {
  // The hook is put back only while it still holds this unit's allocator; one installed later is
  // left in place.
  if (static_cast<TAllocFrameButtonFunc>(ALLOCFRAMEBUTTON) == ALLOCTHEMEDBUTTON)
    ALLOCFRAMEBUTTON = gPrevious;
  gPrevious = nullptr;
}

}  // namespace mvThemedButton
}  // namespace sp
