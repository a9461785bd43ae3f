// Any bytes read as a JPEG stream with EXIF data; reading never raises.
#include <cstddef>
#include <cstdint>

#include "FuzzSetup.h"
#include "imaging/metadata/JpegExif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialized = (sp::fuzz::InitializeOnce(), true);
  (void)initialized;
  auto stream = sp::MakeRef<sp::TMemoryStream>();
  stream->WRITE(std::span<const uint8_t>(data, size), static_cast<int32_t>(size));
  auto exif = sp::MakeRef<sp::TExif>();
  exif->READFROMSTREAM(stream.get());
  return 0;
}
