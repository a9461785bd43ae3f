// The control base of the frame-control framework: controls painted into the frames of a frame
// tree, with focus down the active-child chain, Tab and arrow navigation from the root, hit
// testing, invalidation and enable modes; the shared look of controls (TControlStyles); the
// animation notifiers whose one timer runs only while some control asks for ticks; and the
// deferred release that lets a control be freed from inside its own handlers.
//
// Every notification operation named DO... performs one event id on the control's event table
// (nothing while the table was never made): 0 disposing, 1 change, 2 animate, 3 and 4 activate
// and deactivate, 5 focus, 6 enable, 7 and 8 before and after size, 9 and 10 before and after
// origin, 11 mouse, 12 mouse leave, 13 click, 14 and 15 keyboard and keyboard-after, 16 and 17
// child added and removed, 18 and 19 after and before active-child change, 20 visible.
//
// Threads: main thread only (the thread that owns the frames; the animation ticks come from the
// multi-timer there). Nothing here locks.
#pragma once

#include <cstdint>
#include <functional>

#include "base/containers/mvLists.h"
#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/core/mvEvents.h"
#include "base/forms/mvForms.h"
#include "imaging/pixels/mvColorTypes.h"
#include "ui/controls/mvDrawFrames.h"
#include "ui/controls/mvDrawSurface.h"
#include "ui/controls/mvInputTypes.h"

namespace sp {

class TImage;
class TTimerEvent;
class TControlStyles;
class TRootControl;
class TRefreshNotifier;

// Event ids of a control's event table.
enum : int32_t {
  CE_DISPOSING = 0,
  CE_CHANGE = 1,
  CE_ANIMATE = 2,
  CE_ACTIVATE = 3,
  CE_DEACTIVATE = 4,
  CE_FOCUS = 5,
  CE_ENABLE = 6,
  CE_BEFORESIZE = 7,
  CE_AFTERSIZE = 8,
  CE_BEFOREORIGIN = 9,
  CE_AFTERORIGIN = 10,
  CE_MOUSE = 11,
  CE_MOUSELEAVE = 12,
  CE_CLICK = 13,
  CE_KEYBOARD = 14,
  CE_KEYBOARDAFTER = 15,
  CE_CHILDADDED = 16,
  CE_CHILDREMOVED = 17,
  CE_AFTERACTIVECHILD = 18,
  CE_BEFOREACTIVECHILD = 19,
  CE_VISIBLE = 20,
};

// 0 follows the owner, 1 enabled, 2 disabled.
using TEnableMode = uint8_t;
// Which navigation moves may focus a control: bit 0 the Tab key, bit 1 the arrow keys.
using TTabStopModes = uint8_t;
inline constexpr TTabStopModes TSM_TAB = 1;
inline constexpr TTabStopModes TSM_ARROWS = 2;
// The shift state of Shift alone.
inline constexpr uint32_t KS_SHIFT = 2;

// A control's event table with a list of tag objects that it owns.
class TEventsWithTags : public TEvents {
 public:
  using TEvents::TEvents;
  // Created on first use.
  TList* GETTAGS();

 protected:
  // Releases or frees the tags, then the list, then the table.
  void DISPOSE() override;

 private:
  TList* Tags = nullptr;
};

struct TKeyState {
  bool Pressed = false;
  bool Toggled = false;
};

// A key event as the frames deliver it; the platform answers the state of other keys.
class TKeyboardData : public TRefObject {
 public:
  uint8_t Handled = 0;
  // 0 key up, 1 key down, 2 the further event the platform sends for a key.
  TKeyAction Action = 0;
  // KS_SHIFT alone is Shift.
  uint32_t Shift = 0;
  // Virtual-key code: 9 Tab, 37 left, 38 up, 39 right, 40 down.
  uint16_t Key = 0;

  virtual bool ISKEYPRESSED(uint16_t key) { return GETKEYSTATE(key).Pressed; }
  virtual TKeyState GETKEYSTATE(uint16_t key) = 0;
};

class TFrameControl : public TFrameHandler {
 public:
  // Without a frame, or with one that already has a handler, the assertion line is written and
  // the control is made without a frame.
  explicit TFrameControl(TDrawFrame* frame);

  // TFrameHandler
  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override;
  void SETFRAME(TDrawFrame* frame) override;
  void DOBEFORESETORIGIN() override;
  void DOAFTERSETORIGIN() override;
  // The union invalidated since the last paint; resets the count.
  TRect DOGETPAINTRECT() override;
  int32_t MOUSEHITTEST(mvInputTypes::TMouseData* mouse) override;
  void DOMOUSE(mvInputTypes::TMouseData* mouse) override;
  void DOMOUSELEAVE() override;

  virtual bool GETTABSTOP() { return TabStop != 0; }
  virtual void SETTABSTOP(bool value) { TabStop = value; }
  virtual TTabStopModes GETTABSTOPMODE() { return TSM_TAB | TSM_ARROWS; }
  // The next sibling control; nil without a frame.
  virtual TFrameControl* GETNEXTCTRL();
  virtual void DOBEFOREACTIVECHILDCHANGE();
  virtual void DOAFTERACTIVECHILDCHANGE();
  virtual void DOADDCHILDNOTIFY(TFrameControl* child);
  virtual void DOREMOVECHILDNOTIFY(TFrameControl* child);
  // Clamps negative sizes to 0.
  virtual void DOADJUSTSIZE(int32_t& width, int32_t& height);
  // Both refresh before their event.
  virtual void DOBEFORESETSIZE();
  virtual void DOAFTERSETSIZE();
  // Invalidates (0, 0, Width, Height).
  virtual void REFRESH();
  // Event 6, then the same for every child that follows this control's state (mode 0).
  virtual void DOENABLECHANGE();
  virtual void DOVISIBLECHANGE();
  virtual void DOFOCUSCHANGE();
  virtual void DOACTIVECHANGE(bool active);
  virtual void DOKEYBOARD(TKeyboardData* data);
  virtual void DOKEYBOARDAFTER(TKeyboardData* data);
  virtual void DOCHANGE(TRefObject* sender);
  virtual void DOCLICK();
  virtual void DOANIMATE();
  // The owner's font, or the control font of DEFCONTROLSTYLES at the top.
  virtual TFontParams GETCONTROLFONT();
  // Sets changed to False to stop the change from reaching the children.
  virtual void DOPARENTFONTCHANGE(bool& changed) { (void)changed; }
  // The owner's styles, or DEFCONTROLSTYLES at the top (nil while the platform set none).
  virtual TControlStyles* GETCONTROLSTYLES();
  // A new child frame; nil without a frame.
  virtual TDrawFrame* ADDFRAME();
  // 1 inside (0, 0, Width, Height), else 0; descendants answer other codes for their parts.
  virtual int32_t HITTEST(int32_t x, int32_t y);
  virtual void UPDATEMOUSE();
  // The point in the coordinates of the top of the control tree.
  virtual TPoint CLIENTTOABSOLUTE(int32_t x, int32_t y);
  virtual int32_t GETREQUIREDWIDTH() { return Width; }
  virtual int32_t GETREQUIREDHEIGHT(int32_t width) {
    (void)width;
    return Height;
  }

  TEventsWithTags* GETEVENTS();
  TList* GETTAGS() { return GETEVENTS()->GETTAGS(); }

  // The handler of the parent frame when it is a control.
  TFrameControl* GETOWNER() const;
  TFrameControl* GETFIRSTCHILD() const;
  TFrameControl* GETLASTCHILD() const;
  TFrameControl* GETPREVCTRL() const;
  // The topmost control up the frame chain (this control when there is none above).
  TFrameControl* GETROOT();
  // The first (last) frame from f along Next (Prev) whose handler is a control.
  static TFrameControl* FINDFIRSTCTLR(TDrawFrame* f);
  static TFrameControl* FINDLASTCTLR(TDrawFrame* f);

  TPoint GETORIGIN() const { return Frame ? Frame->Origin : TPoint{}; }
  void SETORIGIN(int32_t x, int32_t y);
  void SETORIGINPROP(TPoint p) { SETORIGIN(p.X, p.Y); }
  bool GETVISIBLE() const { return Frame && Frame->Visible; }

  void SETSIZE(int32_t width, int32_t height);
  void SETSIZEPROP(TSize size) { SETSIZE(size.cx, size.cy); }
  // Sizes the control to width and its required height; returns that height.
  int32_t FORMAT(int32_t width);

  bool GETENABLED();
  void SETENABLEMODE(TEnableMode mode);
  void SETENABLED(bool enabled) { SETENABLEMODE(enabled ? 0 : 2); }

  void PERFORMPARENTFONTCHANGE();
  void PERFORMCONTROLFONTCHANGE();

  // Drops the active child, then frees the children.
  void CLEAR();

  void INVALIDATERECT(const TRect& r);

  void SETACTIVECHILD(TFrameControl* child);
  void PERFORMACTIVECHANGE(bool active);
  void PERFORMFOCUSCHANGE(bool focused);
  void SETFOCUS();

  // The topmost control under (x, y) of this control's coordinates, children first (last in
  // paint order first), with the point in that control's coordinates and its hit code; nil
  // outside the clip or where nothing answers. Hidden children are passed over.
  TFrameControl* HITTESTWITHCHILDS(int32_t x, int32_t y, TPoint& pt, int32_t& code);

  TEventsWithTags* Events = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  TFrameControl* ActiveChild = nullptr;
  uint8_t Focused = 0;
  uint8_t TabStop = 0;
  TEnableMode EnableMode = 0;
  // Set once the control's memory waits in GARBAGECONTROLS.
  uint8_t InGarbage = 0;
  TRect PaintRect;
  int32_t PaintCount = 0;
  // From the top to the text baseline; -1 without one.
  int32_t Baseline = -1;
  uint8_t AcceptWheel = 0;

  // Returns the memory of every parked object; the list may grow while it runs and is emptied.
  static void COLLECTGARBAGECONTROLS();

 protected:
  // Event 0, then the children, the frame, the tags and the table go; each step on its own, so a
  // step that raises still leaves the control out of its tree.
  void DISPOSE() override;
  // Parks the memory in GARBAGECONTROLS: the control may be freed from inside its own handlers.
  void FREEINSTANCE() override;
  // Performs the event when the table exists.
  void PERFORM(int32_t id, TRefObject* data = nullptr);
};

// GETROOT when it is a TRootControl, else nil.
TRootControl* GETROOTCONTROL(TFrameControl* ctrl);

class TRootControl : public TFrameControl {
 public:
  // Makes the refresh notifier through ALLOCREFRESHNOTIFIER.
  explicit TRootControl(TDrawFrame* frame);

  void DOKEYBOARDAFTER(TKeyboardData* data) override;
  void UPDATEMOUSE() override {}

  virtual TRefreshNotifier* ALLOCREFRESHNOTIFIER();
  // After a tick that called at least one handler.
  virtual void ANIMATEPERFORMED() {}
  // The control under (x, y) of the top coordinates; nil outside the root or for a root without
  // area.
  virtual TFrameControl* ABSHITTEST(int32_t x, int32_t y, TPoint& pt, int32_t& code);
  virtual bool ISACTIVEWINDOW() { return Focused != 0; }

  bool CANFOCUS(TFrameControl* ctrl);
  // Pre-order walk of the visible controls from ctrl (hidden subtrees skipped) until func
  // answers True; returns whether it did.
  bool ENUMVISIBLECONTROLS(TFrameControl* ctrl, const std::function<bool(TFrameControl*)>& func);
  TFrameControl* FINDNEXTCANFOCUS(TFrameControl* root, bool backward);
  void FOCUSTABNEXT(bool backward);

  // 0 the running move comes from the Tab key, 1 from an arrow key.
  uint8_t TabMode = 0;
  TFrameControl* FoundCtrl = nullptr;
  TFrameControl* CurrentCtrl = nullptr;
  TRefreshNotifier* RefreshNotifier = nullptr;

 protected:
  // The notifier goes after the control disposal: children may stop their ticks while they go.
  void DISPOSE() override;
};

// ----- Styles -----------------------------------------------------------------------------------

// Paints a rectangle of a surface.
class TFrameBrush : public TRefObject {
 public:
  virtual void PAINT(TDrawSurface* surface, const TRect& r) = 0;
};

// Releases the brush and clears the variable; True when one was set.
bool FREEBRUSH(TFrameBrush*& brush);
// Stores a new reference to newBrush and releases the old one (in that order, so assigning the
// brush already held keeps it).
void ASSIGNBRUSH(TFrameBrush*& brush, TFrameBrush* newBrush);

// The shared look of frame controls, handed down the control tree.
class TControlStyles : public TRefObject {
 public:
  TControlStyles();

  // Copies every field but the tags: fonts and colours by value, the brush shared, the focus
  // pattern as a new reference of the source's.
  virtual void ASSIGN(TControlStyles* source);

  // Created on first use; released or freed with the styles.
  TList* GETTAGS();
  TFrameBrush* GETCTRLBRUSH() const { return CtrlBrush; }

  TList* Tags = nullptr;
  TFrameBrush* CtrlBrush = nullptr;
  double Scale1 = 1.0;
  double Scale2 = 1.0;
  TFontParams FirstFont;
  TFColorA FirstFontFill;
  TFColorA InfoFrameColor = FCOLORA(127, 157, 185, 255);
  TFColorA InfoBackColor = FCOLORA(255, 255, 225, 255);
  TFontParams SecondFont;
  TFColorA SecondFontFill;
  // The font of controls without an owner.
  TFontParams ControlFont;
  TFColorA FaceColor;
  TFColorA TextColor;
  TFColorA HighlightColor;
  TFColorA LightColor;
  TFColorA ShadowColor;
  TFColorA DarkShadowColor;
  TFColorA WhiteColor = CLA_WHITE;
  // The pattern focus rectangles are drawn with.
  TImage* FocusPattern = nullptr;

 protected:
  void DISPOSE() override;
};

// ----- Animation notifiers ----------------------------------------------------------------------

// An event table whose event 2 ticks the bound controls while any is bound.
class TRefreshNotifier : public TEvents {
 public:
  using TEvents::TEvents;
  virtual void CLOSE() = 0;
  // Brings the tick source in line with the bindings.
  virtual void UPDATESTATE() = 0;
};

class TTimeRefreshNotifier : public TRefreshNotifier {
 public:
  // root may be nil: the notifier is then its own sender.
  explicit TTimeRefreshNotifier(TRootControl* root);

  void CLOSE() override;
  // Creates the timer when event 2 has handlers and none runs; releases it when none is left.
  void UPDATESTATE() override;
  // The timer period: 1000 div the screen's refresh rate, 16 when the rate is not known.
  static int32_t TICKPERIOD(int32_t refreshRate);
  bool GETRUNNING() const { return TimerEvent != nullptr; }
  int32_t GETPERIOD() const;

  TRootControl* Root = nullptr;
  TTimerEvent* TimerEvent = nullptr;

 protected:
  void DISPOSE() override;

 private:
  void TICK();
  bool Closed = false;
};

// The styles of controls without an owner; the platform's styles set it (not owned here).
extern TControlStyles* DEFCONTROLSTYLES;
extern uint8_t DEFACCEPTWHEEL;
// The notifier of controls without a root; made on first use.
extern TTimeRefreshNotifier* TIMENOTIFIER;
// Parked controls waiting for COLLECTGARBAGECONTROLS.
extern TList* GARBAGECONTROLS;

// Binds handler to event 2 of the root's notifier (TIMENOTIFIER, made now if needed, for a nil
// root).
void STARTANIMATEEX(TRootControl* root, TEventHandler* handler);
void STARTANIMATE(TFrameControl* ctrl);
// Unbinds one binding; False when there was none (also for a root without a notifier).
bool STOPANIMATEEX(TRootControl* root, TEventHandler* handler);
bool STOPANIMATE(TFrameControl* ctrl);

namespace mvFrameControls {
// Makes the empty garbage list.
void InitUnit();
// Collects the garbage, frees the list, then closes and releases TIMENOTIFIER.
void DoneUnit();
}  // namespace mvFrameControls

}  // namespace sp
