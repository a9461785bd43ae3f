// How large a still picture is kept as tiles: the mip level the image object chose is at most
// twice what the screen needs, so the level is reduced by area averaging to the size the picture
// needs on screen (the image's FitSize, from the same rule that chose the level) before it is
// tiled. The picture keeps its shape; a level that is no larger than the need stays as it is.
//
// Threads: any. ReduceLevel reads the level under nobody's lock but its own reference.
#pragma once

#include <cstdint>
#include <string>

#include "base/core/Types.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/images/mvImage.h"
#include "presentation/drawing/mvDrawManager2.h"

namespace sp {

struct TTextureFit {
  // The level's size, from the picture's full size halved (rounding up) Level times.
  TSize Level{};
  // The texture's size; Level when the level is kept as it is.
  TSize Texture{};
  bool REDUCED() const { return Texture != Level; }
  // Texels of the texture per texel of the level, on each axis.
  double SCALEX() const { return Level.cx > 0 ? double(Texture.cx) / Level.cx : 1.0; }
  double SCALEY() const { return Level.cy > 0 ? double(Texture.cy) / Level.cy : 1.0; }
};

// The fit of a picture of full size picture drawn with params; kept as it is for sprite sheets,
// an empty FitSize or an unknown picture size.
TTextureFit TextureFitOf(TSize picture, const TBitmapExtParams& params);
// What a reduced texture adds to the multi-texture key, so that images needing other sizes of
// the same level get their own tiles; empty when not reduced.
std::u16string TextureFitKey(const TTextureFit& fit);
// The level reduced to size, with a reference for the caller; the store then gives its own copy
// of the level up (made again from the file should it be asked for). Nil when the reduction
// failed or was stopped.
TSysBitmap* ReduceLevel(TBitmapStore* store, int32_t level, TSysBitmap* bitmap, TSize size);

}  // namespace sp
