// MPEG audio streams of any content through the MPEG information reader, with and without a bit
// rate from a surrounding RIFF file.
#include <cstdlib>

#include "MediaFuzz.h"
#include "media/info/MpegInfo3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sp::fuzz::InitializeMediaOnce();
  auto stream = sp::fuzz::StreamOf(data, size);
  sp::TMediaInfo info;
  // The last byte, when odd, stands for a RIFF file's byte rate.
  int32_t bitRate = size > 0 && (data[size - 1] & 1) ? data[size - 1] * 8000 : 0;
  if (sp::TMpegInfo::GETMEDIAINFO(stream.get(), info, bitRate)) {
    if (info.DataOffset < 0 || info.DataSize < 0 || info.Duration < 0 ||
        info.WaveFormat.nSamplesPerSec < 8000 || info.WaveFormat.nSamplesPerSec > 48000)
      std::abort();
  }
  return 0;
}
