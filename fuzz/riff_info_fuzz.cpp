// RIFF WAVE headers of any content through the RIFF information reader; what it accepts must be
// safe to play.
#include <cstdlib>

#include "MediaFuzz.h"
#include "media/info/RiffInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sp::fuzz::InitializeMediaOnce();
  auto stream = sp::fuzz::StreamOf(data, size);
  sp::TMediaInfo info;
  if (sp::TRiffInfo::GETMEDIAINFO(stream.get(), info)) {
    const sp::TWaveFormatEx& f = info.WaveFormat;
    if (f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 768000 || f.nChannels == 0 ||
        f.nBlockAlign == 0 || f.nAvgBytesPerSec == 0 || info.DataOffset < 0 || info.DataSize < 0 ||
        int64_t{info.DataOffset} + info.DataSize > static_cast<int64_t>(size))
      std::abort();
  }
  return 0;
}
