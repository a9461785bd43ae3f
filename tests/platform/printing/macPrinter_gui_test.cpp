// GTK's own print dialog on a real X server, answered with real keys through XTEST from inside
// its modal loop, with printers only from GTK's "Print to File" back end.
#include "platform/printing/macPrinter.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "ModalWindowDriver.h"
#include "PdfPages.h"
#include "TempFolder.h"
#include "platform/gtk/macApplication.h"

namespace sp {
namespace {

using test::WhenShown;

bool IsPrintDialog(GtkWindow* window) { return window == macPrinter::RUNNINGPRINTDIALOG(); }

class GtkPrintDialog : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(INITIALIZEGTK());
    macPrinter::USEFILEBACKENDONLY();
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
    OldDialog = static_cast<const macPrinter::TPrintDialogProc&>(macPrinter::PRINTDIALOG);
    macPrinter::PRINTDIALOG = macPrinter::RUNGTKPRINTDIALOG;
    // GTK's complaints (a call on a widget already gone, say) count as failures.
    for (const char* domain : kDomains)
      Handlers.push_back(g_log_set_handler(
          domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
          +[](const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
            ADD_FAILURE() << domain << ": " << message;
          },
          nullptr));
  }
  void TearDown() override {
    for (size_t i = 0; i < Handlers.size(); ++i) g_log_remove_handler(kDomains[i], Handlers[i]);
    macPrinter::PRINTDIALOG = OldDialog;
  }

  static constexpr const char* kDomains[] = {"Gtk", "GLib-GObject"};
  std::vector<guint> Handlers;
  macPrinter::TPrintDialogProc OldDialog;
};

TEST_F(GtkPrintDialog, EscAndTheCloseBoxCancelWithStatusZero) {
  struct Case {
    const char* Name;
    void (*Answer)(GtkWindow*);
  };
  const Case cases[] = {
      {"Esc", [](GtkWindow*) { test::Key(XK_Escape); }},
      {"close box", [](GtkWindow* window) { gtk_window_close(window); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TPrinterSession> session(new TPrinterSession);
    WhenShown viewer("print-dialog-cancel", IsPrintDialog, c.Answer);
    test::CaptureStdout capture;
    EXPECT_EQ(session->PRINTERDIALOG(), 0);
    EXPECT_EQ(capture.Finish(), "PMSessionPrintDialog = 0\n");
    EXPECT_TRUE(viewer.Acted);
    EXPECT_FALSE(viewer.TimedOut);
    EXPECT_EQ(macPrinter::RUNNINGPRINTDIALOG(), nullptr);
    EXPECT_EQ(session->GETPRINTER(), nullptr);
    EXPECT_EQ(session->BEGINPRINT(), nullptr);
  }
}

TEST_F(GtkPrintDialog, ReturnAcceptsThePrinterOfTheSettingsAndTheSessionPrintsToItsFile) {
  test::TempFolder folder;
  const std::string pdf = folder.Path() + "/dialog.pdf";
  // Settings that name the file printer and the file, as a viewer's earlier print left them; the
  // session itself has no printer yet.
  TRef<TPrinterSession> earlier(new TPrinterSession);
  ASSERT_TRUE(macPrinter::PRINTTOFILE(*earlier, pdf));
  TRef<TPrinterSession> session(new TPrinterSession);
  session->SETSETTINGS(earlier->GETSETTINGS());
  // A paper other than the default shows that the dialog's page setup becomes the job's.
  GtkPageSetup* a5 = gtk_page_setup_new();
  GtkPaperSize* paper = gtk_paper_size_new(GTK_PAPER_NAME_A5);
  gtk_page_setup_set_paper_size_and_default_margins(a5, paper);
  gtk_paper_size_free(paper);
  session->SETPAGESETUP(a5);
  g_object_unref(a5);

  // Return accepts once the dialog has found the printer the settings name.
  WhenShown viewer(
      "print-dialog-return", IsPrintDialog, [](GtkWindow*) { test::Key(XK_Return); },
      [](GtkWindow* window) {
        GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
        return ok && gtk_widget_is_sensitive(ok) &&
               gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(window));
      });
  test::CaptureStdout capture;
  ASSERT_EQ(session->PRINTERDIALOG(), 1);
  EXPECT_EQ(capture.Finish().rfind("print session = ", 0), 0u);
  EXPECT_TRUE(viewer.Acted);
  ASSERT_NE(session->GETPRINTER(), nullptr);
  EXPECT_TRUE(gtk_printer_is_virtual(session->GETPRINTER()));
  EXPECT_FALSE(std::filesystem::exists(pdf)) << "the dialog prints nothing itself";

  cairo_t* context = session->BEGINPRINT();
  ASSERT_NE(context, nullptr);
  cairo_set_source_rgb(context, 0, 0, 1);
  cairo_rectangle(context, 10, 20, 100, 50);
  cairo_fill(context);
  session->ENDPRINT();
  EXPECT_TRUE(session->GETSENT());

  const test::TPdfInfo info = test::ReadPdfInfo(pdf);
  EXPECT_EQ(info.Pages, 1) << info.Text;
  EXPECT_NEAR(info.Width, 419.53, 0.01) << info.Text;
  EXPECT_NEAR(info.Height, 595.28, 0.01) << info.Text;
  const test::TPdfPageImage page(pdf, folder.Path() + "/page");
  ASSERT_TRUE(page.Ok());
  EXPECT_EQ(page.At(60, 45), 0x0000FFu);
  EXPECT_EQ(page.At(5, 45), 0xFFFFFFu);
}

}  // namespace
}  // namespace sp
