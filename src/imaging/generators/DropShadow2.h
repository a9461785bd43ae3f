// Blurs the alpha of a picture by down-sampling and up-sampling it, shaping the edge with a tone
// curve.
#pragma once

#include <functional>

#include "base/core/SysObj2.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/bitmaps/resample.h"
#include "imaging/colour/CurvesUnit.h"

namespace sp {

// The blurred picture's sides stay within this, whatever blur size is asked; and within three
// times the picture's own larger side (a frame of that side all round).
inline constexpr int32_t MAXBLURREDSIDE = 10000;

class TDropShadow : public TRefObject {
 public:
  explicit TDropShadow(TResampleProgress onProgress);

  TRef<TSysBitmap> Reduced;
  double Factor = 3;
  TCurvesData Curves;
  TRef<TSysBitmap> Result;
  TResampleProgress OnProgress;

  void SETSIZE(double size) { Factor = size + 1; }
  // Blurs the alpha of a 1- or 4-byte-per-pixel bitmap into Result, 2m larger on each axis.
  void DRAW(TBitmap* bitmap);

 private:
  TRef<TSysBitmap> ExtendedAlpha(TBitmap* bitmap, int32_t m);
  std::vector<uint8_t> ContourTable();
  bool Poll();
};

}  // namespace sp
