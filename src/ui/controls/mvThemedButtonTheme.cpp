/*
 * Supplies the plain look of the push button: its sizes, its caption rectangle and its pictures,
 * painted as nested one-pixel frames in the styles' colours. The button turns its state into a tag
 * with GETDRAWIMAGETAG and later asks GETDRAWIMAGE for that tag, which reads the state back with
 * GETBUTTONSTATE. The tag is all that passes between them, so a word added to one method must be
 * known to the other.
 */
#include "ui/controls/mvThemedButtonTheme.h"

#include <cmath>

#include "base/core/AssertHook.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/bitmaps/mvBitmapUtils.h"
#include "imaging/text/mvTextElement.h"

namespace sp {

using namespace mvThemedButtonTheme;

constinit THook<TAllocButtonThemeFunc> ALLOCBUTTONTHEME = nullptr;

namespace {
bool Has(const std::u16string& tag, const char16_t* word) {
  return tag.find(word) != std::u16string::npos;
}
}  // namespace

TButtonTheme::TButtonState TButtonTheme::GETBUTTONSTATE(const std::u16string& tag) {
  if (Has(tag, u"Disabled")) return BS_DISABLED;
  TButtonState state = 0;
  // "DefaultedFocused" gives 2 | 4 = 6. A tag with none of the words, such as "Invalid", gives 0
  // and is drawn as the normal picture.
  if (Has(tag, u"Normal"))
    state = 0;
  else if (Has(tag, u"Pressed"))
    state = BS_PRESSED;
  else if (Has(tag, u"Defaulted"))
    state = BS_DEFAULT;
  else if (Has(tag, u"Hot"))
    state = BS_HOT;
  if (Has(tag, u"Focused")) state |= BS_FOCUSED;
  return state;
}

TSize TButtonTheme::GETDEFAULTSIZE(TDrawFrame* frame) {
  if (!SP_ASSERT(frame != nullptr, "TButtonTheme.GetDefaultSize: no frame")) return {};
  const TFontParams font = Styles ? Styles->ControlFont : TFontParams{};
  TRef<TTextElement> sample(frame->MAKETEXTELEMENT(u"Wg", font, 2));
  if (!sample) return {2 * PUSHBUTTONFRAMESIZE.cx, 2 * PUSHBUTTONFRAMESIZE.cy};
  // Halves round to even, the processor's default.
  const int32_t width = int32_t(std::nearbyint(double(sample->GETTEXTWIDTH()) *
                                               double(PUSHBUTTONWIDTHASPECT)));
  // A sample 24 wide gives 91.5, rounded to 92, and with the frames 92 + 18 = 110.
  return {width + 2 * PUSHBUTTONFRAMESIZE.cx,
          sample->GETFONTSIZE().Height + 2 * PUSHBUTTONFRAMESIZE.cy};
}

TRect TButtonTheme::GETCLIENTRECT(TButtonState state, TSize size) {
  TRect r{PUSHBUTTONFRAMESIZE.cx, PUSHBUTTONFRAMESIZE.cy, size.cx - PUSHBUTTONFRAMESIZE.cx,
          size.cy - PUSHBUTTONFRAMESIZE.cy};
  // Both edges move, so the size stays the same: a 100 by 30 button has {9, 6, 91, 24}, and {10,
  // 7, 92, 25} while pressed.
  if (state & BS_PRESSED) r = {r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
  return r;
}

std::u16string TButtonTheme::GETDRAWIMAGETAG(TButtonState state) {
  if (state & BS_ANIMATED) return u"Invalid";
  if (state & BS_DISABLED) return u"Disabled";
  // One word wins, so a default button under the pointer, 2 | 8, is still "Defaulted" and looks
  // the same as without the pointer.
  std::u16string tag = state & BS_PRESSED   ? u"Pressed"
                       : state & BS_DEFAULT ? u"Defaulted"
                       : state & BS_HOT     ? u"Hot"
                                            : u"Normal";
  if (state & BS_FOCUSED) tag.append(u"Focused");
  return tag;
}

bool TButtonTheme::GETANIMATIONTIME(TButtonState from, TButtonState to, uint32_t& time) {
  (void)from, (void)to;
  // With no time granted REFRESH changes pictures at once and STARTPULSE gives up, so a button
  // with this theme doesn't pulse.
  time = 0;
  return false;
}

TImage* TButtonTheme::GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) {
  offset = {};
  if (size.cx <= 0 || size.cy <= 0 || !Styles || !ALLOCIMAGEFROMBITMAP) return nullptr;
  TSysBitmap* bitmap = ALLOCSYSBITMAP(size.cx, size.cy, PF_BGR8);
  if (!bitmap) return nullptr;
  const TButtonState state = GETBUTTONSTATE(tag);
  const TControlStyles& s = *Styles;
  const TRect all = bitmap->BOUNDS();
  TRect r = all;
  // Each call paints one ring and shrinks r by a pixel on every side, so the order of the calls
  // below is the order from the outside in.
  auto frame = [&](TFColorA first, TFColorA second) {
    // A frame around nothing would paint its bottom edge above its top.
    if (!r.IsEmpty()) DRAWFRAME(bitmap, r, first, second, all);
    r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  };
  if (state & (BS_PRESSED | BS_DEFAULT)) frame(s.TextColor, s.TextColor);
  if (state & BS_PRESSED) {
    frame(s.ShadowColor, s.ShadowColor);
    frame(s.FaceColor, s.FaceColor);
  } else {
    frame(s.LightColor, s.DarkShadowColor);
    frame(s.HighlightColor, s.ShadowColor);
  }
  // r is now what the rings left over: for 100 by 30, {2, 2, 98, 28} in the normal state and {3,
  // 3, 97, 27} when pressed or default.
  FILLRECTEX(bitmap, r.Left, r.Top, r.Right, r.Bottom, s.FaceColor, all);
  if (state & BS_FOCUSED)
    DRAWFOCUSRECT(bitmap, {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, s.FocusPattern,
                  all);
  return ALLOCIMAGEFROMBITMAP(bitmap, true, u"");
}

TImage* TButtonTheme::GETHITTESTIMAGE(TSize size, TPoint& offset) {
  (void)size;
  offset = {};
  // Nil makes the button's HITTEST fall back to the inherited test.
  return nullptr;
}

namespace mvThemedButtonTheme {

TButtonTheme* DEFALLOCBUTTONTHEME(TControlStyles* styles) { return new TButtonTheme(styles); }

void InitUnit() { ALLOCBUTTONTHEME = DEFALLOCBUTTONTHEME; }
void DoneUnit() { ALLOCBUTTONTHEME = nullptr; }

}  // namespace mvThemedButtonTheme
}  // namespace sp
