// Reduction of a 32-bit picture to a smaller size by area averaging: every destination pixel is
// the mean of the source area it covers, a partly covered source pixel counted by its share. Any
// ratio works, not only halvings, and fine detail averages out instead of aliasing. Colours are
// weighted by their alpha, so that transparent pixels lend no colour to their neighbours.
//
// Threads: any; the source must not change while it is read.
#pragma once

#include "base/core/Types.h"
#include "imaging/bitmaps/SysBitmap.h"

namespace sp {

// A new PF_BGRA8 bitmap of size from a 32-bit source (BGRA, straight alpha) at least as large on
// both axes; nil for a size that is not positive or larger than the source, a source of another
// pixel size, or when the source's progress callback stops it.
TSysBitmap* ReduceByArea(TBitmap* source, TSize size);

}  // namespace sp
