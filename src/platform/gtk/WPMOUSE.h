// The mouse position in global screen coordinates, and the cursor-update hook of the form's draw
// device.
#pragma once

#include "base/core/Types.h"

namespace sp {

// The pointer of the default display's seat; (0, 0) without a display.
TPoint GETMOUSEPOS();
// The cursor follows the window on this platform; nothing to do.
void UPDATEMOUSECURSOR();

}  // namespace sp
