// The two-pass bilinear resampler of 32-bit pictures: rows are mixed vertically into a temporary
// row, which a line routine then resamples horizontally through a precomputed column map.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmaps/SysBitmap.h"

namespace sp {

// Size, bits per pixel and rows of a picture to resample.
struct TBITMAPPARAMS {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Bits = 0;
  TScanLines Rows;
};

TBITMAPPARAMS SYSBITMAP2BITMAPPARAMS(TSysBitmap* bitmap);
// (bits - 1) div 8 + 1.
int32_t BPP2BYTES(int32_t bits);
// Params over buffer, resized to hold the rows one after another; negative sizes become 0, bits
// below 1 become 1.
TBITMAPPARAMS ALLOCMEMBITMAP(int32_t width, int32_t height, int32_t bits,
                             std::vector<uint8_t>& buffer);

namespace SysBilinearUtils {
// Per destination column: source column and the weight of the next column in 1/256.
struct TMAP {
  int32_t Index = 0;
  int32_t Weight = 0;
  bool operator==(const TMAP&) const = default;
};
}  // namespace SysBilinearUtils

using TLineProc = void (*)(TFColorA* dst, const TFColorA* src, const SysBilinearUtils::TMAP* map,
                           int32_t count);

struct TBILINEARPARAMS {
  TLineProc LineProc = nullptr;
  std::vector<TFColorA> Temp;
  std::vector<SysBilinearUtils::TMAP> Maps;
  // The widths the maps were built for.
  int32_t SrcWidth = -1;
  int32_t DstWidth = -1;
};

// Both pictures of 25 to 32 bits per pixel; nothing happens when a side is empty.
void BILINEARRESIZE32(const TBITMAPPARAMS& src, const TBITMAPPARAMS& dst);
void BILINEARRESIZECUSTOM(TBILINEARPARAMS& params, const TBITMAPPARAMS& src,
                          const TBITMAPPARAMS& dst);
// Rebuilds the column map and line routine when the widths changed.
void UPDATEMAPS(TBILINEARPARAMS& params, int32_t srcWidth, int32_t dstWidth);
// (trunc(position), 256 × frac(position) rounded).
void SETMAP(SysBilinearUtils::TMAP& map, double position);

// a + (b - a) × weight shr 8 between the mapped pixel and its right neighbour.
void XRESIZEFCOLORSA(TFColorA* dst, const TFColorA* src, const SysBilinearUtils::TMAP* map,
                     int32_t count);
void XCOPYFCOLORSA(TFColorA* dst, const TFColorA* src, const SysBilinearUtils::TMAP* map,
                   int32_t count);
// The row filled with the first source pixel.
void XFILLFCOLORSA(TFColorA* dst, const TFColorA* src, const SysBilinearUtils::TMAP* map,
                   int32_t count);

}  // namespace sp
