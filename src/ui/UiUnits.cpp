#include "ui/UiUnits.h"

#include "ui/dialogs/mvShellDialogs.h"
#include "ui/forms/mvFormUtils.h"
#include "ui/navigation/NavBar2.h"
#include "ui/navigation/VideoNavBar.h"
#include "ui/overlay/TesThirdSlide3.h"

namespace sp {

// The shell fills the dialog units' hooks. The common bar's allocator comes first, so that the
// video-style bar's can chain after it; the overlay installs its maker into the engine's hook.
void InitializeUiUnits() {
  NavBar2::InitUnit();
  VideoNavBar::InitUnit();
  TesThirdSlide3::InitUnit();
}

void FinalizeUiUnits() {
  TesThirdSlide3::DoneUnit();
  VideoNavBar::DoneUnit();
  NavBar2::DoneUnit();
  mvFormUtils::DoneUnit();
  mvShellDialogs::DoneUnit();
}

}  // namespace sp
