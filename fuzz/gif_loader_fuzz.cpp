// GIF files of any content through the still-picture and the frame-atlas loaders.
#include "LoaderFuzz.h"
#include "imaging/loaders/gif/SysGifLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last byte chooses the loader, so both paths see every kind of file.
  if (size > 0 && (data[size - 1] & 1))
    sp::fuzz::RunLoader(sp::LOADGIF1, data, size, u"fuzz.gif|framesatlas");
  else
    sp::fuzz::RunLoader(sp::LOADGIF, data, size, u"fuzz.gif");
  return 0;
}
