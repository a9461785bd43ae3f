/*
 * Brings the base units up before the imaging units and takes them down in reverse.
 */
#include "UnitSetup.h"

#include "base/BaseUnits.h"
#include "imaging/ImagingUnits.h"

namespace sp::test {

void InitializeUnits() {
  InitializeBaseUnits();
  InitializeImagingUnits();
}

void FinalizeUnits() {
  FinalizeImagingUnits();
  FinalizeBaseUnits();
}

}  // namespace sp::test
