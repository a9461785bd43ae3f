// Reads a window's frame out of the back buffer as the X server wants a window's pixels: top row
// first, four bytes a pixel (blue, green, red, alpha on a little-endian machine), rows packed.
// GL's rows come bottom row first: the driver turns them as it reads where it can
// (GL_MESA_pack_invert), else the rows are swapped in place after the read.
//
// Threads: the thread whose context draws the frame, with that context current.
#pragma once

#include "base/core/Types.h"

namespace sp {

// The driver turns the rows as it reads (GL_MESA_pack_invert). One driver a process: what its
// first context answers holds for every other.
bool DRIVERINVERTSROWS();
// Reads size pixels from the back buffer's lower left corner into pixels (size.cx * 4 bytes a
// row); invert: by the driver, which must offer it, else with the rows swapped after the read. A
// GL error is left for the caller to take.
void READBACKBUFFERTOPROWFIRST(TSize size, void* pixels, bool invert = DRIVERINVERTSROWS());

}  // namespace sp
