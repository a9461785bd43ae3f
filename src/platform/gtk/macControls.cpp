// GTK widgets stand under the controls; the wrapper is found from the widget through its data.
#include "platform/gtk/macControls.h"

#include <gtk/gtk.h>

#include "base/text/mvUTF8.h"

namespace sp {
namespace {

// Widget data under these keys is a plain pointer that holds no reference. DISPOSE must clear it,
// or a later lookup would return a dead control.
constexpr char kWrapperKey[] = "sp-control";
constexpr char kCancelKey[] = "sp-cancel-button";

std::string Utf8(const std::u16string& s) { return WIDESTRINGTOUTF8(s); }
// GTK returns null for the label of a button that never had one; that reads as an empty caption.
std::u16string Wide(const char* s) { return s ? UTF8TOWIDESTRING(s) : std::u16string(); }

// The control's window, when the control is in one.
GtkWidget* WindowOf(GtkWidget* widget) {
  // For a widget outside any window GTK returns the topmost ancestor, or the widget itself, so the
  // result must be tested before it counts as a window.
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  return top && gtk_widget_is_toplevel(top) ? top : nullptr;
}

// Goes through DOCLICK rather than straight to OnClick, so overrides and the enabled test apply to
// GTK's clicks too.
void OnButtonClicked(GtkButton*, gpointer data) { static_cast<TMacControl*>(data)->DOCLICK(); }

void OnToggled(GtkToggleButton*, gpointer data) {
  auto* control = static_cast<TMacControl*>(data);
  // The signal also comes when SETCHECKED changes the value, so a handler that sets the box runs
  // itself again.
  if (control->OnValueChange) control->OnValueChange(control);
}

void OnEntryChanged(GtkEditable*, gpointer data) {
  auto* edit = static_cast<TEdit*>(data);
  // SETCAPTION raises this signal too when it changes the text, not just typing.
  if (edit->OnChange) edit->OnChange(edit);
}

}  // namespace

TMacControl* TMacControl::FROMHANDLE(GtkWidget* widget) {
  return widget ? static_cast<TMacControl*>(g_object_get_data(G_OBJECT(widget), kWrapperKey))
                : nullptr;
}

void TMacControl::SETHANDLE(GtkWidget* widget) {
  Handle = widget;
  // A new widget's reference is floating; sinking it makes it this object's own. SETPARENT relies
  // on that, since removing the widget from its old container drops the container's reference.
  g_object_ref_sink(widget);
  g_object_set_data(G_OBJECT(widget), kWrapperKey, this);
  // GTK measures hidden widgets as empty; a control shows once its window does.
  gtk_widget_show(widget);
}

void TMacControl::DISPOSE() {
  Disposing = true;
  if (Handle) {
    // Signals go first, matched by this object as their data, so none can reach a control that is
    // half taken down.
    g_signal_handlers_disconnect_matched(Handle, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    g_object_set_data(G_OBJECT(Handle), kWrapperKey, nullptr);
    // The window must be looked up while Handle is still set. The cancel mark is removed only if
    // it names this control; another button's mark stays.
    GtkWidget* window = WindowOf(Handle);
    if (window && g_object_get_data(G_OBJECT(window), kCancelKey) == this) {
      g_object_set_data(G_OBJECT(window), kCancelKey, nullptr);
    }
    g_object_unref(Handle);
    Handle = nullptr;
  }
  // Dropping the callbacks also frees what they captured.
  OnClick = nullptr;
  OnValueChange = nullptr;
  TRefObject::DISPOSE();
}

void TMacControl::SETPARENT(macControls::TRootControl* parent) {
  if (!Handle || !parent || !parent->GETHANDLE()) return;
  // GTK refuses a child that already has a parent, so the widget leaves the old one first. The
  // stored Bounds place it, so SETBOUNDS may come before or after this call.
  if (gtk_widget_get_parent(Handle))
    gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(Handle)), Handle);
  gtk_fixed_put(GTK_FIXED(parent->GETHANDLE()), Handle, Bounds.Left, Bounds.Top);
}

void TMacControl::SETBOUNDS(const TRect& rect) {
  Bounds = rect;
  if (!Handle) return;
  // Negative sizes become 0 because GTK reads a request of -1 as "no request" and would use the
  // natural size.
  gtk_widget_set_size_request(Handle, std::max(0, rect.Right - rect.Left),
                              std::max(0, rect.Bottom - rect.Top));
  GtkWidget* parent = gtk_widget_get_parent(Handle);
  if (parent && GTK_IS_FIXED(parent))
    gtk_fixed_move(GTK_FIXED(parent), Handle, rect.Left, rect.Top);
}

// This is the control's own flag; a disabled parent does not change the answer.
bool TMacControl::GETENABLED() const { return Handle && gtk_widget_get_sensitive(Handle); }
void TMacControl::SETENABLED(bool enabled) {
  if (Handle) gtk_widget_set_sensitive(Handle, enabled);
}
bool TMacControl::GETVISIBLE() const { return Handle && gtk_widget_get_visible(Handle); }
void TMacControl::SETVISIBLE(bool visible) {
  if (Handle) gtk_widget_set_visible(Handle, visible);
}

void TMacControl::SETFOCUS() {
  // Outside a window this does nothing and is not remembered, so call it after SETPARENT.
  if (Handle && WindowOf(Handle)) gtk_widget_grab_focus(Handle);
}

bool TMacControl::GETBESTSIZE(int32_t& width, int32_t& height, int32_t& baseline) {
  if (!Handle) return false;
  GtkRequisition natural{};
  // A size request counts in this measure, so after SETBOUNDS the result is no smaller than the
  // size set. Measure before placing to get the true natural size.
  gtk_widget_get_preferred_size(Handle, nullptr, &natural);
  width = natural.width;
  height = natural.height;
  baseline = gtk_widget_get_allocated_baseline(Handle);
  // GTK gives -1 when there is no baseline, as before the first layout.
  if (baseline < 0) baseline = 0;
  return true;
}

void TMacControl::DOCLICK() {
  if (GETENABLED() && OnClick) OnClick(this);
}

namespace macControls {
TRootControl::TRootControl() { SETHANDLE(gtk_fixed_new()); }
}  // namespace macControls

TButton::TButton() {
  SETHANDLE(gtk_button_new());
  g_signal_connect(Handle, "clicked", G_CALLBACK(OnButtonClicked), this);
}

std::u16string TButton::GETCAPTION() const {
  return Wide(gtk_button_get_label(GTK_BUTTON(Handle)));
}
void TButton::SETCAPTION(const std::u16string& caption) {
  gtk_button_set_label(GTK_BUTTON(Handle), Utf8(caption).c_str());
}

void TButton::SETISDEFAULT(bool value) {
  if (value == IsDefault) return;
  IsDefault = value;
  // GTK accepts only a widget that can be the default, so this must precede
  // gtk_window_set_default.
  gtk_widget_set_can_default(Handle, value);
  GtkWidget* window = WindowOf(Handle);
  if (!window || !GTK_IS_WINDOW(window)) return;
  GtkWidget* previous = gtk_window_get_default_widget(GTK_WINDOW(window));
  if (value) {
    // If A is the default and B is set, A's flag is cleared here; otherwise A would still report
    // itself as default and a later SETISDEFAULT(true) on it would return early. A default widget
    // that is not a TButton is left alone.
    if (auto* other = dynamic_cast<TButton*>(FROMHANDLE(previous)); other && other != this) {
      other->IsDefault = false;
    }
    gtk_window_set_default(GTK_WINDOW(window), Handle);
  } else if (previous == Handle) {
    gtk_window_set_default(GTK_WINDOW(window), nullptr);
  }
}

void TButton::SETISCANCEL(bool value) {
  GtkWidget* window = WindowOf(Handle);
  // The mark lives on the window, so a button not yet in one cannot become the cancel button.
  if (!window) return;
  if (value) {
    // The window has one slot, so a new cancel button replaces the old one and the old one's
    // GETISCANCEL turns false by itself.
    g_object_set_data(G_OBJECT(window), kCancelKey, this);
  } else if (g_object_get_data(G_OBJECT(window), kCancelKey) == this) {
    g_object_set_data(G_OBJECT(window), kCancelKey, nullptr);
  }
}

bool TButton::GETISCANCEL() const {
  GtkWidget* window = WindowOf(Handle);
  return window && g_object_get_data(G_OBJECT(window), kCancelKey) == this;
}

TButton* GETWINDOWCANCELBUTTON(GtkWidget* window) {
  return window ? static_cast<TButton*>(g_object_get_data(G_OBJECT(window), kCancelKey)) : nullptr;
}

TCheckBox::TCheckBox() {
  SETHANDLE(gtk_check_button_new());
  // A user's click raises both signals, so OnValueChange and OnClick both run.
  g_signal_connect(Handle, "toggled", G_CALLBACK(OnToggled), this);
  g_signal_connect(Handle, "clicked", G_CALLBACK(OnButtonClicked), this);
}

std::u16string TCheckBox::GETCAPTION() const {
  return Wide(gtk_button_get_label(GTK_BUTTON(Handle)));
}
void TCheckBox::SETCAPTION(const std::u16string& caption) {
  gtk_button_set_label(GTK_BUTTON(Handle), Utf8(caption).c_str());
}
bool TCheckBox::GETCHECKED() const {
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Handle));
}
void TCheckBox::SETCHECKED(bool checked) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Handle), checked);
}

TLabel::TLabel() {
  SETHANDLE(gtk_label_new(""));
  // GTK centres label text by default, which would show once the bounds are wider than the text.
  gtk_label_set_xalign(GTK_LABEL(Handle), 0.0f);
}
std::u16string TLabel::GETCAPTION() const { return Wide(gtk_label_get_text(GTK_LABEL(Handle))); }
void TLabel::SETCAPTION(const std::u16string& caption) {
  gtk_label_set_text(GTK_LABEL(Handle), Utf8(caption).c_str());
}

TEdit::TEdit() {
  SETHANDLE(gtk_entry_new());
  // Return in the field presses the window's default button.
  gtk_entry_set_activates_default(GTK_ENTRY(Handle), TRUE);
  g_signal_connect(Handle, "changed", G_CALLBACK(OnEntryChanged), this);
}

std::u16string TEdit::GETCAPTION() const { return Wide(gtk_entry_get_text(GTK_ENTRY(Handle))); }
void TEdit::SETCAPTION(const std::u16string& caption) {
  gtk_entry_set_text(GTK_ENTRY(Handle), Utf8(caption).c_str());
}

void TEdit::SETBOUNDS(const TRect& rect) {
  // {100, 20, 200, 42} is stored as {103, 23, 197, 39}, and GETBOUNDS adds the 3 pixels back.
  // Bounds therefore holds the widget's own place, which SETPARENT uses as it is.
  TMacControl::SETBOUNDS(
      {rect.Left + INSET, rect.Top + INSET, rect.Right - INSET, rect.Bottom - INSET});
}

TRect TEdit::GETBOUNDS() const {
  return {Bounds.Left - INSET, Bounds.Top - INSET, Bounds.Right + INSET, Bounds.Bottom + INSET};
}

bool TEdit::GETBESTSIZE(int32_t& width, int32_t& height, int32_t& baseline) {
  if (!TMacControl::GETBESTSIZE(width, height, baseline)) return false;
  // Adds the inset on both sides, so a rectangle of this size passed to SETBOUNDS leaves the entry
  // its natural size.
  width += 2 * INSET;
  height += 2 * INSET;
  baseline += INSET;
  return true;
}

// Only the display is masked; GETCAPTION still returns the text as typed.
TPasswordEdit::TPasswordEdit() { gtk_entry_set_visibility(GTK_ENTRY(Handle), FALSE); }

}  // namespace sp
