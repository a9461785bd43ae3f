/*
 * Blurs the alpha of a picture through TDropShadow and writes the resulting mask as the alpha of a
 * single colour. Size, Color and the spread must be set before GENERATESHADOW, which gives the new
 * image the name of its source.
 */
#include "imaging/generators/wpShadowProducer2.h"

#include "base/core/AssertHook.h"

namespace sp {

// Members are initialised in the order of their declaration, so DropShadow receives the callback
// before the move takes it away.
TShadowProducer::TShadowProducer(TResampleProgress onProgress)
    : DropShadow(new TDropShadow(onProgress)), OnProgress(std::move(onProgress)) {}

TImage* TShadowProducer::GENERATESHADOW(TImage* image) {
  TBitmap* source = image->Store->GETBITMAP(0, PF_BGRA8, TSysBitmap::CLASS());
  SP_ASSERT(source && source->PIXELSIZE() == 4, "");
  DropShadow->SETSIZE(Size);
  if (source) DropShadow->DRAW(source);
  TSysBitmap* mask = DropShadow->Result.get();
  // Without a mask the result is a single pixel, and the loop is skipped.
  TSysBitmap* out = mask ? ALLOCSYSBITMAP(mask->Width, mask->Height, PF_BGRA8)
                         : ALLOCSYSBITMAP(1, 1, PF_BGRA8);
  for (int32_t y = 0; mask && y < mask->Height; ++y) {
    const uint8_t* m = mask->SCANLINE(y);
    auto* row = reinterpret_cast<TFColorA*>(out->SCANLINE(y));
    for (int32_t x = 0; x < mask->Width; ++x) {
      row[x] = Color;
      // The mask scales the colour's own alpha: 200 with a mask value of 128 gives 100.
      if (m[x] != 255) row[x].A = static_cast<uint8_t>(Color.A * m[x] / 255);
    }
    bool stop = false;
    if (OnProgress) OnProgress(this, stop);
    if (stop) break;
  }
  return ALLOCIMAGEFROMBITMAP(out, true, image->Params.Name);
}

}  // namespace sp
