/*
 * Turns a control's state into a picture in two steps: the state's bits are written as a short
 * tag, and when the picture is drawn the tag is read back into bits that choose the GTK flags.
 * Both directions use the same letter tables, so what one writes the other understands. The
 * measured sizes live in the shared AQUATHEMEMETRICS, and the theme classes read them through
 * Metrics(), which measures on the first question after INITAQUATHEME. The drawing methods zero
 * the offset and give nil for an empty size before any drawing is tried.
 */
#include "platform/gtk/macAquaControlsTheme.h"

#include <algorithm>

namespace sp {

TAquaThemeMetrics AQUATHEMEMETRICS;

namespace {

using mvThemedButtonTheme::TButtonState;

struct TLetter {
  uint32_t Bit;
  char16_t Letter;
};

// The table's order is the order of letters in a tag, so equal states give equal tags. Each letter
// may stand only once in a table.
constexpr TLetter kButtonLetters[] = {{1, u'd'}, {2, u'e'},  {4, u'f'},
                                      {8, u'h'}, {16, u'p'}, {32, u'a'}};
// "b" must stay out of this table: AQUATABTAG appends it for the location, and a state bit with
// that letter would be read as a bottom strip.
constexpr TLetter kTabLetters[] = {{1, u'f'}, {2, u'h'}, {4, u's'}, {8, u'a'}};
constexpr TTABPARTSTATE kTabFocused = 1, kTabHot = 2, kTabSelected = 4;

template <size_t N>
std::u16string ToLetters(uint32_t bits, const TLetter (&letters)[N]) {
  std::u16string tag;
  // Bits 20 are 4 and 16, so the button table gives "fp". A bit without an entry leaves no trace,
  // so two states that differ only there share one tag.
  for (const TLetter& l : letters)
    if (bits & l.Bit) tag.push_back(l.Letter);
  return tag;
}

template <size_t N>
uint32_t FromLetters(const std::u16string& tag, const TLetter (&letters)[N]) {
  uint32_t bits = 0;
  // Each letter is looked up anywhere in the tag, so neither order nor repetition matters: "pf"
  // and "fpp" both give 20. An empty tag gives 0.
  for (const TLetter& l : letters)
    if (tag.find(l.Letter) != std::u16string::npos) bits |= l.Bit;
  return bits;
}

GtkStateFlags operator|(GtkStateFlags a, GtkStateFlags b) { return GtkStateFlags(int(a) | int(b)); }

}  // namespace

std::u16string AQUABUTTONTAG(TButtonState state) { return ToLetters(state, kButtonLetters); }

TButtonState AQUABUTTONSTATE(const std::u16string& tag) { return FromLetters(tag, kButtonLetters); }

TThemeDrawInfo AQUABUTTONDRAWINFO(const std::u16string& tag) {
  const TButtonState state = AQUABUTTONSTATE(tag);
  TThemeDrawInfo info;
  INITBUTTONINFO(info, TThemePart::Button);
  GtkStateFlags flags = GTK_STATE_FLAG_NORMAL;
  const bool pressed = state & mvThemedButtonTheme::BS_PRESSED;
  // Pressed wins over disabled here, and the hot test below uses this result rather than the raw
  // bit. A state with pressed, disabled and hot all set is therefore drawn active and prelit, not
  // insensitive.
  const bool disabled = !pressed && (state & mvThemedButtonTheme::BS_DISABLED);
  if (pressed) flags = flags | GTK_STATE_FLAG_ACTIVE;
  if (disabled) flags = flags | GTK_STATE_FLAG_INSENSITIVE;
  if ((state & mvThemedButtonTheme::BS_HOT) && !disabled) flags = flags | GTK_STATE_FLAG_PRELIGHT;
  if (state & mvThemedButtonTheme::BS_FOCUSED) flags = flags | GTK_STATE_FLAG_FOCUSED;
  info.State = flags;
  info.Default = state & mvThemedButtonTheme::BS_DEFAULT;
  return info;
}

std::u16string AQUATABTAG(TTABPARTSTATE state, TTABSLOCATION location) {
  std::u16string tag = ToLetters(state, kTabLetters);
  // Just one letter is kept for the location, so a location of 2 comes back from AQUATABSTATE as
  // 1.
  if (location != 0) tag.push_back(u'b');
  return tag;
}

void AQUATABSTATE(const std::u16string& tag, TTABPARTSTATE& state, TTABSLOCATION& location) {
  state = TTABPARTSTATE(FromLetters(tag, kTabLetters));
  location = tag.find(u'b') != std::u16string::npos ? 1 : 0;
}

TTabSibling AQUATABSIBLING(TTABPOSITION position, TTABCUTOFF cut) {
  const bool cutStart = cut & TCO_START, cutEnd = cut & TCO_END;
  // Positions 0 and 4 end the row at its start, 2 and 5 at its end, and 3 at both. A cut takes
  // away the end on its side: position 3 cut at the start alone has a neighbour before it and none
  // after, so it is Last. Any other position is Middle whatever the cut.
  switch (position) {
    case 0:
    case 4:
      return cutStart ? TTabSibling::Middle : TTabSibling::First;
    case 2:
    case 5:
      return cutEnd ? TTabSibling::Middle : TTabSibling::Last;
    case 3:
      if (cutStart && cutEnd) return TTabSibling::Middle;
      if (cutEnd) return TTabSibling::First;
      if (cutStart) return TTabSibling::Last;
      return TTabSibling::Only;
    default:
      return TTabSibling::Middle;
  }
}

namespace {
// A tab part's tag as drawn: focused, hot, and the selected bit as selectedFlag.
TThemeDrawInfo TabPartInfo(const std::u16string& tag, TThemePart part, GtkStateFlags selectedFlag) {
  // The location is read only because AQUATABSTATE gives both; it does not affect the flags, and
  // neither does the "a" bit.
  TTABPARTSTATE state = 0;
  TTABSLOCATION location = 0;
  AQUATABSTATE(tag, state, location);
  TThemeDrawInfo info;
  INITBUTTONINFO(info, part);
  GtkStateFlags flags = GTK_STATE_FLAG_NORMAL;
  if (state & kTabFocused) flags = flags | GTK_STATE_FLAG_FOCUSED;
  if (state & kTabHot) flags = flags | GTK_STATE_FLAG_PRELIGHT;
  if (state & kTabSelected) flags = flags | selectedFlag;
  info.State = flags;
  return info;
}
}  // namespace

TThemeDrawInfo AQUATABDRAWINFO(const std::u16string& tag, TTABPOSITION position, TTABCUTOFF cut) {
  TThemeDrawInfo info = TabPartInfo(tag, TThemePart::Tab, GTK_STATE_FLAG_CHECKED);
  info.Sibling = AQUATABSIBLING(position, cut);
  return info;
}

TThemeDrawInfo AQUAARROWDRAWINFO(const std::u16string& tag, int32_t arrow) {
  // An arrow's selected bit is the held press.
  TThemeDrawInfo info = TabPartInfo(tag, TThemePart::TabArrow, GTK_STATE_FLAG_ACTIVE);
  // Any arrow other than 0 is drawn as arrow 1, the same split GETARROWBOUNDS and ARROWIMAGEOFFSET
  // make.
  info.Arrow = arrow == 0 ? 0 : 1;
  return info;
}

namespace {

// Set by INITAQUATHEME. Measuring a line of the control font waits for the font configuration to
// load, which the show's first frame does not need: the themes measure on their first question.
bool gMetricsDue = false;

const TAquaThemeMetrics& Metrics() {
  // Themes should read the sizes through here. A direct read of AQUATHEMEMETRICS before the first
  // question still sees the fixed defaults, 70 by 20 and 22.
  if (gMetricsDue) INITTHEME();
  return AQUATHEMEMETRICS;
}

}  // namespace

void INITTHEME() {
  // Cleared before measuring, so a call to Metrics() made while measuring returns the values at
  // hand instead of starting over.
  gMetricsDue = false;
  AQUATHEMEMETRICS.DefaultButtonSize = {70, THEMEBUTTONHEIGHT()};
  AQUATHEMEMETRICS.TabHeight = THEMETABHEIGHT();
}

void INITAQUATHEME(TControlStyles* styles) {
  // A further call makes the next question measure again and replace the earlier sizes.
  gMetricsDue = true;
  new TAquaButtonTheme(styles);
  new TAquaTabControlTheme(styles);
}

// The button theme.

TButtonTheme::TButtonState TAquaButtonTheme::GETBUTTONSTATE(const std::u16string& tag) {
  return AQUABUTTONSTATE(tag);
}

TSize TAquaButtonTheme::GETDEFAULTSIZE(TDrawFrame*) { return Metrics().DefaultButtonSize; }

TRect TAquaButtonTheme::GETCLIENTRECT(TButtonState, TSize size) {
  // The right and bottom insets are distances from the far edges. With insets of 6, 4, 6, 4 a 70
  // by 20 button leaves {6, 4, 64, 16}.
  const TRect insets = THEMEBUTTONCONTENTINSETS();
  return {insets.Left, insets.Top, size.cx - insets.Right, size.cy - insets.Bottom};
}

std::u16string TAquaButtonTheme::GETDRAWIMAGETAG(TButtonState state) {
  return AQUABUTTONTAG(state);
}

bool TAquaButtonTheme::GETANIMATIONTIME(TButtonState, TButtonState, uint32_t& time) {
  time = 0;
  return false;
}

TImage* TAquaButtonTheme::GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) {
  offset = {0, 0};
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  return IMAGEFROMTHEMEBITMAP(DRAWTHEMEDBUTTON(size, AQUABUTTONDRAWINFO(tag), offset), tag);
}

TImage* TAquaButtonTheme::GETHITTESTIMAGE(TSize, TPoint& offset) {
  offset = {0, 0};
  return nullptr;
}

// The tab control theme.

int32_t TAquaTabControlTheme::PANEOFFSET() {
  // A tab height of 22 gives 27 and one of 34 gives 34, so a tall theme's tabs do not reach into
  // the pages.
  return std::max(AQUATABPANEOFFSET, Metrics().TabHeight);
}

void TAquaTabControlTheme::GETTABFONT(TFontParams&, bool) {}

int32_t TAquaTabControlTheme::GETTABHEIGHT(TDrawFrame*) { return Metrics().TabHeight; }

TRect TAquaTabControlTheme::GETTABCLIENTRECT(TSize size) {
  // A tab of 100 by 22 leaves {12, 2, 88, 21} for its caption.
  return {TABBTNCONTENTHOFFSET, TABBTNCONTENTVOFFSET, size.cx - TABBTNCONTENTHOFFSET, size.cy - 1};
}

void TAquaTabControlTheme::GETTABCLIENTRECTOFFSET(TTABPARTSTATE, int32_t& dx, int32_t& dy) {
  dx = 0;
  dy = 0;
}

TRect TAquaTabControlTheme::GETCLIENTRECT(TSize size, TTABSLOCATION location) {
  // With an offset of 27, a control of 300 by 200 has its pages at {0, 27, 298, 200} under a top
  // strip and at {0, 0, 298, 173} over a bottom one.
  TRect r{0, 0, size.cx - 2, size.cy};
  if (location == 0)
    r.Top += PANEOFFSET();
  else
    r.Bottom -= PANEOFFSET();
  return r;
}

TRect TAquaTabControlTheme::GETTABBARRECT(TTABSLOCATION, bool withArrows, TSize size) {
  return {5, 0, size.cx - (withArrows ? 40 : 5), Metrics().TabHeight};
}

TRect TAquaTabControlTheme::GETARROWBOUNDS(TTABSLOCATION location, int32_t arrow, TSize size) {
  const TRect bar = GETTABBARRECT(location, true, size);
  const int32_t middle = bar.Top + (bar.Bottom - bar.Top) / 2;
  // In a control 300 wide with tabs 22 high, the bar ends at 260 and its middle is 11. Arrow 0
  // lies at {278, 5, 288, 17} and the other at {268, 5, 278, 17}: they touch each other and stay
  // clear of the tabs.
  const int32_t x = size.cx - (arrow == 0 ? 22 : 32);
  return {x, middle - 6, x + 10, middle + 6};
}

std::u16string TAquaTabControlTheme::GETDRAWIMAGETAG(TTABPARTSTATE state, TTABSLOCATION location) {
  return AQUATABTAG(state, location);
}

TImage* TAquaTabControlTheme::GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) {
  offset = {0, 0};
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  return IMAGEFROMTHEMEBITMAP(DRAWTHEMEDTABSTRIP(size, PANEOFFSET()), tag);
}

TImage* TAquaTabControlTheme::GETARROWIMAGE(const std::u16string& tag, int32_t arrow,
                                            TPoint& offset) {
  TPoint drawnAt;
  TImage* image = IMAGEFROMTHEMEBITMAP(DRAWTHEMEDBUTTON(macAquaControlsTheme::ARROWIMAGESIZE,
                                                        AQUAARROWDRAWINFO(tag, arrow), drawnAt),
                                       tag);
  // The offset the drawing reports is dropped for the fixed one. In a control 300 wide the
  // 11-pixel pictures then span 267 to 278 and 278 to 289, so they meet without overlapping.
  offset = macAquaControlsTheme::ARROWIMAGEOFFSET(arrow);
  return image;
}

TImage* TAquaTabControlTheme::GETDRAWTABIMAGE(const std::u16string& tag, TTABPOSITION position,
                                              TSize size, TTABCUTOFF cut, TPoint& offset) {
  offset = {0, 0};
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  return IMAGEFROMTHEMEBITMAP(DRAWTHEMEDBUTTON(size, AQUATABDRAWINFO(tag, position, cut), offset),
                              tag);
}

TImage* TAquaTabControlTheme::GETHITTESTTABIMAGE(const std::u16string&, TTABPOSITION, TSize,
                                                 TTABCUTOFF, TPoint& offset) {
  offset = {0, 0};
  return nullptr;
}

namespace macAquaControlsTheme {
TPoint ARROWIMAGEOFFSET(int32_t arrow) { return arrow == 0 ? TPoint{0, -1} : TPoint{-1, -1}; }
}  // namespace macAquaControlsTheme

}  // namespace sp
