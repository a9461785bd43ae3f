/*
 * Keeps a form's state in step with its platform window and passes events to listeners. Except for
 * SETCOLOR, a setter asks the controller; when that answers true, the form's fields wait for the
 * controller to report back through UPDATEFORM, otherwise the setter calls UPDATEFORM itself.
 * Either way StoreUpdate writes the field and NOTIFY tells the listeners, so both paths give the
 * same notifications. Key, mouse and wheel calls fill a data object that the form keeps, and send
 * it through Events. An allocator has to be registered or passed in before a form is made, since
 * the controller comes from it.
 */
#include "base/forms/mvForms.h"

#include "base/core/AssertHook.h"
#include "base/core/Hooks.h"

namespace sp {

namespace {
// Set at start-up, before any thread runs.
THook<TAllocFormControllerProc> FAllocFormControllerProc;

TFormUpdate MakeUpdate(TFormNotifyEvent kind) {
  TFormUpdate update;
  update.Kind = kind;
  return update;
}
}  // namespace

void REGISTERFORMCONTROLLERALLOCATOR(TAllocFormControllerProc proc) {
  SP_ASSERT(FAllocFormControllerProc == nullptr, "Form controller allocator already registered");
  FAllocFormControllerProc = proc;
}

TAllocFormControllerProc GETFORMCONTROLLERALLOCATOR() { return FAllocFormControllerProc; }

// ---- TFormController ----

TFormController::TFormController(TMvForm* form) : Form(form) {
  if (!SP_ASSERT(form != nullptr, "Form controller without a form")) return;
  form->Controller = this;
}

bool TFormController::GETACTIVE() { return Form && Form->Active; }

void TFormController::UPDATEFORM(const TFormUpdate* updates, int32_t count) {
  if (Form) Form->UPDATEFORM(updates, count);
}

// ---- TMvForm ----

TMvForm::TMvForm(TAllocFormControllerProc allocProc) {
  // Events is made before the allocator runs, because a controller may already report changes
  // while it is being set up, and NOTIFY uses Events without a test.
  Events = new TEvents(this, 16);
  TAllocFormControllerProc alloc = allocProc;
  if (!alloc) alloc = FAllocFormControllerProc;
  // The allocator returns nothing; the controller's constructor sets Controller. If none is made,
  // the form goes on alone and its setters, SETCOLOR apart, record the state themselves.
  if (SP_ASSERT(alloc != nullptr, "No form controller allocator")) alloc(this);
  // The controller's bounds come first; the defaults below leave them alone.
  if (Controller) BoundsRect = Controller->GETDEFAULTBOUNDSRECT();
  BoundsData = new TAdjustBoundsData;
}

void TMvForm::DISPOSE() {
  // Listeners hear of the end while the controller and the data objects are still there. Events is
  // freed after Controller, which could still report a change on its way out.
  Events->PERFORM(FORMEVENT_DISPOSED, nullptr);
  FreeAndNil(Controller);
  FreeAndNil(Events);
  FreeAndNil(KeyData);
  FreeAndNil(MouseData);
  FreeAndNil(WheelData);
  FreeAndNil(BoundsData);
  TRefObject::DISPOSE();
}

void TMvForm::SETBOUNDSRECT(const TRect& rect) {
  TRect adjusted = rect;
  ADJUSTBOUNDSRECT(adjusted);
  if (Controller && Controller->SETBOUNDSRECT(adjusted)) return;
  // FN_MOVED stands last, so it is stored first. Going from (0, 0, 100, 100) to (10, 20, 210,
  // 120), it gives (10, 20, 110, 120); FN_RESIZED with 200 by 100 then sets the right and bottom
  // edges to 210 and 120. FN_RESIZED is notified first, with both changes already in BoundsRect.
  TFormUpdate updates[2] = {MakeUpdate(FN_RESIZED), MakeUpdate(FN_MOVED)};
  updates[0].Size = {adjusted.Width(), adjusted.Height()};
  updates[1].Position = {adjusted.Left, adjusted.Top};
  UPDATEFORM(updates, 2);
}

void TMvForm::SETCAPTION(const std::u16string& caption) {
  if (Controller && Controller->SETCAPTION(caption)) return;
  TFormUpdate update = MakeUpdate(FN_CAPTION);
  update.Caption = caption;
  UPDATEFORM(&update, 1);
}

void TMvForm::SETCURSOR(int32_t cursor) {
  if (Controller && Controller->SETCURSOR(cursor)) return;
  TFormUpdate update = MakeUpdate(FN_CURSOR);
  update.Cursor = cursor;
  UPDATEFORM(&update, 1);
}

void TMvForm::SETVISIBLE(bool visible) {
  if (Controller && Controller->SETVISIBLE(visible)) return;
  TFormUpdate update = MakeUpdate(FN_VISIBLE);
  update.Visible = visible;
  UPDATEFORM(&update, 1);
}

void TMvForm::SETCOLOR(uint32_t rgb) {
  // Drops the top byte: 0xFF102030 goes out as 0x102030.
  if (Controller) Controller->SETCOLOR(rgb & 0xFFFFFF);
}

void TMvForm::SETTASKBARVISIBLE(bool visible) {
  if (Controller && Controller->SETTASKBARVISIBLE(visible)) return;
  TFormUpdate update = MakeUpdate(FN_TASKBARVISIBLE);
  update.TaskBarVisible = visible;
  UPDATEFORM(&update, 1);
}

void TMvForm::SETSTAYONTOP(bool stayOnTop) {
  if (Controller && Controller->SETSTAYONTOP(stayOnTop)) return;
  TFormUpdate update = MakeUpdate(FN_STAYONTOP);
  update.StayOnTop = stayOnTop;
  UPDATEFORM(&update, 1);
}

void TMvForm::SETFORMSTYLE(TMvFormStyle style) {
  if (Controller && Controller->SETFORMSTYLE(style)) return;
  TFormUpdate update = MakeUpdate(FN_FORMSTYLE);
  update.FormStyle = style;
  UPDATEFORM(&update, 1);
}

void TMvForm::SETBORDERICONS(TMvBorderIcons icons) {
  if (Controller && Controller->SETBORDERICONS(icons)) return;
  TFormUpdate update = MakeUpdate(FN_BORDERICONS);
  update.BorderIcons = icons;
  UPDATEFORM(&update, 1);
}

bool TMvForm::GETACTIVE() { return Controller && Controller->GETACTIVE(); }
bool TMvForm::GETCAPTURED() { return Controller && Controller->GETCAPTURED(); }
TRect TMvForm::GETCLIENTRECT() { return Controller ? Controller->GETCLIENTRECT() : TRect{}; }
TPoint TMvForm::GETCLIENTOFFS() { return Controller ? Controller->GETCLIENTOFFS() : TPoint{}; }
TPoint TMvForm::CLIENTTOSCREEN(TPoint point) {
  return Controller ? Controller->CLIENTTOSCREEN(point) : point;
}
TPoint TMvForm::SCREENTOCLIENT(TPoint point) {
  return Controller ? Controller->SCREENTOCLIENT(point) : point;
}
uint64_t TMvForm::GETHANDLE() { return Controller ? Controller->GETHANDLE() : 0; }
void TMvForm::CLOSE() {
  if (Controller) Controller->CLOSE();
}

bool TMvForm::StoreUpdate(const TFormUpdate& u) {
  auto store = [](auto& field, const auto& value) {
    if (field == value) return false;
    field = value;
    return true;
  };
  switch (u.Kind) {
    // Both kinds write the one flag, so a repeated activation answers false and is not notified.
    case FN_ACTIVATED:
      return store(Active, true);
    case FN_DEACTIVATED:
      return store(Active, false);
    case FN_CAPTION:
      return store(Caption, u.Caption);
    case FN_CURSOR:
      return store(Cursor, u.Cursor);
    case FN_VISIBLE:
      return store(Visible, u.Visible);
    case FN_TASKBARVISIBLE:
      return store(TaskBarVisible, u.TaskBarVisible);
    case FN_STAYONTOP:
      return store(StayOnTop, u.StayOnTop);
    case FN_FORMSTATE:
      return store(FormState, u.FormState);
    case FN_FORMSTYLE:
      return store(FormStyle, u.FormStyle);
    case FN_BORDERICONS:
      return store(BorderIcons, u.BorderIcons);
    case FN_MOVED: {
      if (BoundsRect.Left == u.Position.X && BoundsRect.Top == u.Position.Y) return false;
      int32_t width = BoundsRect.Width(), height = BoundsRect.Height();
      // A move carries the old width and height along; a resize, below, keeps the top left corner.
      BoundsRect = {u.Position.X, u.Position.Y, u.Position.X + width, u.Position.Y + height};
      return true;
    }
    case FN_RESIZED:
      if (BoundsRect.Width() == u.Size.cx && BoundsRect.Height() == u.Size.cy) return false;
      BoundsRect.Right = BoundsRect.Left + u.Size.cx;
      BoundsRect.Bottom = BoundsRect.Top + u.Size.cy;
      return true;
    case FN_RESERVED:
    default:
      SP_ASSERT(false, "Form update of a kind the form does not keep");
      return false;
  }
}

void TMvForm::UPDATEFORM(const TFormUpdate* updates, int32_t count) {
  if (!SP_ASSERT(count >= 1 && updates != nullptr, "UpdateForm without updates")) return;
  const TFormUpdate& last = updates[count - 1];
  // Storing before the recursion and notifying after it lets listeners see the state of the whole
  // batch. When a kind occurs twice, the earlier entry is stored last and stays: captions A, B
  // leave A.
  bool changed = StoreUpdate(last);
  if (count > 1) UPDATEFORM(updates, count - 1);
  if (changed) NOTIFY(last.Kind);
}

void TMvForm::REFRESH() { Events->PERFORM(FORMEVENT_REFRESH, nullptr); }

void TMvForm::NOTIFY(TFormNotifyEvent e) {
  // The shift by one keeps id 0 for FORMEVENT_DISPOSED; the highest kind, 12, gives 13, still
  // below FORMEVENT_KEY.
  Events->PERFORM(static_cast<int32_t>(e) + 1, nullptr);
  if (e == FN_RESIZED) RESIZE();
}

void TMvForm::ADJUSTBOUNDSRECT(TRect& rect) {
  BoundsData->Rect = rect;
  Events->PERFORM(FORMEVENT_ADJUSTBOUNDS, BoundsData);
  // Listeners may have edited the rectangle; SETBOUNDSRECT goes on with their version.
  rect = BoundsData->Rect;
}

void TMvForm::CLOSEQUERY(TMvCloseAction& action) { action = 1; }

void TMvForm::KEYPRESS(TShiftState shift, uint16_t& key, TKeyAction action) {
  if (!KeyData) KeyData = new TKeybordData;
  KeyData->Shift = shift;
  KeyData->Key = key;
  KeyData->Action = action;
  Events->PERFORM(FORMEVENT_KEY, KeyData);
  // A listener's change to Key goes back to the caller; the mouse and wheel calls hand nothing
  // back.
  key = KeyData->Key;
}

void TMvForm::MOUSE(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action) {
  if (!MouseData) MouseData = new TMouseData;
  MouseData->Shift = shift;
  MouseData->X = x;
  MouseData->Y = y;
  MouseData->Button = button;
  MouseData->Action = action;
  Events->PERFORM(FORMEVENT_MOUSE, MouseData);
}

void TMvForm::WHEEL(TShiftState shift, int32_t x, int32_t y, int32_t delta) {
  if (!WheelData) WheelData = new TMouseWheelData;
  WheelData->Shift = shift;
  WheelData->X = x;
  WheelData->Y = y;
  WheelData->Delta = delta;
  Events->PERFORM(FORMEVENT_WHEEL, WheelData);
}

namespace mvForms {
void InitUnit() {}
// After this a form made without allocProc trips the assert in its constructor, and a new
// registration is not reported as a second one.
void DoneUnit() { FAllocFormControllerProc = nullptr; }
}  // namespace mvForms

}  // namespace sp
