#include "base/BaseUnits.h"

#include "base/SysLock.h"
#include "base/SysObj2.h"
#include "base/mvCaseFolding.h"
#include "base/mvUnicodeCharInfo.h"
#include "base/mvWideStringUtils.h"

namespace sp {

void InitializeBaseUnits() {
  SysLock::InitUnit();
  SysObj2::InitUnit();
  mvCaseFolding::InitUnit();
  mvUnicodeCharInfo::InitUnit();
  mvWideStringUtils::InitUnit();
}

void FinalizeBaseUnits() {
  mvWideStringUtils::DoneUnit();
  mvUnicodeCharInfo::DoneUnit();
  mvCaseFolding::DoneUnit();
  SysObj2::DoneUnit();
  SysLock::DoneUnit();
}

}  // namespace sp
