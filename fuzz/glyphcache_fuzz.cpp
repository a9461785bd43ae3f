// The glyph-cache stream of a font on arbitrary bytes: reading must end in a cache or a stream
// read error, and every outline read is painted by the rasteriser at a text-like scale.
#include <cstdlib>

#include "FuzzSetup.h"
#include "imaging/ImagingUnits.h"
#include "imaging/text/mvGlyphCache.h"
#include "imaging/vector/mvRasterizerUtils.h"

using namespace sp;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  InitializeImagingUnits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRef<TMemoryStream> stream(new TMemoryStream);
  stream->WRITE({data, size}, int32_t(size));
  stream->SETPOSITION(0);
  TRef<TGlyphCache> cache(new TGlyphCache);
  try {
    READCACHEFROMSTREAM(cache.get(), stream.get());
  } catch (const EStreamReadError&) {
    return 0;
  }
  static TRasterHelper* helper = new TRasterHelper;
  helper->SETMATRIXTRANSFORM(MULMATRIX(SCALE(0.2f, 0.2f), TRANSLATE(2, 20)));
  helper->BEGINPAINT(32, 24);
  for (int32_t i = 0; i < cache->GETCOUNT(); ++i) helper->ADDPATH(cache->GETGLYPH(i)->Path, false);
  TRef<TDirectBitmap> bitmap(helper->ENDPAINT());
  if (!bitmap) std::abort();
  return 0;
}
