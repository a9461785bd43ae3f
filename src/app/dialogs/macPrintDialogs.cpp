/*
 * Connects the print button's hooks to a printer session: one hook makes the session, one runs its
 * dialog and one makes the surface to draw on. Script or GTK is chosen each time a dialog runs,
 * not at start-up.
 */
#include "app/dialogs/macPrintDialogs.h"

#include "base/text/mvUTF8.h"
#include "platform/printing/macFramePrinter.h"
#include "platform/printing/macPrinter.h"
#include "ui/dialogs/mvPrintDialogs.h"
#include "ui/dialogs/mvScriptedDialogs.h"

namespace sp::macPrintDialogs {
namespace {

// A cancel returns 0 with accepted false, a printer that cannot be set up returns -1, and only
// success sets accepted.
int32_t RunScriptedPrintDialog(TScriptedDialogs& script, TPrinterSession& session,
                               bool& accepted) {
  accepted = false;
  const TDialogAnswer answer = script.NEXTANSWER();
  // Recorded before the answer is acted on, so cancelled and failed dialogs are logged too.
  script.RECORD({"print", {}, answer.Files.empty() ? std::u16string() : answer.Files.front(), {},
                 {}, false});
  if (!answer.Accept) return 0;
  // Only GTK's file printer can be chosen without a viewer, so no print server is asked.
  macPrinter::USEFILEBACKENDONLY();
  if (!answer.Files.empty()) {
    // Only the first file counts; without one, the session's own printer is kept if it has one.
    if (!macPrinter::PRINTTOFILE(session, WIDESTRINGTOUTF8(answer.Files.front()))) return -1;
  } else if (!session.GETPRINTER() && !macPrinter::USEFILEPRINTER(session)) {
    return -1;
  }
  accepted = true;
  return 0;
}

int32_t RunPrintDialog(TPrinterSession& session, bool& accepted) {
  if (TScriptedDialogs* script = ACTIVESCRIPTEDDIALOGS()) {
    return RunScriptedPrintDialog(*script, session, accepted);
  }
  return macPrinter::RUNGTKPRINTDIALOG(session, accepted);
}

}  // namespace

void InitUnit() {
  macPrinter::InitUnit();
  // Set after macPrinter's own start-up, which therefore cannot overwrite it.
  macPrinter::PRINTDIALOG = RunPrintDialog;
  mvPrintDialogs::ALLOCPRINTERSESSION = []() -> TRefObject* { return new TPrinterSession; };
  mvPrintDialogs::PRINTERDIALOG = [](TRefObject* job) -> uint8_t {
    auto* session = dynamic_cast<TPrinterSession*>(job);
    return session ? session->PRINTERDIALOG() : 0;
  };
  mvPrintDialogs::ALLOCPRINTERSURFACE = [](TRefObject* job, TRect& printRect) -> TDrawSurface* {
    auto* session = dynamic_cast<TPrinterSession*>(job);
    // A job of another type gets no surface, and printRect is left untouched.
    if (!session) return nullptr;
    auto* surface = new TPrinterContextSurface(session, false);
    printRect = surface->PRINTRECT();
    return surface;
  };
}

void DoneUnit() {
  mvPrintDialogs::DoneUnit();
  macPrinter::DoneUnit();
}

}  // namespace sp::macPrintDialogs
