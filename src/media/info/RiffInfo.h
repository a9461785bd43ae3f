// The RIFF WAVE reader of the media information: PCM, ADPCM and IEEE-float data, and MPEG audio
// stored in WAVE.
//
// Threads: any thread.
#pragma once

#include "media/info/MediaInfoExtractor3.h"

namespace sp {

class TRiffInfo {
public:
  // False for anything it cannot describe safely (no "fmt " before "data", no "data", a format
  // whose fields would divide by zero or whose rate is out of range), so that the next reader
  // may try the stream.
  static bool GETMEDIAINFO(TStream* stream, TMediaInfo& info);
};

}  // namespace sp
