// Writes a picture as an uncompressed 24-bit BMP file (bottom-up rows, each padded to 4 bytes),
// the form in which a slide is saved when it is not the show's own JPEG.
//
// Threads: any; works on what the caller holds.
#pragma once

#include <cstdint>
#include <vector>

namespace sp {

class TBitmap;

// The whole file; empty for an empty bitmap, one too large for a BMP, or one whose pixels cannot
// be read as 32-bit colours. The bitmap must be in PF_BGRA8.
std::vector<uint8_t> ENCODEBMP(TBitmap* bitmap);

}  // namespace sp
