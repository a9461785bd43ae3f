#include "imaging/ImagingUnits.h"

#include "imaging/SysPixelFormat.h"

namespace sp {

void InitializeImagingUnits() {
  SysPixelFormat::InitUnit();
}

void FinalizeImagingUnits() {
  SysPixelFormat::DoneUnit();
}

}  // namespace sp
