// Stands on TMacWindow (a GtkWindow with a native GtkDrawingArea as its content).
#include "platform/gtk/macForms.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <array>

#include "base/core/AssertHook.h"
#include "base/log/StartupTrace.h"
#include "platform/gtk/MACINPUTTYPES.h"
#include "platform/gtk/SwallowedExceptions.h"

namespace sp {

namespace {
// The window's close action for each answer of the form: only "close" lets the window go; the
// controller hides or minimises it itself.
constexpr TWindowCloseAction MVCLOSETOMACCLOSE[4] = {0, 0, 1, 0};

TFormUpdate Update(TFormNotifyEvent kind) {
  TFormUpdate update;
  update.Kind = kind;
  return update;
}
}  // namespace

TmacFormController::TmacFormController(TMvForm* form) : TFormController(form) {}

void TmacFormController::DISPOSE() {
  if (ResizeSource) g_source_remove(std::exchange(ResizeSource, 0));
  if (GoneSource) g_source_remove(std::exchange(GoneSource, 0));
  FREEWINDOW();
  TFormController::DISPOSE();
}

TMacWindow* TmacFormController::FORCEWINDOW() {
  if (Window) return Window;
  Window = new TMacWindow;
  Window->OnKeyboard = [this](TMacWindow*, TKeyEventAction action, const TKeyboardEventInfo& info) {
    DOKEYEVENT(action, info);
  };
  Window->OnMouse = [this](TMacWindow*, TMouseEventAction action, const TMouseEventInfo& info) {
    DOMOUSEEVENT(action, info);
  };
  Window->OnResized = [this](TMacWindow*) { DORESIZEEVENT(); };
  Window->OnVisibleChanged = [this](TMacWindow*) { DOVISIBILITYCHANGE(); };
  Window->OnCloseQuery = [this](TMacWindow*, TWindowCloseAction& action) {
    DOCLOSEQUERYWIN(action);
  };
  Window->OnFocusChanged = [this](TMacWindow*, bool focused) { DOFOCUSCHANGED(focused); };
  Window->OnExposed = [this](TMacWindow*) {
    if (Form) Form->REFRESH();
  };
  // GTK destroyed the window (closed by the close box): the controller lets it go.
  Window->OnDisposed = [this](TMacWindow*) { WINDOWGONE(); };
  // The render layer draws into the area's own X window.
  if (GtkWidget* area = Window->GETCONTENTVIEW()) {
    gtk_widget_realize(area);
    GdkWindow* native = gtk_widget_get_window(area);
    gdk_window_ensure_native(native);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // No background until the form gives its colour (SETCOLOR): X leaves an exposed area alone
    // instead of clearing it to the theme's.
    gdk_window_set_background_pattern(native, nullptr);
#pragma GCC diagnostic pop
  }
  STARTUPSTAGE("window");
  POSTRESIZE();
  return Window;
}

void TmacFormController::FREEWINDOW() {
  TMacWindow* window = std::exchange(Window, nullptr);
  if (!window) return;
  // The window may outlive this call (freed from one of its own signals): it calls back no more.
  window->OnKeyboard = nullptr;
  window->OnMouse = nullptr;
  window->OnResized = nullptr;
  window->OnVisibleChanged = nullptr;
  window->OnCloseQuery = nullptr;
  window->OnFocusChanged = nullptr;
  window->OnExposed = nullptr;
  window->OnDisposed = nullptr;
  Free(window);
}

int TmacFormController::GoneIdle(void* data) {
  auto* self = static_cast<TmacFormController*>(data);
  self->GoneSource = 0;
  self->WINDOWGONE();
  return G_SOURCE_REMOVE;
}

void TmacFormController::WINDOWGONE() {
  FREEWINDOW();
  TFormUpdate update = Update(FN_VISIBLE);
  update.Visible = false;
  UPDATEFORM(&update, 1);
}

// The form learns the window's first bounds from the main loop, as from any later change.
void TmacFormController::POSTRESIZE() {
  if (!ResizeSource) ResizeSource = g_idle_add_full(G_PRIORITY_HIGH, &ResizeIdle, this, nullptr);
}

int TmacFormController::ResizeIdle(void* data) {
  auto* self = static_cast<TmacFormController*>(data);
  self->ResizeSource = 0;
  self->DORESIZEEVENT();
  return G_SOURCE_REMOVE;
}

void TmacFormController::DORESIZEEVENT() {
  if (!Window || !Form) return;
  TRect bounds = Window->GETBOUNDSRECT();
  const TRect before = Form->GETBOUNDSRECT();
  TFormUpdate updates[2] = {Update(FN_RESIZED), Update(FN_MOVED)};
  updates[0].Size = {bounds.Width(), bounds.Height()};
  updates[1].Position = {bounds.Left, bounds.Top};
  UPDATEFORM(updates, 2);
  // Under a window manager the frame can take its new size one configure event before the client
  // area does, which then changes under bounds the form already has: it is a resize all the same.
  const TRect client = Window->GETCLIENTSCREENRECT();
  const TSize clientSize{client.Width(), client.Height()};
  const bool boundsResized = before.Width() != bounds.Width() || before.Height() != bounds.Height();
  if (Form && clientSize != HeardClientSize && !boundsResized) Form->NOTIFY(FN_RESIZED);
  HeardClientSize = clientSize;
}

void TmacFormController::DOVISIBILITYCHANGE() {
  if (!Window || !Form) return;
  if (Closing) {
    TMvCloseAction action = 1;
    Form->CLOSEQUERY(action);
    ApplyCloseAction(action, true);
    // The form's state follows the window whatever the answer did to it.
    if (!Window) return;
  }
  TFormUpdate update = Update(FN_VISIBLE);
  update.Visible = Window->GETVISIBLE();
  if (update.Visible) STARTUPSTAGE("mapped");
  UPDATEFORM(&update, 1);
  // A window just mapped is drawn at once: its expose may come long after.
  if (update.Visible && Form && Window) Form->REFRESH();
}

void TmacFormController::ApplyCloseAction(TMvCloseAction action, bool fromVisibility) {
  switch (action) {
    case 0:
      if (fromVisibility) Window->SHOW(false, false);
      break;
    case 1:
      SETVISIBLE(false);
      break;
    case 2:
      // Not from inside the window's own map or unmap: GTK is still working on it.
      if (fromVisibility) {
        if (!GoneSource) GoneSource = g_idle_add(&GoneIdle, this);
      } else {
        WINDOWGONE();
      }
      break;
    case 3:
      if (!fromVisibility) SETFORMSTATE(1);
      break;
    default:
      SP_ASSERT(false, "Unknown close action");
  }
}

void TmacFormController::DOCLOSEQUERYWIN(TWindowCloseAction& action) {
  TMvCloseAction formAction = 1;
  try {
    if (Form) Form->CLOSEQUERY(formAction);
  } catch (...) {
    LOGSWALLOWEDEXCEPTION("TmacFormController", "the close query");
    formAction = 0;
  }
  action = formAction < 4 ? MVCLOSETOMACCLOSE[formAction] : 0;
  if (formAction == 1) SETVISIBLE(false);
  if (formAction == 3) SETFORMSTATE(1);
}

void TmacFormController::DOFOCUSCHANGED(bool focused) {
  // A show that holds while its window is inactive starts only once the window manager says so.
  if (focused) STARTUPSTAGE("active");
  UPDATEFORM(std::array{Update(focused ? FN_ACTIVATED : FN_DEACTIVATED)}.data(), 1);
}

void TmacFormController::DOKEYEVENT(TKeyEventAction action, const TKeyboardEventInfo& info) {
  if (!Form) return;
  const uint16_t virtualKey = MACTOWINKEYCODE(info.KeyCode);
  // The modifiers stay with the controller: the form sees an empty shift state.
  uint16_t key = virtualKey;
  Form->KEYPRESS(0, key, action);
  if (action != 1) return;
  key = virtualKey;
  Form->KEYPRESS(0, key, 2);
}

void TmacFormController::DOMOUSEEVENT(TMouseEventAction action, const TMouseEventInfo& info) {
  // The content area is the client area: its coordinates need no offset.
  PASSMOUSE(action, info, info.WindowX, info.WindowY);
}

void TmacFormController::PASSMOUSE(TMouseEventAction action, const TMouseEventInfo& info, int32_t x,
                                   int32_t y) {
  if (!Form) return;
  TMouseAction mouseAction = 0;
  int32_t button = 0;
  bool doubleClick = false;
  MACMOUSEINFOTOMVMOUSE(action, info, mouseAction, button, doubleClick);
  bool inside = x >= 0 && y >= 0;
  if (!inside && !(Captured && mouseAction == 1)) return;
  try {
    Form->MOUSE(0, x, y, button, mouseAction);
    if (doubleClick) Form->MOUSE(0, x, y, button, 3);
  } catch (...) {
    LOGSWALLOWEDEXCEPTION("TmacFormController", "a mouse event");
  }
}

TRect TmacFormController::GETDEFAULTBOUNDSRECT() { return FORCEWINDOW()->GETBOUNDSRECT(); }

TPoint TmacFormController::CLIENTTOSCREEN(TPoint point) {
  TRect client = FORCEWINDOW()->GETCLIENTSCREENRECT();
  return {point.X + client.Left, point.Y + client.Top};
}

TPoint TmacFormController::SCREENTOCLIENT(TPoint point) {
  TRect client = FORCEWINDOW()->GETCLIENTSCREENRECT();
  return {point.X - client.Left, point.Y - client.Top};
}

bool TmacFormController::SETBOUNDSRECT(const TRect& rect) {
  if (!FORCEWINDOW()->SETBOUNDSRECT(rect)) return false;
  TFormUpdate updates[2] = {Update(FN_RESIZED), Update(FN_MOVED)};
  updates[0].Size = {rect.Width(), rect.Height()};
  updates[1].Position = {rect.Left, rect.Top};
  UPDATEFORM(updates, 2);
  return true;
}

bool TmacFormController::SETCAPTION(const std::u16string& caption) {
  FORCEWINDOW()->SETCAPTION(caption);
  TFormUpdate update = Update(FN_CAPTION);
  update.Caption = caption;
  UPDATEFORM(&update, 1);
  return true;
}

bool TmacFormController::SETCURSOR(int32_t cursor) {
  TMacWindow* window = FORCEWINDOW();
  if (GtkWidget* area = window->GETCONTENTVIEW()) {
    GdkWindow* native = gtk_widget_get_window(area);
    GdkCursor* shape = nullptr;
    if (cursor == -1) {
      shape = gdk_cursor_new_for_display(gdk_window_get_display(native), GDK_BLANK_CURSOR);
    } else if (cursor == -21) {
      shape = gdk_cursor_new_from_name(gdk_window_get_display(native), "pointer");
    }
    gdk_window_set_cursor(native, shape);
    if (shape) g_object_unref(shape);
  }
  TFormUpdate update = Update(FN_CURSOR);
  update.Cursor = cursor;
  UPDATEFORM(&update, 1);
  return true;
}

bool TmacFormController::SETVISIBLE(bool visible) {
  TMacWindow* window = FORCEWINDOW();
  if (visible) {
    window->SHOW(true, true);
  } else {
    window->HIDE();
  }
  return true;
}

bool TmacFormController::SETSTAYONTOP(bool stayOnTop) {
  FORCEWINDOW()->SETKEEPABOVE(stayOnTop);
  TFormUpdate update = Update(FN_STAYONTOP);
  update.StayOnTop = stayOnTop;
  UPDATEFORM(&update, 1);
  return true;
}

bool TmacFormController::SETFORMSTATE(TMvFormState state) {
  TMacWindow* window = FORCEWINDOW();
  switch (state) {
    case 0:
      window->SETMINIMIZED(false);
      window->SETZOOMED(false);
      break;
    case 1:
      window->SETMINIMIZED(true);
      break;
    case 2:
      window->SETZOOMED(true);
      break;
    default:
      return false;
  }
  TFormUpdate update = Update(FN_FORMSTATE);
  update.FormState = state;
  UPDATEFORM(&update, 1);
  return true;
}

bool TmacFormController::SETCOLOR(uint32_t rgb) {
  FORCEWINDOW()->SETBACKGROUNDCOLOR(rgb);
  return true;
}

bool TmacFormController::SETFORMSTYLE(TMvFormStyle style) {
  struct TStyle {
    bool Decorated, Resizable, Modal;
  };
  static constexpr TStyle kStyles[6] = {{false, true, false},  {true, true, false},
                                        {true, true, true},    {true, true, true},
                                        {false, false, false}, {true, false, false}};
  if (style > 5 || style == 4) return false;
  const TStyle& s = kStyles[style];
  FORCEWINDOW()->SETSTYLE(s.Decorated, s.Resizable, s.Modal);
  TFormUpdate update = Update(FN_FORMSTYLE);
  update.FormStyle = style;
  UPDATEFORM(&update, 1);
  return true;
}

void TmacFormController::ACTIVATE() {
  Closing = false;
  TMacWindow* window = FORCEWINDOW();
  // A window hidden a moment ago may not have heard of its lost focus yet: it still needs showing.
  if (!window->GETACTIVE() || !window->GETVISIBLE()) window->SHOW(true, true);
}

bool TmacFormController::GETACTIVE() { return Window && Window->GETACTIVE(); }

void TmacFormController::CLOSE() {
  if (!Window || !Form) return;
  Closing = true;
  TMvCloseAction action = 1;
  Form->CLOSEQUERY(action);
  ApplyCloseAction(action, false);
}

void TmacFormController::INVALIDATE() {
  if (Window) Window->REPAINT();
}

TRect TmacFormController::GETCLIENTRECT() {
  TRect client = FORCEWINDOW()->GETCLIENTSCREENRECT();
  return {0, 0, client.Width(), client.Height()};
}

TPoint TmacFormController::GETCLIENTOFFS() { return FORCEWINDOW()->GETCLIENTOFFS(); }

uint64_t TmacFormController::GETHANDLE() {
  GtkWidget* area = FORCEWINDOW()->GETCONTENTVIEW();
  GdkWindow* native = area ? gtk_widget_get_window(area) : nullptr;
  return native ? gdk_x11_window_get_xid(native) : 0;
}

void ALLOCMACFORMCONTROLLER(TMvForm* form) { new TmacFormController(form); }

}  // namespace sp
