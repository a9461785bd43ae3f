// Stands on Pango with HarfBuzz and fontconfig (layout, shaping, fallback) and pangocairo (drawing).
#include "platform/pango/macTextElement.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "imaging/text/MVBIDIUTILS.h"

namespace sp {

namespace {

int32_t CeilPixels(double units) { return int32_t(std::ceil(units / PANGO_SCALE)); }
int32_t FloorPixels(double units) { return int32_t(std::floor(units / PANGO_SCALE)); }

// Leading part, body and trailing part of an ink box within an advance, in whole pixels.
void SplitAdvance(const PangoRectangle& ink, int32_t advance, int32_t& leading, int32_t& body,
                  int32_t& trailing) {
  leading = body = 0;
  if (ink.width > 0) {
    leading = FloorPixels(ink.x);
    body = CeilPixels(double(ink.x) + ink.width) - leading;
  }
  trailing = advance - leading - body;
}

// The layout runs with a copy: it takes no notice of a list changed in place.
void SetRunStyle(PangoLayout* layout, PangoAttrList* style) {
  PangoAttrList* copy = pango_attr_list_copy(style);
  pango_layout_set_attributes(layout, copy);
  pango_attr_list_unref(copy);
}

gboolean IsFontAttribute(PangoAttribute* attribute, gpointer) {
  return attribute->klass->type != PANGO_ATTR_FALLBACK;
}

}  // namespace

TATSUTextElement::TATSUTextElement(const TFontParams& params, TRunDirectionOverride override)
    : TTextElementEx(params, override), Layout(CREATETEXTLAYOUT()), Style(pango_attr_list_new()) {
  RECACHEATSUDATA();
}

void TATSUTextElement::DISPOSE() {
  if (Layout) g_object_unref(Layout);
  Layout = nullptr;
  if (Style) pango_attr_list_unref(Style);
  Style = nullptr;
  TTextElementEx::DISPOSE();
}

void TATSUTextElement::SETTEXT(const std::u16string& text) {
  Text = text;
  RECACHEATSUDATA();
}

void TATSUTextElement::SETFONT(const TFontParams& params) {
  Font = params;
  RECACHEATSUDATA();
}

void TATSUTextElement::SETFONTCOLORS(const TFontColors& colors) {
  // Colours do not change the layout: only the style the next drawing applies.
  Font.Colors = colors;
  DOSETFONT(Font);
}

void TATSUTextElement::INSERTTEXT(int32_t index, const std::u16string& text) {
  Text.insert(size_t(std::clamp(index - 1, 0, int32_t(Text.size()))), text);
  RECACHEATSUDATA();
}

int32_t TATSUTextElement::ByteIndex(int32_t boundary) const {
  return LayoutText.Offsets[size_t(TextOffset + boundary)];
}

void TATSUTextElement::DOSETTEXT(const std::u16string& text) {
  // An override outside the table puts nothing in front.
  const char16_t prefix = size_t(Direction) < std::size(BIDIPREFIX) ? BIDIPREFIX[Direction] : 0;
  std::u16string layoutText;
  if (prefix) layoutText += prefix;
  layoutText += text;
  // Tabs have no stops in a single measured line: each stands as one space.
  std::replace(layoutText.begin(), layoutText.end(), u'\t', u' ');
  TextOffset = prefix ? 1 : 0;
  TextLength = Length = int32_t(text.size());
  LayoutText = MAKELAYOUTTEXT(layoutText);
  pango_layout_set_text(Layout, LayoutText.Bytes.data(), int(LayoutText.Bytes.size()));
  const bool rightToLeft = prefix ? Direction == 4
                                  : (GETSTRINGBASELEVEL(text, 1, TextLength) & 1) != 0;
  SETLAYOUTBOOLEAN(Layout, lcRightToLeft, rightToLeft);
  DOFONTSUBST();
}

void TATSUTextElement::DOFONTSUBST() {
  SETSTYLEATTRIBUTES(Style, pango_attr_fallback_new(TRUE));
  SetRunStyle(Layout, Style);
}

void TATSUTextElement::DOSETFONT(const TFontParams& params) {
  // The previous font goes first, so that a name that is not installed falls to the default
  // font rather than keeping the last one.
  if (PangoAttrList* removed = pango_attr_list_filter(Style, IsFontAttribute, nullptr))
    pango_attr_list_unref(removed);
  SETSTYLEFONT(params, Style);
  RequestedFamily.clear();
  if (PangoFontDescription* found = FINDFONTFROMNAME(params.Name)) {
    RequestedFamily = pango_font_description_get_family(found);
    pango_font_description_free(found);
  }
  SetRunStyle(Layout, Style);
}

TFontSize TATSUTextElement::DOGETFONTSIZE() {
  TFontSize size;
  size.Ascent = GETLINEFIXEDINT(Layout, 0, lmAscent);
  size.Descent = GETLINEFIXEDINT(Layout, 0, lmDescent);
  size.Height = size.Ascent + size.Descent;
  return size;
}

TTextSize TATSUTextElement::DOGETTEXTSIZE() {
  TTextSize size;
  if (TextLength == 0) return size;
  PangoRectangle ink, logical;
  pango_layout_line_get_extents(pango_layout_get_line_readonly(Layout, 0), &ink, &logical);
  size.Total = CeilPixels(logical.width);
  ink.x -= logical.x;
  SplitAdvance(ink, size.Total, size.Leading, size.Body, size.Trailing);
  return size;
}

void TATSUTextElement::DOGETCARETPOS() {
  CaretPos.assign(size_t(TextLength) + 1, 0);
  for (int32_t i = 0; i <= TextLength; ++i) {
    PangoRectangle strong;
    pango_layout_get_cursor_pos(Layout, ByteIndex(i), &strong, nullptr);
    CaretPos[size_t(i)] = PANGO_PIXELS(strong.x);
  }
  // Right-to-left text can end left of the origin: the line then starts at 0 again.
  const int32_t last = CaretPos.back();
  if (last < 0)
    for (int32_t& x : CaretPos) x -= last;
}

void TATSUTextElement::DOGETLIGATURES() {
  // The bytes where a glyph cluster starts; a character elsewhere was shaped together with the
  // characters before it.
  std::vector<bool> clusterStart(LayoutText.Bytes.size() + 1, false);
  PangoLayoutLine* line = pango_layout_get_line_readonly(Layout, 0);
  for (GSList* l = line ? line->runs : nullptr; l; l = l->next) {
    const auto* run = static_cast<PangoGlyphItem*>(l->data);
    for (int g = 0; g < run->glyphs->num_glyphs; ++g)
      clusterStart[size_t(run->item->offset + run->glyphs->log_clusters[g])] = true;
  }
  Ligatures.assign(size_t(TextLength), 0);
  for (int32_t i = 0; i < TextLength; ++i) {
    const bool secondOfPair = i > 0 && ByteIndex(i) == ByteIndex(i - 1);
    Ligatures[size_t(i)] = !secondOfPair && !clusterStart[size_t(ByteIndex(i))];
  }
}

void TATSUTextElement::RECACHEATSUDATA() {
  DOSETTEXT(Text);
  DOSETFONT(Font);
  FontSizeCache = DOGETFONTSIZE();
  TextSize = DOGETTEXTSIZE();
  DOGETCARETPOS();
  DOGETLIGATURES();
  GlyphCacheValid = false;
  Glyphs.clear();
  PrefixWidths.clear();
  SuffixWidths.clear();
}

void TATSUTextElement::RECACHEGLYPHINFO() {
  if (GlyphCacheValid) return;
  Glyphs.clear();
  PangoLayoutLine* line = pango_layout_get_line_readonly(Layout, 0);
  int32_t x = 0;  // pen position in Pango units, runs in visual order
  for (GSList* l = line ? line->runs : nullptr; l; l = l->next) {
    const auto* run = static_cast<PangoGlyphItem*>(l->data);
    PangoFont* font = run->item->analysis.font;
    // Without any installed font nothing is drawn and there is nothing to report.
    if (!font) continue;
    PangoFontDescription* described = pango_font_describe_with_absolute_size(font);
    const char* family = pango_font_description_get_family(described);
    const bool substituted = RequestedFamily.empty() || !family ||
                             g_ascii_strcasecmp(family, RequestedFamily.c_str()) != 0;
    TGlyphInfo info;
    info.FontId = substituted ? GETFONTNAME(font) : PARAMSTOFONTID(Font);
    info.RefSize = float(pango_font_description_get_size(described)) / PANGO_SCALE;
    pango_font_description_free(described);
    PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
    info.Metrics[0] = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics));
    info.Metrics[1] = PANGO_PIXELS(pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    for (int g = 0; g < run->glyphs->num_glyphs; ++g) {
      const PangoGlyphInfo& glyph = run->glyphs->glyphs[g];
      const int32_t pen = x;
      x += glyph.geometry.width;
      // Bidi controls and other invisible characters leave empty glyphs.
      if (glyph.glyph == PANGO_GLYPH_EMPTY) continue;
      // A character no font has is drawn as a box, not a glyph of any font.
      info.Code = (glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG) ? 0 : uint16_t(glyph.glyph);
      PangoRectangle ink;
      pango_font_get_glyph_extents(font, glyph.glyph, &ink, nullptr);
      info.Width = PANGO_PIXELS(glyph.geometry.width);
      SplitAdvance(ink, info.Width, info.Leading, info.Body, info.Trailing);
      info.Position = PANGO_PIXELS(pen + glyph.geometry.x_offset);
      Glyphs.push_back(info);
    }
  }
  GlyphCacheValid = true;
}

TFontSize TATSUTextElement::GETFONTSIZE() { return FontSizeCache; }

TTextSize TATSUTextElement::GETTEXTSIZE() { return TextSize; }

int32_t TATSUTextElement::GETCARETPOS(int32_t index) {
  return index >= 0 && index <= TextLength ? CaretPos[size_t(index)] : 0;
}

int32_t TATSUTextElement::GETLIGATURE(int32_t index) {
  return index >= 0 && index < TextLength ? Ligatures[size_t(index)] : 0;
}

int32_t TATSUTextElement::GETWIDTHEX(int32_t start, int32_t count) {
  const int64_t first = std::max(start, 1);
  const int64_t last = std::min(int64_t(start) + count - 1, int64_t(TextLength));
  if (count <= 0 || first > last) return 0;
  int* ranges = nullptr;
  int rangeCount = 0;
  pango_layout_line_get_x_ranges(pango_layout_get_line_readonly(Layout, 0),
                                 ByteIndex(int32_t(first - 1)), ByteIndex(int32_t(last)), &ranges,
                                 &rangeCount);
  int64_t width = 0;
  for (int i = 0; i < rangeCount; ++i) width += ranges[2 * i + 1] - ranges[2 * i];
  g_free(ranges);
  return CeilPixels(double(width));
}

TTextElement* TATSUTextElement::COPY() { return COPY(1, TextLength); }

TATSUTextElement* TATSUTextElement::COPY(int32_t start, int32_t count) {
  auto* copy = new TATSUTextElement(Font, Direction);
  const int64_t first = std::max(start, 1);
  const int64_t last = std::min(int64_t(start) + count - 1, int64_t(TextLength));
  if (first <= last) copy->SETTEXT(Text.substr(size_t(first - 1), size_t(last - first + 1)));
  return copy;
}

int32_t TATSUTextElement::GETGLYPHCOUNT() {
  RECACHEGLYPHINFO();
  return int32_t(Glyphs.size());
}

std::vector<TGlyphInfo> TATSUTextElement::GETGLYPHSINFO() {
  RECACHEGLYPHINFO();
  return Glyphs;
}

bool TATSUTextElement::GETGLYPHSINFO(int32_t index, TGlyphInfo& info) {
  RECACHEGLYPHINFO();
  if (index < 0 || index >= int32_t(Glyphs.size())) return false;
  info = Glyphs[size_t(index)];
  return true;
}

void TATSUTextElement::DRAWTOCONTEXT(cairo_t* context, double x, double y) {
  if (!context) return;
  cairo_save(context);
  DOSETFONT(Font);
  cairo_translate(context, x, y - FontSizeCache.Ascent);
  // Glyphs are drawn with y pointing down on the device; a context whose y axis points up is
  // turned around at the baseline.
  double dx = 0, dy = 1;
  cairo_user_to_device_distance(context, &dx, &dy);
  if (dy < 0) cairo_scale(context, 1, -1);
  cairo_move_to(context, 0, 0);
  SETLAYOUTCONTEXT(Layout, context);
  pango_cairo_show_layout_line(context, pango_layout_get_line_readonly(Layout, 0));
  SETLAYOUTCONTEXT(Layout, nullptr);
  cairo_new_path(context);
  cairo_restore(context);
}

}  // namespace sp
