// The player window's form controller: a window form controller that also follows the render
// layer's full screen. Full screen is the window's state here (fullscreen on the chosen monitor,
// and moved and sized over it, since a bare X session has no window manager to honour the
// request). The screen is given up on Ctrl+M or a release request (until an explicit restore when
// asked) and taken back when the window is activated or a restore request comes; Ctrl+Q closes.
//
// The unit fills the render layer's hooks: its full-screen switch (called on the engine thread; it
// only records the request and posts) and the posting of its window events to the main loop.
//
// Threads: the controller on the main thread only; the hooks from any thread.
#pragma once

#include <cstdint>

#include "platform/gtk/macForms.h"
#include "platform/gtk/macFullScreenState.h"

namespace sp {

struct TOpenGLEvent;

class TmacOpenGLFormController : public TmacFormController, private IFullScreenTarget {
 public:
  explicit TmacOpenGLFormController(TMvForm* form);

  // In full screen the client area is the monitor.
  TRect GETCLIENTRECT() override;
  TPoint CLIENTTOSCREEN(TPoint point) override;
  TPoint SCREENTOCLIENT(TPoint point) override;
  void DOKEYEVENT(TKeyEventAction action, const TKeyboardEventInfo& info) override;

  // The render layer's window and application events, on the main thread.
  void EVENTFULLSCREEN(TGLContext* context);
  void EVENTRELEASESCREEN(bool untilRestore) { State.EVENTRELEASESCREEN(untilRestore); }
  void EVENTRESTORESCREEN() { State.EVENTRESTORESCREEN(); }
  void EVENTAPPACTIVATED() { State.EVENTAPPACTIVATED(); }
  const TFullScreenState& GETSTATE() const { return State; }
  // The monitor the window goes full screen on, in screen coordinates.
  TRect GETFULLSCREENBOUNDS();

  // Performs an event of the render layer on the controller it is for (every one for the
  // application's requests). Main thread.
  static void DISPATCHOPENGLEVENT(const TOpenGLEvent& event);

 protected:
  void DISPOSE() override;
  void DOFOCUSCHANGED(bool focused) override;

 private:
  void RELEASEFULLSCREEN() override;
  bool RESTOREFULLSCREEN() override;
  void ENTERFULLSCREEN();
  void LEAVEFULLSCREEN(bool keepOverMonitor);

  TFullScreenState State{this};
};

void ALLOCMACOPENGLCONTROLLER(TMvForm* form);
void REGISTERMACOPENGLFORMCONTROLLER();

namespace macOpenGLForm {
// Fills the render layer's full-screen switch and its posting of window events.
void InitUnit();
void DoneUnit();
}  // namespace macOpenGLForm

}  // namespace sp
