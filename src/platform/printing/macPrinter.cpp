/*
 * Takes a print job from the choice of printer to the finished send, using GTK's printing objects
 * and a cairo context. The dialog or the file back end fills a session with printer, settings and
 * page setup. BEGINPRINT needs a printer and a usable printable area; it makes the job and opens
 * its first page. ENDPRINT closes the page, finishes the surface and waits in a main loop for the
 * outcome, which it leaves in Sent. The session holds its own references to the GTK objects, so
 * callers release theirs after handing them over.
 */
#include "platform/printing/macPrinter.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"
#include "platform/gtk/macApplication.h"
#include "platform/gtk/macCustomDialogs.h"

namespace sp {
namespace {

// Set only while the dialog's modal loop runs; it is a plain pointer and holds no reference.
GtkWindow* RunningDialog = nullptr;

template <class T>
void Replace(T*& field, T* value) {
  // A nil value keeps what the field already holds, so a session cannot lose its settings this
  // way. The new object is referenced before the old one is released, in case the old one holds
  // the last reference to it.
  if (!value || value == field) return;
  g_object_ref(value);
  if (field) g_object_unref(field);
  field = value;
}

template <class T>
void Drop(T*& field) {
  if (field) g_object_unref(field);
  field = nullptr;
}

// The window the viewer is in: a visible modal window (the print-and-save window) before the
// player's own.
GtkWindow* ParentWindow() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    // The search does not stop at a match, so with several visible modal windows the last in GTK's
    // list is taken.
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_modal(window)) found = window;
  }
  g_list_free(windows);
  return found ? found : DIALOGPARENTWINDOW();
}

// The send's outcome outlives the session when GTK reports after the wait gave up.
struct TSendState {
  GMainLoop* Loop = nullptr;
  bool Done = false;
  bool Failed = false;
};

}  // namespace

TPrinterSession::TPrinterSession() {
  Settings = gtk_print_settings_new();
  PageSetup = gtk_page_setup_new();
}

void TPrinterSession::DISPOSE() {
  // A job still open at this point is discarded without being sent.
  DROPJOB();
  Drop(PageSetup);
  Drop(Settings);
  Drop(Printer);
  TRefObject::DISPOSE();
}

void TPrinterSession::SETPRINTER(GtkPrinter* printer) { Replace(Printer, printer); }
void TPrinterSession::SETSETTINGS(GtkPrintSettings* settings) { Replace(Settings, settings); }
void TPrinterSession::SETPAGESETUP(GtkPageSetup* pageSetup) { Replace(PageSetup, pageSetup); }

TPrintDialogResult TPrinterSession::PRINTERDIALOG() {
  bool accepted = false;
  int32_t status = -1;
  // Without a dialog procedure the status stays -1 and the answer counts as a refusal.
  if (macPrinter::PRINTDIALOG) status = macPrinter::PRINTDIALOG(*this, accepted);
  if (!accepted) {
    std::printf("PMSessionPrintDialog = %" PRId32 "\n", status);
  } else {
    std::printf("print session = %" PRIdPTR "\n", reinterpret_cast<intptr_t>(this));
  }
  std::fflush(stdout);
  return accepted ? 1 : 0;
}

TPageRect TPrinterSession::GETPAPERRECT() const {
  if (!PageSetup) return {};
  return {0, 0, gtk_page_setup_get_paper_width(PageSetup, GTK_UNIT_POINTS),
          gtk_page_setup_get_paper_height(PageSetup, GTK_UNIT_POINTS)};
}

TPageRect TPrinterSession::GETPRINTABLERECT() const {
  if (!PageSetup) return {};
  const TPageRect paper = GETPAPERRECT();
  // Right and bottom margins are distances from the far edges, so they are subtracted. Paper of
  // 612 × 792 points with margins of 18 gives 18, 18, 594, 774.
  return {gtk_page_setup_get_left_margin(PageSetup, GTK_UNIT_POINTS),
          gtk_page_setup_get_top_margin(PageSetup, GTK_UNIT_POINTS),
          paper.Right - gtk_page_setup_get_right_margin(PageSetup, GTK_UNIT_POINTS),
          paper.Bottom - gtk_page_setup_get_bottom_margin(PageSetup, GTK_UNIT_POINTS)};
}

cairo_t* TPrinterSession::BEGINPRINT() {
  // One job at a time: a second call gives nil and leaves the open job alone.
  if (Job) return nullptr;
  const TPageRect area = GETPRINTABLERECT();
  // Written as a negation so that NaN is refused too, along with an empty area. Margins of 306 on
  // both sides of a 612 point sheet leave 306 > 306, which is false.
  if (!(area.Right > area.Left && area.Bottom > area.Top)) {
    LOG()->STR(u"Printing: the page setup leaves no printable area");
    return nullptr;
  }
  if (!Printer) {
    LOG()->STR(u"Printing: no printer chosen");
    return nullptr;
  }
  Job = gtk_print_job_new("Slide", Printer, Settings, PageSetup);
  GError* error = nullptr;
  cairo_surface_t* surface = gtk_print_job_get_surface(Job, &error);
  if (!surface) {
    LOG()->STR(u"Printing: the print job has no surface: " +
               UTF8TOWIDESTRING(error ? error->message : "unknown"));
    if (error) g_error_free(error);
    DROPJOB();
    return nullptr;
  }
  // cairo_create reports failure through the context's status rather than by nil; BEGINPAGE checks
  // that status, and a nil page drops the job.
  Context = cairo_create(surface);
  // Cleared so that the result of an earlier job is not taken for this one's.
  Sent = false;
  cairo_t* page = BEGINPAGE();
  if (!page) DROPJOB();
  return page;
}

cairo_t* TPrinterSession::BEGINPAGE() {
  if (!Context || PageOpen || cairo_status(Context) != CAIRO_STATUS_SUCCESS) return nullptr;
  PageOpen = true;
  return Context;
}

void TPrinterSession::ENDPAGE() {
  // Ending a page that is not open does nothing, so ENDPRINT can call this after the page was
  // already ended, without adding a blank one.
  if (!Context || !PageOpen) return;
  cairo_show_page(Context);
  PageOpen = false;
}

void TPrinterSession::ENDPRINT() {
  if (!Job) return;
  ENDPAGE();
  // The surface is fetched while the context still exists. The job keeps the surface alive after
  // the context is destroyed, and finishing it writes out the remaining output before the send
  // reads it.
  cairo_surface_t* surface = cairo_get_target(Context);
  cairo_destroy(Context);
  Context = nullptr;
  cairo_surface_finish(surface);
  // The callback gets a heap copy of this pointer, freed by the destroy function, so the state
  // stays valid even if the answer comes after ENDPRINT has returned.
  auto state = std::make_shared<TSendState>();
  state->Loop = g_main_loop_new(nullptr, FALSE);
  gtk_print_job_send(
      Job,
      +[](GtkPrintJob*, gpointer data, const GError* error) {
        auto* s = static_cast<std::shared_ptr<TSendState>*>(data);
        (*s)->Done = true;
        if (error) {
          (*s)->Failed = true;
          LOG()->STR(u"Printing: the job was not sent: " + UTF8TOWIDESTRING(error->message));
        }
        // If the send completes inside gtk_print_job_send, the loop is not running yet and
        // quitting it has no effect; Done then keeps the wait from starting.
        if ((*s)->Loop) g_main_loop_quit((*s)->Loop);
      },
      new std::shared_ptr<TSendState>(state),
      +[](gpointer data) { delete static_cast<std::shared_ptr<TSendState>*>(data); });
  // A print must not be lost when the player ends right afterwards: wait for the send.
  if (!state->Done) {
    // Bounds the wait: when SendTimeoutMs passes first, the loop ends with Done still false.
    const guint timer = g_timeout_add(
        SendTimeoutMs,
        +[](gpointer data) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        },
        state->Loop);
    g_main_loop_run(state->Loop);
    if (!state->Done) {
      g_source_remove(timer);
      LOG()->STR(u"Printing: the job was not sent in time");
    } else if (GSource* source = g_main_context_find_source_by_id(nullptr, timer)) {
      // When the answer came first, a pending timer still points at the loop, so it has to go
      // before the loop is released.
      g_source_destroy(source);
    }
  }
  // A timeout counts as not sent, even if GTK completes the job later.
  Sent = state->Done && !state->Failed;
  g_main_loop_unref(state->Loop);
  // A late callback finds nil here and only records its outcome, instead of quitting a loop that
  // has been freed.
  state->Loop = nullptr;
  Drop(Job);
  PageOpen = false;
}

void TPrinterSession::DROPJOB() {
  // Gives the job up without sending it. The fields are cleared, so calling this again does
  // nothing.
  if (Context) cairo_destroy(Context);
  Context = nullptr;
  PageOpen = false;
  Drop(Job);
}

namespace macPrinter {

THook<TPrintDialogProc> PRINTDIALOG;

// The result is -1 without a display and 0 otherwise, even when the viewer cancels, so only
// accepted tells whether to print. The session is left unchanged unless the answer is OK and a
// printer is selected.
int32_t RUNGTKPRINTDIALOG(TPrinterSession& session, bool& accepted) {
  accepted = false;
  if (!gdk_display_get_default()) {
    LOG()->STR(u"Printing: no display for the print dialog");
    return -1;
  }
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, ParentWindow());
  // Our own reference, and a close box or Esc that only answers: GTK would otherwise destroy the
  // dialog on its delete event, before the answer is read.
  g_object_ref_sink(dialog);
  g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_true), nullptr);
  auto* unix = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_settings(unix, session.GETSETTINGS());
  gtk_print_unix_dialog_set_page_setup(unix, session.GETPAGESETUP());
  // Copies, page sets, scaling and pages per sheet are left to the printer: the job prints one
  // picture as it is drawn.
  gtk_print_unix_dialog_set_manual_capabilities(unix, GtkPrintCapabilities(0));
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  struct TState {
    TModalLoop Loop;
    int Response = GTK_RESPONSE_NONE;
  } state;
  // The state lives on this function's stack, which is enough because the dialog is destroyed
  // before the function returns.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                     auto* s = static_cast<TState*>(data);
                     s->Response = response;
                     s->Loop.END();
                   }),
                   &state);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_widget_show(dialog);
  RunningDialog = GTK_WINDOW(dialog);
  const bool answered = state.Loop.RUN();
  RunningDialog = nullptr;
  if (answered && state.Response == GTK_RESPONSE_OK) {
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix);
    if (printer) {
      GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(unix);
      session.SETPRINTER(printer);
      session.SETSETTINGS(settings);
      session.SETPAGESETUP(gtk_print_unix_dialog_get_page_setup(unix));
      // The dialog hands over the settings as a new reference, which is released here once the
      // session has its own. The printer and page setup are only borrowed.
      g_object_unref(settings);
      accepted = true;
    }
  }
  // Destroying the dialog closes it; the unref then gives back the reference taken by
  // g_object_ref_sink.
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  return 0;
}

GtkWindow* RUNNINGPRINTDIALOG() { return RunningDialog; }

void USEFILEBACKENDONLY() {
  // There are no default settings without a display, and the call then changes nothing. Otherwise
  // it affects the whole process, so it belongs before the first dialog or printer search it
  // should limit.
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-print-backends", "file", nullptr);
  }
}

GtkPrinter* FINDFILEPRINTER() {
  GtkPrinter* found = nullptr;
  // The last argument makes the call wait until the enumeration is over, so the callback can write
  // to a local variable. Returning TRUE stops at the first match, whose added reference passes to
  // the caller.
  gtk_enumerate_printers(
      +[](GtkPrinter* printer, gpointer data) -> gboolean {
        GtkPrintBackend* backend = gtk_printer_get_backend(printer);
        // The file back end's only printer is virtual and takes PDF.
        if (backend && gtk_printer_is_virtual(printer) && gtk_printer_accepts_pdf(printer) &&
            g_str_has_prefix(G_OBJECT_TYPE_NAME(backend), "GtkPrintBackendFile")) {
          *static_cast<GtkPrinter**>(data) = GTK_PRINTER(g_object_ref(printer));
          return TRUE;
        }
        return FALSE;
      },
      &found, nullptr, TRUE);
  return found;
}

bool USEFILEPRINTER(TPrinterSession& session) {
  GtkPrinter* printer = FINDFILEPRINTER();
  if (!printer) return false;
  session.SETPRINTER(printer);
  g_object_unref(printer);
  return true;
}

// Only prepares the session; the file is written when a job is later begun and ended. The settings
// are changed on a copy, so a failure leaves the session as it was.
bool PRINTTOFILE(TPrinterSession& session, const std::string& path) {
  GtkPrinter* printer = FINDFILEPRINTER();
  if (!printer) return false;
  GtkPrintSettings* settings = gtk_print_settings_copy(session.GETSETTINGS());
  // The path has to be absolute, since GLib gives no URI for a relative one.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    g_object_unref(settings);
    g_object_unref(printer);
    return false;
  }
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
  g_free(uri);
  session.SETPRINTER(printer);
  session.SETSETTINGS(settings);
  g_object_unref(settings);
  g_object_unref(printer);
  return true;
}

// Until this has run, PRINTERDIALOG has no dialog to show and returns 0.
void InitUnit() { PRINTDIALOG = RUNGTKPRINTDIALOG; }

void DoneUnit() { PRINTDIALOG = nullptr; }

}  // namespace macPrinter
}  // namespace sp
