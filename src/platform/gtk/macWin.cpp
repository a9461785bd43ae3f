// Stands on GtkWindow with a GtkDrawingArea as its content; bounds come from GDK's frame extents.
#include "platform/gtk/macWin.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "base/text/mvWideStringUtils.h"
#include "platform/gtk/macApplication.h"

namespace sp {

namespace {
constexpr TRect kDefaultBounds{50, 50, 370, 250};

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    gchar buf[6];
    out.append(buf, g_unichar_to_utf8(c, buf));
  }
  return out;
}

// True when a window manager that activates windows on request runs on the window's screen.
bool HasWindowManager(GtkWindow* window) {
  GdkScreen* screen = gtk_window_get_screen(window);
  return !GDK_IS_X11_SCREEN(screen) ||
         gdk_x11_screen_supports_net_wm_hint(screen,
                                             gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
}

std::u16string FromUtf8(const char* text) {
  std::u16string out;
  if (!text) return out;
  glong count = 0;
  gunichar2* units = g_utf8_to_utf16(text, -1, nullptr, &count, nullptr);
  if (units) out.assign(reinterpret_cast<char16_t*>(units), static_cast<size_t>(count));
  g_free(units);
  return out;
}
}  // namespace

TMacWindow::TMacWindow() : TMacWindow(nullptr, false) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(window), kDefaultBounds.Left, kDefaultBounds.Top);
  gtk_window_set_default_size(GTK_WINDOW(window), kDefaultBounds.Width(), kDefaultBounds.Height());
  SETHANDLE(GTK_WINDOW(window), true);
}

TMacWindow::TMacWindow(GtkWindow* Handle, bool Owns)
    : WindowHandler(new macEvents::TEventHandler), ViewHandler(new macEvents::TEventHandler) {
  if (Handle) SETHANDLE(Handle, Owns);
}

void TMacWindow::SETHANDLE(GtkWindow* Value, bool Owns) {
  if (Value == Handle) return;
  ReleaseHandle();
  if (!Value) return;
  // Our own reference keeps the pointer valid after GTK destroyed the window.
  g_object_ref_sink(Value);
  Handle = Value;
  OwnsHandle = Owns;
  MakeContent();
  gtk_widget_realize(GTK_WIDGET(Handle));
  REGISTEREVENTS();
}

void TMacWindow::MakeContent() {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(Handle));
  if (child && GTK_IS_DRAWING_AREA(child)) {
    Content = child;
  } else if (!child) {
    Content = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(Handle), Content);
    gtk_widget_show(Content);
  }
  if (!Content) return;
  gtk_widget_add_events(Content, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_POINTER_MOTION_MASK | GDK_EXPOSURE_MASK);
  gtk_widget_set_can_focus(Content, FALSE);
  // Whoever draws into the area paints all of it: GTK must never paint over a frame.
  gtk_widget_set_app_paintable(Content, TRUE);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  gtk_widget_set_double_buffered(Content, FALSE);
#pragma GCC diagnostic pop
}

void TMacWindow::REGISTEREVENTS() {
  gtk_widget_add_events(GTK_WIDGET(Handle), GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                                GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
  WindowHandler->SETTARGET(Handle);
  auto keep = [this] { return TRef<TMacWindow>::Share(this); };
  WindowHandler->INSTALLHANDLER({"key-press-event", "key-release-event"},
                                [this, keep](auto*, macEvents::TEventParams* params, bool& on) {
                                  auto self = keep();
                                  HandleKey(params, on);
                                });
  // GTK gives its windows the theme's background again whenever their style is updated (as
  // they are shown, as the window gains or loses the focus): ours is given back after it.
  WindowHandler->INSTALLHANDLER("style-updated", [this, keep](auto*, auto*, bool&) {
    auto self = keep();
    ApplyBackground();
  });
  WindowHandler->INSTALLHANDLER("delete-event", [this, keep](auto*, auto*, bool& on) {
    auto self = keep();
    HandleCloseQuery(on);
  });
  WindowHandler->INSTALLHANDLER("destroy", [this, keep](auto*, auto*, bool&) {
    auto self = keep();
    HandleDestroyed();
  });
  WindowHandler->INSTALLHANDLER("configure-event", [this, keep](auto*, auto*, bool&) {
    auto self = keep();
    DORESIZED();
  });
  WindowHandler->INSTALLHANDLER({"map-event", "unmap-event"}, [this, keep](auto*, auto*, bool&) {
    auto self = keep();
    if (OnVisibleChanged) OnVisibleChanged(this);
  });
  // The window's activity is reported once GTK has changed it (its own focus handler, which runs
  // after any of ours, makes the change): whoever asks GETACTIVE on the news, the form's draw
  // device first, hears the new state.
  WindowHandler->INSTALLHANDLER("notify::is-active", [this, keep](auto*, auto*, bool&) {
    auto self = keep();
    if (OnFocusChanged) OnFocusChanged(this, GETACTIVE());
  });
  if (!Content) return;
  ViewHandler->SETTARGET(Content);
  ViewHandler->INSTALLHANDLER({"button-press-event", "button-release-event", "motion-notify-event"},
                              [this, keep](auto*, macEvents::TEventParams* params, bool&) {
                                auto self = keep();
                                TMouseEventAction action = 0;
                                TMouseEventInfo info;
                                if (OnMouse && GETMOUSEEVENT(params->GETEVENT(), action, info))
                                  OnMouse(this, action, info);
                              });
  ViewHandler->INSTALLHANDLER("style-updated", [this, keep](auto*, auto*, bool&) {
    auto self = keep();
    ApplyBackground();
  });
  ViewHandler->INSTALLHANDLER("draw", [this, keep](auto*, auto*, bool& on) {
    auto self = keep();
    on = false;
    if (OnExposed) OnExposed(this);
  });
}

void TMacWindow::HandleKey(macEvents::TEventParams* Params, bool& PassOn) {
  GdkEvent* event = Params->GETEVENT();
  TKeyboardEventInfo info;
  if (!GETKEYBOARDEVENT(event, info)) return;
  uint16_t code = event->key.hardware_keycode;
  TKeyEventAction action = 0;
  if (event->type == GDK_KEY_PRESS) {
    action = KeysDown.insert(code).second ? 1 : 2;
  } else {
    KeysDown.erase(code);
  }
  if (!OnKeyboard) return;
  PassOn = false;
  DOKEYBOARD(action, info);
}

void TMacWindow::HandleCloseQuery(bool& PassOn) {
  TWindowCloseAction action = 1;
  if (OnCloseQuery) OnCloseQuery(this, action);
  if (action == 1) {
    DOCLOSE();
    // An owned window is destroyed by GTK's own handler; an adopted one is its owner's.
    PassOn = OwnsHandle;
    if (!OwnsHandle) HIDE();
    return;
  }
  PassOn = false;
  if (action == 2) HIDE();
}

void TMacWindow::HandleDestroyed() {
  // GTK destroyed the window (the close box): it can no longer be used.
  WindowHandler->SETTARGET(nullptr);
  ViewHandler->SETTARGET(nullptr);
  GtkWindow* gone = std::exchange(Handle, nullptr);
  Content = nullptr;
  OwnsHandle = false;
  KeysDown.clear();
  QUITMODAL();
  DOCLOSED();
  DODISPOSED();
  if (gone) g_object_unref(gone);
}

void TMacWindow::ReleaseHandle() {
  WindowHandler->SETTARGET(nullptr);
  ViewHandler->SETTARGET(nullptr);
  GtkWindow* old = std::exchange(Handle, nullptr);
  Content = nullptr;
  KeysDown.clear();
  if (!old) return;
  if (OwnsHandle) gtk_widget_destroy(GTK_WIDGET(old));
  OwnsHandle = false;
  g_object_unref(old);
}

void TMacWindow::DISPOSE() {
  QUITMODAL();
  ReleaseHandle();
  WindowHandler.Reset();
  ViewHandler.Reset();
  TRefObject::DISPOSE();
}

void TMacWindow::DOCLOSE() {
  if (OnClose) OnClose(this);
  QUITMODAL();
}
void TMacWindow::DOCLOSED() {
  if (OnClosed) OnClosed(this);
}
void TMacWindow::DOKEYBOARD(TKeyEventAction Action, const TKeyboardEventInfo& Info) {
  if (OnKeyboard) OnKeyboard(this, Action, Info);
}
void TMacWindow::DORESIZED() {
  if (OnResized) OnResized(this);
}
void TMacWindow::DODISPOSED() {
  if (OnDisposed) OnDisposed(this);
}

std::u16string TMacWindow::GETCAPTION() const {
  return Handle ? FromUtf8(gtk_window_get_title(Handle)) : std::u16string();
}

void TMacWindow::SETCAPTION(const std::u16string& Caption) {
  if (Handle) gtk_window_set_title(Handle, ToUtf8(Caption).c_str());
}

bool TMacWindow::GETACTIVE() const { return Handle && gtk_window_is_active(Handle); }

bool TMacWindow::GETVISIBLE() const { return Handle && gtk_widget_get_visible(GTK_WIDGET(Handle)); }

namespace {

// The client area's size as of the configure event being handled: GDK takes it as it reads the
// event, GTK only in its own handler, after ours; the frame's extents are measured from GDK's.
void ClientSize(GtkWindow* handle, gint& width, gint& height) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(handle));
  if (window && gtk_widget_get_mapped(GTK_WIDGET(handle))) {
    width = gdk_window_get_width(window);
    height = gdk_window_get_height(window);
    return;
  }
  gtk_window_get_size(handle, &width, &height);
}

}  // namespace

TRect TMacWindow::GETBOUNDSRECT() const {
  if (!Handle) return {};
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(Handle));
  gint x = 0, y = 0, w = 0, h = 0;
  if (window && gtk_widget_get_mapped(GTK_WIDGET(Handle))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(window, &frame);
    gdk_window_get_origin(window, &x, &y);
    // A frame that starts where the window does is none: GDK then measured the window in the
    // server, ahead of the configure events handled, so its size is taken as the client area's.
    if (frame.x != x || frame.y != y) return MACRECTTORECT(frame);
  } else {
    gtk_window_get_position(Handle, &x, &y);
  }
  ClientSize(Handle, w, h);
  return {x, y, x + w, y + h};
}

TRect TMacWindow::GETCLIENTSCREENRECT() const {
  if (!Handle) return {};
  TPoint offs = GETCLIENTOFFS();
  TRect bounds = GETBOUNDSRECT();
  gint w = 0, h = 0;
  ClientSize(Handle, w, h);
  int32_t left = bounds.Left + offs.X, top = bounds.Top + offs.Y;
  return {left, top, left + w, top + h};
}

TPoint TMacWindow::GETCLIENTOFFS() const {
  GdkWindow* window = Handle ? gtk_widget_get_window(GTK_WIDGET(Handle)) : nullptr;
  if (!window || !gtk_widget_get_mapped(GTK_WIDGET(Handle))) return {};
  GdkRectangle frame;
  gdk_window_get_frame_extents(window, &frame);
  gint x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  return {x - frame.x, y - frame.y};
}

bool TMacWindow::SETBOUNDSRECT(const TRect& Rect) {
  if (!Handle) return false;
  // The frame the window manager adds stays around the client area.
  TRect bounds = GETBOUNDSRECT();
  gint w = 0, h = 0;
  ClientSize(Handle, w, h);
  int32_t extraW = bounds.Width() - w, extraH = bounds.Height() - h;
  int32_t clientW = std::max(1, Rect.Width() - std::max(0, extraW));
  int32_t clientH = std::max(1, Rect.Height() - std::max(0, extraH));
  gtk_window_move(Handle, Rect.Left, Rect.Top);
  if (!Resizable) FixSize(clientW, clientH);
  gtk_window_resize(Handle, clientW, clientH);
  if (!gtk_widget_get_visible(GTK_WIDGET(Handle))) LayOutHiddenContent(clientW, clientH);
  return true;
}

void TMacWindow::LayOutHiddenContent(int32_t Width, int32_t Height) {
  GdkWindow* native = Content ? gtk_widget_get_window(Content) : nullptr;
  if (!native || !gdk_window_has_native(native)) return;
  if (gdk_window_get_width(native) == Width && gdk_window_get_height(native) == Height) return;
  // GTK allocates a widget only once it has asked for its size.
  gtk_widget_get_preferred_size(Content, nullptr, nullptr);
  GtkAllocation allocation{0, 0, Width, Height};
  gtk_widget_size_allocate(Content, &allocation);
  // Done in the server before another connection (the render layer's) reads the window's size.
  gdk_display_sync(gdk_window_get_display(native));
}

void TMacWindow::SETSTYLE(bool Decorated, bool Value, bool Modal) {
  if (!Handle) return;
  gtk_window_set_decorated(Handle, Decorated);
  Resizable = Value;
  if (Resizable) {
    gtk_window_set_geometry_hints(Handle, nullptr, nullptr, GdkWindowHints(0));
  } else {
    gint w = 0, h = 0;
    gtk_window_get_size(Handle, &w, &h);
    FixSize(w, h);
  }
  gtk_window_set_modal(Handle, Modal);
}

// GTK sizes a window marked not resizable by its content alone: fixed hints keep it settable.
void TMacWindow::FixSize(int32_t Width, int32_t Height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = Width;
  geometry.min_height = geometry.max_height = Height;
  gtk_window_set_geometry_hints(Handle, nullptr, &geometry,
                                GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void TMacWindow::SETKEEPABOVE(bool KeepAbove) {
  if (Handle) gtk_window_set_keep_above(Handle, KeepAbove);
}

void TMacWindow::SETMINIMIZED(bool Minimized) {
  if (!Handle) return;
  if (Minimized) {
    gtk_window_iconify(Handle);
  } else {
    gtk_window_deiconify(Handle);
  }
}

void TMacWindow::SETZOOMED(bool Zoomed) {
  if (!Handle) return;
  if (Zoomed) {
    gtk_window_maximize(Handle);
  } else {
    gtk_window_unmaximize(Handle);
  }
}

void TMacWindow::SHOW(bool Activate, bool BringToFront) {
  if (!Handle) return;
  gtk_window_set_focus_on_map(Handle, Activate);
  gtk_widget_show(GTK_WIDGET(Handle));
  if (Activate || BringToFront) gtk_window_present(Handle);
  // Without a window manager (a kiosk session) nobody activates the window: it takes the focus
  // itself, so that a show waiting for it starts. Present alone would ask with the time of the
  // last input GDK saw, which the server ignores once the focus moved after it.
  if (Activate && !HasWindowManager(Handle))
    gdk_window_focus(gtk_widget_get_window(GTK_WIDGET(Handle)), GDK_CURRENT_TIME);
}

void TMacWindow::HIDE() {
  if (Handle) gtk_widget_hide(GTK_WIDGET(Handle));
}

void TMacWindow::REPAINT() {
  if (Content) gtk_widget_queue_draw(Content);
}

void TMacWindow::SETBACKGROUNDCOLOR(uint32_t Rgb) {
  BackgroundRgb = Rgb & 0xFFFFFF;
  ApplyBackground();
}

void TMacWindow::ApplyBackground() {
  if (!BackgroundRgb || !Handle) return;
  const uint32_t rgb = *BackgroundRgb;
  const GdkRGBA colour{(rgb >> 16 & 255) / 255.0, (rgb >> 8 & 255) / 255.0, (rgb & 255) / 255.0,
                       1.0};
  // The top-level window's shows where the window grew, until GTK has given the content area
  // its new size too; the content area's, as the window maps.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  for (GtkWidget* widget : {GTK_WIDGET(Handle), Content})
    if (GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr)
      gdk_window_set_background_rgba(window, &colour);
#pragma GCC diagnostic pop
}

void TMacWindow::SHOWMODAL(TMacWindowModality Modality, GtkWindow* Parent) {
  if (!Handle) return;
  gtk_window_set_transient_for(Handle, Parent);
  gtk_window_set_modal(Handle, Modality == 1);
  SHOW(true, true);
  if (Modality != 1 || ModalLoop) return;
  // The window may be freed while the loop runs (closed from a callback).
  TRef<TMacWindow> self = TRef<TMacWindow>::Share(this);
  TModalLoop loop;
  ModalLoop = &loop;
  loop.RUN();
  ModalLoop = nullptr;
}

void TMacWindow::QUITMODAL() {
  if (ModalLoop) ModalLoop->END();
}

}  // namespace sp
