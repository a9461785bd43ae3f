// The vector-text stream of a text object on arbitrary bytes: reading must end in a text or a
// stream read error, and whatever is read must measure and lay out without harm.
#include <cstdlib>

#include "FuzzSetup.h"
#include "imaging/ImagingUnits.h"
#include "imaging/text/mvGlyphCache.h"

using namespace sp;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  InitializeImagingUnits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRef<TMemoryStream> stream(new TMemoryStream);
  stream->WRITE({data, size}, int32_t(size));
  TCachedVectorText* read = nullptr;
  int32_t callbacks = 0;
  try {
    READFROMSTREAM(read, stream.get(), [&](const std::u16string&) {
      ++callbacks;
      return nullptr;
    });
  } catch (const EStreamReadError&) {
    if (read) std::abort();
    return 0;
  }
  TRef<TCachedVectorText> text(read);
  if (!text) std::abort();
  for (int32_t i = 0; i < text->LineCount; ++i) {
    text->GETITEMSIZE(i);
    for (int32_t j = 0; j < text->GETGLYPHSCOUNT(i); ++j) text->GETGLYPHDATA(i, j);
  }
  text->GETBMPSIZE(1.0, 0);
  text->GETBLACKBOX(0.5, 100);
  return 0;
}
