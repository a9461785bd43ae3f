#include "platform/PlatformUnits.h"

#include "platform/cairo/macBitmap.h"
#include "platform/gtk/macTimer.h"

namespace sp {

void InitializePlatformUnits() {
  macTimer::InitUnit();
  macBitmap::InitUnit();
}

void FinalizePlatformUnits() {
  macBitmap::DoneUnit();
  macTimer::DoneUnit();
}

}  // namespace sp
