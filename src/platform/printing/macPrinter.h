// One print job on GTK: the print dialog that picks the printer, its settings and page setup, and
// a document of pages drawn into the cairo context of a GtkPrintJob's surface. The dialog runs
// through a hook, so that a scripted stand-in can answer it; GTK's own dialog is the default.
// Making a session asks no printer anything.
//
// Coordinates are points (1/72 inch) from the paper's top-left corner, y running down.
//
// Threads: main thread only; the print dialog is modal and ENDPRINT waits in a nested main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/core/Hooks.h"
#include "base/core/SysObj2.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _GtkPrinter GtkPrinter;
typedef struct _GtkPrintSettings GtkPrintSettings;
typedef struct _GtkPageSetup GtkPageSetup;
typedef struct _GtkPrintJob GtkPrintJob;
typedef struct _GtkWindow GtkWindow;

namespace sp {

// 0 cancelled or failed, 1 accepted.
using TPrintDialogResult = uint8_t;

// A rectangle in points.
struct TPageRect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};

class TPrinterSession : public TRefObject {
 public:
  // Default settings and page setup; no printer until the dialog chose one.
  TPrinterSession();

  // Runs the print dialog (macPrinter::PRINTDIALOG); on acceptance its printer, settings and page
  // setup become the session's. Writes the status line to standard output.
  TPrintDialogResult PRINTERDIALOG();
  // The context of the first page; nil, with no document begun, when the page setup leaves no
  // printable area, no printer was chosen or the job cannot be made.
  cairo_t* BEGINPRINT();
  // The context of a new page while a document runs and no page is open; nil otherwise.
  cairo_t* BEGINPAGE();
  void ENDPAGE();
  // Ends the last page and the document and sends the job, waiting until GTK reports it sent (at
  // most SendTimeoutMs). Does nothing unless BEGINPRINT began a document.
  void ENDPRINT();

  // The paper less its margins, and the whole paper.
  TPageRect GETPRINTABLERECT() const;
  TPageRect GETPAPERRECT() const;

  GtkPrinter* GETPRINTER() const { return Printer; }
  GtkPrintSettings* GETSETTINGS() const { return Settings; }
  GtkPageSetup* GETPAGESETUP() const { return PageSetup; }
  // Each takes a reference of its own; nil leaves the value as it was.
  void SETPRINTER(GtkPrinter* printer);
  void SETSETTINGS(GtkPrintSettings* settings);
  void SETPAGESETUP(GtkPageSetup* pageSetup);

  bool GETPRINTING() const { return Job != nullptr; }
  // How ENDPRINT's send ended: true when GTK reported the job sent without an error.
  bool GETSENT() const { return Sent; }
  int32_t SendTimeoutMs = 60000;

 protected:
  void DISPOSE() override;

 private:
  void DROPJOB();

  GtkPrinter* Printer = nullptr;
  GtkPrintSettings* Settings = nullptr;
  GtkPageSetup* PageSetup = nullptr;
  GtkPrintJob* Job = nullptr;
  cairo_t* Context = nullptr;
  bool PageOpen = false;
  bool Sent = false;
};

namespace macPrinter {

// Runs a print dialog for the session: the status (0 for a cancel, non-zero for a dialog that
// could not be shown) and, when accepted, the session's new printer, settings and page setup.
using TPrintDialogProc = std::function<int32_t(TPrinterSession& session, bool& accepted)>;
extern THook<TPrintDialogProc> PRINTDIALOG;

// GTK's print dialog, modal and transient for the dialog the viewer is in (or the player's
// window), offering only what the printer itself does.
int32_t RUNGTKPRINTDIALOG(TPrinterSession& session, bool& accepted);
// The dialog while it runs (tests answer it), else nil.
GtkWindow* RUNNINGPRINTDIALOG();

// Printers come only from GTK's "Print to File" back end from now on: nothing waits on a print
// server.
void USEFILEBACKENDONLY();
// GTK's "Print to File" printer with a reference of the caller's; nil when there is none.
GtkPrinter* FINDFILEPRINTER();
// The file printer for the session, its settings as they stand; false without it.
bool USEFILEPRINTER(TPrinterSession& session);
// The file printer with the session's settings writing a PDF file to path; false without it.
bool PRINTTOFILE(TPrinterSession& session, const std::string& path);

void InitUnit();
void DoneUnit();

}  // namespace macPrinter
}  // namespace sp
