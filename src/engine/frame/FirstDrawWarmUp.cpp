#include "engine/frame/FirstDrawWarmUp.h"

#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

namespace {

// Small: its upload costs nothing, and the driver's code for a picture does not depend on its size.
constexpr int32_t kPictureSide = 64;

}  // namespace

void TFirstDrawWarmUp::DRAWTO(TDeviceDrawer* drawer) {
  if (Viewport.IsEmpty()) return;
  const float left = float(Viewport.Left), top = float(Viewport.Top);
  const float width = float(Viewport.Width()), height = float(Viewport.Height());
  drawer->DRAWPARALLBOX({left, top}, {left + width, top}, {left, top + height}, CLA_BLACK);
  if (!Picture) {
    TSysBitmap* bitmap = ALLOCSYSBITMAP(kPictureSide, kPictureSide, PF_BGR8);
    if (!bitmap) return;
    Picture = ALLOCIMAGEFROMBITMAP(bitmap, true, u"");
    if (!Picture) return;
  }
  drawer->DRAWIMAGE(Picture, {left, top, 0}, {0, 0}, {width / kPictureSide, 0, 0},
                    {0, height / kPictureSide, 0}, DEFBITMAPEXTPARAMS);
}

void TFirstDrawWarmUp::UNLOAD(TDeviceDrawer* drawer) {
  if (Picture) drawer->UNLOADIMAGE(Picture);
}

void TFirstDrawWarmUp::DISPOSE() {
  Free(Picture);
  TDrawItem::DISPOSE();
}

}  // namespace sp
