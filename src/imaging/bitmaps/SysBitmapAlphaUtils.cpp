/*
 * Blends two rows of bytes under one weight and puts the routine behind a hook that is set from
 * InitUnit until DoneUnit and null otherwise.
 */
#include "imaging/bitmaps/SysBitmapAlphaUtils.h"

namespace sp {

constinit THook<TMixBytesAlphaFunc> MIXBYTESALPHA = nullptr;

namespace {

// The difference is signed, so b may lie below a: 10 and 5 at weight 128 give 10 + (-640 / 256) =
// 8.
uint8_t MixByte(uint8_t a, uint8_t b, int32_t weight) {
  return uint8_t(a + (int32_t(b) - int32_t(a)) * weight / 256);
}

}  // namespace

void MIXBYTESALPHAPASOPT(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t weight,
                         int32_t count) {
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    dst[i] = MixByte(a[i], b[i], weight);
    dst[i + 1] = MixByte(a[i + 1], b[i + 1], weight);
    dst[i + 2] = MixByte(a[i + 2], b[i + 2], weight);
    dst[i + 3] = MixByte(a[i + 3], b[i + 3], weight);
  }
  for (; i < count; ++i) dst[i] = MixByte(a[i], b[i], weight);
}

namespace SysBitmapAlphaUtils {

void InitUnit() { MIXBYTESALPHA = MIXBYTESALPHAPASOPT; }

void DoneUnit() { MIXBYTESALPHA = nullptr; }

}  // namespace SysBitmapAlphaUtils
}  // namespace sp
