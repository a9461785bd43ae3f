// The portable top-level form: it keeps the form's state, hands every change to the platform form
// controller made by the registered allocator, and tells its listeners (through its TEvents) of
// every change, key, mouse event, wheel turn, bounds adjustment and of its disposal.
//
// Threads: main thread only: forms, controllers and listeners are made, changed and notified on
// the thread that runs the event loop. Other threads copy what they need on the form's events.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/core/mvEvents.h"

namespace sp {

// Modifier flags of key and mouse events.
using TShiftState = uint8_t;
// 0 key up, 1 key down, 2 a further key event (sent right after every key-down).
using TKeyAction = uint8_t;
// 0 move, 1 down, 2 up, 3 double click.
using TMouseAction = uint8_t;
// 0 normal, 1 minimised, 2 maximised.
using TMvFormState = uint8_t;
// 0 no border, 1 sizeable, 2 and 3 dialog; 5 a bordered window that cannot be resized.
using TMvFormStyle = uint8_t;
using TMvBorderIcons = uint32_t;
// 0 keep the form open, 1 hide it, 2 close and free its window, 3 minimise it.
using TMvCloseAction = uint8_t;

// The kind of one change; it is also the form's notification (event id kind + 1).
enum TFormNotifyEvent : uint8_t {
  FN_ACTIVATED = 0,
  FN_DEACTIVATED = 1,
  FN_CAPTION = 2,
  FN_RESERVED = 3,  // the form has no state of this kind: an update of it is a programming error
  FN_CURSOR = 4,
  FN_VISIBLE = 5,
  FN_MOVED = 6,
  FN_RESIZED = 7,
  FN_TASKBARVISIBLE = 8,
  FN_STAYONTOP = 9,
  FN_FORMSTATE = 10,
  FN_FORMSTYLE = 11,
  FN_BORDERICONS = 12,
};

// Event ids of the form's TEvents beyond the notifications (kind + 1).
constexpr int32_t FORMEVENT_DISPOSED = 0;
constexpr int32_t FORMEVENT_KEY = 20;
constexpr int32_t FORMEVENT_MOUSE = 21;
constexpr int32_t FORMEVENT_WHEEL = 22;
constexpr int32_t FORMEVENT_ADJUSTBOUNDS = 23;
// The platform window lost what it showed (it was mapped, uncovered or resized): whoever draws
// into it paints again.
constexpr int32_t FORMEVENT_REFRESH = 24;

// One recorded change: the kind and the field of that kind.
struct TFormUpdate {
  TFormNotifyEvent Kind = FN_ACTIVATED;
  TPoint Position;
  TSize Size;
  std::u16string Caption;
  int32_t Cursor = 0;
  bool Visible = false;
  bool TaskBarVisible = false;
  bool StayOnTop = false;
  TMvFormState FormState = 0;
  TMvFormStyle FormStyle = 0;
  TMvBorderIcons BorderIcons = 0;
};

// Event data; the form reuses one object of each kind, so a listener must not keep it.
class TKeybordData : public TRefObject {
 public:
  uint32_t Shift = 0;
  uint16_t Key = 0;
  TKeyAction Action = 0;
};

class TMouseData : public TRefObject {
 public:
  TShiftState Shift = 0;
  int32_t X = 0, Y = 0;  // client coordinates
  int32_t Button = 0;
  TMouseAction Action = 0;
};

class TMouseWheelData : public TRefObject {
 public:
  TShiftState Shift = 0;
  int32_t X = 0, Y = 0, Delta = 0;
};

class TAdjustBoundsData : public TRefObject {
 public:
  TRect Rect;
};

class TMvForm;

// What a platform implements for one form. A setter answers true when the platform carried the
// change out and reports the resulting state itself (UPDATEFORM); false lets the form record it.
class TFormController : public TRefObject {
 public:
  // Makes itself Form's controller; the form then takes GETDEFAULTBOUNDSRECT as its bounds.
  explicit TFormController(TMvForm* form);

  virtual TRect GETDEFAULTBOUNDSRECT() = 0;
  virtual bool GETCAPTURED() = 0;
  virtual TPoint CLIENTTOSCREEN(TPoint point) = 0;
  virtual TPoint SCREENTOCLIENT(TPoint point) = 0;
  virtual bool SETBOUNDSRECT(const TRect& rect) = 0;
  virtual bool SETCAPTION(const std::u16string& caption) = 0;
  virtual bool SETCURSOR(int32_t cursor) = 0;
  virtual bool SETVISIBLE(bool visible) = 0;
  virtual bool SETTASKBARVISIBLE(bool visible) = 0;
  virtual bool SETSTAYONTOP(bool stayOnTop) = 0;
  virtual bool SETFORMSTATE(TMvFormState state) = 0;
  virtual bool SETFORMSTYLE(TMvFormStyle style) = 0;
  virtual bool SETBORDERICONS(TMvBorderIcons icons) = 0;
  // The colour the platform fills the window with where nothing has been drawn yet (before the
  // first picture, an area the window just gained), as $RRGGBB. False: the platform has none.
  virtual bool SETCOLOR(uint32_t /*rgb*/) { return false; }
  virtual void ACTIVATE() = 0;
  virtual void CLOSE() = 0;
  virtual void CAPTURE() = 0;
  virtual void RELEASECAPTURE() = 0;
  virtual void INVALIDATE() = 0;
  virtual void INVALIDATERECT(const TRect& rect) = 0;
  virtual TRect GETCLIENTRECT() = 0;
  virtual TPoint GETCLIENTOFFS() = 0;
  // The native window that the form's content is drawn into.
  virtual uint64_t GETHANDLE() = 0;
  // The form's active flag.
  virtual bool GETACTIVE();

  TMvForm* GETFORM() const { return Form; }
  // Hands platform changes to the form.
  void UPDATEFORM(const TFormUpdate* updates, int32_t count);

 protected:
  TMvForm* Form = nullptr;
};

class TMvForm;
// Receives the new form and makes its controller (whose constructor attaches it to the form).
using TAllocFormControllerProc = void (*)(TMvForm* form);

// The process-wide allocator; a second registration is reported and replaces the first.
void REGISTERFORMCONTROLLERALLOCATOR(TAllocFormControllerProc proc);
TAllocFormControllerProc GETFORMCONTROLLERALLOCATOR();

class TMvForm : public TRefObject {
 public:
  // Makes the controller with allocProc, or with the registered allocator when none is given.
  explicit TMvForm(TAllocFormControllerProc allocProc = nullptr);

  // Setters go to the controller; what it does not carry out the form records itself.
  void SETBOUNDSRECT(const TRect& rect);
  void SETCAPTION(const std::u16string& caption);
  void SETCURSOR(int32_t cursor);
  void SETVISIBLE(bool visible);
  void SETTASKBARVISIBLE(bool visible);
  void SETSTAYONTOP(bool stayOnTop);
  void SETFORMSTYLE(TMvFormStyle style);
  void SETBORDERICONS(TMvBorderIcons icons);
  // Handed to the controller alone: the form keeps no state of it and notifies nothing.
  void SETCOLOR(uint32_t rgb);

  const TRect& GETBOUNDSRECT() const { return BoundsRect; }
  const std::u16string& GETCAPTION() const { return Caption; }
  int32_t GETCURSOR() const { return Cursor; }
  bool GETVISIBLE() const { return Visible; }
  bool GETTASKBARVISIBLE() const { return TaskBarVisible; }
  bool GETSTAYONTOP() const { return StayOnTop; }
  TMvFormState GETFORMSTATE() const { return FormState; }
  TMvFormStyle GETFORMSTYLE() const { return FormStyle; }
  TMvBorderIcons GETBORDERICONS() const { return BorderIcons; }
  // The stored flag, as the controller reports it.
  bool ISACTIVEFLAG() const { return Active; }

  // Forwarded to the controller.
  bool GETACTIVE();
  bool GETCAPTURED();
  TRect GETCLIENTRECT();
  TPoint GETCLIENTOFFS();
  TPoint CLIENTTOSCREEN(TPoint point);
  TPoint SCREENTOCLIENT(TPoint point);
  uint64_t GETHANDLE();
  void CLOSE();

  TFormController* GETCONTROLLER() const { return Controller; }
  TEvents* GETEVENTS() const { return Events; }

  // Applies the changes: state stored from the last to the first, notifications sent from the
  // first changed to the last; a change that changes nothing sends nothing.
  void UPDATEFORM(const TFormUpdate* updates, int32_t count);
  // The platform window must be painted again (event FORMEVENT_REFRESH).
  void REFRESH();

  virtual void NOTIFY(TFormNotifyEvent e);
  virtual void ADJUSTBOUNDSRECT(TRect& rect);
  virtual void CLOSEQUERY(TMvCloseAction& action);
  virtual void RESIZE() {}
  virtual void KEYPRESS(TShiftState shift, uint16_t& key, TKeyAction action);
  virtual void MOUSE(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action);
  virtual void WHEEL(TShiftState shift, int32_t x, int32_t y, int32_t delta);

 protected:
  void DISPOSE() override;

 private:
  friend class TFormController;
  // Stores one update; true when the state changed.
  bool StoreUpdate(const TFormUpdate& update);

  TFormController* Controller = nullptr;
  TEvents* Events = nullptr;
  TRect BoundsRect;
  std::u16string Caption;
  int32_t Cursor = 0;
  bool Visible = false;
  bool TaskBarVisible = false;
  bool StayOnTop = false;
  TMvFormState FormState = 0;
  TMvFormStyle FormStyle = 1;
  bool Active = false;
  TKeybordData* KeyData = nullptr;
  TMouseData* MouseData = nullptr;
  TMouseWheelData* WheelData = nullptr;
  TAdjustBoundsData* BoundsData = nullptr;
  TMvBorderIcons BorderIcons = 7;
};

namespace mvForms {
void InitUnit();
// Forgets the registered allocator.
void DoneUnit();
}  // namespace mvForms

}  // namespace sp
