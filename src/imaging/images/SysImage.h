// The base of every loader's bitmap store, which halves level n - 1 into level n when the loader
// gives no level of its own; the store over an existing bitmap; and the image hooks' defaults
// (wrapping a bitmap as an image, rotating a level).
#pragma once

#include <cstdint>
#include <string>

#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"

namespace sp {

class TSysBitmapStore : public TBitmapStore {
 public:
  // The filter, when set, is asked once with the name for the routine applied to every level.
  TSysBitmapStore(const std::u16string& name, TSize size, TPixelFormat* format,
                  const TLoadFilter& filter);

  TMipLevelResult GETMIPLEVEL(int32_t level, TPixelFormat* format, TBitmapClass cls) override;
  // The loader's own bitmap for a level, or a result without bitmap when it has none for it.
  virtual TMipLevelResult GETORIGINAL(int32_t level) = 0;

  TFilterProc FilterProc;

 private:
  TMipLevelResult HalveParentLevel(int32_t level, TPixelFormat* format, TBitmapClass cls);
};

// A store whose level 0 is a given bitmap.
class TWrapperBitmapStore : public TSysBitmapStore {
 public:
  TWrapperBitmapStore(const std::u16string& name, TBitmap* bitmap, bool ownsBitmap,
                      const TLoadFilter& filter);
  TMipLevelResult GETORIGINAL(int32_t level) override;

  bool OwnsBitmap = false;
  TBitmap* Bitmap = nullptr;

 protected:
  void DISPOSE() override;
};

TImage* ALLOCIMAGEWRAPPER(TBitmap* bitmap, bool ownsBitmap, const std::u16string& name);
void ROTATE_180(TBitmapStore* store, TMipLevelResult& result);
void ROTATE_90CW(TBitmapStore* store, TMipLevelResult& result);
void ROTATE_90CCW(TBitmapStore* store, TMipLevelResult& result);

namespace SysImage {
void InitUnit();
void DoneUnit();
}  // namespace SysImage

}  // namespace sp
