// The decoder's pixel buffer laid out like a device-independent bitmap (rows padded to 4 bytes,
// stored bottom-up), and its row-bitmap view.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/bitmaps/SysBitmap.h"

namespace sp {

class TFastDIB : public TRefObject {
 public:
  // Bits per pixel 8, 15, 16, 24 or 32; anything else, or a size below 1, leaves an empty buffer
  // after the assertion.
  TFastDIB(int32_t width, int32_t height, int32_t bitsPerPixel);

  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Bpp = 0;
  // ((width × bits per pixel + 31) and not 31) div 8.
  int32_t Stride = 0;
  // Left as it comes but for the row padding: the decoder writes every row.
  TPixelMemory Bits;
  // Bottom-up: Scanlines[0] is the last row of the picture, at the start of Bits.
  TScanLines Scanlines;
  std::array<TFColorA, 256> Palette{};
  // Colour masks of 16-bit layouts.
  uint32_t RMask = 0;
  uint32_t GMask = 0;
  uint32_t BMask = 0;
};

// The row-bitmap view of a DIB, its rows top to bottom.
class TDibBitmap : public TSysBitmap {
  SP_BITMAP_CLASS(TDibBitmap, TSysBitmap)
 public:
  TDibBitmap(TFastDIB* dib, bool ownsDib);
  TFastDIB* Dib = nullptr;
  bool OwnsDib = false;

 protected:
  void DISPOSE() override;
};

// 8 → PF_GRAY8, 15 → PF_RGB555, 16 → PF_RGB565, 24 → PF_BGR8, 32 → PF_BGRA8; nil otherwise.
TPixelFormat* BPP2PIXELFORMAT(int32_t bitsPerPixel);
// The view of dib; nil (dib freed when owned) for a nil or empty DIB.
TDibBitmap* GETDIBBITMAP(TFastDIB* dib, bool ownsDib);

}  // namespace sp
