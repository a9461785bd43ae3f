/*
 * Paints the check box and radio button glyphs as stacks of filled outlines, back to front, where
 * each later layer covers the middle of the one before and leaves its rim showing. Both drawing
 * functions take the same path: NEEDRAST, BEGINPAINTEX with a background, transforms from design
 * units to pixels, one FillPath for each layer, then ENDPAINT for the finished bitmap. The
 * rasteriser in RAST is shared, so a NEEDRAST call in the middle of a glyph would reset the
 * transform that glyph still needs.
 */
#include "ui/controls/mvCtrlVectorDraw.h"

#include <string_view>

#include "base/core/AssertHook.h"
#include "imaging/vector/mvRasterizerUtils.h"
#include "imaging/vector/mvSvgUtils.h"
#include "ui/controls/mvFrameControls.h"

namespace sp {

namespace {

// Freed by the unit's finalisation, so that no rasteriser outlives the leak report.
TRasterHelper* RAST = nullptr;

struct TGlyphPath {
  std::string_view Data;
  TFColorA Color;
};

// Each outline is filled as one closed contour by the non-zero rule.
void FillPath(TRasterHelper* rast, std::string_view data, TFColorA color) {
  rast->Color = color;
  rast->ADDPATH(PARSESVGPATHEX(data), false);
}

// The check box fills its whole rectangle, so its background must not inherit a partial alpha from
// the styles.
TFColorA Opaque(TFColorA c) {
  c.A = 255;
  return c;
}

// The two bevel halves are one unit wide and meet in mitred corners, along (12,1)-(13,0) and
// (0,13)-(1,12), so neither covers the other.
constexpr std::string_view kCheckBevelUpperLeft = "M0,0 L13,0 L12,1 L1,1 L1,12 L0,13";
constexpr std::string_view kCheckBevelLowerRight = "M13,0 L13,13 L0,13 L1,12 L12,12 L12,1";
// Spans 1 to 12; the face laid over it spans 2 to 11, so a ring one unit wide stays visible.
constexpr std::string_view kCheckInnerFrame = "M1,1 L12,1 L12,12 L1,12";
constexpr std::string_view kCheckFace = "M2,2 L11,2 L11,11 L2,11";
constexpr std::string_view kCheckMark = "M3,5 L5.5,8 L10,3 L10,5.5 L5.5,10 L3,7.5";
constexpr std::string_view kCheckMixed = "M3,3 L10,3 L10,10 L3,10";

constexpr std::string_view kRadioOuter =
    "M 548.25549,291.37802 C 548.25549,431.74343 439.55141,545.66315 305.61254,545.66315 "
    "C 171.67365,545.66315 62.969493,431.74343 62.969493,291.37802 "
    "C 62.969493,151.01258 171.67365,37.092934 305.61254,37.092934 "
    "C 439.55141,37.092934 548.25549,151.01258 548.25549,291.37802 z";
constexpr std::string_view kRadioRing =
    "M 497.96332,286.70553 C 497.96332,396.80081 409.98009,486.15321 301.57211,486.15321 "
    "C 193.16427,486.15321 105.18097,396.80081 105.18097,286.70553 "
    "C 105.18097,176.61024 193.16427,87.257544 301.57211,87.257544 "
    "C 409.98009,87.257544 497.96332,176.61024 497.96332,286.70553 z";
constexpr std::string_view kRadioFace =
    "M 441.85673,283.2971 C 441.85673,366.86279 377.19888,434.68448 297.53113,434.68448 "
    "C 217.8634,434.68448 153.20545,366.86279 153.20545,283.2971 "
    "C 153.20545,199.7311 217.8634,131.90939 297.53113,131.90939 "
    "C 377.19888,131.90939 441.85673,199.7311 441.85673,283.2971 z";
constexpr std::string_view kRadioDot =
    "M 377.01,282.69458 C 377.01,329.39869 340.87334,367.30338 296.34785,367.30338 "
    "C 251.82233,367.30338 215.68566,329.39869 215.68566,282.69458 "
    "C 215.68566,235.99019 251.82233,198.08547 296.34785,198.08547 "
    "C 340.87334,198.08547 377.01,235.99019 377.01,282.69458 z";

}  // namespace

TRasterHelper* NEEDRAST() {
  if (!RAST) RAST = new TRasterHelper;
  // ADDMATRIXTRANSFORM adds to what is there, so without this reset the scale of the previous
  // glyph would carry over into the next one.
  RAST->RESETTRANSFORM();
  // Only this unit paints through it; a fill of plain colour is all it ever asks.
  RAST->PenMode = PEN_FILL;
  RAST->Gradient.reset();
  return RAST;
}

TDirectBitmap* DRAW_CHECKBOX(TControlStyles* styles, int32_t width, int32_t height,
                             int32_t mode, bool enabled) {
  if (!styles || width < 1 || height < 1) return nullptr;
  SP_ASSERT(mode >= CBM_UNCHECKED && mode <= CBM_MIXED, "DRAW_CHECKBOX: Unknown Mode");
  TRasterHelper* rast = NEEDRAST();
  rast->BEGINPAINTEX(width, height, Opaque(styles->FaceColor));
  // At 26 × 26 the scale is 2 and each bevel is two pixels wide; at 20 × 20 it is about 1.54, so
  // edges fall between pixels and are blended.
  rast->ADDMATRIXTRANSFORM(SCALE(float(width) / 13, float(height) / 13));
  FillPath(rast, kCheckBevelUpperLeft, styles->ShadowColor);
  FillPath(rast, kCheckBevelLowerRight, styles->LightColor);
  FillPath(rast, kCheckInnerFrame, styles->FaceColor);
  FillPath(rast, kCheckFace, enabled ? styles->FirstFontFill : styles->FaceColor);
  if (mode == CBM_CHECKED)
    FillPath(rast, kCheckMark,
             enabled ? FCOLORTOFCOLORA(styles->FirstFont.Colors.Text, 255) : styles->ShadowColor);
  else if (mode == CBM_MIXED)
    FillPath(rast, kCheckMixed, enabled ? styles->DarkShadowColor : styles->ShadowColor);
  return rast->ENDPAINT();
}

TDirectBitmap* DRAW_RADIOBTN(TControlStyles* styles, int32_t width, int32_t height,
                             bool enabled, bool checked) {
  if (!styles || width < 1 || height < 1) return nullptr;
  TFColorA background = styles->FaceColor;
  background.A = 0;
  TRasterHelper* rast = NEEDRAST();
  rast->BEGINPAINTEX(width, height, background);
  // The design space starts at (62.5, 37): move it to the origin, then scale.
  rast->ADDMATRIXTRANSFORM(TRANSLATE(-62.5f, -37));
  // The order matters: the outer disc's right edge at 548.26 moves to 485.76 and, for a width of
  // 13, lands at about 12.99. Scaling first would make the shift 62.5 pixels.
  rast->ADDMATRIXTRANSFORM(SCALE(float(width) / 486, float(height) / 509));
  // The one layer whose colour is fixed and does not follow the styles.
  FillPath(rast, kRadioOuter, FCOLORA(252, 250, 236, 255));
  FillPath(rast, kRadioRing, styles->DarkShadowColor);
  FillPath(rast, kRadioFace, enabled ? styles->FirstFontFill : styles->FaceColor);
  if (checked)
    FillPath(rast, kRadioDot,
             enabled ? FCOLORTOFCOLORA(styles->FirstFont.Colors.Text, 255) : styles->ShadowColor);
  return rast->ENDPAINT();
}

namespace mvCtrlVectorDraw {
void DoneUnit() { FreeAndNil(RAST); }
}  // namespace mvCtrlVectorDraw

}  // namespace sp
