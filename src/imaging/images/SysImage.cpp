/*
 * Delivers a mip level from the loader's own bitmap or by halving the level above.
 * TBitmapStore::GETBITMAP calls GETMIPLEVEL with the store's lock held, and HalveParentLevel calls
 * GETBITMAP again for the parent, so a request climbs until a level is cached or the loader gives
 * one, and the levels made on the way stay cached. Rotation works on the same two pixel formats as
 * halving; InitUnit installs it, with the bitmap wrapper, in the hooks of mvImage.
 */
#include "imaging/images/SysImage.h"

#include "imaging/bitmaps/SysBitmapUtils.h"

namespace sp {

namespace {

// The halving and rotation kernels exist for these two formats only; a nil format counts as one
// without alpha.
TPixelFormat* WorkingFormat(TPixelFormat* format) {
  return format && format->HasAlpha ? PF_BGRA8 : PF_BGR8;
}

}  // namespace

// ---- TSysBitmapStore ----

TSysBitmapStore::TSysBitmapStore(const std::u16string& name, TSize size, TPixelFormat* format,
                                 const TLoadFilter& filter) {
  Params = {name, size.cx, size.cy, format};
  if (filter) FilterProc = filter(name);
}

TMipLevelResult TSysBitmapStore::GETMIPLEVEL(int32_t level, TPixelFormat* format,
                                             TBitmapClass cls) {
  if (!SP_ASSERT(level >= 0, "TSysBitmapStore.GetMipLevel - Index<0")) return {};
  TMipLevelResult r = GETORIGINAL(level);
  if (r.Bitmap) {
    r.Bitmap->OnProgress = OnProgress;
    if (FilterProc) {
      FilterProc(this, r);
      // The filter may have put another bitmap in the result, or none, so the callback is set
      // again.
      if (r.Bitmap) r.Bitmap->OnProgress = OnProgress;
    }
    // The loader's format and class stand here even if others were asked for; GETBITMAP converts
    // afterwards.
    return r;
  }
  // Level 0 has nothing above it to halve.
  if (level == 0) return {};
  return HalveParentLevel(level, format, cls);
}

// Sides round up, so none reaches 0: 5 × 3 gives 3 × 2, then 2 × 1, then 1 × 1. The filter is not
// run here, because the pixels come from a level that has already been through it.
TMipLevelResult TSysBitmapStore::HalveParentLevel(int32_t level, TPixelFormat* format,
                                                  TBitmapClass cls) {
  TPixelFormat* working = WorkingFormat(Params.PixelFormat);
  // The parent stays in the store's cache and must not be freed here.
  TBitmap* parent = GETBITMAP(level - 1, working, TSysBitmap::CLASS());
  if (!parent) return {};
  const int32_t w = (parent->Width + 1) / 2, h = (parent->Height + 1) / 2;
  TBitmap* made = nullptr;
  // The wanted class is made directly only when the format fits too; otherwise a plain system
  // bitmap is made and GETBITMAP converts it.
  if ((!format || format == working) && cls && INHERITSFROM(cls, TSysBitmap::CLASS()))
    made = ALLOCBITMAP(w, h, working, cls, nullptr, OnProgress);
  if (!made) made = ALLOCSYSBITMAP(w, h, working);
  if (!SP_ASSERT(made != nullptr, "")) return {};
  made->OnProgress = OnProgress;
  if (working == PF_BGRA8)
    BMP32_MAKEMIPLEVEL(parent, made);
  else
    BMP24_MAKEMIPLEVEL(parent, made);
  // Created is true, so the cache takes the bitmap over and frees it later.
  return {made, true, level};
}

// ---- TWrapperBitmapStore ----

TWrapperBitmapStore::TWrapperBitmapStore(const std::u16string& name, TBitmap* bitmap,
                                         bool ownsBitmap, const TLoadFilter& filter)
    : TSysBitmapStore(name, bitmap ? TSize{bitmap->Width, bitmap->Height} : TSize{},
                      bitmap ? bitmap->PixelFormat : nullptr, filter),
      OwnsBitmap(ownsBitmap),
      Bitmap(bitmap) {
  SP_ASSERT(bitmap != nullptr, "");
}

TMipLevelResult TWrapperBitmapStore::GETORIGINAL(int32_t level) {
  // No bitmap for the smaller levels sends GETMIPLEVEL on to halving.
  if (level != 0) return {nullptr, false, level};
  return {Bitmap, false, 0};
}

// The base frees the cached conversions first, and the wrapped bitmap goes last, only if it was
// handed over.
void TWrapperBitmapStore::DISPOSE() {
  TBitmap* held = Bitmap;
  Bitmap = nullptr;
  // The cache lends the first bitmap of level 0 and leaves it to us.
  TSysBitmapStore::DISPOSE();
  if (OwnsBitmap) Free(held);
}

// ---- Hooks ----

TImage* ALLOCIMAGEWRAPPER(TBitmap* bitmap, bool ownsBitmap, const std::u16string& name) {
  // A direct bitmap gets a wrapper, a TSysBitmap is used as it is, and another kind is copied.
  // Without ownership the first two still use the caller's pixels, so the caller must keep the
  // bitmap as long as the image.
  if (!SP_ASSERT(bitmap != nullptr, "")) return nullptr;
  TBitmap* held = bitmap;
  bool owns = ownsBitmap;
  if (auto* direct = dynamic_cast<TDirectBitmap*>(bitmap)) {
    held = new TSysDirectWrapper(direct, ownsBitmap);
    owns = true;
  } else if (!dynamic_cast<TSysBitmap*>(bitmap)) {
    TSysBitmap* copy = ALLOCSYSBITMAP(bitmap->Width, bitmap->Height, bitmap->PixelFormat);
    if (!SP_ASSERT(copy != nullptr, "")) {
      // Ownership passed to this function on entry, so the bitmap is freed on failure too.
      if (ownsBitmap) Free(bitmap);
      return nullptr;
    }
    copy->ASSIGN(bitmap);
    if (ownsBitmap) Free(bitmap);
    held = copy;
    owns = true;
  }
  // TImage adds its own reference; the local one ends with this function.
  TRef<TWrapperBitmapStore> store(new TWrapperBitmapStore(name, held, owns, DEFLOADFILTER));
  return new TImage(store.get());
}

namespace {

// Brings the result to the 32- or 24-bit row bitmap the rotation kernels work on.
bool PrepareForRotation(TBitmapStore* store, TMipLevelResult& result) {
  if (!SP_ASSERT(result.Bitmap != nullptr && result.Bitmap->PixelFormat, "")) return false;
  TPixelFormat* format = WorkingFormat(result.Bitmap->PixelFormat);
  if (!CHECKBITMAPFORMAT(result.Bitmap, format, TSysBitmap::CLASS()))
    CONVERTBITMAPINMIPLEVEL(result, format, TSysBitmap::CLASS(), store ? store->OnProgress
                                                                       : TOnBitmapProgress{});
  return result.Bitmap != nullptr;
}

// A quarter turn swaps the sides, 640 × 480 becoming 480 × 640, so it needs a second bitmap, which
// then replaces the first in the result.
void RotateQuarter(TBitmapStore* store, TMipLevelResult& result, bool clockwise) {
  if (!PrepareForRotation(store, result)) return;
  TBitmap* src = result.Bitmap;
  TSysBitmap* dst = ALLOCSYSBITMAP(src->Height, src->Width, src->PixelFormat);
  if (!SP_ASSERT(dst != nullptr, "")) return;
  const bool alpha = src->PixelFormat == PF_BGRA8;
  if (clockwise)
    alpha ? BMP32_ROTATE90CW(src, dst) : BMP24_ROTATE90CW(src, dst);
  else
    alpha ? BMP32_ROTATE90CCW(src, dst) : BMP24_ROTATE90CCW(src, dst);
  // The old bitmap may go with the replacement; keep its callback first.
  TOnBitmapProgress progress = src->OnProgress;
  REPLACEBITMAPINMIPLEVEL(result, dst, true, progress);
}

}  // namespace

// The sides keep their lengths, so the pixels are turned within the bitmap itself.
void ROTATE_180(TBitmapStore* store, TMipLevelResult& result) {
  if (!PrepareForRotation(store, result)) return;
  if (result.Bitmap->PixelFormat == PF_BGRA8)
    BMP32_ROTATE180(result.Bitmap);
  else
    BMP24_ROTATE180(result.Bitmap);
}

void ROTATE_90CW(TBitmapStore* store, TMipLevelResult& result) {
  RotateQuarter(store, result, true);
}

void ROTATE_90CCW(TBitmapStore* store, TMipLevelResult& result) {
  RotateQuarter(store, result, false);
}

namespace SysImage {

void InitUnit() {
  ALLOCIMAGEFROMBITMAP = ALLOCIMAGEWRAPPER;
  ROTATE90CW = ROTATE_90CW;
  ROTATE90CCW = ROTATE_90CCW;
  ROTATE180 = ROTATE_180;
}

void DoneUnit() {
  ALLOCIMAGEFROMBITMAP = nullptr;
  ROTATE90CW = ROTATE90CCW = ROTATE180 = nullptr;
}

}  // namespace SysImage
}  // namespace sp
