/*
 * Averages, composites and compares colours, copies font settings field by field, and reads
 * colours from text. The blending uses integers and shifts, so a result can fall slightly below
 * the exact value. STRINGTOFCOLORA passes its text on to BYTESTRTOFCOLORA, which picks the
 * notation by the number of items.
 */
#include "imaging/pixels/mvColorTypes.h"

#include <cstring>

namespace sp {

void TFontParams::SETTRANSPARENT(bool value) {
  if (!value)
    Colors.BackMode = 0;
  else if (Colors.BackMode == 0)
    Colors.BackMode = 2;
}

TFColorA MIXFCOLORSA(TFColorA a, TFColorA b) {
  return {uint8_t((a.B + b.B) >> 1), uint8_t((a.G + b.G) >> 1), uint8_t((a.R + b.R) >> 1),
          uint8_t((a.A + b.A) >> 1)};
}

void DRAWFCOLORATOFCOLORA(TFColorA& D, TFColorA S) {
  if (S.A == 0) return;
  if (S.A == 255 || D.A == 0) {
    D = S;
    return;
  }
  uint8_t* dc[3] = {&D.B, &D.G, &D.R};
  const uint8_t sc[3] = {S.B, S.G, S.R};
  if (D.A == 255) {
    // The shift rounds the signed difference down.
    for (int i = 0; i < 3; ++i) *dc[i] = uint8_t(*dc[i] + (((sc[i] - *dc[i]) * S.A) >> 8));
    return;
  }
  // Both alphas are 1 to 254 here, so a is at least 2 and the division below is valid.
  const int32_t a = S.A + D.A - ((S.A * D.A) >> 8);
  const int64_t k = 65536 / a;
  for (int i = 0; i < 3; ++i) {
    // With both alphas 128, S 100 over D 200 gives a = 192, k = 341, t = 25600 and a result of
    // 133.
    const int64_t t = int64_t(sc[i] - ((*dc[i] * D.A) >> 8)) * S.A + *dc[i] * D.A;
    *dc[i] = uint8_t((t * k) >> 16);
  }
  // Alphas of 254 and 254 make a = 256, which would wrap to 0 in a byte.
  D.A = a < 256 ? uint8_t(a) : 255;
}

bool ISEQUALCOLORS(TFColor a, TFColor b) { return a == b; }

bool ISEQUALCOLORSA(bool transparentEqual, TFColorA a, TFColorA b) {
  return a == b || (transparentEqual && a.A == 0 && b.A == 0);
}

// In mode 2 the background is ignored, so ASSIGNFONTPARAMS leaves dst unchanged when only that
// differs.
bool ISEQUALFONTCOLORS(const TFontColors& a, const TFontColors& b) {
  return a.BackMode == b.BackMode && a.Text == b.Text &&
         (a.BackMode == 2 || a.Background == b.Background);
}

bool ASSIGNFONTPARAMS(TFontParams& dst, const TFontParams& src, TFontParamSet fields) {
  bool changed = false;
  if ((fields & fpName) && dst.Name != src.Name) dst.Name = src.Name, changed = true;
  if ((fields & fpSize) && dst.Size != src.Size) dst.Size = src.Size, changed = true;
  if ((fields & fpStyle) && dst.Style != src.Style) dst.Style = src.Style, changed = true;
  if ((fields & fpColors) && !ISEQUALFONTCOLORS(dst.Colors, src.Colors))
    dst.Colors = src.Colors, changed = true;
  return changed;
}

bool GETLISTHEXVALUE(const TCommaList& list, int32_t index, int32_t defaultValue, int32_t& value) {
  int32_t start, len;
  if (list.GETITEMPOS(index, start, len) && list.Text.GETCHAR(start) == '#') {
    value = list.Text.HEXTOINTDEF(defaultValue, start + 1, len - 1);
    return true;
  }
  value = list.TOINT(index, defaultValue);
  return false;
}

TFColorA BYTESTRTOFCOLORA(const TByteString& text, TFColorA defaultColor) {
  const TCommaList list = COMMALIST(text, ',');
  const int32_t count = list.GETCOUNT();
  int32_t v = 0;
  if (count == 1 || count == 2) {
    const bool hex = GETLISTHEXVALUE(list, 0, 0, v);
    const auto u = static_cast<uint32_t>(v);
    // Hexadecimal has red on top, decimal has it in the low byte: "#FF0000" and "255" are both
    // red.
    const TFColor c = hex ? FCOLOR(uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)) : INTTOFCOLOR(u);
    int32_t alpha = 255;
    GETLISTHEXVALUE(list, 1, 255, alpha);
    return FCOLORTOFCOLORA(c, alpha >= 255 ? 255 : uint8_t(alpha & 0xFF));
  }
  if (count == 3 || count == 4) {
    auto channel = [&list](int32_t i, int32_t fallback) {
      // Keeps the low byte, so 256 becomes 0.
      return uint8_t(list.TOINT(i, fallback) & 0xFF);
    };
    return FCOLORA(channel(0, 0), channel(1, 0), channel(2, 0), channel(3, 255));
  }
  return defaultColor;
}

// Text with no items or more than four gives CLA_TRANSPARENT.
TFColorA STRINGTOFCOLORA(std::u16string_view text) {
  return BYTESTRTOFCOLORA(STRINGTOBYTESTRING(text, 1, static_cast<int32_t>(text.size())));
}

}  // namespace sp
