// Drawing and measuring the desktop theme's controls for the frame controls' GTK themes.
// Underneath stands GtkStyleContext with gtk_render_*: no widget is made; each picture is drawn
// with style contexts built for the CSS node path of the GTK widget that looks the same (a button,
// a check button's check, a radio button's radio, a notebook's header, tabs, tab and arrow nodes).
// Main thread only. Without a display every picture is nil and the metrics keep fixed values.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "base/core/Types.h"

typedef struct _cairo cairo_t;

namespace sp {

class TImage;
class TMacBitmap;

// The widget node a picture is drawn as.
enum class TThemePart : uint8_t { Button, CheckBox, RadioButton, Tab, TabArrow };

// A tab's place among its siblings in the tab row.
enum class TTabSibling : uint8_t { First, Middle, Last, Only };

// What one picture is drawn as: the node, its state flags and value.
struct TThemeDrawInfo {
  TThemePart Part = TThemePart::Button;
  GtkStateFlags State = GTK_STATE_FLAG_NORMAL;
  // Check and radio: 0 off, 1 on, 2 mixed.
  uint8_t Value = 0;
  // A button drawn as its window's default button.
  bool Default = false;
  TTabSibling Sibling = TTabSibling::Only;
  // The tab row's scroll arrows: 0 points to the end, 1 to the start.
  uint8_t Arrow = 0;
};

// Flips the context to a top-left origin over a bitmap of this height.
void INITCONTEXT(cairo_t* context, int32_t height);
// A record of the part in the normal state.
void INITBUTTONINFO(TThemeDrawInfo& info, TThemePart part);
// A check box with its value; disabled draws insensitive, pressed active, hot prelight.
void INITCHECKBOXINFO(TThemeDrawInfo& info, uint8_t value, bool enabled, bool pressed,
                      bool hot = false);
// The picture of the part at exactly size (every picture covers the rectangle it is drawn for:
// offset (0, 0)); the caller owns it. Nil for an empty size or without a display.
TMacBitmap* DRAWTHEMEDBUTTON(TSize size, const TThemeDrawInfo& info, TPoint& offset);
// The bitmap made into an image named name, which owns it; nil for nil (the bitmap is freed when
// no image can be made).
TImage* IMAGEFROMTHEMEBITMAP(TMacBitmap* bitmap, const std::u16string& name);
// The notebook's frame with its header over the top stripHeight pixels; the caller owns it.
TMacBitmap* DRAWTHEMEDTABSTRIP(TSize size, int32_t stripHeight);

// True while a display is open: the theme can be read.
bool THEMEAVAILABLE();
// The height the theme gives a button, and a tab, holding one line of the control font.
int32_t THEMEBUTTONHEIGHT();
int32_t THEMETABHEIGHT();
// The push button's content inset: margin, border and padding of its node.
TRect THEMEBUTTONCONTENTINSETS();
// The size the theme gives a check box's check or a radio button's radio (border and padding
// included).
TSize THEMEGLYPHSIZE(TThemePart part);

}  // namespace sp
