#include "platform/PlatformUnits.h"

#include "platform/gtk/macTimer.h"

namespace sp {

void InitializePlatformUnits() {
  macTimer::InitUnit();
}

void FinalizePlatformUnits() {
  macTimer::DoneUnit();
}

}  // namespace sp
