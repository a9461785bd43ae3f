#include "base/BaseUnits.h"

#include "base/SysObj2.h"

namespace sp {

void InitializeBaseUnits() {
  SysObj2::InitUnit();
}

void FinalizeBaseUnits() {
  SysObj2::DoneUnit();
}

}  // namespace sp
