// Plugs the platform's printing into the print button's seam at start-up: a GTK print job, its
// print dialog and the draw surface on its page. While the scripted dialogs stand in for the
// platform's, they answer the print dialog too: "file PATH" prints to a PDF file at PATH through
// GTK's "Print to File" printer, "ok" accepts the printer the job has (that printer otherwise),
// "cancel" cancels.
//
// Threads: main thread only.
#pragma once

namespace sp::macPrintDialogs {
void InitUnit();
void DoneUnit();
}  // namespace sp::macPrintDialogs
