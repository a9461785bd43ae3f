#include "engine/frame/FirstDrawWarmUp.h"

#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

namespace {

// Small, in a corner of the viewport: the driver's code for a box or a picture does not depend on
// their size, and the pixels cost its threads next to nothing while the loader works beside them.
constexpr int32_t kSide = 64;

}  // namespace

void TFirstDrawWarmUp::DRAWTO(TDeviceDrawer* drawer) {
  if (Viewport.IsEmpty()) return;
  const float left = float(Viewport.Left), top = float(Viewport.Top);
  drawer->DRAWPARALLBOX({left, top}, {left + kSide, top}, {left, top + kSide}, CLA_BLACK);
  if (!Picture) {
    TSysBitmap* bitmap = ALLOCSYSBITMAP(kSide, kSide, PF_BGR8);
    if (!bitmap) return;
    Picture = ALLOCIMAGEFROMBITMAP(bitmap, true, u"");
    if (!Picture) return;
  }
  drawer->DRAWIMAGE(Picture, {left, top, 0}, {0, 0}, {1, 0, 0}, {0, 1, 0}, DEFBITMAPEXTPARAMS);
}

void TFirstDrawWarmUp::UNLOAD(TDeviceDrawer* drawer) {
  if (Picture) drawer->UNLOADIMAGE(Picture);
}

void TFirstDrawWarmUp::DISPOSE() {
  Free(Picture);
  TDrawItem::DISPOSE();
}

}  // namespace sp
