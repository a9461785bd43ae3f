#include "app/AppUnits.h"

#include "app/clipboard/mvClipbrd.h"
#include "app/clipboard/mvDumbClipbrd.h"
#include "app/dialogs/macFrameDialogs.h"
#include "ui/UiUnits.h"

namespace sp {

void InitializeAppUnits() {
  mvClipbrd::InitUnit();
  mvDumbClipbrd::InitUnit();
  InitializeUiUnits();
  macFrameDialogs::InitUnit();
}

void FinalizeAppUnits() {
  macFrameDialogs::DoneUnit();
  FinalizeUiUnits();
  mvDumbClipbrd::DoneUnit();
  mvClipbrd::DoneUnit();
}

}  // namespace sp
