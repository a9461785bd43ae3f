#include "imaging/ImagingUnits.h"

#include "imaging/SysBitmap.h"
#include "imaging/SysBitmapAlphaUtils.h"
#include "imaging/SysBitmapUtils.h"
#include "imaging/SysPixelFormat.h"
#include "imaging/mvBitmap.h"
#include "imaging/mvGlyphCache.h"

namespace sp {

void InitializeImagingUnits() {
  SysPixelFormat::InitUnit();
  mvBitmap::InitUnit();
  SysBitmap::InitUnit();
  SysBitmapAlphaUtils::InitUnit();
  mvGlyphCache::InitUnit();
}

void FinalizeImagingUnits() {
  mvGlyphCache::DoneUnit();
  SysBitmapUtils::DoneUnit();
  SysBitmapAlphaUtils::DoneUnit();
  SysBitmap::DoneUnit();
  mvBitmap::DoneUnit();
  SysPixelFormat::DoneUnit();
}

}  // namespace sp
