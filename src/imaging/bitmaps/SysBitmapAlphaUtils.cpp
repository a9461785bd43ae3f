#include "imaging/bitmaps/SysBitmapAlphaUtils.h"

#include "imaging/pixels/PixelKernels.h"

namespace sp {

constinit THook<TMixBytesAlphaFunc> MIXBYTESALPHA = nullptr;

void MIXBYTESALPHAPASOPT(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t weight,
                         int32_t count) {
  if (count > 0) PixelKernels::MixRows(dst, a, b, weight, size_t(count));
}

namespace SysBitmapAlphaUtils {

void InitUnit() { MIXBYTESALPHA = MIXBYTESALPHAPASOPT; }

void DoneUnit() { MIXBYTESALPHA = nullptr; }

}  // namespace SysBitmapAlphaUtils
}  // namespace sp
