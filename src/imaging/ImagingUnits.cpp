#include "imaging/ImagingUnits.h"

#include "imaging/ButtonGenerator2.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysBitmapAlphaUtils.h"
#include "imaging/SysBitmapLoader.h"
#include "imaging/SysBitmapUtils.h"
#include "imaging/SysGfxLoader.h"
#include "imaging/SysGifLoader.h"
#include "imaging/SysImage.h"
#include "imaging/SysJpegLoader.h"
#include "imaging/SysPixelFormat.h"
#include "imaging/MVBIDIUTILS.h"
#include "imaging/mvBitmap.h"
#include "imaging/mvColorProfile.h"
#include "imaging/mvGlyphCache.h"
#include "imaging/mvImage.h"
#include "imaging/mvTesViewerColorProfile.h"

namespace sp {

void InitializeImagingUnits() {
  SysPixelFormat::InitUnit();
  mvBitmap::InitUnit();
  SysBitmap::InitUnit();
  SysBitmapAlphaUtils::InitUnit();
  mvImage::InitUnit();
  SysImage::InitUnit();
  SysBitmapLoader::InitUnit();
  mvColorProfile::InitUnit();
  mvTesViewerColorProfile::InitUnit();
  SysJpegLoader::InitUnit();
  SysGifLoader::InitUnit();
  // The own container's loader comes after the built-in loaders of the same names.
  SysGfxLoader::InitUnit();
  mvGlyphCache::InitUnit();
  MVBIDIUTILS::InitUnit();
  ButtonGenerator2::InitUnit();
}

void FinalizeImagingUnits() {
  ButtonGenerator2::DoneUnit();
  MVBIDIUTILS::DoneUnit();
  mvGlyphCache::DoneUnit();
  mvTesViewerColorProfile::DoneUnit();
  mvColorProfile::DoneUnit();
  SysImage::DoneUnit();
  mvImage::DoneUnit();
  SysBitmapUtils::DoneUnit();
  SysBitmapAlphaUtils::DoneUnit();
  SysBitmap::DoneUnit();
  mvBitmap::DoneUnit();
  SysPixelFormat::DoneUnit();
}

}  // namespace sp
