/*
 * Draws themed buttons, check and radio glyphs, tabs, arrows and tab strips into bitmaps, and
 * measures them, without making a widget. A TNodeChain builds the CSS nodes that GTK would have,
 * and BoxOf reads their margins, borders, padding and minimum sizes for painters and measurements
 * alike. Callers fill a TThemeDrawInfo, pass it to DRAWTHEMEDBUTTON and may wrap the result with
 * IMAGEFROMTHEMEBITMAP. DrawIntoBitmap locks a bitmap, turns y downwards, runs the painter and
 * unlocks. Without a display, drawing yields nil and measurements yield fixed values.
 */
#include "platform/gtk/MACTHEMEUTILS.h"

#include <cairo.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "imaging/images/mvImage.h"
#include "platform/cairo/macBitmap.h"

namespace sp {

namespace {

// Without a display the theme cannot be asked.
constexpr int32_t kFallbackButtonHeight = 20;
constexpr int32_t kFallbackTabHeight = 22;
constexpr TSize kFallbackGlyphSize{16, 16};

// The style contexts of one node path, parents first; all released together.
class TNodeChain {
 public:
  TNodeChain() = default;
  // A copy would release the same contexts a second time.
  TNodeChain(const TNodeChain&) = delete;
  TNodeChain& operator=(const TNodeChain&) = delete;
  ~TNodeChain() {
    for (auto it = Contexts.rbegin(); it != Contexts.rend(); ++it) g_object_unref(*it);
  }

  // Appends a node under the last one. siblings > 1 places it at index among that many nodes of
  // the same name, which is what :first-child and :last-child match.
  GtkStyleContext* Add(const char* name, std::initializer_list<const char*> classes = {},
                       GtkStateFlags state = GTK_STATE_FLAG_NORMAL, int siblings = 1,
                       int index = 0) {
    // The new node always goes under the last one, so the order of Add calls is the nesting. The
    // context returned belongs to the chain and lasts as long as it does.
    GtkStyleContext* parent = Contexts.empty() ? nullptr : Contexts.back();
    GtkWidgetPath* path =
        parent ? gtk_widget_path_copy(gtk_style_context_get_path(parent)) : gtk_widget_path_new();
    // With siblings 3, index 0 matches :first-child, 2 matches :last-child and 1 neither. The
    // index must stay below siblings.
    if (siblings > 1) {
      GtkWidgetPath* row = gtk_widget_path_new();
      for (int i = 0; i < siblings; ++i) {
        gtk_widget_path_append_type(row, G_TYPE_NONE);
        gtk_widget_path_iter_set_object_name(row, i, name);
      }
      gtk_widget_path_append_with_siblings(path, row, guint(index));
      gtk_widget_path_unref(row);
    } else {
      gtk_widget_path_append_type(path, G_TYPE_NONE);
      gtk_widget_path_iter_set_object_name(path, -1, name);
    }
    // Position -1 is the path's last element, the node just appended.
    for (const char* cls : classes) gtk_widget_path_iter_add_class(path, -1, cls);
    gtk_widget_path_iter_set_state(path, -1, state);
    GtkStyleContext* context = gtk_style_context_new();
    gtk_style_context_set_path(context, path);
    // Inherited properties such as font and colour come from the parent context.
    gtk_style_context_set_parent(context, parent);
    // The path's state does not reach the context by itself.
    gtk_style_context_set_state(context, state);
    gtk_widget_path_unref(path);
    Contexts.push_back(context);
    return context;
  }

 private:
  std::vector<GtkStyleContext*> Contexts;
};

struct TBoxModel {
  GtkBorder Margin{}, Border{}, Padding{};
  int MinWidth = 0, MinHeight = 0;
};

// Reads the values for the context's present state, since a theme may give a pressed or disabled
// node another box.
TBoxModel BoxOf(GtkStyleContext* context) {
  TBoxModel box;
  const GtkStateFlags state = gtk_style_context_get_state(context);
  gtk_style_context_get_margin(context, state, &box.Margin);
  gtk_style_context_get_border(context, state, &box.Border);
  gtk_style_context_get_padding(context, state, &box.Padding);
  gtk_style_context_get(context, state, "min-width", &box.MinWidth, "min-height", &box.MinHeight,
                        nullptr);
  return box;
}

int HorizontalExtras(const TBoxModel& b) {
  return b.Margin.left + b.Margin.right + b.Border.left + b.Border.right + b.Padding.left +
         b.Padding.right;
}
int VerticalExtras(const TBoxModel& b) {
  return b.Margin.top + b.Margin.bottom + b.Border.top + b.Border.bottom + b.Padding.top +
         b.Padding.bottom;
}

// The node's smallest size with its margin, border and padding.
TSize MinimumSize(GtkStyleContext* context) {
  // The CSS minimum covers the content alone: a minimum of 14 with a border of 1 on either side
  // gives 16.
  const TBoxModel box = BoxOf(context);
  return {box.MinWidth + HorizontalExtras(box), box.MinHeight + VerticalExtras(box)};
}

// Background and frame inside the margin, as GTK draws a node's box; answers the border box.
TRect RenderBox(GtkStyleContext* context, cairo_t* cr, TRect r) {
  const TBoxModel box = BoxOf(context);
  r.Left += box.Margin.left;
  r.Top += box.Margin.top;
  r.Right -= box.Margin.right;
  r.Bottom -= box.Margin.bottom;
  // Margins wider than the rectangle would give a negative size, so drawing uses 0. The rectangle
  // returned is not clamped and may be inverted.
  const double w = std::max(r.Right - r.Left, 0);
  const double h = std::max(r.Bottom - r.Top, 0);
  gtk_render_background(context, cr, r.Left, r.Top, w, h);
  gtk_render_frame(context, cr, r.Left, r.Top, w, h);
  return r;
}

// The border box less its border and padding.
TRect ContentBox(GtkStyleContext* context, TRect border) {
  // Takes what RenderBox answers, where the margin is already gone; given the outer rectangle, the
  // result would be too large by the margin.
  const TBoxModel box = BoxOf(context);
  return {border.Left + box.Border.left + box.Padding.left,
          border.Top + box.Border.top + box.Padding.top,
          border.Right - box.Border.right - box.Padding.right,
          border.Bottom - box.Border.bottom - box.Padding.bottom};
}

// The pixel height of one line of the node's font.
int32_t LineHeight(GtkStyleContext* context) {
  PangoFontDescription* font = nullptr;
  gtk_style_context_get(context, gtk_style_context_get_state(context), GTK_STYLE_PROPERTY_FONT,
                        &font, nullptr);
  // This context belongs to the default screen, so a display is needed; the measuring functions
  // test THEMEAVAILABLE first.
  PangoContext* pango = gdk_pango_context_get();
  PangoLayout* layout = pango_layout_new(pango);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, "Ag", -1);
  PangoRectangle logical;
  // The logical rectangle spans the whole line, not just the ink of the two letters.
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  g_object_unref(pango);
  if (font) pango_font_description_free(font);
  return logical.height;
}

// A node holding a label: its min height or the line, whichever is larger, with its extras.
int32_t HeightHoldingALine(TNodeChain& chain, GtkStyleContext* node) {
  const TBoxModel box = BoxOf(node);
  // The label goes under the chain's last node, so node must be the one added last.
  GtkStyleContext* label = chain.Add("label");
  // With a minimum of 24, a line of 17, and borders and padding of 10 in all, the result is 24 +
  // 10 = 34; a line of 30 would give 40.
  const int32_t content = std::max({box.MinHeight, MinimumSize(label).cy, LineHeight(label)});
  return content + VerticalExtras(box);
}

// The frame controls' push buttons hold a caption: GTK gives such a button the "text-button" class.
GtkStyleContext* AddPushButton(TNodeChain& chain, GtkStateFlags state = GTK_STATE_FLAG_NORMAL) {
  return chain.Add("button", {"text-button"}, state);
}

// Leaves the tabs node last, so that the caller's next Add places a tab or an arrow inside it.
void AddNotebookHeader(TNodeChain& chain) {
  chain.Add("notebook", {"frame"});
  chain.Add("header", {"top"});
  chain.Add("tabs");
}

// Both nodes take the state, because a theme's selector may test it on the outer node or on the
// glyph. A part other than CheckBox gets the radio nodes.
GtkStyleContext* AddGlyphNodes(TNodeChain& chain, TThemePart part, GtkStateFlags state) {
  const bool check = part == TThemePart::CheckBox;
  chain.Add(check ? "checkbutton" : "radiobutton", {}, state);
  return chain.Add(check ? "check" : "radio", {}, state);
}

void DrawButton(cairo_t* cr, TSize size, const TThemeDrawInfo& info) {
  TNodeChain chain;
  GtkStyleContext* button = info.Default
                                ? chain.Add("button", {"text-button", "default"}, info.State)
                                : AddPushButton(chain, info.State);
  const TRect border = RenderBox(button, cr, {0, 0, size.cx, size.cy});
  // Drawn last, so that the background does not cover the focus ring.
  if (info.State & GTK_STATE_FLAG_FOCUSED)
    gtk_render_focus(button, cr, border.Left, border.Top, border.Right - border.Left,
                     border.Bottom - border.Top);
}

// The glyph at the size its node asks, centred in the rectangle and never larger than it.
void DrawGlyph(cairo_t* cr, TSize size, const TThemeDrawInfo& info) {
  TNodeChain chain;
  GtkStyleContext* glyph = AddGlyphNodes(chain, info.Part, info.State);
  const TSize want = MinimumSize(glyph);
  // A glyph of 16 by 16 in an area of 40 by 20 lands at (12, 2); in an area only 10 high, its
  // height shrinks to 10 and y is 0.
  const int32_t w = std::min(want.cx, size.cx), h = std::min(want.cy, size.cy);
  const int32_t x = (size.cx - w) / 2, y = (size.cy - h) / 2;
  const TRect border = RenderBox(glyph, cr, {x, y, x + w, y + h});
  const double bw = border.Right - border.Left, bh = border.Bottom - border.Top;
  // The mark follows the context's state, so checked and mixed must already be in info.State;
  // info.Value is not read here.
  if (info.Part == TThemePart::CheckBox)
    gtk_render_check(glyph, cr, border.Left, border.Top, bw, bh);
  else
    gtk_render_option(glyph, cr, border.Left, border.Top, bw, bh);
}

void DrawTab(cairo_t* cr, TSize size, const TThemeDrawInfo& info) {
  TNodeChain chain;
  AddNotebookHeader(chain);
  // Three nodes are enough to tell the places apart: the middle one is neither first nor last. A
  // lone tab gets a row of one, where it is both.
  int siblings = 3, index = 1;
  switch (info.Sibling) {
    case TTabSibling::First: index = 0; break;
    case TTabSibling::Middle: index = 1; break;
    case TTabSibling::Last: index = 2; break;
    case TTabSibling::Only: siblings = 1; index = 0; break;
  }
  GtkStyleContext* tab = chain.Add("tab", {}, info.State, siblings, index);
  RenderBox(tab, cr, {0, 0, size.cx, size.cy});
}

void DrawTabArrow(cairo_t* cr, TSize size, const TThemeDrawInfo& info) {
  TNodeChain chain;
  AddNotebookHeader(chain);
  // The notebook calls the arrow that scrolls towards the end "up", the other "down".
  GtkStyleContext* arrow = chain.Add("arrow", {info.Arrow == 0 ? "up" : "down"}, info.State);
  const TRect border = RenderBox(arrow, cr, {0, 0, size.cx, size.cy});
  const int32_t w = border.Right - border.Left, h = border.Bottom - border.Top;
  // The largest square that fits, centred below: a box of 20 by 12 gives side 12, moved 4 to the
  // right. The lower bound covers a box that its margins have turned inside out.
  const int32_t side = std::max(std::min(w, h), 0);
  gtk_render_arrow(arrow, cr, 0, border.Left + (w - side) / 2.0, border.Top + (h - side) / 2.0,
                   side);
}

// A bitmap of the size with a top-left context, drawn by draw, unlocked.
template <class Draw>
TMacBitmap* DrawIntoBitmap(TSize size, Draw draw) {
  // An empty size, a missing display or a failed allocation gives nil, and draw is then not run. A
  // bitmap returned belongs to the caller.
  if (size.cx <= 0 || size.cy <= 0 || !THEMEAVAILABLE()) return nullptr;
  TMacBitmap* bitmap = ALLOCMACBITMAP(size.cx, size.cy);
  if (!bitmap) return nullptr;
  // The buffer starts transparent, with y upwards; INITCONTEXT then turns it so that painters work
  // from the top-left corner.
  cairo_t* cr = bitmap->LOCK(false, false);
  cairo_save(cr);
  INITCONTEXT(cr, size.cy);
  draw(cr);
  // Takes back the extra flip, so that the context again has the orientation the bitmap has on
  // record.
  cairo_restore(cr);
  bitmap->UNLOCK();
  return bitmap;
}

}  // namespace

// Must be given the full height of the drawing area: with height 20, y = 0 moves to 20 and y = 5
// to 15. A second call cancels the first.
void INITCONTEXT(cairo_t* context, int32_t height) {
  cairo_translate(context, 0, height);
  cairo_scale(context, 1, -1);
}

// Resets the whole record, so it must come before the caller sets state or other fields.
void INITBUTTONINFO(TThemeDrawInfo& info, TThemePart part) {
  info = TThemeDrawInfo{};
  info.Part = part;
}

void INITCHECKBOXINFO(TThemeDrawInfo& info, uint8_t value, bool enabled, bool pressed, bool hot) {
  INITBUTTONINFO(info, TThemePart::CheckBox);
  info.Value = value;
  int state = GTK_STATE_FLAG_NORMAL;
  // A disabled box shows neither press nor hover, whatever the arguments say, but keeps its check
  // mark: value 1 disabled gives insensitive and checked together.
  if (!enabled) {
    state |= GTK_STATE_FLAG_INSENSITIVE;
  } else {
    if (pressed) state |= GTK_STATE_FLAG_ACTIVE;
    if (hot) state |= GTK_STATE_FLAG_PRELIGHT;
  }
  if (value == 1) state |= GTK_STATE_FLAG_CHECKED;
  if (value == 2) state |= GTK_STATE_FLAG_INCONSISTENT;
  info.State = GtkStateFlags(state);
}

bool THEMEAVAILABLE() { return gdk_screen_get_default() != nullptr; }

TMacBitmap* DRAWTHEMEDBUTTON(TSize size, const TThemeDrawInfo& info, TPoint& offset) {
  // The drawing fills the bitmap from its corner, so the caller has nothing to shift.
  offset = {0, 0};
  return DrawIntoBitmap(size, [&](cairo_t* cr) {
    switch (info.Part) {
      case TThemePart::Button: DrawButton(cr, size, info); break;
      case TThemePart::CheckBox:
      case TThemePart::RadioButton: DrawGlyph(cr, size, info); break;
      case TThemePart::Tab: DrawTab(cr, size, info); break;
      case TThemePart::TabArrow: DrawTabArrow(cr, size, info); break;
    }
  });
}

TImage* IMAGEFROMTHEMEBITMAP(TMacBitmap* bitmap, const std::u16string& name) {
  if (!bitmap) return nullptr;
  // The true hands the bitmap to the image. If no image comes back it is freed below, so the
  // caller must not use the bitmap after this call in either case.
  TImage* image = ALLOCIMAGEFROMBITMAP ? ALLOCIMAGEFROMBITMAP(bitmap, true, name) : nullptr;
  if (!image) Free(bitmap);
  return image;
}

TMacBitmap* DRAWTHEMEDTABSTRIP(TSize size, int32_t stripHeight) {
  return DrawIntoBitmap(size, [&](cairo_t* cr) {
    TNodeChain chain;
    GtkStyleContext* notebook = chain.Add("notebook", {"frame"});
    // The header and the page stack lie inside the notebook's frame, as GTK lays them out.
    const TRect inner = ContentBox(notebook, RenderBox(notebook, cr, {0, 0, size.cx, size.cy}));
    // stripHeight counts from the bitmap's top, not from the inner box: at height 100 with a frame
    // of 1, a strip of 30 puts the header at 1 to 30 and the page at 30 to 99.
    const int32_t split = std::clamp(stripHeight, inner.Top, inner.Bottom);
    // The page stack is the header's sibling, and a chain can only grow downwards, so it needs a
    // second notebook node of its own.
    TNodeChain stack;
    stack.Add("notebook", {"frame"});
    RenderBox(stack.Add("stack"), cr, {inner.Left, split, inner.Right, inner.Bottom});
    GtkStyleContext* header = chain.Add("header", {"top"});
    RenderBox(header, cr, {inner.Left, inner.Top, inner.Right, split});
  });
}

int32_t THEMEBUTTONHEIGHT() {
  if (!THEMEAVAILABLE()) return kFallbackButtonHeight;
  TNodeChain chain;
  return HeightHoldingALine(chain, AddPushButton(chain));
}

int32_t THEMETABHEIGHT() {
  if (!THEMEAVAILABLE()) return kFallbackTabHeight;
  TNodeChain chain;
  AddNotebookHeader(chain);
  // The tab is added last, which lets the measuring step put its label inside it.
  return HeightHoldingALine(chain, chain.Add("tab"));
}

TRect THEMEBUTTONCONTENTINSETS() {
  if (!THEMEAVAILABLE()) return {};
  TNodeChain chain;
  const TBoxModel box = BoxOf(AddPushButton(chain));
  // Four distances from the edges, not a rectangle: a border of 1 and padding of 8 without margin
  // give 9 on that side.
  return {box.Margin.left + box.Border.left + box.Padding.left,
          box.Margin.top + box.Border.top + box.Padding.top,
          box.Margin.right + box.Border.right + box.Padding.right,
          box.Margin.bottom + box.Border.bottom + box.Padding.bottom};
}

TSize THEMEGLYPHSIZE(TThemePart part) {
  if (!THEMEAVAILABLE()) return kFallbackGlyphSize;
  TNodeChain chain;
  // Includes the glyph's margin, so a bitmap of this size lets DrawGlyph paint it unshrunk at (0,
  // 0).
  return MinimumSize(AddGlyphNodes(chain, part, GTK_STATE_FLAG_NORMAL));
}

}  // namespace sp
