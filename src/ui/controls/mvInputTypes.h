// The input records of the frame controls: the mouse record that a frame fills and hands to
// MOUSEHITTEST and DOMOUSE, and the key-name table of the input layer.
//
// Threads: the thread that owns the frames (the main thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/forms/mvForms.h"

namespace sp {

namespace mvInputTypes {

// A mouse event as a frame delivers it to a control. Not the form's nor the engine's record of
// the same name: this one carries the hit codes that the controls follow drags with.
class TMouseData : public TRefObject {
 public:
  // 0 move, 1 button down, 2 button up, 3 double click, 4 wheel.
  TMouseAction Action = 0;
  // 1 for the left button.
  int32_t Button = 0;
  // Position in the frame tree's top coordinates.
  TPoint AbsPos;
  // MOUSEHITTEST's answer at the current position.
  int32_t HitCode = 0;
  // Set while a button is already held: a press arriving with it set is not a new press.
  uint8_t ButtonHeld = 0;
  int32_t HeldButton = 0;
  // The hit code where the held button went down.
  int32_t HeldHitCode = 0;
  // Position in the receiving control's coordinates.
  TPoint Pos;
};

}  // namespace mvInputTypes

struct TKeyInfo {
  std::u16string Name;
  uint8_t Data[8] = {};
};

// Empty unless an input layer fills it; released at finalisation.
extern std::vector<TKeyInfo> KEYNAMES;

namespace mvInputTypes {
void InitUnit();
void DoneUnit();
}  // namespace mvInputTypes

}  // namespace sp
