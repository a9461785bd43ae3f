// Any bytes read as IPTC datasets and as a JPEG stream holding them; loading from a JPEG never
// raises, and parsing raw datasets raises only the library's own exceptions.
#include <cstddef>
#include <cstdint>

#include "FuzzSetup.h"
#include "imaging/metadata/QelExifIPTC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialized = (sp::fuzz::InitializeOnce(), true);
  (void)initialized;
  auto stream = sp::MakeRef<sp::TMemoryStream>();
  stream->WRITE(std::span<const uint8_t>(data, size), static_cast<int32_t>(size));
  auto iptc = sp::MakeRef<sp::TIPTCData>();
  iptc->LOADFROMJPEG(stream.get());
  stream->SETPOSITION(0);
  try {
    iptc->LOADFROMSTREAM(stream.get());
  } catch (const sp::TCommonException&) {
  }
  for (uint8_t id = 0; id < 255; id += 5) iptc->GETAPPLICATIONSTRING(id);
  auto list = sp::MakeRef<sp::TStringList>();
  iptc->GETBYLINEVALUES(list.get());
  iptc->GETDATE(55);
  return 0;
}
