// The classic separable resampling filters and a two-pass stretch of one-byte-per-pixel bitmaps
// through a 16-bit intermediate image.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "base/core/SysObj2.h"
#include "base/core/wpExceptions.h"
#include "imaging/bitmaps/mvBitmap.h"

namespace sp {

SP_DECLARE_EXCEPTION(EResampleError, TCommonException);

// (distance from the sample centre) → weight.
using TResampleFilter = float (*)(float x);
// Polled between rows and columns; setting stop ends the stretch.
using TResampleProgress = std::function<void(TObject* sender, bool& stop)>;

struct TResampleFilterInfo {
  std::string_view Name;
  TResampleFilter Filter;
  float Width;
};

float HERMITEFILTER(float x);
float BOXFILTER(float x);
float TRIANGLEFILTER(float x);
float BELLFILTER(float x);
float SPLINEFILTER(float x);
float LANCZOS3FILTER(float x);
float MITCHELLFILTER(float x);

extern const TResampleFilterInfo RESAMPLEFILTERS[7];

// Resamples src into dst (both one byte a pixel, sizes the caller's), destination coordinate =
// source coordinate × scale on both axes. A non-empty lut of 4096 entries maps the 16-bit result.
// Raises EResampleError "Source bitmap too small" for a source below 2 × 2.
void STRETCH(TBitmap* src, TBitmap* dst, TResampleFilter filter, float fwidth, float scale,
             TObject* sender, std::span<const uint8_t> lut, const TResampleProgress& onProgress);

}  // namespace sp
