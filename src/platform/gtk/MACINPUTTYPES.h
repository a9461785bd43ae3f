// The window system's keys and mouse buttons in the system's own vocabulary: GDK key values become
// Windows virtual-key codes (the codes that the input mapping binds), GDK mouse events a mouse
// action, a button number and a double-click flag.
//
// Threads: any; the key table is filled by the unit's initialisation and only read afterwards.
#pragma once

#include <cstdint>

#include "platform/gtk/macEvents.h"

namespace sp {

// 0 move, 1 down, 2 up, 3 double click.
using TMouseAction = uint8_t;

// The virtual-key code of a GDK key value, the same for the key with and without Shift; 0 for a
// key that has none.
uint8_t MACTOWINKEYCODE(uint32_t KeyValue);
// GDK 1 (left) gives 1, 3 (right) 4, 2 (middle) 5, any other 0.
int32_t MACTOMVMOUSEBUTTON(int16_t Button);
// Double click: a press whose click count is even (the second, the fourth, ...).
void MACMOUSEINFOTOMVMOUSE(TMouseEventAction Action, const TMouseEventInfo& Info,
                           TMouseAction& MouseAction, int32_t& Button, bool& DoubleClick);

namespace MACINPUTTYPES {
void InitUnit();
void DoneUnit();
}  // namespace MACINPUTTYPES

}  // namespace sp
