#include "render/drawing/TextureFit.h"

#include <algorithm>
#include <cmath>

#include "base/text/mvUTF8.h"
#include "imaging/bitmaps/AreaReduce.h"

namespace sp {

TTextureFit TextureFitOf(TSize picture, const TBitmapExtParams& params) {
  TTextureFit fit;
  fit.Level = MIPLEVELSIZE(picture, std::clamp(params.Level, 0, 30));
  fit.Texture = fit.Level;
  const int64_t w = fit.Level.cx, h = fit.Level.cy;
  const TSize need = params.FitSize;
  if (params.Animated || w <= 0 || h <= 0 || need.cx <= 0 || need.cy <= 0) return fit;
  // One factor for both axes, the larger need deciding: the picture keeps its shape.
  const double k = std::max(double(need.cx) / double(w), double(need.cy) / double(h));
  if (!(k < 1)) return fit;
  fit.Texture = {int32_t(std::max<int64_t>(1, std::llround(double(w) * k))),
                 int32_t(std::max<int64_t>(1, std::llround(double(h) * k)))};
  return fit;
}

std::u16string TextureFitKey(const TTextureFit& fit) {
  if (!fit.REDUCED()) return {};
  return UTF8TOWIDESTRING(":" + std::to_string(fit.Texture.cx) + "x" +
                          std::to_string(fit.Texture.cy));
}

TSysBitmap* ReduceLevel(TBitmapStore* store, int32_t level, TSysBitmap* bitmap, TSize size) {
  if (!bitmap) return nullptr;
  // A level decoded a pixel smaller than its estimate is reduced to what it holds.
  size = {std::min(size.cx, bitmap->Width), std::min(size.cy, bitmap->Height)};
  TSysBitmap* reduced = ReduceByArea(bitmap, size);
  // The reduced copy is all the tiles need: keeping the level too would hold the picture twice.
  if (reduced && store) store->RELEASEBITMAP(level, bitmap);
  return reduced;
}

}  // namespace sp
