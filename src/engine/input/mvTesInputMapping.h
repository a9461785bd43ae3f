// The key and mouse bindings of an open show: which show action (action codes of the engine
// protocol) a key or a mouse button gives. The main form builds one from the project text when it
// opens a show and asks it for every key and mouse event. In screen-saver mode any key and any
// click ends the show; a show may also end on the first real mouse move.
//
// Threads: main thread only. Built once per show and not changed afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/core/SysObj2.h"
#include "base/forms/mvForms.h"
#include "base/ini/mvIni.h"
#include "engine/input/MouseMoveDetection.h"
#include "presentation/actions/TESACTIONTYPES.h"

namespace sp {

// The modifier bits every key binding compares.
constexpr TShiftState KEYBINDINGMASK = 2 | 4 | 8;

// One binding in the chain of a key; the binding owns the rest of the chain.
class TKeyMap : public TRefObject {
 public:
  TKeyMap* Next = nullptr;
  // The shift bits compared, and the value they must have.
  TShiftState Mask = 0;
  TShiftState State = 0;
  TKeyAction KeyAction = 0;
  TTesActionInfo Info;

 protected:
  void DISPOSE() override;
};

class TInputMappingClass : public TRefObject {
 public:
  static constexpr int32_t KEYCOUNT = 256;

  // Reads the bindings from the project text; nil reads as an empty text.
  explicit TInputMappingClass(const TIniFile* ini);

  // Puts a new binding at the head of the key's chain, so the latest binding is tried first.
  // Keys of 256 and above are refused (nil).
  TKeyMap* REGKEYACTION(const TTesActionInfo& action, uint16_t key, TKeyAction keyAction,
                        TShiftState state, TShiftState mask);
  // The binding of a key (a Windows virtual-key code), or nil; in screen-saver mode the exit
  // binding for every key.
  TKeyMap* PROCESSKEY(TShiftState shift, uint16_t& key, TKeyAction keyAction);
  // The action of a mouse event (0 none): exit in screen-saver mode on a button going down and on
  // a real move when the show exits on moves; otherwise the bindings of the left and right
  // buttons (on release) and of the double click.
  void PROCESSMOUSE(TShiftState shift, int32_t x, int32_t y, int32_t button,
                    TMouseAction mouseAction, TTesActionInfo& info);
  // The mouse-option words, compared exactly; another word gives action 0.
  static void MOUSEACTIONNAME2ACTIONINFO(const std::u16string& name, TTesActionInfo& info);

  TKeyMap* GETKEYCHAIN(uint16_t key) const { return key < KEYCOUNT ? Keys[key] : nullptr; }

  std::array<TKeyMap*, KEYCOUNT> Keys{};
  TTesActionInfo LeftClick;
  TTesActionInfo RightClick;
  TTesActionInfo DoubleClick;
  // Present when the show ends on mouse movement.
  TMouseMoveDetector* MoveDetector = nullptr;
  bool ControlPermitted = true;
  bool ScreenSaver = false;
  // Screen-saver mode: the binding answered for every key.
  TKeyMap* ExitEntry = nullptr;

 protected:
  void DISPOSE() override;
};

}  // namespace sp
