#include "imaging/generators/DropShadow2.h"

#include <algorithm>
#include <cmath>

#include "base/core/AssertHook.h"

namespace sp {

TDropShadow::TDropShadow(TResampleProgress onProgress) : OnProgress(std::move(onProgress)) {
  Curves.SETDEFAULT();
  SETSIZE(2);
}

bool TDropShadow::Poll() {
  bool stop = false;
  if (OnProgress) OnProgress(this, stop);
  return !stop;
}

// The source's alpha in a PF_ALPHA8 bitmap with a free frame of m pixels on every side.
TRef<TSysBitmap> TDropShadow::ExtendedAlpha(TBitmap* bitmap, int32_t m) {
  TRef<TSysBitmap> e(ALLOCSYSBITMAP(bitmap->Width + 2 * m, bitmap->Height + 2 * m, PF_ALPHA8));
  const int32_t bpp = bitmap->PIXELSIZE();
  const int32_t alphaByte = bpp == 4 ? 3 : 0;
  for (int32_t y = 0; y < bitmap->Height; ++y) {
    const uint8_t* src = bitmap->SCANLINE(y);
    uint8_t* dst = e->SCANLINE(y + m);
    for (int32_t x = 0; src && dst && x < bitmap->Width; ++x) dst[x + m] = src[x * bpp + alphaByte];
    if (!Poll()) break;
  }
  return e;
}

// The 256-entry curve spread over the 4096 steps of the stretch's 16-bit result.
std::vector<uint8_t> TDropShadow::ContourTable() {
  std::vector<uint8_t> lut;
  if (Curves.SpreadIndex == 0) return lut;
  constexpr float toByte = 255.0f / 4095.0f, toStep = 4095.0f / 255.0f;
  lut.resize(4096);
  for (int32_t i = 0; i < 4096; ++i) {
    const auto j = static_cast<int32_t>(static_cast<float>(i) * toByte);
    const int32_t k = std::min(j + 1, 255);
    const float v = ((static_cast<float>(k) * toStep - static_cast<float>(i)) * Curves.Table[static_cast<size_t>(j)] +
                     (static_cast<float>(i) - static_cast<float>(j) * toStep) * Curves.Table[static_cast<size_t>(k)]) *
                    toByte;
    lut[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0f, 255.0f));
  }
  return lut;
}

void TDropShadow::DRAW(TBitmap* bitmap) {
  const int32_t bpp = bitmap ? bitmap->PIXELSIZE() : 0;
  if (!SP_ASSERT(bpp == 1 || bpp == 4, "") || bitmap->Width < 1 || bitmap->Height < 1) return;
  // Below 1 the reduction would enlarge the picture instead: such sizes count as no blur.
  if (!(Factor >= 1)) Factor = 1;
  // Only blurs wider than the picture are cut: beyond its own size a blur spreads the alpha into
  // a haze that fades from sight, while its frame would grow the picture without end.
  const int32_t side = std::max(bitmap->Width, bitmap->Height);
  const double maxFrame = std::max(std::min(side, (MAXBLURREDSIDE - side) / 2), 3);
  Factor = std::min(Factor, maxFrame / 2.5);
  const auto m = static_cast<int32_t>(std::ceil(2.5 * Factor));
  TRef<TSysBitmap> e = ExtendedAlpha(bitmap, m);
  Reduced = TRef<TSysBitmap>(
      ALLOCSYSBITMAP(static_cast<int32_t>(std::nearbyint(e->Width / Factor)) + 1,
                     static_cast<int32_t>(std::nearbyint(e->Height / Factor)) + 1, PF_ALPHA8));
  Result = TRef<TSysBitmap>(ALLOCSYSBITMAP(e->Width, e->Height, PF_ALPHA8));
  const auto scale = static_cast<float>(Factor);
  STRETCH(e.get(), Reduced.get(), SPLINEFILTER, 2.0f, 1 / scale, this, {}, OnProgress);
  e = {};
  Curves.GETDATA();
  const std::vector<uint8_t> lut = ContourTable();
  STRETCH(Reduced.get(), Result.get(), SPLINEFILTER, 2.0f, scale, this, lut, OnProgress);
}

}  // namespace sp
