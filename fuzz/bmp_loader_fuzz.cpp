// Windows bitmap files of any content through the BMP loader.
#include "LoaderFuzz.h"
#include "imaging/loaders/bmp/SysBitmapLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sp::fuzz::RunLoader(sp::LOADBMP, data, size, u"fuzz.bmp");
  return 0;
}
