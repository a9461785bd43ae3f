// The glyphs of the framework's own check box and radio button themes, drawn on the CPU: a few
// outlines in SVG path data, scaled to the wanted size and filled with anti-aliasing into a new
// BGRA bitmap, in the colours of a control styles object.
//
// Threads: main thread only. Every glyph is painted through one shared rasteriser, so drawing is
// not re-entrant.
#pragma once

#include <cstdint>

namespace sp {

class TControlStyles;
class TDirectBitmap;
class TRasterHelper;

// The unit's shared rasteriser, made on first use, its transform reset to the identity.
TRasterHelper* NEEDRAST();

// Check box modes.
inline constexpr int32_t CBM_UNCHECKED = 0;
inline constexpr int32_t CBM_CHECKED = 1;
inline constexpr int32_t CBM_MIXED = 2;

// A width × height BGRA bitmap for the caller to own; nil when either side is below 1. The
// design is 13 × 13 units, stretched to the size. Another mode draws the empty box.
TDirectBitmap* DRAW_CHECKBOX(TControlStyles* styles, int32_t width, int32_t height,
                             int32_t mode, bool enabled);
// As DRAW_CHECKBOX; outside the rings the bitmap stays transparent.
TDirectBitmap* DRAW_RADIOBTN(TControlStyles* styles, int32_t width, int32_t height,
                             bool enabled, bool checked);

namespace mvCtrlVectorDraw {
// Frees the shared rasteriser.
void DoneUnit();
}  // namespace mvCtrlVectorDraw

}  // namespace sp
