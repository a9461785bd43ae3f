#include "base/BaseUnits.h"

#include "base/SysLock.h"
#include "base/SysObj2.h"

namespace sp {

void InitializeBaseUnits() {
  SysLock::InitUnit();
  SysObj2::InitUnit();
}

void FinalizeBaseUnits() {
  SysObj2::DoneUnit();
  SysLock::DoneUnit();
}

}  // namespace sp
