// Any bytes through the system decoders' loader (PNG, TIFF, GIF, BMP by their signatures).
#include "LoaderFuzz.h"
#include "platform/PlatformUnits.h"
#include "platform/pixbuf/macImageLoaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool up = [] {
    sp::fuzz::InitializeImagingOnce();
    sp::InitializePlatformUnits();
    return true;
  }();
  (void)up;
  sp::fuzz::RunLoader(sp::MACIMAGELOADER, data, size, u"fuzz.png");
  return 0;
}
