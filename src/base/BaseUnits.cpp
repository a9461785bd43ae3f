#include "base/BaseUnits.h"

#include "base/LOGOFF.h"
#include "base/SysLock.h"
#include "base/SysObj2.h"
#include "base/WPFILEUTILS.h"
#include "base/macFileAPI.h"
#include "base/mvAppPostman.h"
#include "base/mvCaseFolding.h"
#include "base/mvMonitors.h"
#include "base/mvTimer2.h"
#include "base/mvUnicodeCharInfo.h"
#include "base/mvWideStringUtils.h"
#include "base/wpCommandLine.h"
#include "base/wpFileStream.h"
#include "base/wpLog.h"

namespace sp {

void InitializeBaseUnits() {
  SysLock::InitUnit();
  SysObj2::InitUnit();
  mvCaseFolding::InitUnit();
  mvUnicodeCharInfo::InitUnit();
  mvWideStringUtils::InitUnit();
  macFileAPI::InitUnit();
  wpFileStream::InitUnit();
  mvMonitors::InitUnit();
  mvAppPostman::InitUnit();
  mvTimer2::InitUnit();
  wpCommandLine::InitUnit();
  wpLog::InitUnit();
  LOGOFF::InitUnit();
}

void FinalizeBaseUnits() {
  LOGOFF::DoneUnit();
  wpLog::DoneUnit();
  wpCommandLine::DoneUnit();
  mvTimer2::DoneUnit();
  mvAppPostman::DoneUnit();
  mvMonitors::DoneUnit();
  WPFILEUTILS::DoneUnit();
  macFileAPI::DoneUnit();
  mvWideStringUtils::DoneUnit();
  mvUnicodeCharInfo::DoneUnit();
  mvCaseFolding::DoneUnit();
  SysObj2::DoneUnit();
  SysLock::DoneUnit();
}

}  // namespace sp
