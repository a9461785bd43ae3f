// Packed image containers of any content through the container loader; the payload is decoded
// when level 0 is asked for.
#include "LoaderFuzz.h"
#include "imaging/loaders/gfx/SysGfxLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sp::fuzz::RunLoader(sp::LOADGFX, data, size, u"fuzz.mvgfx");
  return 0;
}
