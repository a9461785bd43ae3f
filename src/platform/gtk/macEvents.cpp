// Stands on GObject signals (closures with our own marshaller) and GDK events.
#include "platform/gtk/macEvents.h"

#include <gtk/gtk.h>

#include <cmath>

#include "platform/gtk/SwallowedExceptions.h"

namespace sp {
namespace {

// Used where GTK's settings cannot be read (no display).
constexpr uint32_t kDefaultDoubleClickMs = 400;
constexpr int32_t kDefaultDoubleClickDistance = 5;

// Halves round away from zero: 2.5 gives 3 and -0.5 gives -1.
int32_t Round(double value) { return static_cast<int32_t>(std::lround(value)); }

// Counts the presses of one button that follow each other within GTK's double-click time and
// distance; the one mouse of the process, main thread only.
class TClickCounter {
 public:
  // Returns 1 for a single press, 2 for a double, 3 for a triple and so on, without an upper
  // limit. The limits are read again at each press, so a changed desktop setting takes effect at
  // once.
  int32_t PRESS(uint32_t button, uint32_t time, double x, double y) {
    uint32_t limitMs = kDefaultDoubleClickMs;
    int32_t distance = kDefaultDoubleClickDistance;
    if (GtkSettings* settings = gtk_settings_get_default()) {
      gint ms = 0, px = 0;
      g_object_get(settings, "gtk-double-click-time", &ms, "gtk-double-click-distance", &px,
                   nullptr);
      limitMs = static_cast<uint32_t>(ms);
      distance = px;
    }
    // GTK emits a toplevel window's own press signal twice for one event: still one press.
    if (Count > 0 && button == Button && time == Time && x == X && y == Y) return Count;
    // The comparison is with the press just before, not the first of the series, and per axis.
    // With limits of 400 ms and 5 pixels, a press 300 ms later and 4 pixels away on both axes
    // still follows. The unsigned subtraction stays right when the millisecond clock wraps: 10
    // after 4294967290 is 16 ms.
    bool follows = Count > 0 && button == Button && time - Time <= limitMs &&
                   std::abs(x - X) <= distance && std::abs(y - Y) <= distance;
    Count = follows ? Count + 1 : 1;
    Button = button, Time = time, X = x, Y = y;
    return Count;
  }
  // The count of the press a release ends.
  int32_t RELEASE(uint32_t button) const { return button == Button ? Count : 1; }

 private:
  int32_t Count = 0;
  uint32_t Button = 0;
  uint32_t Time = 0;
  double X = 0, Y = 0;
};

// Shared by all callers of GETMOUSEEVENT, which is why it is fed screen coordinates: they stay
// comparable whichever window got the press.
TClickCounter gClicks;

// Keeps only the button bits of GDK's state, dropping Shift, Control and the like; button 3 held
// gives 1 << 2, that is 4.
uint32_t ButtonMask(guint state) {
  uint32_t mask = 0;
  const guint held[5] = {GDK_BUTTON1_MASK, GDK_BUTTON2_MASK, GDK_BUTTON3_MASK, GDK_BUTTON4_MASK,
                         GDK_BUTTON5_MASK};
  for (uint32_t i = 0; i < 5; ++i)
    if (state & held[i]) mask |= 1u << i;
  return mask;
}

}  // namespace

namespace macEvents {

// GLib calls this for each emission with the emitting object in Values[0] and the signal's
// arguments after it. It finds its record through the closure's data, wraps the arguments for the
// procedure and turns PassOn into the signal's return value.
void TEventHandlerRec::HANDLERFUNC(GClosure* Closure, GValue* ReturnValue, unsigned int ValueCount,
                                   const GValue* Values, void* Hint, void*) {
  auto* rec = static_cast<TEventHandlerRec*>(Closure->data);
  // The procedure may free the handler (a window closing itself): keep both until we are done.
  TRef<TEventHandler> owner = TRef<TEventHandler>::Share(rec->Owner);
  TRef<TEventHandlerRec> keep = TRef<TEventHandlerRec>::Share(rec);
  TRef<TEventParams> params(new TEventParams);
  params->Values = ValueCount > 1 ? Values + 1 : nullptr;
  params->Count = ValueCount > 1 ? ValueCount - 1 : 0;
  if (params->Count > 0 && G_VALUE_HOLDS(&Values[1], GDK_TYPE_EVENT))
    params->Event = static_cast<GdkEvent*>(g_value_get_boxed(&Values[1]));
  bool passOn = true;
  try {
    rec->Proc(owner.get(), params.get(), passOn);
  } catch (...) {
    // An exception must not unwind through GLib's C frames, so it ends here. PassOn keeps whatever
    // the procedure had set before it threw.
    auto* hint = static_cast<GSignalInvocationHint*>(Hint);
    LOGSWALLOWEDEXCEPTION("TEventHandler", hint ? g_signal_name(hint->signal_id) : "a signal");
  }
  // GTK's event signals stop at a handler that returns TRUE, hence the inversion. Signals without
  // a boolean result are left alone.
  if (ReturnValue && G_VALUE_HOLDS_BOOLEAN(ReturnValue)) g_value_set_boolean(ReturnValue, !passOn);
}

const GValue* TEventParams::GETPARAMETER(uint32_t Index) const {
  // Index 0 is the first argument after the emitter. Without arguments Count is 0, so the null
  // Values is never indexed.
  return Index < Count ? &Values[Index] : nullptr;
}

void TEventHandler::SETTARGET(void* Value) {
  // Setting the same target again keeps its handlers; a different one, or null, drops them first.
  if (Value == Target) return;
  DisconnectAll();
  Target = Value;
  // GLib will write null to this field's address when the object is finalised, so DisconnectAll
  // must withdraw the registration before this handler is freed.
  if (Target) g_object_add_weak_pointer(G_OBJECT(Target), &Target);
}

bool TEventHandler::INSTALLHANDLER(const char* Signal, TEventProc Proc) {
  if (!Target) return false;
  guint signalId = 0;
  GQuark detail = 0;
  // Splits a detailed name such as "notify::visible" into the signal and its detail, and fails
  // when the target's class lacks the signal.
  if (!g_signal_parse_name(Signal, G_OBJECT_TYPE(Target), &signalId, &detail, TRUE)) return false;
  auto* rec = new TEventHandlerRec(this, std::move(Proc));
  // The closure only points at the record and does not own it; the record is freed through
  // Handlers.
  GClosure* closure = g_closure_new_simple(sizeof(GClosure), rec);
  g_closure_set_marshal(closure, TEventHandlerRec::HANDLERFUNC);
  // FALSE connects ahead of the default handler of signals that run it last, which lets a
  // procedure suppress it.
  rec->HandlerId = g_signal_connect_closure_by_id(Target, signalId, detail, closure, FALSE);
  if (rec->HandlerId == 0) {
    Free(rec);
    return false;
  }
  Handlers.push_back(rec);
  return true;
}

bool TEventHandler::INSTALLHANDLER(const std::vector<const char*>& Signals,
                                   const TEventProc& Proc) {
  bool all = true;
  // The call stands left of && so that one failed signal does not keep the later ones from being
  // connected.
  for (const char* signal : Signals) all = INSTALLHANDLER(signal, Proc) && all;
  return all;
}

void TEventHandler::DisconnectAll() {
  // A null Target here means that the object is already finalised and took its connections with
  // it, so only the records remain to be freed. Otherwise disconnecting comes first, because the
  // closures still point at the records.
  if (Target) {
    for (TEventHandlerRec* rec : Handlers) g_signal_handler_disconnect(Target, rec->HandlerId);
    g_object_remove_weak_pointer(G_OBJECT(Target), &Target);
    Target = nullptr;
  }
  for (TEventHandlerRec* rec : Handlers) Free(rec);
  Handlers.clear();
}

void TEventHandler::DISPOSE() {
  DisconnectAll();
  TRefObject::DISPOSE();
}

}  // namespace macEvents

bool GETMOUSEEVENT(const GdkEvent* Event, TMouseEventAction& Action, TMouseEventInfo& Info) {
  if (!Event) return false;
  switch (Event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: {
      const GdkEventButton& button = Event->button;
      bool press = Event->type == GDK_BUTTON_PRESS;
      Action = press ? 3 : 2;
      Info.WindowX = Round(button.x), Info.WindowY = Round(button.y);
      Info.ScreenX = Round(button.x_root), Info.ScreenY = Round(button.y_root);
      Info.Button = static_cast<int32_t>(button.button);
      Info.ClickCount =
          press ? gClicks.PRESS(button.button, button.time, button.x_root, button.y_root)
                : gClicks.RELEASE(button.button);
      // GDK reports the state from just before the event: a first press of button 1 gives 0 here,
      // and its release gives 1.
      Info.ButtonState = ButtonMask(button.state);
      return true;
    }
    case GDK_MOTION_NOTIFY: {
      const GdkEventMotion& motion = Event->motion;
      Info.ButtonState = ButtonMask(motion.state);
      // Motion with a button held is a drag.
      Action = Info.ButtonState ? 1 : 0;
      Info.WindowX = Round(motion.x), Info.WindowY = Round(motion.y);
      Info.ScreenX = Round(motion.x_root), Info.ScreenY = Round(motion.y_root);
      Info.Button = -1;
      Info.ClickCount = 0;
      return true;
    }
    default:
      return false;
  }
}

bool GETKEYBOARDEVENT(const GdkEvent* Event, TKeyboardEventInfo& Info) {
  if (!Event || (Event->type != GDK_KEY_PRESS && Event->type != GDK_KEY_RELEASE)) return false;
  const GdkEventKey& key = Event->key;
  Info.KeyCode = key.keyval;
  Info.Modifiers = key.state;
  Info.KeyboardType = 0;
  // Gives 0 for keys without a character, such as the arrows. Characters above 0xFFFF yield only
  // their high surrogate: U+1F600 becomes 0xD83D.
  guint32 code = gdk_keyval_to_unicode(key.keyval);
  // The first UTF-16 unit of the character.
  char16_t unit = code > 0xFFFF ? char16_t(0xD800 + ((code - 0x10000) >> 10)) : char16_t(code);
  // Only units below 32 are blanked, so 27 becomes 0 while 127 passes through.
  bool control = unit < 32 && unit != 8 && unit != 9 && unit != 13;
  Info.Char = control ? 0 : unit;
  return true;
}

TRect MACRECTTORECT(const GdkRectangle& Rect) {
  // Right and Bottom lie just past the last pixel: x 10 with width 100 gives Right 110.
  return {Rect.x, Rect.y, Rect.x + Rect.width, Rect.y + Rect.height};
}

GdkRectangle RECTTOMACRECT(const TRect& Rect) {
  // The inverse of MACRECTTORECT; a rectangle whose edges are swapped comes out with a negative
  // size.
  return {Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top};
}

GdkRectangle GETMACRECT(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  return {Left, Top, Width, Height};
}

}  // namespace sp
