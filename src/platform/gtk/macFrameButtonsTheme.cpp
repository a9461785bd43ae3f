/*
 * Turns the state of a check box or radio button into a short string tag, and turns that tag back
 * into toolkit drawing state when a picture is wanted. GETDRAWIMAGETAG writes the tag;
 * GETDRAWIMAGE later gets only that tag and a size, so whatever affects the picture has to be in
 * the tag. The tag writers and readers must therefore change together. The size and rectangle
 * methods are plain arithmetic around a fixed glyph column at the left, and neither theme keeps
 * state of its own here.
 */
#include "platform/gtk/macFrameButtonsTheme.h"

namespace sp {

namespace {

bool Has(const std::u16string& tag, char16_t letter) {
  return tag.find(letter) != std::u16string::npos;
}

std::u16string ControlLetters(TCHECKBOXCONTROLSTATE controlState) {
  std::u16string letters;
  if (controlState & CBCS_DISABLED) letters.push_back(u'd');
  if (controlState & CBCS_HOT) letters.push_back(u'h');
  if (controlState & CBCS_PRESSED) letters.push_back(u'p');
  return letters;
}

TCHECKBOXCONTROLSTATE ControlStateOf(const std::u16string& tag) {
  TCHECKBOXCONTROLSTATE controlState = 0;
  if (Has(tag, u'd')) controlState |= CBCS_DISABLED;
  if (Has(tag, u'h')) controlState |= CBCS_HOT;
  if (Has(tag, u'p')) controlState |= CBCS_PRESSED;
  return controlState;
}

}  // namespace

// The check letter always comes first, since the reader looks only at position 0 for it. A mixed
// box that is hot and pressed gives "Nhp".
std::u16string AQUACHECKBOXTAG(TCheckBoxState state, TCHECKBOXCONTROLSTATE controlState) {
  const char16_t letter = state == CBS_CHECKED ? u'C' : state == CBS_MIXED ? u'N' : u'U';
  return letter + ControlLetters(controlState);
}

void AQUACHECKBOXSTATE(const std::u16string& tag, TCheckBoxState& state,
                       TCHECKBOXCONTROLSTATE& controlState) {
  // The empty test comes first, so an empty tag reads as unchecked with no control bits.
  const char16_t letter = tag.empty() ? u'U' : tag[0];
  state = letter == u'C' ? CBS_CHECKED : letter == u'N' ? CBS_MIXED : CBS_UNCHECKED;
  controlState = ControlStateOf(tag);
}

// An unchecked button with no control bits gives an empty tag, which AQUARADIOBUTTONSTATE reads
// back as the same state.
std::u16string AQUARADIOBUTTONTAG(bool checked, TCHECKBOXCONTROLSTATE controlState) {
  return (checked ? u"c" : u"") + ControlLetters(controlState);
}

void AQUARADIOBUTTONSTATE(const std::u16string& tag, bool& checked,
                          TCHECKBOXCONTROLSTATE& controlState) {
  // The letter is searched for anywhere, which works because "c" is not among the control letters
  // d, h and p.
  checked = Has(tag, u'c');
  controlState = ControlStateOf(tag);
}

TThemeDrawInfo AQUACHECKBOXDRAWINFO(const std::u16string& tag) {
  TCheckBoxState state = CBS_UNCHECKED;
  TCHECKBOXCONTROLSTATE controlState = 0;
  AQUACHECKBOXSTATE(tag, state, controlState);
  const uint8_t value = state == CBS_CHECKED ? 1 : state == CBS_MIXED ? 2 : 0;
  TThemeDrawInfo info;
  INITCHECKBOXINFO(info, value, !(controlState & CBCS_DISABLED), controlState & CBCS_PRESSED,
                   controlState & CBCS_HOT);
  return info;
}

void FILLRADIOBUTTONINFO(TThemeDrawInfo& info, const std::u16string& tag) {
  bool checked = false;
  TCHECKBOXCONTROLSTATE controlState = 0;
  AQUARADIOBUTTONSTATE(tag, checked, controlState);
  // The general set-up runs first, so that the Value and State written below are the ones that
  // stand.
  INITBUTTONINFO(info, TThemePart::RadioButton);
  info.Value = checked ? 1 : 0;
  int flags = GTK_STATE_FLAG_NORMAL;
  // Disabled wins over pressed and hot: "cdhp" ends as insensitive and checked only.
  if (controlState & CBCS_DISABLED) {
    flags |= GTK_STATE_FLAG_INSENSITIVE;
  } else {
    if (controlState & CBCS_PRESSED) flags |= GTK_STATE_FLAG_ACTIVE;
    if (controlState & CBCS_HOT) flags |= GTK_STATE_FLAG_PRELIGHT;
  }
  // Outside the branch, so a disabled button still shows its mark.
  if (checked) flags |= GTK_STATE_FLAG_CHECKED;
  info.State = GtkStateFlags(flags);
}

// The check box theme.

TSize TAquaCheckBoxTheme::GETCHEKBOXSIZE(TDrawFrame*, TSize caption) {
  // A 50 by 16 caption gives 70 by 16; with height 0 the result is 20 high.
  return {caption.cx + AQUACHECKBOXGLYPHSIZE, caption.cy > 0 ? caption.cy : AQUACHECKBOXGLYPHSIZE};
}

TRect TAquaCheckBoxTheme::GETCHEKBOXTEXTRECT(TDrawFrame*, TSize, bool, int32_t captionWidth) {
  return {AQUACHECKBOXGLYPHSIZE, 0, captionWidth + AQUACHECKBOXGLYPHSIZE, AQUACHECKBOXGLYPHSIZE};
}

TRect TAquaCheckBoxTheme::GETCHEKBOXIMAGERECT(TDrawFrame*, TSize size, bool) {
  // The glyph's rectangle takes the control's full height, unlike the radio button's fixed square.
  return {0, 0, AQUACHECKBOXGLYPHSIZE, size.cy};
}

bool TAquaCheckBoxTheme::GETANIMATIONTIME(TCheckBoxState, TCheckBoxState, TCHECKBOXCONTROLSTATE,
                                          TCHECKBOXCONTROLSTATE, uint32_t& ms) {
  ms = 0;
  return true;
}

std::u16string TAquaCheckBoxTheme::GETDRAWIMAGETAG(TCheckBoxState state,
                                                   TCHECKBOXCONTROLSTATE controlState) {
  return AQUACHECKBOXTAG(state, controlState);
}

TImage* TAquaCheckBoxTheme::GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) {
  offset = {0, 0};
  if (size.cx < 1 || size.cy < 1) return nullptr;
  return IMAGEFROMTHEMEBITMAP(DRAWTHEMEDBUTTON(size, AQUACHECKBOXDRAWINFO(tag), offset), tag);
}

TImage* TAquaCheckBoxTheme::GETHITTESTIMAGE(TSize, TPoint& offset) {
  offset = {0, 0};
  return nullptr;
}

bool TAquaCheckBoxTheme::DRAWFOCUS(TDrawSurface*, const TRect&) { return false; }

// The radio button theme.

TSize TAquaRadioButtonTheme::GETRADIOBUTTONSIZE(TDrawFrame*, TSize caption) {
  // The caption's height is not used: a 50 by 30 caption gives 70 by 20.
  return {caption.cx + AQUACHECKBOXGLYPHSIZE, AQUACHECKBOXGLYPHSIZE};
}

TRect TAquaRadioButtonTheme::GETRADIOBUTTONTEXTRECT(TDrawFrame*, TSize size, bool, int32_t) {
  // The right edge is the control's own width, so the caption width is not needed.
  return {AQUACHECKBOXGLYPHSIZE, 0, size.cx, AQUACHECKBOXGLYPHSIZE};
}

TRect TAquaRadioButtonTheme::GETRADIOBUTTONIMAGERECT(TDrawFrame*, TSize, bool) {
  return {0, 0, AQUACHECKBOXGLYPHSIZE, AQUACHECKBOXGLYPHSIZE};
}

bool TAquaRadioButtonTheme::GETANIMATIONTIME(bool, bool, TCHECKBOXCONTROLSTATE,
                                             TCHECKBOXCONTROLSTATE, uint32_t& ms) {
  ms = 0;
  return true;
}

std::u16string TAquaRadioButtonTheme::GETDRAWIMAGETAG(bool checked,
                                                      TCHECKBOXCONTROLSTATE controlState) {
  return AQUARADIOBUTTONTAG(checked, controlState);
}

TImage* TAquaRadioButtonTheme::GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) {
  offset = {0, 0};
  if (size.cx == 0 || size.cy == 0) return nullptr;
  TThemeDrawInfo info;
  FILLRADIOBUTTONINFO(info, tag);
  return IMAGEFROMTHEMEBITMAP(DRAWTHEMEDBUTTON(size, info, offset), tag);
}

TImage* TAquaRadioButtonTheme::GETHITTESTIMAGE(TSize, TPoint& offset) {
  offset = {0, 0};
  return nullptr;
}

bool TAquaRadioButtonTheme::DRAWFOCUS(TDrawSurface*, const TRect&) { return false; }

}  // namespace sp
