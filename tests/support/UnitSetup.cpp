#include "UnitSetup.h"

#include "base/BaseUnits.h"

namespace sp::test {

void InitializeUnits() { InitializeBaseUnits(); }

void FinalizeUnits() { FinalizeBaseUnits(); }

}  // namespace sp::test
