/*
 * Blends colours with alpha in integer arithmetic, and compares and copies font settings. BackMode
 * 2 stands for a transparent background, whose colour is then ignored in comparisons.
 */
#include "imaging/mvColorTypes.h"

#include <cstring>

namespace sp {

// Switching on changes only mode 0; another non-zero mode stays as it is.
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
  // Combined alpha, never 0 here: 128 over 128 gives 256 - 64 = 192. The factor k replaces a
  // division per channel: 200 over 100 gives t = 32000, k = 341 and the result 166.
  const int32_t a = S.A + D.A - ((S.A * D.A) >> 8);
  const int64_t k = 65536 / a;
  for (int i = 0; i < 3; ++i) {
    const int64_t t = int64_t(sc[i] - ((*dc[i] * D.A) >> 8)) * S.A + *dc[i] * D.A;
    *dc[i] = uint8_t((t * k) >> 16);
  }
  // Two alphas of 254 add up to 256, which would wrap to 0 in a byte.
  D.A = a < 256 ? uint8_t(a) : 255;
}

bool ISEQUALCOLORS(TFColor a, TFColor b) { return a == b; }

bool ISEQUALCOLORSA(bool transparentEqual, TFColorA a, TFColorA b) {
  return a == b || (transparentEqual && a.A == 0 && b.A == 0);
}

bool ISEQUALFONTCOLORS(const TFontColors& a, const TFontColors& b) {
  return a.BackMode == b.BackMode && a.Text == b.Text &&
         (a.BackMode == 2 || a.Background == b.Background);
}

// Only a selected field that differs is copied and reported.
bool ASSIGNFONTPARAMS(TFontParams& dst, const TFontParams& src, TFontParamSet fields) {
  bool changed = false;
  if ((fields & fpName) && dst.Name != src.Name) dst.Name = src.Name, changed = true;
  if ((fields & fpSize) && dst.Size != src.Size) dst.Size = src.Size, changed = true;
  if ((fields & fpStyle) && dst.Style != src.Style) dst.Style = src.Style, changed = true;
  if ((fields & fpColors) && !ISEQUALFONTCOLORS(dst.Colors, src.Colors))
    dst.Colors = src.Colors, changed = true;
  return changed;
}

}  // namespace sp
