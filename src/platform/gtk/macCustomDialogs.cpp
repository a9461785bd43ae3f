// GtkWindow with the dialog type hint rather than GtkDialog: a GtkDialog adds a border and an
// action area around its content, and the controls here stand at fixed client positions.
#include "platform/gtk/macCustomDialogs.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "base/text/mvUTF8.h"

namespace sp {
namespace {

// The style rules below select by this name, so the two must change together.
constexpr char kDialogName[] = "sp-dialog";
// Marks a window as one of these dialogs, which keeps DIALOGPARENTWINDOW from choosing it as a
// parent.
constexpr char kDialogKey[] = "sp-dialog-window";

// The theme's minimum heights and vertical padding would make a 20-pixel button taller than the
// row it is given.
void InstallCompactStyleOnce() {
  static bool installed = false;
  GdkScreen* screen = gdk_screen_get_default();
  // Without a screen the flag stays unset, so a later dialog tries again.
  if (installed || !screen) return;
  installed = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      provider,
      "#sp-dialog button, #sp-dialog entry { min-height: 0; padding-top: 0; padding-bottom: 0; }"
      "#sp-dialog checkbutton { min-height: 0; padding-top: 0; padding-bottom: 0; }",
      -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen keeps its own reference to the provider.
  g_object_unref(provider);
}

}  // namespace

GtkWindow* DIALOGPARENTWINDOW() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  GtkWindow* visible = nullptr;
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    // The dialog about to run is in this list too; its key keeps it from becoming its own parent.
    // Hidden windows, GTK dialogs and popups are passed over as well.
    if (g_object_get_data(G_OBJECT(window), kDialogKey) || GTK_IS_DIALOG(window) ||
        !gtk_widget_get_visible(GTK_WIDGET(window)) ||
        gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL) {
      continue;
    }
    if (!active && gtk_window_is_active(window)) active = window;
    if (!visible) visible = window;
  }
  g_list_free(windows);
  // The active window comes first, then the first visible one. The result is borrowed and may be
  // nil, which leaves the dialog without a parent.
  return active ? active : visible;
}

bool GETDESKTOPRECT(TRect& rect) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Some displays name no primary monitor; the first one then stands in. When this returns false,
  // rect is left as it was.
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return false;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  rect = {area.x, area.y, area.x + area.width, area.y + area.height};
  return true;
}

void GETDESKTOPCENTERPOS(int32_t width, int32_t height, int32_t& x, int32_t& y) {
  TRect desktop;
  GETDESKTOPRECT(desktop);
  // On a 1920 by 1080 monitor at the origin, a 500 by 102 dialog goes to 710, 489. Adding the
  // monitor's left and top keeps it right when the monitor does not start at 0, 0.
  x = desktop.Left + (desktop.Right - desktop.Left - width) / 2;
  y = desktop.Top + (desktop.Bottom - desktop.Top - height) / 2;
}

TRect CHANGEWIDTH(const TRect& rect, int32_t width) {
  return {rect.Left, rect.Top, rect.Left + width, rect.Bottom};
}

TCustomDialogWindow::TCustomDialogWindow() : Content(new macControls::TRootControl) {
  InstallCompactStyleOnce();
  Window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // GTK holds a reference of its own to a toplevel until it is destroyed. This one keeps the
  // pointer valid from then until DISPOSE gives it up.
  g_object_ref_sink(Window);
  g_object_set_data(G_OBJECT(Window), kDialogKey, this);
  gtk_widget_set_name(GTK_WIDGET(Window), kDialogName);
  gtk_window_set_type_hint(Window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_resizable(Window, FALSE);
  gtk_window_set_modal(Window, TRUE);
  gtk_container_add(GTK_CONTAINER(Window), Content->GETHANDLE());
  gtk_widget_show(Content->GETHANDLE());
  g_signal_connect(Window, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(Window, "key-press-event", G_CALLBACK(OnKeyPress), this);
}

void TCustomDialogWindow::DISPOSE() {
  // This only asks a running loop to stop; RUNMODAL goes on once control is back in the loop.
  ENDMODAL();
  if (Window) {
    // Handlers and key go before the window is destroyed, so nothing raised on the way reaches
    // this object.
    g_signal_handlers_disconnect_matched(Window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    g_object_set_data(G_OBJECT(Window), kDialogKey, nullptr);
    gtk_widget_destroy(GTK_WIDGET(Window));
    g_object_unref(Window);
    Window = nullptr;
  }
  // The root holds its own reference to its widget, so it can be released after the window is
  // gone.
  Content.Reset();
  TRefObject::DISPOSE();
}

void TCustomDialogWindow::SETCAPTION(const std::u16string& caption) {
  gtk_window_set_title(Window, WIDESTRINGTOUTF8(caption).c_str());
}

std::u16string TCustomDialogWindow::GETCAPTION() const {
  const char* title = gtk_window_get_title(Window);
  return title ? UTF8TOWIDESTRING(title) : std::u16string();
}

void TCustomDialogWindow::SETCLIENTSIZECENTERED(int32_t width, int32_t height) {
  // A window that cannot be resized takes its size from its content, so this request is what sets
  // the client area.
  gtk_widget_set_size_request(Content->GETHANDLE(), width, height);
  gtk_window_resize(Window, width, height);
  int32_t x = 0, y = 0;
  GETDESKTOPCENTERPOS(width, height, x, y);
  gtk_window_move(Window, x, y);
}

void TCustomDialogWindow::RUNMODAL() {
  // A second call while the dialog runs returns at once instead of nesting another loop.
  if (Loop) return;
  // Chosen anew on each run, since the active window may have changed.
  gtk_window_set_transient_for(Window, DIALOGPARENTWINDOW());
  gtk_window_present(Window);
  Loop = g_main_loop_new(nullptr, FALSE);
  // Blocks here until ENDMODAL, while the default context still serves the program's other
  // windows, timers and idle calls. Any of these may run before the next line.
  g_main_loop_run(Loop);
  g_main_loop_unref(Loop);
  Loop = nullptr;
  // The window is only hidden, so the same object can run again.
  gtk_widget_hide(GTK_WIDGET(Window));
}

void TCustomDialogWindow::ENDMODAL() {
  if (Loop) g_main_loop_quit(Loop);
}

int TCustomDialogWindow::OnDelete(void*, void*, void* self) {
  static_cast<TCustomDialogWindow*>(self)->CLOSEBYUSER();
  return TRUE;  // the window is destroyed with its object, not by the close box
}

int TCustomDialogWindow::OnKeyPress(void*, void* event, void* self) {
  auto* dialog = static_cast<TCustomDialogWindow*>(self);
  // Other keys go on to GTK, so typing works and Return still reaches the default button.
  if (static_cast<GdkEventKey*>(event)->keyval != GDK_KEY_Escape) return FALSE;
  if (TButton* cancel = GETWINDOWCANCELBUTTON(GTK_WIDGET(dialog->Window))) {
    // A disabled cancel button ignores the click, yet the key counts as handled, so Esc then does
    // nothing.
    cancel->DOCLICK();
  } else {
    dialog->CLOSEBYUSER();
  }
  return TRUE;
}

void TPasswordDialogWindow::SHOWMODAL() {
  // Cleared before each run, so an earlier answer cannot pass for this one.
  Confirmed = false;
  Password.clear();
  RUNMODAL();
}

void TPasswordDialogWindow::FINISHDIALOG(bool ok) {
  // The field is read only on Ok; after Cancel the password stays empty as SHOWMODAL left it.
  if (ok) Password = Edit->GETCAPTION();
  Confirmed = ok;
  gtk_widget_hide(GTK_WIDGET(GETHANDLE()));
  ENDMODAL();
}

void TPasswordDialogWindow::DISPOSE() {
  // The controls go while the window still stands, so the cancel button can find it and clear its
  // mark there.
  Label.Reset();
  Edit.Reset();
  OkButton.Reset();
  CancelButton.Reset();
  TCustomDialogWindow::DISPOSE();
}

TPasswordDialogWindow* ALLOCPASSWORDDIALOG(const std::u16string& caption,
                                           const std::u16string& text) {
  auto* dialog = new TPasswordDialogWindow;
  dialog->SETCAPTION(caption);
  dialog->SETCLIENTSIZECENTERED(500, 102);
  macControls::TRootControl* content = dialog->GETCONTENT();

  dialog->Label.Reset(new TLabel);
  dialog->Label->SETCAPTION(text);
  int32_t labelWidth = 0, labelHeight = 0, baseline = 0;
  // The label is measured after its caption is set and before its bounds are. A label 100 wide
  // puts the field at {140, 20, 470, 42}; longer text leaves the field narrower.
  dialog->Label->GETBESTSIZE(labelWidth, labelHeight, baseline);
  dialog->Label->SETBOUNDS({30, 20, 30 + labelWidth, 20 + labelHeight});
  dialog->Label->SETPARENT(content);

  dialog->Edit.Reset(new TPasswordEdit);
  dialog->Edit->SETBOUNDS({30 + labelWidth + 10, 20, 470, 42});
  dialog->Edit->SETPARENT(content);

  dialog->OkButton.Reset(new TButton);
  dialog->OkButton->SETCAPTION(u"Ok");
  dialog->OkButton->SETBOUNDS({400, 60, 470, 80});
  dialog->OkButton->SETPARENT(content);
  // The callback holds the plain pointer. A counted one would make the dialog and its button keep
  // each other alive.
  dialog->OkButton->OnClick = [dialog](TMacControl*) { dialog->OKCLICK(); };

  dialog->CancelButton.Reset(new TButton);
  dialog->CancelButton->SETCAPTION(u"Cancel");
  dialog->CancelButton->SETBOUNDS({310, 60, 380, 80});
  dialog->CancelButton->SETPARENT(content);
  dialog->CancelButton->OnClick = [dialog](TMacControl*) { dialog->CANCELCLICK(); };

  gtk_widget_show_all(GTK_WIDGET(content->GETHANDLE()));
  // Default, cancel and focus all need the window, so they come after the controls are in the
  // content.
  dialog->OkButton->SETISDEFAULT(true);
  dialog->CancelButton->SETISCANCEL(true);
  dialog->Edit->SETFOCUS();
  return dialog;
}

bool QUERYPASSWORD(const std::u16string& caption, const std::u16string& text,
                   std::u16string& password) {
  TRef<TPasswordDialogWindow> dialog(ALLOCPASSWORDDIALOG(caption, text));
  dialog->SHOWMODAL();
  // The password is written whatever the answer, so the caller must look at the result and not at
  // the text.
  password = dialog->GETPASSWORD();
  return dialog->GETCONFIRMED();
}

TButton* TMultibuttonDialog::ADDBUTTON(const std::u16string& caption) {
  auto* button = new TButton;
  button->SETCAPTION(caption);
  // The returned pointer is borrowed; Controls keeps the button until DISPOSE.
  CONTROLADDED(button);
  return button;
}

TCheckBox* TMultibuttonDialog::ADDCHECKBOX(const std::u16string& caption) {
  auto* box = new TCheckBox;
  box->SETCAPTION(caption);
  CONTROLADDED(box);
  return box;
}

void TMultibuttonDialog::CONTROLADDED(TMacControl* control) {
  control->SETPARENT(GETCONTENT());
  Controls.emplace_back(control);
}

void TMultibuttonDialog::LAYOUT() {
  int32_t y = MARGIN;
  int32_t maxWidth = 0;
  for (const TRef<TMacControl>& control : Controls) {
    int32_t width = 0, height = 0, baseline = 0;
    // The first pass measures and stacks the rows, the second gives them all the widest width: 80
    // and 120 both become 120. Sizes set here count in later measures, so a further run does not
    // make the rows narrower.
    control->GETBESTSIZE(width, height, baseline);
    maxWidth = std::max(maxWidth, width);
    control->SETBOUNDS({MARGIN, y, MARGIN + width, y + ROWHEIGHT});
    y += ROWSTEP;
  }
  for (const TRef<TMacControl>& control : Controls) {
    control->SETBOUNDS(CHANGEWIDTH(control->GETBOUNDS(), maxWidth));
    control->SETVISIBLE(true);
  }
  // y has moved one step past the last row, so n rows make the height 2 * MARGIN + n * ROWSTEP.
  // With no controls the client area is just the margins.
  SETCLIENTSIZECENTERED(maxWidth + 2 * MARGIN, y + MARGIN);
}

bool TMultibuttonDialog::EXECUTE() {
  LAYOUT();
  RUNMODAL();
  // True says only that the dialog has run; which button was pressed is known from the callbacks.
  return true;
}

void TMultibuttonDialog::DISPOSE() {
  // As in the password dialog, the controls are let go before the window is destroyed.
  Controls.clear();
  TCustomDialogWindow::DISPOSE();
}

}  // namespace sp
