/*
 * Holds one log from InitUnit to DoneUnit; LOG returns null outside.
 */
#include "base/log/LOGOFF.h"

namespace sp::LOGOFF {
namespace {
TLog* gLog = nullptr;
}  // namespace

TLog* LOG() { return gLog; }

void InitUnit() {
  if (!gLog) gLog = new TLog();
}

void DoneUnit() { FreeAndNil(gLog); }

}  // namespace sp::LOGOFF
