#include "base/BaseUnits.h"

#include "base/SysLock.h"
#include "base/SysObj2.h"
#include "base/WPFILEUTILS.h"
#include "base/macFileAPI.h"
#include "base/wpFileStream.h"

namespace sp {

void InitializeBaseUnits() {
  SysLock::InitUnit();
  SysObj2::InitUnit();
  macFileAPI::InitUnit();
  wpFileStream::InitUnit();
}

void FinalizeBaseUnits() {
  WPFILEUTILS::DoneUnit();
  macFileAPI::DoneUnit();
  SysObj2::DoneUnit();
  SysLock::DoneUnit();
}

}  // namespace sp
