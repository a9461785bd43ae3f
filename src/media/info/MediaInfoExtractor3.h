// What an audio stream holds before it is decoded: where its data lies, how long it plays, which
// decoder kind it needs and its wave format. RIFF WAVE and MPEG audio are read here; anything
// else goes to the chained media-information hook.
//
// Threads: any thread; the stream is reached through the shared stream wrapper.
#pragma once

#include <cstdint>
#include <string>

#include "base/streams/mvStream.h"
#include "media/audio/WaveOutDevice.h"

namespace sp {

// Decoder kinds of TMediaInfo::Kind.
enum : uint8_t {
  kMediaOther = 0,
  kMediaPcmWave = 1,
  kMediaAdpcmWave = 2,
  kMediaFloatWave = 3,
  kMediaMpeg = 4,
  kMediaOgg = 6,
  kMediaAdts = 8,
  kMediaComposite = 9,
  kMediaWrapper = 10,
};

struct TMediaInfo {
  int32_t DataOffset = 0;
  int32_t DataSize = 0;
  // Milliseconds.
  int32_t Duration = 0;
  // MPEG: the audio bytes' playing time at the header's bit rate, in milliseconds.
  int32_t BitRateDuration = 0;
  // MPEG: the largest frame length seen.
  int32_t MaxFrameLength = 0;
  // MPEG: milliseconds per frame.
  double MsPerFrame = 0;
  // 1 when MPEG data was found inside a RIFF file.
  uint8_t InRiff = 0;
  uint8_t Kind = kMediaOther;
  TWaveFormatEx WaveFormat;
  // ADPCM: the 32 bytes of format data that follow the extra-size field.
  uint8_t ExtraFormat[32] = {};
  // MPEG: -1 when the stream carries a VBR header.
  int32_t Vbr = 0;
};

namespace MediaInfoExtractor3 {
// Asked for streams that the built-in readers do not take; nil until a decoder unit installs
// itself. Each installer keeps the previous value and hands on what it does not serve.
using TGetMediaInfoFunc = bool (*)(TStream* stream, const std::u16string& name, TMediaInfo& info);
extern TGetMediaInfoFunc GETMEDIAINFOFUNC;
}  // namespace MediaInfoExtractor3

class TMediaInfoExtractor {
public:
  // Zeroes the info; "RIFF" streams go to the RIFF reader (then the hook when it refuses), names
  // ending in ".mp3", ".mp2" or ".mp1" (any case) to the MPEG reader, the rest to the hook.
  static bool GETMEDIAINFO(TStream* stream, const std::u16string& name, TMediaInfo& info);
};

}  // namespace sp
