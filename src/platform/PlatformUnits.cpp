#include "platform/PlatformUnits.h"

#include "platform/cairo/macBitmap.h"
#include "platform/gtk/macTimer.h"
#include "platform/pixbuf/macImageLoaders.h"

namespace sp {

void InitializePlatformUnits() {
  macTimer::InitUnit();
  macBitmap::InitUnit();
  // After the imaging library's own loaders, which are tried first.
  macImageLoaders::InitUnit();
}

void FinalizePlatformUnits() {
  macBitmap::DoneUnit();
  macTimer::DoneUnit();
}

}  // namespace sp
