// Bilinear copy of a rectangle of a 24-bit picture into a rectangle of another, with weights in
// 1/65536.
#pragma once

#include <cstdint>

#include "base/core/Types.h"
#include "imaging/bitmaps/mvBitmap.h"

namespace sp {

namespace SysBitmapResize {
// Source index, next source index (both clamped) and the weight of the next one in 1/65536.
struct TMAP {
  int32_t Index = 0;
  int32_t Next = 0;
  int32_t Weight = 0;
};
}  // namespace SysBitmapResize

// Both bitmaps PF_BGR8; the destination rectangle may reach outside the destination.
void COPY24BILINEAR(TBitmap* dst, TBitmap* src, const TRect& dstRect, const TRect& srcRect);
// The colour between the two mapped pixels of a row, rounded toward zero.
TFColor MAPMIX24(const uint8_t* row, const SysBitmapResize::TMAP& map);

}  // namespace sp
