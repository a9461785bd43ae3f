/*
 * Starts the shell's units in a fixed order and stops them in exact reverse, so that none outlives
 * a unit started before it.
 */
#include "app/AppUnits.h"

#include "app/clipboard/mvClipbrd.h"
#include "app/clipboard/mvDumbClipbrd.h"
#include "app/dialogs/macFrameDialogs.h"
#include "app/dialogs/macPrintDialogs.h"
#include "app/mainform/MainUnit.h"
#include "ui/UiUnits.h"

namespace sp {

void InitializeAppUnits() {
  mvClipbrd::InitUnit();
  mvDumbClipbrd::InitUnit();
  InitializeUiUnits();
  macFrameDialogs::InitUnit();
  macPrintDialogs::InitUnit();
  MainUnit::InitUnit();
}

void FinalizeAppUnits() {
  MainUnit::DoneUnit();
  macPrintDialogs::DoneUnit();
  macFrameDialogs::DoneUnit();
  FinalizeUiUnits();
  mvDumbClipbrd::DoneUnit();
  // Frees any clipboard still installed; the unit before frees only its own kind.
  mvClipbrd::DoneUnit();
}

}  // namespace sp
