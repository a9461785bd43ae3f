/*
 * Keeps the printing hooks, which start empty, and empties them again so that no stored callable
 * outlives its owner.
 */
#include "ui/dialogs/mvPrintDialogs.h"

namespace sp::mvPrintDialogs {

THook<TAllocPrinterSessionProc> ALLOCPRINTERSESSION;
THook<TPrinterDialogProc> PRINTERDIALOG;
THook<TAllocPrinterSurfaceProc> ALLOCPRINTERSURFACE;

void DoneUnit() {
  ALLOCPRINTERSESSION = nullptr;
  PRINTERDIALOG = nullptr;
  ALLOCPRINTERSURFACE = nullptr;
}

}  // namespace sp::mvPrintDialogs
