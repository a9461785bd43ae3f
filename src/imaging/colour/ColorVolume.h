// The 32 × 32 × 32 colour lookup volume shared by colour profiles and colour grading: a 32 × 1024
// bitmap in which the pixel at column r of row 32 b + g stands for the colour (r, g, b).
#pragma once

#include <cstdint>

#include "imaging/bitmaps/SysBitmap.h"

namespace sp {

inline constexpr int32_t VOLUMEWIDTH = 32;
inline constexpr int32_t VOLUMEHEIGHT = 32 * 32;

// The channel value of lattice coordinate i (0..31): 8 i + i div 4, so 0 → 0 and 31 → 255.
constexpr uint8_t VOLUMEVALUE(int32_t i) { return uint8_t(8 * i + i / 4); }

// True for a PF_BGR8 bitmap of the volume's size.
bool ISVOLUMEBITMAP(TBitmap* bitmap);
// Fills a PF_BGR8 volume bitmap with the identity: every pixel holds the colour it stands for.
void SETIDENTITYVOL24(TSysBitmap* bitmap);
// Adds the identity to every pixel of a PF_BGR8 volume bitmap, byte by byte modulo 256, turning
// a table of differences into the table itself. The caller hands only bitmaps of that layout.
void ADDIDENTITY(TSysBitmap* bitmap);

}  // namespace sp
