#include "ui/UiUnits.h"

#include "ui/dialogs/mvShellDialogs.h"
#include "ui/forms/mvFormUtils.h"
#include "ui/overlay/TesThirdSlide3.h"

namespace sp {

// The shell fills the dialog units' hooks; the overlay installs its maker into the engine's hook.
void InitializeUiUnits() { TesThirdSlide3::InitUnit(); }

void FinalizeUiUnits() {
  TesThirdSlide3::DoneUnit();
  mvFormUtils::DoneUnit();
  mvShellDialogs::DoneUnit();
}

}  // namespace sp
