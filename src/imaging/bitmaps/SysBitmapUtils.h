// In-place pixel operations on 24-bit (B, G, R) and 32-bit (B, G, R, A) row bitmaps: fixed-point
// bilinear resizing, the 1-2-1 mip filter, rotations, alpha tools, texture tiling and
// straight-alpha blending through a lookup table.
#pragma once

#include <cstdint>
#include <span>

#include "base/core/Types.h"
#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

// Per-channel sums of the mip filter.
struct TBIGCOLOR {
  uint16_t B = 0, G = 0, R = 0;
};
struct TBIGCOLORA {
  uint16_t B = 0, G = 0, R = 0, A = 0;
};

// One entry of the blending table, indexed by destination alpha × 256 + source alpha.
struct TBLENDENTRY {
  uint32_t ResultAlpha;
  uint32_t DstWeight;
  float InvAlpha;
  // 1048576 / result alpha, rounded; 4112 is stored as 4113 so that full alpha gives 255.
  uint32_t Reciprocal;
};

// Resize src to dst's size in 16.16 fixed point (alpha filtered like the colours).
void BMP24_BILINEARRESIZE(TBitmap* src, TBitmap* dst);
void BMP32_BILINEARRESIZE(TBitmap* src, TBitmap* dst);
// dst (i, j) = the 1-2-1 weighted 3 × 3 neighbourhood of src (2i, 2j) divided by 16; edge pixels
// repeat, so a destination of the rounded-up half size is filled completely.
void BMP24_MAKEMIPLEVEL(TBitmap* src, TBitmap* dst);
void BMP32_MAKEMIPLEVEL(TBitmap* src, TBitmap* dst);

// One filtered pixel centred at (x, y): NP needs the whole neighbourhood inside the bitmap (and
// reports otherwise), PR clamps coordinates to the edges.
TFColor MIP24NP(TBitmap* bitmap, int32_t x, int32_t y);
TFColorA MIP32NP(TBitmap* bitmap, int32_t x, int32_t y);
TFColor MIP24PR(TBitmap* bitmap, int32_t x, int32_t y);
TFColorA MIP32PR(TBitmap* bitmap, int32_t x, int32_t y);

// The weighted sums of the filter: one 3 × 3 neighbourhood given as three rows and three byte
// offsets of pixels within them, for each of channels bytes.
void PCHAR3X3MIPSUM(const uint8_t* const rows[3], const size_t columns[3], int32_t channels,
                    uint16_t* sums);
TBIGCOLOR SUM24_121(TFColor a, TFColor b, TFColor c);
TBIGCOLORA SUM32_121(TFColorA a, TFColorA b, TFColorA c);
TFColor SUM24_121DIV16(TBIGCOLOR a, TBIGCOLOR b, TBIGCOLOR c);
TFColorA SUM32_121DIV16(TBIGCOLORA a, TBIGCOLORA b, TBIGCOLORA c);

void BMP24_ROTATE180(TBitmap* bitmap);
void BMP32_ROTATE180(TBitmap* bitmap);
// dst has src's width and height swapped.
void BMP24_ROTATE90CW(TBitmap* src, TBitmap* dst);
void BMP32_ROTATE90CW(TBitmap* src, TBitmap* dst);
void BMP24_ROTATE90CCW(TBitmap* src, TBitmap* dst);
void BMP32_ROTATE90CCW(TBitmap* src, TBitmap* dst);

// Sets the alpha byte inside rect clipped to the bitmap.
void BMP32_FILLALPHA(TBitmap* bitmap, const TRect& rect, uint8_t alpha);
// True for nil, for a format without alpha, or when every alpha byte is 255.
bool ISOPAQUEBITMAP(TBitmap* bitmap);
// Alpha from colour for PF_BGRA8 pictures drawn on black: the less saturated a pixel, the
// closer its colour is pushed to white.
void RESTOREALPHACHANNELBYRGB(TBitmap* bitmap);
// B = G = R = their mean; SETDISABLEDALPHABMP also quarters alpha. 32-bit only.
void DESATURATEALPHABMP(TBitmap* bitmap);
void SETDISABLEDALPHABMP(TBitmap* bitmap);

// Tiles texRect of texture over dstRect; origin sets the phase of the tiles.
void FILLBYTEXTURE32(TBitmap* dst, const TRect& dstRect, TBitmap* texture, const TRect& texRect,
                     TPoint origin);
// The same limited to clip, keeping the phase of the unclipped rectangle.
void FILLBYTEXTURE32WITHCLIPRECT(TBitmap* dst, const TRect& dstRect, TBitmap* texture,
                                 const TRect& texRect, TPoint origin, const TRect& clip);

// Builds the blending table once; safe from any thread.
void CREATETABLE();
const TBLENDENTRY& BLENDENTRY(uint8_t dstAlpha, uint8_t srcAlpha);
// Blends count source pixels over the destination row, straight alpha.
void BLENDLINE32(std::span<TFColorA> dst, std::span<const TFColorA> src, int32_t count);
// Blends srcRect of src over dst at dstPoint; false when nothing overlaps.
bool ALPHABMPTO32BMP(TBitmap* dst, TBitmap* src, const TRect& srcRect, TPoint dstPoint);

namespace SysBitmapUtils {
// Frees the blending table.
void DoneUnit();
}  // namespace SysBitmapUtils

}  // namespace sp
