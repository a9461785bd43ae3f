// Window-system input in the system's own terms: GTK signal handlers held per object, mouse and
// key events decoded into plain records, and GDK rectangles as TRect.
//
// Threads: main thread only (GDK is called from the main thread only).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"

typedef union _GdkEvent GdkEvent;
typedef struct _GValue GValue;
typedef struct _GClosure GClosure;
typedef struct _cairo_rectangle_int cairo_rectangle_int_t;
typedef cairo_rectangle_int_t GdkRectangle;

namespace sp {

// 0 moved, 1 dragged, 2 button up, 3 button down.
using TMouseEventAction = uint8_t;

struct TMouseEventInfo {
  int32_t WindowX = 0;  // window-relative, rounded
  int32_t WindowY = 0;
  int32_t ScreenX = 0;  // on the screen, rounded
  int32_t ScreenY = 0;
  int32_t Button = 0;  // GDK's button number; -1 when the event carries none
  int32_t ClickCount = 0;
  uint32_t ButtonState = 0;  // bit n-1 set while GDK button n is held
};

struct TKeyboardEventInfo {
  char16_t Char = 0;          // 0 for none and for control characters but backspace, tab and return
  uint32_t KeyCode = 0;       // the GDK key value
  uint32_t Modifiers = 0;     // GDK's modifier mask
  uint32_t KeyboardType = 0;  // always 0 here
};

namespace macEvents {

class TEventHandler;

// What one signal emission hands to an event procedure; valid only during the call.
class TEventParams : public TRefObject {
 public:
  // The event of an event signal ("key-press-event", "delete-event", ...); nil for other signals.
  GdkEvent* GETEVENT() const { return Event; }
  // The signal's arguments after the emitting object.
  const GValue* GETPARAMETER(uint32_t Index) const;
  uint32_t GETCOUNT() const { return Count; }

 private:
  friend class TEventHandlerRec;
  GdkEvent* Event = nullptr;
  const GValue* Values = nullptr;
  uint32_t Count = 0;
};

// PassOn starts true and lets GTK's further handlers (and the default one) run; a procedure that
// consumes the event sets it false.
using TEventProc = std::function<void(TEventHandler* Sender, TEventParams* Params, bool& PassOn)>;

// One connected signal.
class TEventHandlerRec : public TRefObject {
 public:
  TEventHandlerRec(TEventHandler* owner, TEventProc proc) : Owner(owner), Proc(std::move(proc)) {}
  // The marshaller of every connected signal: what the procedure raises goes to the log.
  static void HANDLERFUNC(GClosure* Closure, GValue* ReturnValue, unsigned int ValueCount,
                          const GValue* Values, void* Hint, void* MarshalData);

  TEventHandler* Owner;
  TEventProc Proc;
  unsigned long HandlerId = 0;
};

// The signal handlers connected to one GObject, disconnected together when this is freed. The
// object may go first: its handlers then go with it.
class TEventHandler : public TRefObject {
 public:
  // Must precede installation; Target is a GObject instance.
  void SETTARGET(void* Target);
  void* GETTARGET() const { return Target; }
  // Connects Proc to the target's signal; false (Proc never called) when there is no target or
  // no such signal.
  bool INSTALLHANDLER(const char* Signal, TEventProc Proc);
  // One procedure for several signals; true when all were connected.
  bool INSTALLHANDLER(const std::vector<const char*>& Signals, const TEventProc& Proc);

 protected:
  void DISPOSE() override;

 private:
  void DisconnectAll();

  void* Target = nullptr;  // cleared by GLib when the object is finalised
  std::vector<TEventHandlerRec*> Handlers;
};

}  // namespace macEvents

// Button press and release and pointer motion; false for any other event, which leaves action
// and info alone. GDK's extra double- and triple-press events are no presses of their own here:
// they give false too, and the click count is counted from the plain presses.
bool GETMOUSEEVENT(const GdkEvent* Event, TMouseEventAction& Action, TMouseEventInfo& Info);
// Key press and release; false for any other event.
bool GETKEYBOARDEVENT(const GdkEvent* Event, TKeyboardEventInfo& Info);

TRect MACRECTTORECT(const GdkRectangle& Rect);
GdkRectangle RECTTOMACRECT(const TRect& Rect);
GdkRectangle GETMACRECT(int32_t Left, int32_t Top, int32_t Width, int32_t Height);

}  // namespace sp
