/*
 * Allocates the padded pixel buffer a decoder fills and wraps it in a bitmap whose rows point into
 * that same memory, so the buffer must outlive the view.
 */
#include "imaging/loaders/jpeg/FastDib.h"

#include <algorithm>

namespace sp {

// A rejected request returns before Height is set, and that zero is what the view code tests for.
TFastDIB::TFastDIB(int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (!SP_ASSERT(width >= 1 && height >= 1 && BPP2PIXELFORMAT(bitsPerPixel) != nullptr, "")) return;
  // Width 5 at 24 bits gives 120 bits, rounded up to 128, so 16 bytes; the 64-bit product cannot
  // overflow.
  const int64_t stride = ((int64_t(width) * bitsPerPixel + 31) & ~int64_t(31)) / 8;
  if (!SP_ASSERT(stride <= INT32_MAX, "")) return;
  Bits.resize(size_t(stride) * size_t(height));
  Scanlines.resize(size_t(height));
  // For that width 15 bytes hold pixels and only the sixteenth is cleared.
  const size_t used = (size_t(width) * size_t(bitsPerPixel) + 7) / 8;
  for (int32_t i = 0; i < height; ++i) {
    Scanlines[size_t(i)] = Bits.data() + size_t(i) * stride;
    std::fill(Scanlines[size_t(i)] + used, Scanlines[size_t(i)] + stride, uint8_t(0));
  }
  Width = width;
  Height = height;
  Bpp = bitsPerPixel;
  Stride = int32_t(stride);
}

TDibBitmap::TDibBitmap(TFastDIB* dib, bool ownsDib) : Dib(dib), OwnsDib(ownsDib) {
  if (!SP_ASSERT(dib != nullptr && dib->Height > 0, "")) return;
  // Reversing the row pointers puts the picture's top row first without moving pixels.
  TScanLines rows(dib->Scanlines.rbegin(), dib->Scanlines.rend());
  SETROWS({dib->Width, dib->Height}, BPP2PIXELFORMAT(dib->Bpp), std::move(rows));
}

void TDibBitmap::DISPOSE() {
  TFastDIB* dib = std::exchange(Dib, nullptr);
  if (OwnsDib) Free(dib);
  TSysBitmap::DISPOSE();
}

TPixelFormat* BPP2PIXELFORMAT(int32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 8:
      return PF_GRAY8;
    case 15:
      return PF_RGB555;
    case 16:
      return PF_RGB565;
    case 24:
      return PF_BGR8;
    case 32:
      return PF_BGRA8;
    default:
      return nullptr;
  }
}

TDibBitmap* GETDIBBITMAP(TFastDIB* dib, bool ownsDib) {
  if (!SP_ASSERT(dib != nullptr && dib->Height > 0, "")) {
    if (ownsDib) Free(dib);
    return nullptr;
  }
  return new TDibBitmap(dib, ownsDib);
}

}  // namespace sp
