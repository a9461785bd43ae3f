/*
 * Builds a GTK dialog for each request, runs it in a nested main loop and hands the answer back as
 * a return value. The message box, the question and both file panels share one path: create the
 * widget above the window DIALOGPARENTWINDOW gives, Place it, wait in RunDialog, destroy it. The
 * file panels read the chosen names between the answer and the destroy, because the chooser widget
 * holds them. Text goes to GTK as UTF-8 and comes back as UTF-16.
 */
#include "platform/gtk/macDialogs.h"

#include <gtk/gtk.h>

#include "base/text/mvUTF8.h"
#include "platform/gtk/macApplication.h"
#include "platform/gtk/macCustomDialogs.h"

namespace sp {
namespace {

// Centred over the player's window, or on the screen without one: a bare X session has no window
// manager to place it.
void Place(GtkWidget* dialog) {
  gtk_window_set_position(GTK_WINDOW(dialog), gtk_window_get_transient_for(GTK_WINDOW(dialog))
                                                  ? GTK_WIN_POS_CENTER_ON_PARENT
                                                  : GTK_WIN_POS_CENTER);
}

// Shows the dialog and waits for its answer in a modal loop, which the operating system's quit
// ends as cancelled (gtk_dialog_run would keep the player up until someone answers).
int RunDialog(GtkWidget* dialog) {
  // The response handler gets this struct by address, so it has to stay on the stack until RUN has
  // returned and the handler is disconnected.
  struct TState {
    TModalLoop Loop;
    int Response = GTK_RESPONSE_NONE;
  } state;
  const gulong handler = g_signal_connect(
      dialog, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
        auto* s = static_cast<TState*>(data);
        s->Response = response;
        s->Loop.END();
      }),
      &state);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_widget_show(dialog);
  const bool answered = state.Loop.RUN();
  g_signal_handler_disconnect(dialog, handler);
  // A loop that ended without an answer leaves Response at GTK_RESPONSE_NONE; callers see an
  // ordinary cancel instead.
  return answered ? state.Response : GTK_RESPONSE_CANCEL;
}

int RunMessage(GtkMessageType type, GtkButtonsType buttons, const std::u16string& title,
               const std::u16string& message) {
  const std::string heading = WIDESTRINGTOUTF8(title.empty() ? message : title);
  // The heading goes in as an argument to "%s", since a percent sign in the text would otherwise
  // be read as a format directive.
  GtkWidget* dialog = gtk_message_dialog_new(DIALOGPARENTWINDOW(), GTK_DIALOG_MODAL, type, buttons,
                                             "%s", heading.c_str());
  if (!title.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             WIDESTRINGTOUTF8(message).c_str());
  }
  Place(dialog);
  const int response = RunDialog(dialog);
  gtk_widget_destroy(dialog);
  return response;
}

std::u16string Wide(const char* s) { return s ? UTF8TOWIDESTRING(s) : std::u16string(); }

}  // namespace

void SHOWMESSAGE(const std::u16string& title, const std::u16string& message) {
  RunMessage(GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, title, message);
}

bool SHOWQUESTION(const std::u16string& title, const std::u16string& message) {
  // Whatever is not an explicit yes counts as no, including the cancel that RunDialog reports when
  // the program quits.
  return RunMessage(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, title, message) == GTK_RESPONSE_YES;
}

bool TNavOpenDialog::EXECUTE() {
  // Cleared before the panel opens, so a cancelled run leaves no paths from an earlier one.
  Files.clear();
  Panel = gtk_file_chooser_dialog_new("Open", DIALOGPARENTWINDOW(), GTK_FILE_CHOOSER_ACTION_OPEN,
                                      "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT,
                                      nullptr);
  Place(Panel);
  const bool accepted = RunDialog(Panel) == GTK_RESPONSE_ACCEPT;
  if (accepted) {
    // GTK hands over both the list and its strings, so both are freed once the paths are copied.
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(Panel));
    for (GSList* item = names; item; item = item->next) {
      Files.push_back(Wide(static_cast<const char*>(item->data)));
    }
    g_slist_free_full(names, g_free);
  }
  gtk_widget_destroy(Panel);
  Panel = nullptr;
  return accepted;
}

bool TNavSaveDialog::EXECUTE() {
  Panel = gtk_file_chooser_dialog_new("Save", DIALOGPARENTWINDOW(), GTK_FILE_CHOOSER_ACTION_SAVE,
                                      "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT,
                                      nullptr);
  Place(Panel);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(Panel);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  const std::string offered = WIDESTRINGTOUTF8(FileName);
  // Splits the offer at its last slash: "/a/b.txt" opens folder "/a/" with the name "b.txt". A
  // bare "b.txt" has no slash, so no folder is set and the whole text is the name.
  const size_t slash = offered.find_last_of('/');
  if (slash != std::string::npos) {
    gtk_file_chooser_set_current_folder(chooser, offered.substr(0, slash + 1).c_str());
  }
  gtk_file_chooser_set_current_name(
      chooser, slash == std::string::npos ? offered.c_str() : offered.c_str() + slash + 1);
  bool accepted = RunDialog(Panel) == GTK_RESPONSE_ACCEPT;
  if (accepted) {
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    // GTK gives null when the choice has no local path; that counts as not accepted and FileName
    // keeps its old value.
    accepted = chosen != nullptr;
    if (chosen) FileName = Wide(chosen);
    g_free(chosen);
  }
  gtk_widget_destroy(Panel);
  Panel = nullptr;
  return accepted;
}

}  // namespace sp
