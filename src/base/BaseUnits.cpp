#include "base/BaseUnits.h"

#include "base/SysLock.h"
#include "base/SysObj2.h"
#include "base/mvMonitors.h"

namespace sp {

void InitializeBaseUnits() {
  SysLock::InitUnit();
  SysObj2::InitUnit();
  mvMonitors::InitUnit();
}

void FinalizeBaseUnits() {
  mvMonitors::DoneUnit();
  SysObj2::DoneUnit();
  SysLock::DoneUnit();
}

}  // namespace sp
