#include "platform/PlatformUnits.h"

#include "platform/cairo/macBitmap.h"
#include "platform/gtk/macTimer.h"
#include "platform/pango/macTextOutUtils.h"
#include "platform/pixbuf/macImageLoaders.h"

namespace sp {

void InitializePlatformUnits() {
  macTimer::InitUnit();
  macBitmap::InitUnit();
  // After the imaging library's own loaders, which are tried first.
  macImageLoaders::InitUnit();
}

void FinalizePlatformUnits() {
  macTextOutUtils::DoneUnit();
  macBitmap::DoneUnit();
  macTimer::DoneUnit();
}

}  // namespace sp
