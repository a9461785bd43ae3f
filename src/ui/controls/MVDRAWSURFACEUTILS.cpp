#include "ui/controls/MVDRAWSURFACEUTILS.h"

#include "imaging/images/mvImage.h"
#include "ui/controls/mvDrawSurface.h"

namespace sp {

void DRAWFRAMEBRUSH(TDrawSurface* surface, const TRect& r, const TRect& clip, TImage* image) {
  // Styles made without a focus pattern hand in nil; a surface may tile without checking.
  if (!surface || !image || image->Params.Width <= 0 || image->Params.Height <= 0) return;
  // Top, left, right, bottom; the side strips leave out the corners the others cover.
  const TRect strips[4] = {
      {r.Left, r.Top, r.Right, r.Top + 1},
      {r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1},
      {r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1},
      {r.Left, r.Bottom - 1, r.Right, r.Bottom},
  };
  for (const TRect& strip : strips) {
    TRect part;
    if (INTERSECTRECT(part, strip, clip)) surface->FILLBRUSH(part, image, {r.Left, r.Top});
  }
}

}  // namespace sp
