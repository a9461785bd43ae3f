// Any bytes walked as JPEG marker segments, with the Photoshop blocks of every APP13 segment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSetup.h"
#include "imaging/metadata/QelExifJpegUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialized = (sp::fuzz::InitializeOnce(), true);
  (void)initialized;
  auto stream = sp::MakeRef<sp::TMemoryStream>();
  stream->WRITE(std::span<const uint8_t>(data, size), static_cast<int32_t>(size));
  sp::TJPEGMarkers all;
  all.set();
  auto parser = sp::JPEGHEADER(stream.get(), all, sp::TStreamOwnership::soReference);
  int64_t last = -1;
  while (parser->MOVENEXT()) {
    sp::TFoundJPEGSegment* segment = parser->GETCURRENT();
    // Segments come in stream order and lie inside the data.
    if (segment->GETOFFSET() <= last || segment->GETOFFSET() + segment->GETTOTALSIZE() >
                                            static_cast<int64_t>(size))
      std::abort();
    last = segment->GETOFFSET();
    if (!segment->ISADOBEAPP13()) continue;
    try {
      sp::TAdobeApp13Enumerator blocks = segment->GETENUMERATOR();
      while (blocks.MOVENEXT()) blocks.GETCURRENT()->HASIPTCDATA();
    } catch (const sp::EStreamError&) {
      // A block cut short by the segment's end.
    }
  }
  return 0;
}
