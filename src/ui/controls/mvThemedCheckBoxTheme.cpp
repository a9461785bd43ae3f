/*
 * Gives check boxes their vector look: how large the control is, where glyph and caption lie, and
 * which picture stands for each state. The layout rests on one measure, the line height of the
 * styles' control font, so the size, text and image calculations must change together. A state
 * travels as text: GETDRAWIMAGETAG turns state and look into a tag, and GETDRAWIMAGE reads it back
 * through GETCHECKBOXSTATE before drawing.
 */
#include "ui/controls/mvThemedCheckBoxTheme.h"

#include <algorithm>
#include <cmath>

#include "base/core/AssertHook.h"
#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/images/mvImage.h"
#include "ui/controls/MVDRAWSURFACEUTILS.h"
#include "ui/controls/mvCtrlVectorDraw.h"
#include "ui/controls/mvDrawFrames.h"

namespace sp {

constinit THook<TAllocCheckBoxThemeFunc> ALLOCCHECKBOXTHEME = nullptr;

namespace {

constexpr double kDefaultPixelsPerInch = 96;

bool Contains(const std::u16string& tag, const char16_t* part) {
  return tag.find(part) != std::u16string::npos;
}

// The line height of the styles' control font as the frame measures it; 0 without either.
int32_t ControlLineHeight(TControlStyles* styles, TDrawFrame* frame) {
  // With 0 the layout still holds: the glyph keeps its minimum side of 13 before scaling, and a
  // caption on the right starts 4 pixels in.
  if (!styles || !frame) return 0;
  return frame->GETFONTMETRICS(styles->ControlFont).Height;
}

TCheckBoxTheme* DEFALLOCCHECKBOXTHEME(TControlStyles* styles) {
  // A theme joins the tag list of its styles when constructed and is freed with them; without
  // styles it would have no owner, so none is made.
  return styles ? new TCheckBoxTheme(styles) : nullptr;
}

}  // namespace

std::u16string VECTORTAGBASE(TCHECKBOXCONTROLSTATE controlState) {
  if (controlState & CBCS_DISABLED) return u"Disabled";
  const bool hot = controlState & CBCS_HOT;
  const bool pressed = controlState & CBCS_PRESSED;
  // Pressed needs both bits: look 6 gives Pressed, while hover alone (2) or a press without hover
  // (4) gives Hot.
  if (hot && pressed) return u"Pressed";
  if (hot || pressed) return u"Hot";
  return u"Normal";
}

void GETCHECKBOXSTATE(const std::u16string& tag, TCheckBoxState& state,
                      TCHECKBOXCONTROLSTATE& controlState) {
  controlState = 0;
  // Reading back loses a bit: look 6 is written as Pressed and returns as 4, without the hot bit.
  if (Contains(tag, u"Disabled")) controlState |= CBCS_DISABLED;
  if (Contains(tag, u"Hot")) controlState |= CBCS_HOT;
  if (Contains(tag, u"Pressed")) controlState |= CBCS_PRESSED;
  // The capital C matters: cbUnchecked does not contain cbChecked. A tag with neither prefix reads
  // as unchecked.
  if (Contains(tag, u"cbChecked"))
    state = CBS_CHECKED;
  else if (Contains(tag, u"cbNeutral"))
    state = CBS_MIXED;
  else
    state = CBS_UNCHECKED;
}

TSize VECTORCHECKSIZE(TControlStyles* styles, TDrawFrame* frame, TSize caption) {
  const int32_t m = ControlLineHeight(styles, frame);
  return {caption.cx + m + CHECKBOXSPACEWIDTH + CHECKBOXFOCUSFRAMESIZE, std::max(m, caption.cy)};
}

TRect VECTORCHECKTEXTRECT(TControlStyles* styles, TDrawFrame* frame, TSize size,
                          bool captionLeft, int32_t captionWidth) {
  const int32_t m = ControlLineHeight(styles, frame);
  TRect r{0, 0, 0, size.cy};
  if (captionLeft) {
    r.Right = size.cx - m - CHECKBOXSPACEWIDTH;
    // A 50 pixel caption with a 16 pixel line makes the control 72 wide: the caption ends at 72 -
    // 16 - 4 = 52 and starts at max(0, 2) = 2.
    r.Left = std::max(r.Right - captionWidth - CHECKBOXFOCUSFRAMESIZE, CHECKBOXFOCUSFRAMESIZE);
  } else {
    r.Left = CHECKBOXSPACEWIDTH + m;
    // With the same numbers the caption runs from 20 to min(72, 70) = 70, which leaves 2 pixels
    // for the focus frame at the right edge.
    r.Right = std::min(r.Left + captionWidth + CHECKBOXFOCUSFRAMESIZE,
                       size.cx - CHECKBOXFOCUSFRAMESIZE);
  }
  return r;
}

TRect VECTORCHECKIMAGERECT(TControlStyles* styles, TDrawFrame* frame, TSize size,
                           bool captionLeft) {
  double scale = frame ? frame->GETPIXELSPERINCH() / kDefaultPixelsPerInch : 0;
  // The negated comparison also catches NaN; a missing frame arrives here as 0.
  if (!(scale >= 0.00001)) scale = 1;
  // The frames measure fonts at the default resolution; the device's scale applies after.
  const int32_t h = ControlLineHeight(styles, frame);
  const int32_t side = int32_t(std::nearbyint(std::max(h - 2, 13) * scale));
  TRect r;
  // The added 1 puts an odd spare pixel above the glyph: side 13 in height 16 gives top 2 and
  // bottom 15.
  r.Top = (size.cy - side + 1) / 2;
  r.Bottom = r.Top + side;
  if (captionLeft) {
    r.Left = size.cx - side;
    r.Right = size.cx;
  } else {
    r.Left = 0;
    r.Right = side;
  }
  return r;
}

void VECTORDRAWFOCUS(TControlStyles* styles, TDrawSurface* surface, const TRect& r) {
  const TRect frame{r.Left - 1, r.Top, r.Right + 1, r.Bottom};
  DRAWFRAMEBRUSH(surface, frame, frame, styles ? styles->FocusPattern : nullptr);
}

TSize TCheckBoxTheme::GETCHEKBOXSIZE(TDrawFrame* frame, TSize caption) {
  return VECTORCHECKSIZE(Styles, frame, caption);
}

TRect TCheckBoxTheme::GETCHEKBOXTEXTRECT(TDrawFrame* frame, TSize size, bool captionLeft,
                                         int32_t captionWidth) {
  return VECTORCHECKTEXTRECT(Styles, frame, size, captionLeft, captionWidth);
}

TRect TCheckBoxTheme::GETCHEKBOXIMAGERECT(TDrawFrame* frame, TSize size, bool captionLeft) {
  return VECTORCHECKIMAGERECT(Styles, frame, size, captionLeft);
}

bool TCheckBoxTheme::GETANIMATIONTIME(TCheckBoxState, TCheckBoxState, TCHECKBOXCONTROLSTATE,
                                      TCHECKBOXCONTROLSTATE, uint32_t& ms) {
  ms = 0;
  return false;
}

std::u16string TCheckBoxTheme::GETDRAWIMAGETAG(TCheckBoxState state,
                                               TCHECKBOXCONTROLSTATE controlState) {
  // Indexed by the state's value, so the order must follow the enumeration. CBS_MIXED with the hot
  // bit gives "cbNeutral|Hot".
  static const char16_t* const kStates[] = {u"cbUnchecked|", u"cbNeutral|", u"cbChecked|"};
  std::u16string base = VECTORTAGBASE(controlState);
  if (!SP_ASSERT(state <= CBS_CHECKED, "TCheckBoxTheme.GetDrawImageTag: Unknown State"))
    return base;
  return kStates[state] + base;
}

TImage* TCheckBoxTheme::GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) {
  offset = {};
  if (size.cx == 0 || size.cy == 0 || !ALLOCIMAGEFROMBITMAP) return nullptr;
  TCheckBoxState state = CBS_UNCHECKED;
  TCHECKBOXCONTROLSTATE controlState = 0;
  GETCHECKBOXSTATE(tag, state, controlState);
  // Only the check state and the disabled bit reach the drawing, so Normal, Hot and Pressed give
  // the same glyph under different tags.
  const int32_t mode = state == CBS_CHECKED ? CBM_CHECKED
                       : state == CBS_MIXED ? CBM_MIXED
                                            : CBM_UNCHECKED;
  TDirectBitmap* bitmap =
      DRAW_CHECKBOX(Styles, size.cx, size.cy, mode, !(controlState & CBCS_DISABLED));
  return bitmap ? ALLOCIMAGEFROMBITMAP(bitmap, true, tag) : nullptr;
}

TImage* TCheckBoxTheme::GETHITTESTIMAGE(TSize, TPoint& offset) {
  offset = {};
  return nullptr;
}

bool TCheckBoxTheme::DRAWFOCUS(TDrawSurface* surface, const TRect& r) {
  VECTORDRAWFOCUS(Styles, surface, r);
  return true;
}

namespace mvThemedCheckBoxTheme {
void InitUnit() { ALLOCCHECKBOXTHEME = DEFALLOCCHECKBOXTHEME; }
void DoneUnit() { ALLOCCHECKBOXTHEME = nullptr; }
}  // namespace mvThemedCheckBoxTheme

}  // namespace sp
