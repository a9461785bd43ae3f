// The standard controls as behaviour without a look: the push button with the default, cancel and
// focused button of its control tree, the scroll bar's parameters, the check box and radio button
// state machines, and the allocator hooks through which the program makes them. Themed units
// replace the allocators with descendants that carry a look.
//
// Threads: main thread only, like every frame control; the hooks and DEFBUTTONTEXTFILTER are set
// during unit initialisation (base/core/Hooks.h).
#pragma once

#include <cstdint>
#include <string>

#include "base/core/Hooks.h"
#include "ui/controls/mvFrameCaption.h"
#include "ui/controls/mvFrameControls.h"

namespace sp {

class TFrameButton;

// Bit 0 not smaller than the theme's default size, bit 1 not larger than it, bit 2 fit to the
// caption.
using TControlSizeModes = uint8_t;
// Which edge of its owner a scroll bar belongs to; sides 0 and 2 lie horizontally.
using TSide = uint8_t;
// 0 unchecked, 1 mixed, 2 checked.
using TCheckBoxState = uint8_t;
inline constexpr TCheckBoxState CBS_UNCHECKED = 0;
inline constexpr TCheckBoxState CBS_MIXED = 1;
inline constexpr TCheckBoxState CBS_CHECKED = 2;

// The size modes of a new button: exactly the theme's default size.
extern TControlSizeModes CSM_DEFAULT;
// Return clicks the focused button before the default one; the focused button shows as default.
extern uint8_t DEFAULTBYFOCUS;
// Given to every button caption; the ampersand filter from unit initialisation on.
extern THook<TTextFilter> DEFBUTTONTEXTFILTER;

// Removes every single ampersand; a doubled one leaves one (the character after a removed
// ampersand is taken as it is).
std::u16string AMPERSANDFILTER(const std::u16string& text);

// One per control tree, in the tags of the tree's topmost control and bound to its event 15
// (keyboard after): Return clicks the focused or the default button, Escape the cancel button.
// The buttons hold a reference to it and forget themselves here when they leave the tree.
class TButtonHandler : public TEventHandler {
 public:
  // Key-down actions only; Handled is neither read nor set.
  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override;

  // When different: store, then DODEFAULTCHANGE on the old and on the new button.
  void SETDEFAULT(TFrameButton* button);
  // When different: store, then REFRESH on the old, the new and the default button.
  void SETFOCUS(TFrameButton* button);
  void SETCANCEL(TFrameButton* button) { CancelButton = button; }
  // Drops the button as cancel, default and focused button.
  void FORGET(TFrameButton* button);

  // The handler in the tags of ctrl's topmost control, made and bound there when missing; nil
  // without a frame.
  static TButtonHandler* FORTREE(TFrameControl* ctrl);

  TFrameButton* DefaultButton = nullptr;
  TFrameButton* CancelButton = nullptr;
  TFrameButton* FocusedButton = nullptr;
};

// A centred caption on a new child frame of owner, through ALLOCFRAMECAPTION, with the buttons'
// text filter and its change and disposal reported to owner; nil without a frame or an allocator.
TFrameCaption* MAKEBUTTONCAPTION(TFrameControl* owner, TControlStyles* styles);

class TFrameButton : public TFrameControl {
 public:
  // TabStop on, both size modes from CSM_DEFAULT, the handler of the tree the frame lies in.
  TFrameButton(TDrawFrame* frame, TControlStyles* styles);

  // A change of the caption becomes DOCAPTIONCHANGE.
  void EVENTPROC(TRefObject* Sender, int32_t EventId, TRefObject* Param) override;
  // Forgets itself in the old tree's handler and takes the new tree's.
  void SETFRAME(TDrawFrame* frame) override;
  // Tells the handler which button holds the focus, then the base notification.
  void DOFOCUSCHANGE() override;

  virtual void DOCAPTIONCHANGE() { DOCHANGE(this); }
  virtual void DODEFAULTCHANGE() { REFRESH(); }
  virtual void DOPRESSEDCHANGE() { REFRESH(); }
  virtual void SETHSIZEMODE(TControlSizeModes mode);
  virtual void SETVSIZEMODE(TControlSizeModes mode);
  // Performs the click (event 13).
  virtual void CLICK() { DOCLICK(); }

  // The centred caption on a child frame, made on first use through ALLOCFRAMECAPTION; nil
  // without a frame or a caption allocator.
  TFrameCaption* GETCAPTION();
  bool GETDEFAULTED() const;
  bool GETCANCEL() const;
  // Whether the button shows as the one Return clicks.
  bool ISVISUALDEFAULT() const;

  TFrameCaption* Caption = nullptr;
  TRef<TButtonHandler> ButtonHandler;
  TRef<TControlStyles> Styles;
  TControlSizeModes HSizeMode = 3;
  TControlSizeModes VSizeMode = 3;
  // Shows pressed whatever the mouse and keys do; themed buttons read it.
  uint8_t Pressed = 0;

 protected:
  // Leaves the tree first: where the handler lies in the button's own tags, the control disposal
  // frees it.
  void DISPOSE() override;
  // Takes the handler of the tree the frame lies in (in the tags of the topmost control). Runs
  // from the constructor too, where only this class's version is called: a descendant that keeps
  // more per-tree state takes it in its own constructor as well.
  virtual void JOINTREE();
  // Forgets the button in the handler as default, cancel and focused button and drops it; before
  // every change of frame and before the disposal.
  virtual void LEAVETREE();
};

class TFrameScrollBar : public TFrameControl {
 public:
  TFrameScrollBar(TDrawFrame* frame, TControlStyles* styles, TSide side);

  virtual void SETLARGECHANGE(float value);
  virtual void SETSMALLCHANGE(float value);
  // Both clamped to 0..1 (NaN to 0); when either differs, both are stored and DOCHANGE runs.
  virtual void SETPARAMS(float position, float pageSize);

  // 1 for sides 0 and 2, else 0.
  int32_t GETORIENTATION() const { return Side == 0 || Side == 2 ? 1 : 0; }

  TRef<TControlStyles> Styles;
  TSide Side = 0;
  float Position = 0;
  float PageSize = 0;
  float SmallChange = 0.01f;
  float LargeChange = 0.1f;

 protected:
  void DISPOSE() override;
};

// What the check box and the radio button share: a label that descendants make and realign on
// each resize, a font in the styles' shadow colour while disabled, and a click that changes the
// checked state.
class TFrameToggleControl : public TFrameControl {
 public:
  // TabStop on.
  TFrameToggleControl(TDrawFrame* frame, TControlStyles* styles);

  // REALIGN before the base notification.
  void DOAFTERSETSIZE() override;
  // The base notification, then the font change and a refresh.
  void DOENABLECHANGE() override;
  // The inherited font, its text in the colour bytes of the styles' shadow while disabled.
  TFontParams GETCONTROLFONT() override;

  // The label that descendants make.
  virtual TFrameCaption* GETCAPTION() = 0;
  virtual void REALIGN() {}
  virtual void DOCHECKEDCHANGE() { DOCHANGE(this); }
  virtual void CLICK() = 0;

  TRef<TControlStyles> Styles;
  // The themed descendant sizes the control to its glyph and caption.
  uint8_t AutoSize = 1;

 protected:
  void DISPOSE() override;
};

class TFrameCheckBox : public TFrameToggleControl {
 public:
  using TFrameToggleControl::TFrameToggleControl;

  // Space on key-down clicks an enabled check box.
  void DOKEYBOARD(TKeyboardData* data) override;
  // The next state from the click table when AutoCheck is on, then DOCLICK.
  void CLICK() override;

  void SETSTATE(TCheckBoxState state);

  TCheckBoxState State = CBS_UNCHECKED;
  uint8_t AutoCheck = 1;
  uint8_t AllowMixed = 0;
  uint8_t MixedBetween = 0;
};

class TFrameRadioButton : public TFrameToggleControl {
 public:
  using TFrameToggleControl::TFrameToggleControl;

  // Tab reaches only the checked button of a group; the arrows reach them all.
  TTabStopModes GETTABSTOPMODE() override;
  // Taking the focus checks the button.
  void DOFOCUSCHANGE() override;
  // Focuses and checks the button, then DOCLICK. The other buttons of the group stay as they are.
  void CLICK() override;

  // Unchecking the owner's active child drops it as active child.
  void SETCHECKED(bool checked);

  uint8_t Checked = 0;
};

// Made only through their allocators; no unit of this system implements them.
class TFrameSpeedButton : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
};
class TFrameProgressBar : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
};

using TAllocFrameButtonFunc = TFrameButton* (*)(TDrawFrame* frame, TControlStyles* styles);
using TAllocFrameScrollBarFunc = TFrameScrollBar* (*)(TDrawFrame* frame, TControlStyles* styles,
                                                      TSide side);
using TAllocFrameCheckBoxFunc = TFrameCheckBox* (*)(TDrawFrame* frame, TControlStyles* styles);
using TAllocFrameRadioButtonFunc = TFrameRadioButton* (*)(TDrawFrame* frame,
                                                          TControlStyles* styles);
using TAllocSpeedButtonFunc = TFrameSpeedButton* (*)(TDrawFrame* frame, TControlStyles* styles);
using TAllocFrameProgressBarFunc = TFrameProgressBar* (*)(TDrawFrame* frame,
                                                          TControlStyles* styles);

// Until a themed unit replaces one, it writes its assertion line and answers nil.
extern THook<TAllocFrameButtonFunc> ALLOCFRAMEBUTTON;
extern THook<TAllocFrameScrollBarFunc> ALLOCFRAMESCROLLBAR;
extern THook<TAllocFrameCheckBoxFunc> ALLOCFRAMECHECKBOX;
extern THook<TAllocFrameRadioButtonFunc> ALLOCFRAMERADIOBUTTON;
extern THook<TAllocSpeedButtonFunc> ALLOCSPEEDBUTTON;
extern THook<TAllocFrameProgressBarFunc> ALLOCFRAMEPROGRESSBAR;

namespace mvStdFrameControls {
// Puts the allocators to their asserting defaults and the ampersand filter in
// DEFBUTTONTEXTFILTER.
void InitUnit();
// The allocators back to their defaults, the text filter emptied.
void DoneUnit();
}  // namespace mvStdFrameControls

}  // namespace sp
