/*
 * Starts and stops the imaging units in one fixed order. Start-up goes from pixel formats and
 * bitmaps through images, loaders and colour profiles to text and button generation. Shutdown
 * walks back through the units that have a DoneUnit call here; the loaders have none.
 */
#include "imaging/ImagingUnits.h"

#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/bitmaps/SysBitmapAlphaUtils.h"
#include "imaging/bitmaps/SysBitmapUtils.h"
#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/colour/mvColorProfile.h"
#include "imaging/colour/mvTesViewerColorProfile.h"
#include "imaging/generators/ButtonGenerator2.h"
#include "imaging/images/SysImage.h"
#include "imaging/images/mvImage.h"
#include "imaging/loaders/bmp/SysBitmapLoader.h"
#include "imaging/loaders/gfx/SysGfxLoader.h"
#include "imaging/loaders/gif/SysGifLoader.h"
#include "imaging/loaders/jpeg/SysJpegLoader.h"
#include "imaging/pixels/SysPixelFormat.h"
#include "imaging/text/MVBIDIUTILS.h"
#include "imaging/text/mvGlyphCache.h"

namespace sp {

void InitializeImagingUnits() {
  SysPixelFormat::InitUnit();
  mvBitmap::InitUnit();
  // Saves the current ALLOCBITMAP hook and installs its own, so a unit that sets the hook must
  // come earlier, or it would displace this allocator.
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
  // Puts the saved ALLOCBITMAP back, so bitmaps can no longer be allocated through this unit's
  // hook afterwards.
  SysBitmap::DoneUnit();
  mvBitmap::DoneUnit();
  SysPixelFormat::DoneUnit();
}

}  // namespace sp
