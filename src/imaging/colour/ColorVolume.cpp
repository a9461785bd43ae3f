/*
 * Walks the 32 × 1024 lattice bitmap and hands an operation each pixel's bytes with the identity
 * colour of its position; one operation stores that colour, the other adds it.
 */
#include "imaging/colour/ColorVolume.h"

#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

namespace {

// Applies op(pixel bytes, blue, green, red) to each pixel with the identity colour it stands for.
template <class TOp>
void ForEachLatticePixel(TSysBitmap* bitmap, TOp op) {
  for (int32_t row = 0; row < VOLUMEHEIGHT; ++row) {
    uint8_t* p = bitmap->SCANLINE(row);
    // Blue picks the slice and green the row inside it: row 70 gives 70 / 32 = 2 and 70 % 32 = 6,
    // so blue 16 and green 49.
    const uint8_t blue = VOLUMEVALUE(row / 32), green = VOLUMEVALUE(row % 32);
    for (int32_t column = 0; column < VOLUMEWIDTH; ++column, p += 3)
      op(p, blue, green, VOLUMEVALUE(column));
  }
}

}  // namespace

bool ISVOLUMEBITMAP(TBitmap* bitmap) {
  return bitmap && bitmap->Width == VOLUMEWIDTH && bitmap->Height == VOLUMEHEIGHT &&
         bitmap->PixelFormat == PF_BGR8;
}

void SETIDENTITYVOL24(TSysBitmap* bitmap) {
  ForEachLatticePixel(bitmap, [](uint8_t* p, uint8_t b, uint8_t g, uint8_t r) {
    p[0] = b, p[1] = g, p[2] = r;
  });
}

void ADDIDENTITY(TSysBitmap* bitmap) {
  ForEachLatticePixel(bitmap, [](uint8_t* p, uint8_t b, uint8_t g, uint8_t r) {
    // The casts drop the carry, so a stored 248 acts as -8: 248 + 16 gives 8.
    p[0] = uint8_t(p[0] + b), p[1] = uint8_t(p[1] + g), p[2] = uint8_t(p[2] + r);
  });
}

}  // namespace sp
