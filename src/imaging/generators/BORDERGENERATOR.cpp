/*
 * Computes, in a picture's own pixels, the rectangle it is placed in and the width of its border.
 * GETFOOLPROOFRECT stretches the horizontal axis by the pixel-aspect factor, fits, zooms, moves
 * and crops there, then divides that axis back and lets OKIFYFLOATRECT repair or reject the
 * outcome. No state is kept between calls.
 */
#include "imaging/generators/BORDERGENERATOR.h"

#include <algorithm>

namespace sp {

// BorderText takes no part: two sets that differ only in it count as equal. The plain numbers are
// compared exactly, without tolerance.
bool ISEQUALBORDERPARAMS(const TBorderParams& a, const TBorderParams& b) {
  return a.BorderOn == b.BorderOn && a.CropOn == b.CropOn && a.AspectOn == b.AspectOn &&
         a.BorderWidth == b.BorderWidth && ISEQUALCOLORSA(false, a.BorderColor, b.BorderColor) &&
         a.CropLeft == b.CropLeft && a.CropTop == b.CropTop && a.CropRight == b.CropRight &&
         a.CropBottom == b.CropBottom && a.AspectRatio == b.AspectRatio && a.Zoom == b.Zoom &&
         ISEQUALFLOATPOINTS(a.Position, b.Position);
}

namespace {
// Widens [lo, hi] to 1 when thinner than 0.001, towards the far bound while there is room.
void WidenSpan(float& lo, float& hi, float boundHi) {
  if (hi - lo >= 0.001f) return;
  // With a bound of 100, an empty span at 50 becomes 50..51 and one at 99.5 becomes 98.5..99.5.
  // Crossed edges come here too: 60..40 becomes 60..61.
  if (boundHi - hi >= 1.01f)
    hi = lo + 1;
  else
    lo = hi - 1;
}
}  // namespace

bool OKIFYFLOATRECT(TFloatRect& rect, const TFloatRect& bounds) {
  WidenSpan(rect.Left, rect.Right, bounds.Right);
  WidenSpan(rect.Top, rect.Bottom, bounds.Bottom);
  TFloatRect common;
  return rect.Left < rect.Right && rect.Top < rect.Bottom &&
         INTERSECTFLOATRECT(common, rect, bounds);
}

namespace {

// The area of the wanted aspect ratio centred in a W × h picture.
TFloatRect AspectArea(float ratio, float W, float h) {
  // In a 200 × 100 picture, ratio 1 keeps the full height and gives 50..150 across; ratio 4 keeps
  // the full width and gives 25..75 down.
  if (ratio <= W / h) return {(W - h * ratio) / 2, 0, (W + h * ratio) / 2, h};
  return {0, (h - W / ratio) / 2, W, (h + W / ratio) / 2};
}

TFloatRect ZoomedAndPlaced(const TBorderParams& p, float W, float h) {
  const float ratio = p.AspectRatio <= 0.001f ? W / h : p.AspectRatio;
  const TFloatRect area = AspectArea(ratio, W, h);
  // A zoom out of range falls back to 100 and is not clamped to the nearer limit.
  const float zoom = p.Zoom < 0.001f || p.Zoom > 100 ? 100 : p.Zoom;
  const float cw = FLOATRECTWIDTH(area) * zoom / 100, ch = FLOATRECTHEIGHT(area) * zoom / 100;
  const float mx = (area.Left + area.Right) / 2, my = (area.Top + area.Bottom) / 2;
  const float px = std::clamp(p.Position.X, -100.0f, 100.0f);
  const float py = std::clamp(p.Position.Y, -100.0f, 100.0f);
  // Half the free space is the full travel: with W 200 and cw 100, position 100 shifts by 50, so
  // the right edges meet.
  const float dx = (W - cw) / 2 * px / 100, dy = (h - ch) / 2 * py / 100;
  return {mx - cw / 2 + dx, my - ch / 2 + dy, mx + cw / 2 + dx, my + ch / 2 + dy};
}

}  // namespace

TFloatRect GETFOOLPROOFRECT(const TBorderParams& params, TSize size, float scale,
                            float& borderWidth) {
  if (scale <= 0.001f) scale = 1;
  const auto w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
  const float W = w * scale;
  TFloatRect r = params.AspectOn ? ZoomedAndPlaced(params, W, h) : TFloatRect{0, 0, W, h};
  const float cw = FLOATRECTWIDTH(r), ch = FLOATRECTHEIGHT(r);
  borderWidth = params.BorderOn ? ch * params.BorderWidth / 100 : 0;
  if (params.CropOn) {
    // All four crops use the size measured before cropping, so they do not compound, and the
    // border width above does not depend on them.
    r.Left += params.CropLeft / 100 * cw;
    r.Top += params.CropTop / 100 * ch;
    r.Right -= params.CropRight / 100 * cw;
    r.Bottom -= params.CropBottom / 100 * ch;
  }
  r.Left /= scale;
  r.Right /= scale;
  const TFloatRect whole{0, 0, w, h};
  if (!OKIFYFLOATRECT(r, whole)) r = whole;
  return r;
}

}  // namespace sp
