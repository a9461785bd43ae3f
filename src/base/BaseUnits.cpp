/*
 * Brings the base library's units up in one fixed order and takes them down in the reverse of it,
 * so a unit can lean on those listed before it for its whole life. Both functions are plain call
 * sequences with no guard against a second run, so pairing them is left to the caller. A new unit
 * goes after the units it uses in the first list and in the mirrored place in the second.
 */
#include "base/BaseUnits.h"

#include "base/core/AddressSpaceLimit.h"
#include "base/core/LargeBlocks.h"
#include "base/core/SysObj2.h"
#include "base/core/wpCommandLine.h"
#include "base/files/MVTEMPMANAGER.h"
#include "base/forms/mvForms.h"
#include "base/files/WPFILEUTILS.h"
#include "base/files/macFileAPI.h"
#include "base/files/wpFileStream.h"
#include "base/log/LOGOFF.h"
#include "base/log/wpLog.h"
#include "base/text/AnsiTextReader.h"
#include "base/text/TextReaders.h"
#include "base/text/mvCaseFolding.h"
#include "base/text/mvUnicodeCharInfo.h"
#include "base/text/mvWideStringUtils.h"
#include "base/text/wpCharConvert.h"
#include "base/threads/SysLock.h"
#include "base/threads/mvAppPostman.h"
#include "base/threads/mvMonitors.h"
#include "base/threads/mvTimer2.h"

namespace sp {

void InitializeBaseUnits() {
  // Before any thread allocates: each would reserve a heap of its own.
  KEEPFREEDBLOCKSFORREUSE(FITHEAPSTOADDRESSLIMIT());
  SysLock::InitUnit();
  SysObj2::InitUnit();
  mvCaseFolding::InitUnit();
  mvUnicodeCharInfo::InitUnit();
  mvWideStringUtils::InitUnit();
  macFileAPI::InitUnit();
  wpFileStream::InitUnit();
  WPFILEUTILS::InitUnit();
  MVTEMPMANAGER::InitUnit();
  TextReaders::InitUnit();
  wpCharConvert::InitUnit();
  AnsiTextReader::InitUnit();
  mvMonitors::InitUnit();
  mvAppPostman::InitUnit();
  mvTimer2::InitUnit();
  wpCommandLine::InitUnit();
  wpLog::InitUnit();
  LOGOFF::InitUnit();
  mvForms::InitUnit();
}

void FinalizeBaseUnits() {
  mvForms::DoneUnit();
  LOGOFF::DoneUnit();
  wpLog::DoneUnit();
  wpCommandLine::DoneUnit();
  mvTimer2::DoneUnit();
  mvAppPostman::DoneUnit();
  mvMonitors::DoneUnit();
  // AnsiTextReader, and further down wpFileStream, have only an initialisation in this pair, so
  // the mirrored order passes over them.
  wpCharConvert::DoneUnit();
  TextReaders::DoneUnit();
  MVTEMPMANAGER::DoneUnit();
  WPFILEUTILS::DoneUnit();
  macFileAPI::DoneUnit();
  mvWideStringUtils::DoneUnit();
  mvUnicodeCharInfo::DoneUnit();
  mvCaseFolding::DoneUnit();
  SysObj2::DoneUnit();
  SysLock::DoneUnit();
}

}  // namespace sp
