#include "ui/UiUnits.h"

#include "ui/dialogs/mvShellDialogs.h"
#include "ui/forms/mvFormUtils.h"

namespace sp {

// The units' hooks start empty and are filled by the shell; nothing to bring up yet.
void InitializeUiUnits() {}

void FinalizeUiUnits() {
  mvFormUtils::DoneUnit();
  mvShellDialogs::DoneUnit();
}

}  // namespace sp
