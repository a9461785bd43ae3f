// One top-level window of the player: a GtkWindow, created or adopted, with one drawing area as
// its content, whose close query, bounds, keys, mouse, focus and visibility come back as
// callbacks; it can also run application-modal in a nested main loop.
//
// Threads: main thread only (GTK).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "platform/gtk/macEvents.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace sp {

class TModalLoop;

// 0 keep the window open, 1 close it, 2 hide it.
using TWindowCloseAction = uint8_t;
// 0 key up, 1 key down, 2 key repeat (a press of a key that is already down).
using TKeyEventAction = uint8_t;
// 0 window-modal, 1 application-modal.
using TMacWindowModality = uint8_t;

class TMacWindow : public TRefObject {
 public:
  using TNotify = std::function<void(TMacWindow* Sender)>;
  using TCloseQuery = std::function<void(TMacWindow* Sender, TWindowCloseAction& Action)>;
  using TKeyboard =
      std::function<void(TMacWindow* Sender, TKeyEventAction Action, const TKeyboardEventInfo&)>;
  using TMouse =
      std::function<void(TMacWindow* Sender, TMouseEventAction Action, const TMouseEventInfo&)>;
  using TFocus = std::function<void(TMacWindow* Sender, bool Focused)>;

  // A new window of its own at (50, 50, 370, 250), realised but not shown.
  TMacWindow();
  // Adopts a window; it is destroyed with this object only when owned.
  TMacWindow(GtkWindow* Handle, bool Owns);

  // Installs the handlers once per handle; the old handle is destroyed when it was owned.
  virtual void SETHANDLE(GtkWindow* Handle, bool Owns);
  GtkWindow* GETHANDLE() const { return Handle; }
  // The drawing area that fills the window: mouse input comes from it (GTK reports every press
  // twice on a bare top-level window) and the render layer draws into it.
  GtkWidget* GETCONTENTVIEW() const { return Content; }

  std::u16string GETCAPTION() const;
  void SETCAPTION(const std::u16string& Caption);
  bool GETACTIVE() const;
  bool GETVISIBLE() const;
  // The whole window with its frame, in screen coordinates.
  TRect GETBOUNDSRECT() const;
  // A hidden window's drawing area takes its client size at once, as the window will show it.
  bool SETBOUNDSRECT(const TRect& Rect);
  // The client area (the window without its frame) in screen coordinates.
  TRect GETCLIENTSCREENRECT() const;
  // The client area's top-left relative to the frame's; 0 without a window manager.
  TPoint GETCLIENTOFFS() const;
  // A window that cannot be resized keeps its size through fixed size hints, so that the
  // player can still set its bounds.
  void SETSTYLE(bool Decorated, bool Resizable, bool Modal);
  bool GETRESIZABLE() const { return Resizable; }
  void SETKEEPABOVE(bool KeepAbove);
  void SETMINIMIZED(bool Minimized);
  void SETZOOMED(bool Zoomed);

  void SHOW(bool Activate, bool BringToFront);
  void HIDE();
  void MINIMIZE() { SETMINIMIZED(true); }
  void REPAINT();
  // The X server fills the window with this colour ($RRGGBB) where nothing was drawn: as it maps
  // the window, and in the area a resize adds, before whoever draws into it has drawn again.
  void SETBACKGROUNDCOLOR(uint32_t Rgb);
  // Application-modal: blocks in a nested main loop until QUITMODAL (or the close box) ends it.
  void SHOWMODAL(TMacWindowModality Modality, GtkWindow* Parent);
  void QUITMODAL();
  bool GETMODALRUNNING() const { return ModalLoop != nullptr; }

  TMouse OnMouse;
  TNotify OnClosed;
  TCloseQuery OnCloseQuery;
  TKeyboard OnKeyboard;
  TNotify OnResized;
  TNotify OnClose;
  TNotify OnDisposed;
  // The window became active or stopped being so; GETACTIVE already answers the new state.
  TFocus OnFocusChanged;
  TNotify OnVisibleChanged;
  // The content was exposed (mapped, uncovered, resized): whoever draws into it paints again.
  TNotify OnExposed;

 protected:
  void DISPOSE() override;
  virtual void DOCLOSE();
  virtual void DOCLOSED();
  virtual void DOKEYBOARD(TKeyEventAction Action, const TKeyboardEventInfo& Info);
  virtual void DORESIZED();
  virtual void DODISPOSED();

 private:
  void ReleaseHandle();
  void FixSize(int32_t Width, int32_t Height);
  // GTK lays a hidden window out only as it shows it, but whoever draws into the content's own X
  // window makes its surface before that: the content takes the client size now, through GTK, so
  // that GTK, GDK and the X server agree on it.
  void LayOutHiddenContent(int32_t Width, int32_t Height);
  void MakeContent();
  void REGISTEREVENTS();
  void HandleKey(macEvents::TEventParams* Params, bool& PassOn);
  void HandleCloseQuery(bool& PassOn);
  void HandleDestroyed();
  void ApplyBackground();

  GtkWindow* Handle = nullptr;
  bool OwnsHandle = false;
  bool Resizable = true;
  // Set by SETBACKGROUNDCOLOR; GTK's theme background until then.
  std::optional<uint32_t> BackgroundRgb;
  GtkWidget* Content = nullptr;
  TModalLoop* ModalLoop = nullptr;
  // Hardware key codes held down, to tell a repeat from a press.
  std::set<uint16_t> KeysDown;
  TRef<macEvents::TEventHandler> WindowHandler;
  TRef<macEvents::TEventHandler> ViewHandler;
};

}  // namespace sp
