// The seam through which the print button reaches the platform's printing: a print job with its
// print dialog, and a draw surface on the job's page. The shell fills the hooks at start-up; an
// empty hook behaves as a print dialog that could not be shown.
//
// Threads: main thread only; hooks are set during start-up and by tests between their cases.
#pragma once

#include <cstdint>
#include <functional>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"
#include "base/core/Types.h"

namespace sp {

class TDrawSurface;

namespace mvPrintDialogs {

// A new print job; making it asks no printer anything.
using TAllocPrinterSessionProc = std::function<TRefObject*()>;
// The job's print dialog: 1 when the viewer accepted, 0 when cancelled or failed.
using TPrinterDialogProc = std::function<uint8_t(TRefObject* job)>;
// A surface on the job's first page and its printable area in the surface's coordinates; freeing
// the surface ends the page and sends the job. It draws nothing when the page cannot begin.
using TAllocPrinterSurfaceProc =
    std::function<TDrawSurface*(TRefObject* job, TRect& printRect)>;

extern THook<TAllocPrinterSessionProc> ALLOCPRINTERSESSION;
extern THook<TPrinterDialogProc> PRINTERDIALOG;
extern THook<TAllocPrinterSurfaceProc> ALLOCPRINTERSURFACE;

void DoneUnit();

}  // namespace mvPrintDialogs
}  // namespace sp
