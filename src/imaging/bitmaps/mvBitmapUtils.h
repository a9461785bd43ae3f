// Drawing helpers on bitmaps shared by the navigation bars and themed controls: alpha drawing of
// a 32-bit picture onto a 24-bit one, clipped rectangle fills and frames.
#pragma once

#include <cstdint>

#include "base/core/Types.h"
#include "imaging/bitmaps/mvBitmap.h"

namespace sp {

// Draws srcRect of a 32-bit bitmap over a 24-bit one at dstPoint: d += (s - d) × alpha / 256.
void DIRECTBITMAP_BGRA8_TO_BRG8_ALPHADRAW(TBitmap* dst, TBitmap* src, const TRect& srcRect,
                                          TPoint dstPoint);
// Fills (left, top, right, bottom) clipped to clip; nothing when that is empty.
void FILLRECTEX(TBitmap* bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
                TFColorA colour, const TRect& clip);
// One-pixel frame: left and top edges in first, right and bottom in second.
void DRAWFRAME(TBitmap* bitmap, const TRect& rect, TFColorA first, TFColorA second,
               const TRect& clip);

}  // namespace sp
