/*
 * Resizes 32-bit pictures by bilinear mixing, one destination row at a time. For each row
 * BILINEARRESIZECUSTOM finds the source position, mixes the two rows around it into Temp when it
 * falls between them, and hands the line to LineProc, which resamples it across. UPDATEMAPS has to
 * run first, as it chooses LineProc and builds the column maps; TBILINEARPARAMS keeps both, so
 * calls with the same widths share that work.
 */
#include "imaging/bitmaps/SysBilinearUtils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "imaging/bitmaps/SysBitmapAlphaUtils.h"
#include "imaging/pixels/PixelKernels.h"

namespace sp {

using SysBilinearUtils::TMAP;

namespace {

bool RowsMatch(const TBITMAPPARAMS& p) { return SP_ASSERT(p.Rows.size() == size_t(p.Height), ""); }

// Depths of 25 to 32 bits all take 4 bytes by BPP2BYTES, the size of the TFColorA the rows are
// read as.
bool Is32Bit(const TBITMAPPARAMS& p) { return SP_ASSERT(p.Bits >= 25 && p.Bits <= 32, ""); }

}  // namespace

TBITMAPPARAMS SYSBITMAP2BITMAPPARAMS(TSysBitmap* bitmap) {
  if (!SP_ASSERT(bitmap != nullptr && bitmap->PixelFormat != nullptr, "")) return {};
  return {bitmap->Width, bitmap->Height, bitmap->PixelFormat->BitsPerPixel, bitmap->ROWS()};
}

int32_t BPP2BYTES(int32_t bits) { return (bits - 1) / 8 + 1; }

// The returned rows point into buffer, which must stay alive and unresized while they are used.
// Rows are packed without padding: 5 pixels of 24 bits give a stride of 15 bytes.
TBITMAPPARAMS ALLOCMEMBITMAP(int32_t width, int32_t height, int32_t bits,
                             std::vector<uint8_t>& buffer) {
  TBITMAPPARAMS p{std::max(width, 0), std::max(height, 0), std::max(bits, 1), {}};
  const size_t stride = size_t(p.Width) * size_t(BPP2BYTES(p.Bits));
  buffer.assign(stride * size_t(p.Height), 0);
  p.Rows.resize(size_t(p.Height));
  for (int32_t y = 0; y < p.Height; ++y) p.Rows[size_t(y)] = buffer.data() + size_t(y) * stride;
  return p;
}

// Rounding can bring the weight up to 256, the full right neighbour: 2.999 gives index 2 and
// weight 256.
void SETMAP(TMAP& map, double position) {
  const double whole = std::trunc(position);
  map = {int32_t(whole), int32_t(std::nearbyint(256.0 * (position - whole)))};
}

void UPDATEMAPS(TBILINEARPARAMS& params, int32_t srcWidth, int32_t dstWidth) {
  if (params.SrcWidth == srcWidth && params.DstWidth == dstWidth) return;
  params.SrcWidth = srcWidth;
  params.DstWidth = dstWidth;
  // A one-pixel source is a fill as well: there is no right neighbour to mix with.
  params.LineProc = srcWidth == dstWidth             ? XCOPYFCOLORSA
                    : dstWidth == 1 || srcWidth == 1 ? XFILLFCOLORSA
                                                     : XRESIZEFCOLORSA;
  params.Maps.assign(size_t(std::max(dstWidth, 0)), TMAP{});
  // The end columns of both rows coincide: going from 3 to 4 pixels steps by 2/3 and gives (0, 0),
  // (0, 171), (1, 85) and, by the rule below, (1, 256).
  const double step = dstWidth < 2 ? 0.0 : double(srcWidth - 1) / double(dstWidth - 1);
  for (int32_t i = 0; i < dstWidth; ++i) {
    TMAP& m = params.Maps[size_t(i)];
    SETMAP(m, i * step);
    // Never read past the last column: its pixel is the right neighbour at full weight.
    if (srcWidth > 1 && (m.Index > srcWidth - 2 || i == dstWidth - 1)) m = {srcWidth - 2, 256};
  }
}

// The maps go to the row kernel as they are: pairs of 32-bit index and weight.
static_assert(sizeof(TMAP) == 2 * sizeof(int32_t) && offsetof(TMAP, Weight) == sizeof(int32_t));

// Reads the pixel at Index and the one after it, so the source needs at least two pixels; for
// positive widths UPDATEMAPS picks this routine only then.
void XRESIZEFCOLORSA(TFColorA* dst, const TFColorA* src, const TMAP* map, int32_t count) {
  if (count <= 0) return;
  PixelKernels::MixPixelPairs(reinterpret_cast<uint8_t*>(dst),
                              reinterpret_cast<const uint8_t*>(src),
                              reinterpret_cast<const int32_t*>(map), size_t(count));
}

void XCOPYFCOLORSA(TFColorA* dst, const TFColorA* src, const TMAP*, int32_t count) {
  std::memcpy(dst, src, size_t(count) * sizeof(TFColorA));
}

void XFILLFCOLORSA(TFColorA* dst, const TFColorA* src, const TMAP*, int32_t count) {
  std::fill(dst, dst + count, src[0]);
}

void BILINEARRESIZECUSTOM(TBILINEARPARAMS& params, const TBITMAPPARAMS& src,
                          const TBITMAPPARAMS& dst) {
  if (src.Width <= 0 || src.Height <= 0 || dst.Width <= 0 || dst.Height <= 0) return;
  if (!Is32Bit(src) || !Is32Bit(dst) || !RowsMatch(src) || !RowsMatch(dst) ||
      !SP_ASSERT(MIXBYTESALPHA != nullptr, ""))
    return;
  UPDATEMAPS(params, src.Width, dst.Width);
  params.Temp.resize(size_t(src.Width));
  const double step = dst.Height < 2 ? 0.0 : double(src.Height - 1) / double(dst.Height - 1);
  for (int32_t y = 0; y < dst.Height; ++y) {
    const double sy = y * step;
    const int32_t row = std::min(int32_t(sy), src.Height - 1);
    // Truncated, unlike the column weights, so it stays within 0 to 255: a position of 0.667 gives
    // 170.
    const int32_t weight = int32_t(256.0 * (sy - std::trunc(sy)));
    const TFColorA* line = reinterpret_cast<const TFColorA*>(src.Rows[size_t(row)]);
    // At weight 0, or on the last row with none below it, the source row is used directly.
    if (weight != 0 && row + 1 < src.Height) {
      MIXBYTESALPHA(reinterpret_cast<uint8_t*>(params.Temp.data()), src.Rows[size_t(row)],
                    src.Rows[size_t(row) + 1], weight, src.Width * 4);
      line = params.Temp.data();
    }
    params.LineProc(reinterpret_cast<TFColorA*>(dst.Rows[size_t(y)]), line, params.Maps.data(),
                    dst.Width);
  }
}

void BILINEARRESIZE32(const TBITMAPPARAMS& src, const TBITMAPPARAMS& dst) {
  TBILINEARPARAMS params;
  BILINEARRESIZECUSTOM(params, src, dst);
}

}  // namespace sp
