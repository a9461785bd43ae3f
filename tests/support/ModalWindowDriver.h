// Drives a window that runs modally in this process on a real X server (Xvfb, no window manager):
// real keys and clicks through XTEST, sent from a GLib timeout inside the window's own modal
// loop once the window is mapped and has the focus. For the suites that link GTK and libXtst.
// SP_SCREENSHOT_DIR, when set, receives a picture of the screen as each window is answered.
// Header-only; main thread only.
#pragma once

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <utility>

namespace sp::test {

inline Display* XDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

inline void Key(KeySym symbol) {
  const KeyCode code = XKeysymToKeycode(XDisplay(), symbol);
  XTestFakeKeyEvent(XDisplay(), code, True, CurrentTime);
  XTestFakeKeyEvent(XDisplay(), code, False, CurrentTime);
  XFlush(XDisplay());
}

inline void Type(const std::string& lowercase) {
  for (char c : lowercase) Key(c == ' ' ? XK_space : static_cast<KeySym>(c));
}

inline void ClickAt(int x, int y) {
  XTestFakeMotionEvent(XDisplay(), -1, x, y, CurrentTime);
  XTestFakeButtonEvent(XDisplay(), 1, True, CurrentTime);
  XTestFakeButtonEvent(XDisplay(), 1, False, CurrentTime);
  XFlush(XDisplay());
}

inline void Screenshot(const std::string& name) {
  const char* dir = g_getenv("SP_SCREENSHOT_DIR");
  if (!dir) return;
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  if (!shot) return;
  gdk_pixbuf_save(shot, (std::string(dir) + "/" + name + ".png").c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
}

// The first mapped top-level window that matches.
inline GtkWindow* FindShown(const std::function<bool(GtkWindow*)>& match) {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item && !found; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_widget_get_mapped(GTK_WIDGET(window)) && match(window)) found = window;
  }
  g_list_free(windows);
  return found;
}

// Acts on the matching window once it is shown, has the focus and is ready (when asked), from the
// window's own modal loop. When that does not come within 10 s the window (if any) is closed, so
// no test hangs.
class WhenShown {
 public:
  using TMatch = std::function<bool(GtkWindow*)>;
  using TAct = std::function<void(GtkWindow*)>;

  WhenShown(std::string screenshot, TMatch match, TAct act, TMatch ready = {})
      : Name(std::move(screenshot)),
        Match(std::move(match)),
        Ready(std::move(ready)),
        Act(std::move(act)) {
    Start = g_get_monotonic_time();
    Source = g_timeout_add(20, &WhenShown::Poll, this);
  }
  ~WhenShown() {
    if (Source) g_source_remove(Source);
  }
  WhenShown(const WhenShown&) = delete;
  WhenShown& operator=(const WhenShown&) = delete;

  bool Acted = false;
  bool TimedOut = false;

 private:
  static gboolean Poll(gpointer data) {
    auto* self = static_cast<WhenShown*>(data);
    GtkWindow* window = FindShown(self->Match);
    if (g_get_monotonic_time() - self->Start > 10 * G_USEC_PER_SEC) {
      self->TimedOut = true;
      if (window) gtk_window_close(window);
      self->Source = 0;
      return G_SOURCE_REMOVE;
    }
    if (!window) return G_SOURCE_CONTINUE;
    // No window manager under Xvfb: the test hands the focus over itself.
    if (!gtk_window_has_toplevel_focus(window)) {
      XSetInputFocus(XDisplay(), GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))),
                     RevertToParent, CurrentTime);
      return G_SOURCE_CONTINUE;
    }
    if (self->Ready && !self->Ready(window)) return G_SOURCE_CONTINUE;
    Screenshot(self->Name);
    self->Acted = true;
    self->Source = 0;
    self->Act(window);
    return G_SOURCE_REMOVE;
  }

  std::string Name;
  TMatch Match;
  TMatch Ready;
  TAct Act;
  gint64 Start = 0;
  guint Source = 0;
};

}  // namespace sp::test
