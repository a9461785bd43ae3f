#include "ui/controls/mvDrawSurface.h"

#include "imaging/images/mvImage.h"

namespace sp {

namespace {
// Rounds toward minus infinity, so that a rectangle left of or above the origin still finds the
// grid cell that holds its corner.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
}  // namespace

void TDrawSurface::FILLBRUSH(const TRect& r, TImage* image, TPoint org) {
  if (!image || r.IsEmpty()) return;
  const int64_t w = image->Params.Width;
  const int64_t h = image->Params.Height;
  if (w <= 0 || h <= 0) return;
  const int64_t x0 = org.X + FloorDiv(int64_t(r.Left) - org.X, w) * w;
  const int64_t y0 = org.Y + FloorDiv(int64_t(r.Top) - org.Y, h) * h;
  for (int64_t y = y0; y < r.Bottom; y += h)
    for (int64_t x = x0; x < r.Right; x += w) {
      TRect tile;
      INTERSECTRECT(tile, r, {int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)});
      DRAWIMAGE(image, tile, int32_t(x), int32_t(y));
    }
}

}  // namespace sp
