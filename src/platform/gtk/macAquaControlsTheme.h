// The frame controls' push button and tab control in the desktop's look. Underneath stands the GTK
// theme through MACTHEMEUTILS: style contexts for a button and for a notebook's header, tabs, tab
// and arrow nodes, drawn with gtk_render_* into platform bitmaps; no widget is made. A state
// becomes a short tag of letters (the picture cache's key) and the tag becomes the GTK state
// flags the picture is drawn with. Without a display the pictures are nil and the measured sizes
// keep fixed values.
//
// Threads: main thread only, like the controls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gtk/MACTHEMEUTILS.h"
#include "ui/controls/mvThemedButtonTheme.h"
#include "ui/controls/mvThemedTabControl.h"

namespace sp {

// Where a tab's caption lies inside the tab: horizontal and vertical inset.
inline constexpr int32_t TABBTNCONTENTHOFFSET = 12;
inline constexpr int32_t TABBTNCONTENTVOFFSET = 2;
// The pages never begin higher than this below the strip's edge.
inline constexpr int32_t AQUATABPANEOFFSET = 27;

// The theme's measured sizes, read once, on the themes' first question after INITAQUATHEME.
struct TAquaThemeMetrics {
  // Width 70; height the theme's button holding a line of the control font.
  TSize DefaultButtonSize{70, 20};
  // The theme's tab holding a line of the control font.
  int32_t TabHeight = 22;
};
extern TAquaThemeMetrics AQUATHEMEMETRICS;

// Fills AQUATHEMEMETRICS from the theme (a measuring INITAQUATHEME left for later is then done).
void INITTHEME();
// A TAquaButtonTheme and a TAquaTabControlTheme for the styles, in that order (each goes into
// the styles' tag list); INITTHEME is left for their first question. Main thread.
void INITAQUATHEME(TControlStyles* styles);

// The button state as letters, one per bit: 1 "d", 2 "e", 4 "f", 8 "h", 16 "p", 32 "a".
std::u16string AQUABUTTONTAG(mvThemedButtonTheme::TButtonState state);
// The bits of the letters found; other characters are passed over.
mvThemedButtonTheme::TButtonState AQUABUTTONSTATE(const std::u16string& tag);
// A button tag as drawn: pressed active, otherwise disabled insensitive; hot prelight while not
// disabled; focused with the focus ring; default with the node's "default" class. The pulse's
// "a" has no GTK counterpart.
TThemeDrawInfo AQUABUTTONDRAWINFO(const std::u16string& tag);

// The tab part state as letters: 1 "f", 2 "h", 4 "s", 8 "a", then "b" for a strip along the
// bottom (any location but 0).
std::u16string AQUATABTAG(TTABPARTSTATE state, TTABSLOCATION location);
// The bits of the letters; location 1 when the tag has "b", else 0.
void AQUATABSTATE(const std::u16string& tag, TTABPARTSTATE& state, TTABSLOCATION& location);
// A tab's place among its siblings: a side cut by the strip's edge has a neighbour beyond it.
TTabSibling AQUATABSIBLING(TTABPOSITION position, TTABCUTOFF cut);
// A tab as drawn: "s" selected (checked), "h" prelight, "f" focused.
TThemeDrawInfo AQUATABDRAWINFO(const std::u16string& tag, TTABPOSITION position, TTABCUTOFF cut);
// A scroll arrow as drawn: "s" pressed (active), "h" prelight; arrow 0 points to the end.
TThemeDrawInfo AQUAARROWDRAWINFO(const std::u16string& tag, int32_t arrow);

class TAquaButtonTheme : public TButtonTheme {
 public:
  using TButtonTheme::TButtonTheme;

  TButtonState GETBUTTONSTATE(const std::u16string& tag) override;
  // The measured default size, whatever the frame.
  TSize GETDEFAULTSIZE(TDrawFrame* frame) override;
  // The button less the margin, border and padding of the theme's button node.
  TRect GETCLIENTRECT(TButtonState state, TSize size) override;
  int32_t GETBUTTONWIDTH(int32_t width) override { return width + 24; }
  int32_t GETBUTTONHEIGHT(int32_t) override { return 20; }
  std::u16string GETDRAWIMAGETAG(TButtonState state) override;
  // Never fades.
  bool GETANIMATIONTIME(TButtonState from, TButtonState to, uint32_t& time) override;
  // Exactly the size, at (0, 0); nil for an empty size or without a display.
  TImage* GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) override;
  TImage* GETHITTESTIMAGE(TSize size, TPoint& offset) override;
};

class TAquaTabControlTheme : public TFrameTabControlTheme {
 public:
  using TFrameTabControlTheme::TFrameTabControlTheme;

  TTABALIGN GETDEFAULTTABALIGN() override { return 1; }
  // GTK themes centre the tab text.
  TCaptionTextAlign GETDEFAULTTABTEXTALIGN() override { return 1; }
  void GETTABFONT(TFontParams& font, bool selected) override;
  int32_t GETTABHEIGHT(TDrawFrame* frame) override;
  TRect GETTABCLIENTRECT(TSize size) override;
  void GETTABCLIENTRECTOFFSET(TTABPARTSTATE state, int32_t& dx, int32_t& dy) override;
  // Below (or, for a strip along the bottom, above) the larger of 27 pixels and the tab height.
  TRect GETCLIENTRECT(TSize size, TTABSLOCATION location) override;
  TRect GETARROWBOUNDS(TTABSLOCATION location, int32_t arrow, TSize size) override;
  // 5 pixels in from each end; with arrows, 40 at the end for them.
  TRect GETTABBARRECT(TTABSLOCATION location, bool withArrows, TSize size) override;
  int32_t GETTABWIDTH(int32_t contentWidth) override { return contentWidth + 24; }
  std::u16string GETDRAWIMAGETAG(TTABPARTSTATE state, TTABSLOCATION location) override;
  // The notebook's header over the pages' top edge, its frame below: the control's size at (0, 0).
  TImage* GETDRAWIMAGE(const std::u16string& tag, TSize size, TPoint& offset) override;
  // The notebook's arrow node drawn straight into 11 × 17 pixels.
  TImage* GETARROWIMAGE(const std::u16string& tag, int32_t arrow, TPoint& offset) override;
  TImage* GETDRAWTABIMAGE(const std::u16string& tag, TTABPOSITION position, TSize size,
                          TTABCUTOFF cut, TPoint& offset) override;
  TImage* GETHITTESTTABIMAGE(const std::u16string& tag, TTABPOSITION position, TSize size,
                             TTABCUTOFF cut, TPoint& offset) override;

  // Where the pages begin below the strip's edge.
  static int32_t PANEOFFSET();
};

namespace macAquaControlsTheme {
// The arrows' picture and where it lies relative to the arrow.
inline constexpr TSize ARROWIMAGESIZE{11, 17};
TPoint ARROWIMAGEOFFSET(int32_t arrow);
}  // namespace macAquaControlsTheme

}  // namespace sp
