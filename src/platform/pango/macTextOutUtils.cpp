// Stands on Pango (with HarfBuzz shaping and fontconfig fallback) and pangocairo.
#include "platform/pango/macTextOutUtils.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/text/mvUTF8.h"

namespace sp {

namespace {

// In Pango units this is 16384 × 1024 = 16777216, which still fits the int that SETSTYLEFONT
// rounds to.
constexpr double kLargestFontSize = 16384;

// The lengths are compared first, so the bounded compare cannot read past the end of either view.
// Only ASCII letters are folded: accented letters must match byte for byte.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The face of family whose "family face" name is fullName, or nil.
PangoFontFace* FindFace(PangoFontFamily* family, std::string_view fullName) {
  const std::string_view familyName = pango_font_family_get_name(family);
  // The length test comes first because it keeps the index of the separating space in range. For
  // "DejaVu Sans Bold" and the family "DejaVu Sans", 16 exceeds 11 + 1, the character at 11 is the
  // space, and "Bold" is left as the face name. A name with nothing after the space is refused.
  if (fullName.size() <= familyName.size() + 1 || fullName[familyName.size()] != ' ' ||
      !SameNameIgnoringCase(fullName.substr(0, familyName.size()), familyName))
    return nullptr;
  const std::string_view faceName = fullName.substr(familyName.size() + 1);
  PangoFontFace** faces = nullptr;
  int count = 0;
  pango_font_family_list_faces(family, &faces, &count);
  PangoFontFace* found = nullptr;
  for (int i = 0; i < count && !found; ++i)
    if (SameNameIgnoringCase(pango_font_face_get_face_name(faces[i]), faceName)) found = faces[i];
  // Only the array is the caller's to free; the faces belong to the family, so the returned
  // pointer is borrowed from it.
  g_free(faces);
  return found;
}

}  // namespace

RGBColor GETRGBCOLOR(uint8_t R, uint8_t G, uint8_t B) {
  return {uint16_t(R << 8), uint16_t(G << 8), uint16_t(B << 8)};
}

void SETSTYLEATTRIBUTES(PangoAttrList* style, PangoAttribute* value) {
  // The range has to be set before the attribute goes in, because the list places and merges
  // attributes by their start and end.
  value->start_index = PANGO_ATTR_INDEX_FROM_TEXT_BEGINNING;
  value->end_index = PANGO_ATTR_INDEX_TO_TEXT_END;
  pango_attr_list_change(style, value);
}

PangoFontDescription* FINDFONTFROMNAME(std::u16string_view name) {
  const std::string wanted = WIDESTRINGTOUTF8(name);
  if (wanted.empty()) return nullptr;
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
  PangoFontDescription* found = nullptr;
  for (int i = 0; i < count && !found; ++i) {
    // The bare family name is tried before family and face, and the first match in the font map's
    // order ends the search.
    if (SameNameIgnoringCase(pango_font_family_get_name(families[i]), wanted)) {
      found = pango_font_description_new();
      // Only the family is set, so weight, slant and size stay open for other attributes or the
      // layout's default font.
      pango_font_description_set_family(found, pango_font_family_get_name(families[i]));
    } else if (PangoFontFace* face = FindFace(families[i], wanted)) {
      found = pango_font_face_describe(face);
      // Without a size in the description, the font attribute cannot override the size that
      // SETSTYLEFONT or the layout's default gives.
      pango_font_description_unset_fields(found, PANGO_FONT_MASK_SIZE);
    }
  }
  g_free(families);
  return found;
}

bool SETSTYLEFONT(const TFontParams& params, PangoAttrList* style) {
  if (!style) return false;
  // The font first: bold and italic set after it win over the weight and slant of a face
  // that was asked for by its full name, but only when they are wanted.
  if (PangoFontDescription* font = FINDFONTFROMNAME(params.Name)) {
    SETSTYLEATTRIBUTES(style, pango_attr_font_desc_new(font));
    pango_font_description_free(font);
  }
  // A size the layout cannot use leaves its default size; a huge one is held where the font
  // engine still scales glyphs.
  if (params.Size > 0 && std::isfinite(params.Size)) {
    const double size = std::min(double(params.Size), kLargestFontSize);
    // An absolute size is in device units, not points: 12 becomes 12 × 1024 = 12288. NaN fails the
    // test for being above zero, and infinity fails isfinite, so neither reaches the rounding.
    SETSTYLEATTRIBUTES(style, pango_attr_size_new_absolute(int(std::lround(size * PANGO_SCALE))));
  }
  if (params.Style & fsBold) SETSTYLEATTRIBUTES(style, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  if (params.Style & fsItalic) SETSTYLEATTRIBUTES(style, pango_attr_style_new(PANGO_STYLE_ITALIC));
  // Set in both cases, so a style that was underlined before loses the line when params does not
  // ask for it.
  SETSTYLEATTRIBUTES(style, pango_attr_underline_new((params.Style & fsUnderline)
                                                         ? PANGO_UNDERLINE_SINGLE
                                                         : PANGO_UNDERLINE_NONE));
  const TFColor text = params.Colors.Text;
  const RGBColor color = GETRGBCOLOR(text.R, text.G, text.B);
  SETSTYLEATTRIBUTES(style, pango_attr_foreground_new(color.red, color.green, color.blue));
  return true;
}

std::u16string GETFONTNAME(PangoFont* font) {
  // Each lookup depends on the one before, so a nil font, face or family ends in the "<bad font>"
  // text. Face and family are borrowed and are not released here.
  PangoFontFace* face = font ? pango_font_get_face(font) : nullptr;
  PangoFontFamily* family = face ? pango_font_face_get_family(face) : nullptr;
  if (!family) return u"<bad font> " + UTF8TOWIDESTRING(std::to_string(uintptr_t(font)));
  std::string name = pango_font_family_get_name(family);
  name += ' ';
  name += pango_font_face_get_face_name(face);
  return UTF8TOWIDESTRING(name);
}

PangoLayout* CREATETEXTLAYOUT() {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  // A font size in points is a size in pixels, as on the screens the shows were made on.
  pango_cairo_context_set_resolution(context, 72.0);
  // Unhinted, unrounded measures: widths add up and do not depend on the drawing target.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
  pango_context_set_font_description(context, font);
  pango_font_description_free(font);
  PangoLayout* layout = pango_layout_new(context);
  // The layout holds its own reference to the context, so the context lives as long as the layout
  // and is reached through it later.
  g_object_unref(context);
  // One line whatever the text holds; its direction is set, never guessed.
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  // With automatic direction off, the context's base direction decides, which is what
  // SETLAYOUTBOOLEAN changes.
  pango_layout_set_auto_dir(layout, FALSE);
  return layout;
}

void SETLAYOUTBOOLEAN(PangoLayout* layout, TLayoutControl tag, bool value) {
  switch (tag) {
    case lcRightToLeft:
      pango_context_set_base_dir(pango_layout_get_context(layout),
                                 value ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
      // A context changed directly has to be announced to the layout, or lines already laid out
      // could be reused.
      pango_layout_context_changed(layout);
      break;
  }
}

void SETLAYOUTCONTEXT(PangoLayout* layout, cairo_t* context) {
  if (context) {
    pango_cairo_update_layout(context, layout);
  } else {
    pango_context_set_matrix(pango_layout_get_context(layout), nullptr);
    pango_layout_context_changed(layout);
  }
}

int32_t GETLINEFIXEDINT(PangoLayout* layout, int32_t line, TLineMetric tag) {
  PangoLayoutLine* l = pango_layout_get_line_readonly(layout, line);
  // A line number outside the layout gives no line, and the metric is then 0.
  if (!l) return 0;
  PangoRectangle logical;
  pango_layout_line_get_extents(l, nullptr, &logical);
  switch (tag) {
    case lmAscent:
      // Extents are measured from the baseline with y growing downwards, so the top is negative.
      // With y = -11264 and height = 14336, the ascent is 11264 / 1024 = 11 and the descent 3072 /
      // 1024 = 3. PANGO_PIXELS rounds to the nearest pixel.
      return PANGO_PIXELS(-logical.y);
    case lmDescent:
      return PANGO_PIXELS(logical.y + logical.height);
  }
  return 0;
}

std::u16string STYLETOFONTID(TFontStyleSet styles) {
  std::u16string id;
  if (styles & fsBold) id += u'B';
  if (styles & fsItalic) id += u'I';
  if (styles & fsUnderline) id += u'U';
  if (styles & fsStrikeOut) id += u'S';
  return id;
}

std::u16string PARAMSTOFONTID(const TFontParams& params) {
  // "Sans" in bold and underline gives "Sans,BU", and a plain style leaves "Sans,". Size and
  // colour are not part of the key.
  return params.Name + u',' + STYLETOFONTID(params.Style);
}

TLayoutText MAKELAYOUTTEXT(std::u16string_view text) {
  TLayoutText out;
  out.Offsets.resize(text.size() + 1);
  const auto put = [&out](uint32_t code) {
    char bytes[6];
    out.Bytes.append(bytes, size_t(g_unichar_to_utf8(gunichar(code), bytes)));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    out.Offsets[i] = int32_t(out.Bytes.size());
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes.
      put(0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00));
      // The low half gets its entry here because the loop skips it. "a", that pair and "b"
      // together give the offsets 0, 1, 1, 5, 6.
      out.Offsets[i + 1] = out.Offsets[i];
      ++i;
    } else {
      // UTF-8 has no valid form for a lone surrogate, so its replacement keeps the bytes valid for
      // Pango.
      put(high || low ? 0xFFFD : c);
    }
  }
  out.Offsets[text.size()] = int32_t(out.Bytes.size());
  return out;
}

namespace macTextOutUtils {
// Pango makes a new default map on demand if one is asked for afterwards.
void DoneUnit() { pango_cairo_font_map_set_default(nullptr); }
}  // namespace macTextOutUtils

}  // namespace sp
