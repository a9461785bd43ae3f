// The form controller over a GTK window: the portable form's property changes become window
// changes, and the window's keys, mouse, size, visibility, focus and close box come back into the
// form. The window holds one drawing area made native, whose X window is the form's handle: the
// render layer draws into it from the engine thread, so GTK never paints it, and an expose of it
// asks the form's listeners to paint again (form event FORMEVENT_REFRESH).
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "base/forms/mvForms.h"
#include "platform/gtk/macWin.h"

namespace sp {

class TmacFormController : public TFormController {
 public:
  explicit TmacFormController(TMvForm* form);

  TRect GETDEFAULTBOUNDSRECT() override;
  bool GETCAPTURED() override { return Captured; }
  TPoint CLIENTTOSCREEN(TPoint point) override;
  TPoint SCREENTOCLIENT(TPoint point) override;
  bool SETBOUNDSRECT(const TRect& rect) override;
  bool SETCAPTION(const std::u16string& caption) override;
  // -1 a blank cursor over the window, -21 the hand, anything else the default cursor.
  bool SETCURSOR(int32_t cursor) override;
  bool SETVISIBLE(bool visible) override;
  bool SETTASKBARVISIBLE(bool) override { return false; }
  bool SETSTAYONTOP(bool stayOnTop) override;
  bool SETFORMSTATE(TMvFormState state) override;
  // 0 undecorated; 1 decorated and resizable; 2 and 3 decorated and modal; 5 decorated and not
  // resizable. Another style leaves the window as it is (false: the form records it).
  bool SETFORMSTYLE(TMvFormStyle style) override;
  bool SETBORDERICONS(TMvBorderIcons) override { return true; }
  bool SETCOLOR(uint32_t rgb) override;
  void ACTIVATE() override;
  // Asks the form what to do: 0 keep, 1 hide, 2 free the window, 3 minimise.
  void CLOSE() override;
  void CAPTURE() override { Captured = true; }
  void RELEASECAPTURE() override { Captured = false; }
  void INVALIDATE() override;
  void INVALIDATERECT(const TRect&) override { INVALIDATE(); }
  TRect GETCLIENTRECT() override;
  TPoint GETCLIENTOFFS() override;
  // The X window of the native drawing area.
  uint64_t GETHANDLE() override;
  bool GETACTIVE() override;

  // Input as the window reports it; public so that input the X server cannot produce (a press
  // at a negative coordinate) can be handed in directly.
  virtual void DOKEYEVENT(TKeyEventAction action, const TKeyboardEventInfo& info);
  void DOMOUSEEVENT(TMouseEventAction action, const TMouseEventInfo& info);

  // The window, made on first need.
  TMacWindow* FORCEWINDOW();
  TMacWindow* GETWINDOW() const { return Window; }

 protected:
  void DISPOSE() override;
  // Hands a mouse event to the form, with the second call for a double click; what the form
  // raises is dropped.
  void PASSMOUSE(TMouseEventAction action, const TMouseEventInfo& info, int32_t x, int32_t y);
  virtual void DOFOCUSCHANGED(bool focused);
  void FREEWINDOW();
  // The window went (close box, or a close answered 2): the form learns it is hidden.
  void WINDOWGONE();

 private:
  void POSTRESIZE();
  static int ResizeIdle(void* data);
  static int GoneIdle(void* data);
  void DORESIZEEVENT();
  void DOVISIBILITYCHANGE();
  void DOCLOSEQUERYWIN(TWindowCloseAction& action);
  void ApplyCloseAction(TMvCloseAction action, bool fromVisibility);

  TMacWindow* Window = nullptr;
  bool Captured = false;
  bool Closing = false;
  uint32_t ResizeSource = 0;
  // The client area's size when the form last heard of the window's size.
  TSize HeardClientSize;
  uint32_t GoneSource = 0;
};

void ALLOCMACFORMCONTROLLER(TMvForm* form);

}  // namespace sp
