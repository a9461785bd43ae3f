#include "presentation/drawing/mvDrawManager2.h"

#include <algorithm>
#include <cmath>

#include "base/threads/wpThreads2.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/images/mvImage.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

namespace {

// Guards every DRAWITEM: created at unit start-up, freed at its end.
TSafeCriticalSection* DrawLock = nullptr;

// Undoes one DRAWITEM level on every way out.
class TNestingLevel {
 public:
  explicit TNestingLevel(int32_t& nesting) : Nesting(nesting) { ++Nesting; }
  ~TNestingLevel() { --Nesting; }
  TNestingLevel(const TNestingLevel&) = delete;
  TNestingLevel& operator=(const TNestingLevel&) = delete;
  bool Outermost() const { return Nesting == 1; }

 private:
  int32_t& Nesting;
};

int32_t RoundedQuotient(int64_t numerator, int32_t denominator) {
  // The quotient never exceeds a side of the target size, so it stays in range.
  return static_cast<int32_t>(std::nearbyint(double(numerator) / double(denominator)));
}

bool HasPositiveSides(TSize s) { return s.cx > 0 && s.cy > 0; }

// True when b is at least as wide for its height as a: the height then limits.
bool HeightLimits(TSize a, TSize b) {
  return double(b.cx) / double(b.cy) >= double(a.cx) / double(a.cy);
}

}  // namespace

bool TDrawItem::GETMODIFIED() { return ParamsModified || CoordsModified; }

float TDrawItem::GETBLUR() { return 0.0f; }

void TDrawItem::PERFORMENDDRAW(TDeviceDrawer*) {}

void TDeviceDrawer::SETVIEWPORT(const TRect& rect) { Viewport = rect; }

bool TDeviceDrawer::GETDRAWWITHCUSTEFFECT() { return false; }

void TDeviceDrawer::SETDRAWOFFSET(TFlatVector offset) {
  DrawOffset = offset;
  HasDrawOffset = offset.X != 0 || offset.Y != 0;
}

// The lock is taken on every call, and the nesting counted inside it, so that "outermost" is
// decided per thread: a second thread waits for the engine's frame instead of joining it.
bool TDeviceDrawer::DRAWITEM(TDrawItem* item) {
  TCriticalSectionHold hold(*DrawLock);
  TNestingLevel level(DrawNesting);
  if (level.Outermost()) return DrawFrame(item);
  if (!GETINITED()) return false;
  item->DRAWTO(this);
  return true;
}

bool TDeviceDrawer::DrawFrame(TDrawItem* item) {
  BEGINDRAW();
  bool result = false;
  try {
    if (GETINITED()) item->DRAWTO(this);
    result = ENDDRAW();
  } catch (...) {
    item->PERFORMENDDRAW(this);
    throw;
  }
  item->PERFORMENDDRAW(this);
  return result;
}

TImage* TDeviceDrawer::GETIMAGE() {
  TSysBitmap* bitmap = ALLOCSYSBITMAP(DeviceRect.Width(), DeviceRect.Height(), PF_BGR8);
  if (!bitmap) return nullptr;
  bool filled = false;
  try {
    filled = GETBUFFER(bitmap);
  } catch (...) {
    Free(bitmap);
    throw;
  }
  if (!filled) {
    Free(bitmap);
    return nullptr;
  }
  return ALLOCIMAGEFROMBITMAP(bitmap, true, u"");
}

void TDeviceDrawer::SETEDITORPARAMS(const TFloatRect& rect, TFloatSize slideSize, T3DPoint camera,
                                    bool) {
  EditorRect = rect;
  EditorSlideSize = slideSize;
  Camera = camera;
}

TRect TDeviceDrawer::GETVIEWPORT() const { return Viewport.IsEmpty() ? DeviceRect : Viewport; }

TFloatRect TDeviceDrawer::GETEDITORRECT() const {
  return ISFLOATRECTEMPTY(EditorRect) ? RECTTOFLOATRECT(DeviceRect) : EditorRect;
}

TFloatSize TDeviceDrawer::GETEDITORSLIDESIZE() const {
  if (EditorSlideSize.Width > 0 && EditorSlideSize.Height > 0) return EditorSlideSize;
  return FLOATSIZE(static_cast<float>(DeviceRect.Width()), static_cast<float>(DeviceRect.Height()));
}

void TDeviceDrawer::DRAWHIDER(TFColor color) {
  const TRect d{DeviceRect.Left - 1, DeviceRect.Top - 1, DeviceRect.Right + 1,
                DeviceRect.Bottom + 1};
  const TRect v = GETVIEWPORT();
  const TFColorA opaque{color.B, color.G, color.R, 255};
  const TRect bars[4] = {{d.Left, d.Top, d.Right, v.Top},
                         {d.Left, v.Top, v.Left, v.Bottom},
                         {v.Right, v.Top, d.Right, v.Bottom},
                         {d.Left, v.Bottom, d.Right, d.Bottom}};
  for (const TRect& bar : bars) {
    if (!bar.IsEmpty()) CLEAREX(opaque, bar);
  }
}

void TDeviceDrawer::DRAWPARALLBOX(TFloatPoint p0, TFloatPoint p1, TFloatPoint p2, TFColorA color) {
  TBoxExtParams params = DEFBOXEXTPARAMS;
  params.Color1 = color;
  params.Opacity = static_cast<float>(color.A / 255.0 * 100.0);
  DRAWBOX(_3DPOINT(p0, 0), ZERROPOINT, _3DVECTOR(GETFLATVECTOR(p0, p1), 0),
          _3DVECTOR(GETFLATVECTOR(p0, p2), 0), params);
}

// The shadow's axes run per pixel of its picture, as images are placed, with its corner at the
// origin. The texture scale has no field in the image parameters and is not passed on.
void TDeviceDrawer::DRAWIMAGE(const TImageDrawParams& params, T3DPoint origin, T3DVector axisX,
                              T3DVector axisY, TFloatPoint, TImage* image) {
  if (!image) return;
  TBitmapExtParams ext = DEFBITMAPEXTPARAMS;
  ext.Opacity = params.Opacity;
  ext.UseColor = params.Tinted;
  ext.Color = params.TintColor;
  DRAWIMAGE(image, origin, ZERROPOINT, axisX, axisY, ext);
}

void TDeviceDrawer::PRELOADIMAGE(TImage* image) { PRELOADIMAGE(image, DEFBITMAPEXTPARAMS); }

TSize MINSIZEKEEPASPECT(TSize a, TSize b) {
  if (!HasPositiveSides(a) || !HasPositiveSides(b)) return {};
  if (HeightLimits(a, b)) {
    const int32_t cy = std::min(a.cy, b.cy);
    return {RoundedQuotient(int64_t(cy) * a.cx, a.cy), cy};
  }
  const int32_t cx = std::min(a.cx, b.cx);
  return {cx, RoundedQuotient(int64_t(cx) * a.cy, a.cx)};
}

TSize FITSIZEKEEPASPECT(TSize a, TSize b) {
  if (!HasPositiveSides(a) || !HasPositiveSides(b)) return {};
  if (HeightLimits(a, b)) return {RoundedQuotient(int64_t(b.cy) * a.cx, a.cy), b.cy};
  return {b.cx, RoundedQuotient(int64_t(b.cx) * a.cy, a.cx)};
}

namespace mvDrawManager2 {

void InitUnit() { DrawLock = new TSafeCriticalSection; }

void DoneUnit() { FreeAndNil(DrawLock); }

}  // namespace mvDrawManager2

}  // namespace sp
