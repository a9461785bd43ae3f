/*
 * Draws and measures radio buttons in the vector look. Sizes, text and image rectangles and the
 * focus frame come straight from the shared vector check helpers, so only the tag and the glyph
 * are specific to radio buttons. A look travels as text: GETDRAWIMAGETAG writes checked and
 * control state into a tag, and GETDRAWIMAGE reads them back through GETRADIOBUTTONSTATE, so the
 * two must keep the same spelling.
 */
#include "ui/controls/mvThemedRadioButtonTheme.h"

#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/images/mvImage.h"
#include "ui/controls/mvCtrlVectorDraw.h"

namespace sp {

constinit THook<TAllocRadioButtonThemeFunc> ALLOCRADIOBUTTONTHEME = nullptr;

namespace {
TRadioButtonTheme* DEFALLOCRADIOBUTTONTHEME(TControlStyles* styles) {
  return styles ? new TRadioButtonTheme(styles) : nullptr;
}
}  // namespace

void GETRADIOBUTTONSTATE(const std::u16string& tag, bool& checked,
                         TCHECKBOXCONTROLSTATE& controlState) {
  // The look is read as for a check box tag; only the checked test differs.
  TCheckBoxState ignored = 0;
  GETCHECKBOXSTATE(tag, ignored, controlState);
  // The capital C matters: rbUnchecked holds "checked" in lower case only, so the search finds
  // nothing there and the button counts as unchecked.
  checked = tag.find(u"rbChecked") != std::u16string::npos;
}

TSize TRadioButtonTheme::GETRADIOBUTTONSIZE(TDrawFrame* frame, TSize caption) {
  return VECTORCHECKSIZE(Styles, frame, caption);
}

TRect TRadioButtonTheme::GETRADIOBUTTONTEXTRECT(TDrawFrame* frame, TSize size, bool captionLeft,
                                                int32_t captionWidth) {
  return VECTORCHECKTEXTRECT(Styles, frame, size, captionLeft, captionWidth);
}

TRect TRadioButtonTheme::GETRADIOBUTTONIMAGERECT(TDrawFrame* frame, TSize size,
                                                 bool captionLeft) {
  return VECTORCHECKIMAGERECT(Styles, frame, size, captionLeft);
}

bool TRadioButtonTheme::GETANIMATIONTIME(bool, bool, TCHECKBOXCONTROLSTATE,
                                         TCHECKBOXCONTROLSTATE, uint32_t& ms) {
  ms = 0;
  return false;
}

std::u16string TRadioButtonTheme::GETDRAWIMAGETAG(bool checked,
                                                  TCHECKBOXCONTROLSTATE controlState) {
  return (checked ? u"rbChecked" : u"rbUnchecked") + VECTORTAGBASE(controlState);
}

TImage* TRadioButtonTheme::GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) {
  offset = {};
  // The hook is tested before anything is drawn, because without it a finished bitmap could not be
  // turned into an image and would have no taker.
  if (size.cx == 0 || size.cy == 0 || !ALLOCIMAGEFROMBITMAP) return nullptr;
  bool checked = false;
  TCHECKBOXCONTROLSTATE controlState = 0;
  GETRADIOBUTTONSTATE(tag, checked, controlState);
  TDirectBitmap* bitmap =
      DRAW_RADIOBTN(Styles, size.cx, size.cy, !(controlState & CBCS_DISABLED), checked);
  return bitmap ? ALLOCIMAGEFROMBITMAP(bitmap, true, tag) : nullptr;
}

TImage* TRadioButtonTheme::GETHITTESTIMAGE(TSize, TPoint& offset) {
  offset = {};
  return nullptr;
}

bool TRadioButtonTheme::DRAWFOCUS(TDrawSurface* surface, const TRect& r) {
  VECTORDRAWFOCUS(Styles, surface, r);
  return true;
}

namespace mvThemedRadioButtonTheme {
void InitUnit() { ALLOCRADIOBUTTONTHEME = DEFALLOCRADIOBUTTONTHEME; }
void DoneUnit() { ALLOCRADIOBUTTONTHEME = nullptr; }
}  // namespace mvThemedRadioButtonTheme

}  // namespace sp
