#include "imaging/ImagingUnits.h"

#include "imaging/SysBitmap.h"
#include "imaging/SysPixelFormat.h"
#include "imaging/mvBitmap.h"

namespace sp {

void InitializeImagingUnits() {
  SysPixelFormat::InitUnit();
  mvBitmap::InitUnit();
  SysBitmap::InitUnit();
}

void FinalizeImagingUnits() {
  SysBitmap::DoneUnit();
  mvBitmap::DoneUnit();
  SysPixelFormat::DoneUnit();
}

}  // namespace sp
