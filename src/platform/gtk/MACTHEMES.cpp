#include "platform/gtk/MACTHEMES.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "base/text/mvUTF8.h"

namespace sp {

namespace {

// A style context for one widget node on the default screen, or nil without a display: the
// theme's selectors match object names, so the path names its node as the widget would.
GtkStyleContext* NodeContext(const char* objectName) {
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return nullptr;
  GtkWidgetPath* path = gtk_widget_path_new();
  gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
  gtk_widget_path_iter_set_object_name(path, -1, "window");
  gtk_widget_path_iter_add_class(path, -1, "background");
  gtk_widget_path_append_type(path, G_TYPE_NONE);
  gtk_widget_path_iter_set_object_name(path, -1, objectName);
  GtkStyleContext* context = gtk_style_context_new();
  gtk_style_context_set_screen(context, screen);
  gtk_style_context_set_path(context, path);
  gtk_widget_path_unref(path);
  return context;
}

uint8_t ToByte(double component) {
  return static_cast<uint8_t>(std::lround(std::clamp(component, 0.0, 1.0) * 255.0));
}

// The node whose font stands for the theme font: entries for views, labels for the system font.
const char* FontNode(uint16_t fontId) {
  return fontId == kThemeViewsFont ? "entry" : "label";
}

}  // namespace

bool GETTHEMECOLOR(int16_t brush, TFColor& colour) {
  if (brush != kThemeBrushAlternatePrimaryHighlightColor) return false;
  GtkStyleContext* context = NodeContext("label");
  if (!context) return false;
  GdkRGBA rgba;
  const bool found = gtk_style_context_lookup_color(context, "theme_selected_bg_color", &rgba);
  g_object_unref(context);
  if (!found) return false;
  colour = FCOLOR(ToByte(rgba.red), ToByte(rgba.green), ToByte(rgba.blue));
  return true;
}

bool GETTHEMECOLORA(int16_t brush, TFColorA& colour) {
  TFColor rgb{colour.B, colour.G, colour.R};
  if (!GETTHEMECOLOR(brush, rgb)) return false;
  colour = FCOLORTOFCOLORA(rgb, 255);
  return true;
}

bool GETMACOS104FONT(uint16_t fontId, std::u16string& name, float& size, TFontStyleSet& style) {
  GtkStyleContext* context = NodeContext(FontNode(fontId));
  if (!context) return false;
  PangoFontDescription* font = nullptr;
  gtk_style_context_get(context, GTK_STATE_FLAG_NORMAL, GTK_STYLE_PROPERTY_FONT, &font, nullptr);
  g_object_unref(context);
  if (!font) return false;
  const char* family = pango_font_description_get_family(font);
  name = family ? UTF8TOWIDESTRING(family) : std::u16string();
  // GTK hands CSS sizes in pixels at the screen's resolution; the styles want points.
  const double units = double(pango_font_description_get_size(font)) / PANGO_SCALE;
  double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
  if (!(dpi > 0)) dpi = 96.0;
  size = float(pango_font_description_get_size_is_absolute(font) ? units * 72.0 / dpi : units);
  style = 0;
  if (pango_font_description_get_weight(font) >= PANGO_WEIGHT_BOLD) style |= fsBold;
  if (pango_font_description_get_style(font) != PANGO_STYLE_NORMAL) style |= fsItalic;
  pango_font_description_free(font);
  return true;
}

bool GETTHEMEFONTPARAMS(uint16_t fontId, std::u16string& name, float& size,
                        TFontStyleSet& style) {
  return GETMACOS104FONT(fontId, name, size, style);
}

}  // namespace sp
