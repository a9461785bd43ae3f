// The MPEG audio reader of the media information (MPEG-1, 2 and 2.5, layers I to III): finds the
// first frame that a second frame follows, reads VBR headers and ID3 tags, and works out the
// duration and the PCM the stream decodes to.
//
// Threads: any thread.
#pragma once

#include <cstdint>

#include "media/info/MediaInfoExtractor3.h"

namespace sp {

class TStreamWindow;

// One decoded four-byte frame header.
struct TMpegHeader {
  int Version = 0;  // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
  int Layer = 0;    // 1, 2 or 3
  int BitRate = 0;  // kbit/s
  int SampleRate = 0;
  int Padding = 0;
  int Mode = 0;  // 3 is mono
  // Bytes of the whole frame.
  int FrameLength() const;
  // PCM frames a frame decodes to.
  int SamplesPerFrame() const;
  int Channels() const { return Mode == 3 ? 1 : 2; }
};

class TMpegInfo {
public:
  // Decodes the header bytes; false when they are no valid header.
  static bool PARSEHEADER(const uint8_t* bytes, TMpegHeader& header);
  // bitRate in bits per second, 0 to take the headers' own.
  static bool GETMEDIAINFO(TStream* stream, TMediaInfo& info, int32_t bitRate);
  // The PCM frames of the stream's MPEG frames, counted header by header; -1 when the stream has
  // a VBR header (whose count holds) or no MPEG frames. Leaves the stream's position as it was.
  static int64_t COUNTPCMFRAMES(TStream* stream);
  // The same on the bytes [start, end) of the stream (MPEG data inside a RIFF file).
  static bool GETMEDIAINFORANGE(TStreamWindow& window, int64_t start, int64_t end,
                                TMediaInfo& info, int32_t bitRate);
};

}  // namespace sp
