// Stands on gtk_window_fullscreen_on_monitor and GDK's monitors; the render layer's events reach
// the main loop as idle sources.
#include "platform/gtk/macOpenGLForm.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "base/forms/ScreenInfo.h"
#include "platform/gtk/MACINPUTTYPES.h"
#include "render/device/DisplayHooks.h"
#include "render/egl/MACOPENGLEVENTS.h"
#include "render/gl/oglContext.h"

namespace sp {

namespace {

constexpr uint16_t VK_M = 0x4D;
constexpr uint16_t VK_Q = 0x51;

// The full-screen requests of the render layer per window: the display and whether it is on.
struct TFullScreenRequest {
  int32_t Display = 0;
  bool On = false;
};
// Guards Requests: written on the engine thread, read on the main thread.
std::mutex gRequestsLock;
std::map<TNativeWindow, TFullScreenRequest> gRequests;

bool RequestOf(TNativeWindow window, TFullScreenRequest& request) {
  std::lock_guard lock(gRequestsLock);
  auto it = gRequests.find(window);
  if (it == gRequests.end()) return false;
  request = it->second;
  return true;
}

// The live controllers; main thread only.
std::vector<TmacOpenGLFormController*> gControllers;

TmacOpenGLFormController* ControllerOf(TNativeWindow window) {
  for (TmacOpenGLFormController* controller : gControllers)
    if (controller->GETWINDOW() && controller->GETHANDLE() == window) return controller;
  return nullptr;
}

int PerformEvent(void* data) {
  auto* event = static_cast<TOpenGLEvent*>(data);
  TmacOpenGLFormController::DISPATCHOPENGLEVENT(*event);
  delete event;
  return G_SOURCE_REMOVE;
}

// The renderer asks for its display mode on the engine thread: answer from the stored copy of the
// monitors, never from GDK. GDK's refresh rate is not kept there; 60 Hz stands in for it.
std::vector<TMonitorInfo> GetMonitorsHook() {
  std::vector<TMonitorInfo> monitors;
  TScreenInfo* screens = CURRENTSCREENINFO();
  for (int32_t i = 0; screens != nullptr && i < screens->GETMONITORSCOUNT(); ++i)
    monitors.push_back({screens->GETMONITORBOUNDS(i), i, 60});
  return monitors;
}

// Called on the engine thread: it must not wait for the main thread, which waits for the engine
// when it stops it. The window changes when the notification that follows reaches the main loop.
bool SetFullScreenHook(TNativeWindow window, int32_t display, bool on) {
  {
    std::lock_guard lock(gRequestsLock);
    gRequests[window] = {display, on};
  }
  // Leaving full screen sends no notification of its own.
  if (!on) g_idle_add(&PerformEvent, new TOpenGLEvent{OGLEV_FULLSCREENCHANGED, window});
  return true;
}

bool PostOpenGLEventHook(const TOpenGLEvent& event) {
  g_idle_add(&PerformEvent, new TOpenGLEvent(event));
  return true;
}

}  // namespace

TmacOpenGLFormController::TmacOpenGLFormController(TMvForm* form) : TmacFormController(form) {
  gControllers.push_back(this);
}

void TmacOpenGLFormController::DISPOSE() {
  std::erase(gControllers, this);
  TmacFormController::DISPOSE();
}

void TmacOpenGLFormController::DISPATCHOPENGLEVENT(const TOpenGLEvent& event) {
  switch (event.Kind) {
    case OGLEV_FULLSCREENCHANGED:
      if (TmacOpenGLFormController* controller = ControllerOf(event.Window))
        controller->EVENTFULLSCREEN(GETGLCONTEXT(event));
      break;
    case OGLEV_RELEASESCREEN: {
      bool untilRestore = false;
      ISRELEASEUNTILRESTORE(event, untilRestore);
      for (TmacOpenGLFormController* controller : std::vector(gControllers))
        controller->EVENTRELEASESCREEN(untilRestore);
      break;
    }
    case OGLEV_RESTORESCREEN:
      for (TmacOpenGLFormController* controller : std::vector(gControllers))
        controller->EVENTRESTORESCREEN();
      break;
    default:
      break;
  }
}

void TmacOpenGLFormController::EVENTFULLSCREEN(TGLContext* context) {
  // The context's state is what the render layer last asked of the window: the main thread never
  // calls into the drawing context.
  TFullScreenRequest request;
  bool on = context && GETWINDOW() && RequestOf(GETHANDLE(), request) && request.On;
  bool wasFullScreen = State.GETFULLSCREENMODE();
  State.EVENTFULLSCREEN(context, on);
  if (on) {
    ENTERFULLSCREEN();
  } else if (wasFullScreen) {
    LEAVEFULLSCREEN(false);
  }
}

TRect TmacOpenGLFormController::GETFULLSCREENBOUNDS() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  TFullScreenRequest request;
  GdkMonitor* monitor = nullptr;
  if (GETWINDOW() && RequestOf(GETHANDLE(), request))
    monitor = gdk_display_get_monitor(display, request.Display);
  if (!monitor && GETWINDOW()) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(GETWINDOW()->GETHANDLE()));
    if (window) monitor = gdk_display_get_monitor_at_window(display, window);
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  return MACRECTTORECT(geometry);
}

void TmacOpenGLFormController::ENTERFULLSCREEN() {
  TMacWindow* window = FORCEWINDOW();
  GtkWindow* handle = window->GETHANDLE();
  if (!handle) return;
  TRect bounds = GETFULLSCREENBOUNDS();
  GdkDisplay* display = gdk_display_get_default();
  TFullScreenRequest request;
  int monitorIndex = RequestOf(GETHANDLE(), request) ? request.Display : 0;
  if (display && monitorIndex >= 0 && monitorIndex < gdk_display_get_n_monitors(display)) {
    gtk_window_fullscreen_on_monitor(handle, gdk_display_get_default_screen(display), monitorIndex);
  } else {
    gtk_window_fullscreen(handle);
  }
  // Without a window manager nobody honours the request: the window covers the monitor itself.
  window->SETBOUNDSRECT(bounds);
}

void TmacOpenGLFormController::LEAVEFULLSCREEN(bool keepOverMonitor) {
  TMacWindow* window = GETWINDOW();
  if (!window || !window->GETHANDLE()) return;
  gtk_window_unfullscreen(window->GETHANDLE());
  if (keepOverMonitor) window->SETBOUNDSRECT(GETFULLSCREENBOUNDS());
}

void TmacOpenGLFormController::RELEASEFULLSCREEN() {
  LEAVEFULLSCREEN(true);
  if (TMacWindow* window = GETWINDOW()) window->SHOW(false, false);
}

bool TmacOpenGLFormController::RESTOREFULLSCREEN() {
  if (!GETWINDOW() || !GETWINDOW()->GETHANDLE()) return false;
  ENTERFULLSCREEN();
  return true;
}

TRect TmacOpenGLFormController::GETCLIENTRECT() {
  if (!State.GETFULLSCREENMODE()) return TmacFormController::GETCLIENTRECT();
  TRect monitor = GETFULLSCREENBOUNDS();
  return {0, 0, monitor.Width(), monitor.Height()};
}

TPoint TmacOpenGLFormController::CLIENTTOSCREEN(TPoint point) {
  if (!State.GETFULLSCREENMODE()) return TmacFormController::CLIENTTOSCREEN(point);
  TRect monitor = GETFULLSCREENBOUNDS();
  return {point.X + monitor.Left, point.Y + monitor.Top};
}

TPoint TmacOpenGLFormController::SCREENTOCLIENT(TPoint point) {
  if (!State.GETFULLSCREENMODE()) return TmacFormController::SCREENTOCLIENT(point);
  TRect monitor = GETFULLSCREENBOUNDS();
  return {point.X - monitor.Left, point.Y - monitor.Top};
}

void TmacOpenGLFormController::DOKEYEVENT(TKeyEventAction action, const TKeyboardEventInfo& info) {
  TmacFormController::DOKEYEVENT(action, info);
  if (action != 1 || !(info.Modifiers & GDK_CONTROL_MASK)) return;
  // Ctrl stands for the command key: Ctrl+Q quits, Ctrl+M gives the screen up.
  uint8_t key = MACTOWINKEYCODE(info.KeyCode);
  if (key == VK_Q) {
    CLOSE();
  } else if (key == VK_M && State.GETFULLSCREENMODE() && State.GETFULLSCREENACTIVE() &&
             State.GETCONTEXT()) {
    State.DORELEASESCREEN(false);
  }
}

void TmacOpenGLFormController::DOFOCUSCHANGED(bool focused) {
  TmacFormController::DOFOCUSCHANGED(focused);
  if (focused) EVENTAPPACTIVATED();
}

void ALLOCMACOPENGLCONTROLLER(TMvForm* form) { new TmacOpenGLFormController(form); }

void REGISTERMACOPENGLFORMCONTROLLER() {
  REGISTERFORMCONTROLLERALLOCATOR(&ALLOCMACOPENGLCONTROLLER);
}

namespace macOpenGLForm {

void InitUnit() {
  DISPLAYHOOKS().SetFullScreen = &SetFullScreenHook;
  DISPLAYHOOKS().GetMonitors = &GetMonitorsHook;
  POSTOPENGLEVENT() = &PostOpenGLEventHook;
}

void DoneUnit() {
  DISPLAYHOOKS().SetFullScreen = nullptr;
  DISPLAYHOOKS().GetMonitors = nullptr;
  POSTOPENGLEVENT() = nullptr;
  std::lock_guard lock(gRequestsLock);
  gRequests.clear();
}

}  // namespace macOpenGLForm

}  // namespace sp
