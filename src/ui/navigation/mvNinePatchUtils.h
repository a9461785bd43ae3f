// Nine-patch pictures: a picture cut into a 3 × 3 grid by four margins, drawn at any size with its
// corners copied, its edges stretched along one axis and its centre along both. The video-style
// navigation bar draws its pictures this way into its 32-bit bitmap.
// Engine thread only (plain functions over bitmaps the caller owns; no shared state).
#pragma once

#include <cstdint>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "imaging/bitmaps/mvBitmap.h"
#include "imaging/pixels/mvColorTypes.h"

namespace sp {

// Flag bit 0 of T9PATCH: the centre cell holds one single colour and is filled, not resampled.
constexpr uint32_t NINEPATCH_MONOCENTER = 1;

struct T9PATCH {
  // The patch's own PF_BGRA8 copy of its source rectangle; nil for an empty patch.
  TRef<TDirectBitmap> Bitmap;
  // (0, 0, width, height) of the copy.
  TRect Bounds;
  // Left, top, right and bottom margins in pixels, as given.
  TRect Margins;
  uint32_t Flags = 0;
};

// Replaces the patch with a copy of the part of sourceRect that lies inside source (nil source
// or no overlap: an empty patch).
void INIT9PATCHEX(T9PATCH& patch, TBitmap* source, const TRect& sourceRect, int32_t left,
                  int32_t top, int32_t right, int32_t bottom);
void INIT9PATCH(T9PATCH& patch, TBitmap* source, int32_t left, int32_t top, int32_t right,
                int32_t bottom);
void FREE9PATCH(T9PATCH& patch);

// True when every pixel of rect (within the 32-bit bitmap) equals its top-left pixel; false for a
// rectangle that holds no pixel.
bool ISMONOCOLOR32(TBitmap* bitmap, const TRect& rect);

// Cell (i, j) of rect, i and j 0..2 (0 the left or top margin, 1 the middle, 2 the right or
// bottom margin). A negative margin counts as 0; margins that together exceed the extent meet at
// one middle line.
TRect GETSUBRECT(int32_t i, int32_t j, const TRect& rect, const TRect& margins);

// Draws the patch stretched over dstRect, blended over the PF_BGRA8 destination.
void DRAW9PATCHBITMAP(TBitmap* dst, const TRect& dstRect, const T9PATCH& patch);
// The same, drawing nothing outside clip.
void DRAW9PATCHBITMAPINT(TBitmap* dst, const TRect& dstRect, const TRect& clip,
                         const T9PATCH& patch);

// The workers, all on PF_BGRA8 bitmaps and limited to clip and the destination's bounds.
// An opaque colour replaces the pixels of rect; any other is blended over them.
void DRAWRECT32(TBitmap* bitmap, const TRect& rect, TFColorA colour);
// srcRect blended pixel for pixel at dstRect's top-left corner.
void DRAW32(TBitmap* dst, TBitmap* src, const TRect& dstRect, const TRect& srcRect,
            const TRect& clip);
// srcRect resampled bilinearly onto dstRect and blended; a cell's far neighbours at its last row
// and column are read from that row and column, never from the next cell.
void DRAW32BILINEAR(TBitmap* dst, TBitmap* src, const TRect& dstRect, const TRect& srcRect,
                    const TRect& clip);
// Mixes four neighbours by fractional weights fx, fy in 0..256 (a, b the upper pair).
TFColorA MAPMIX(TFColorA a, TFColorA b, TFColorA c, TFColorA d, uint32_t fx, uint32_t fy);

}  // namespace sp
