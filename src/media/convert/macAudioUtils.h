// An audio file opened by libsndfile over a media stream (through the shared stream wrapper):
// its container type, its format and its frames as 16-bit PCM. A frame is a packet here.
//
// Threads: one caller at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "base/streams/mvStream.h"

namespace sp {

class TStreamAudioFile : public TRefObject {
public:
  // Container types of FILETYPE.
  enum TFileType { kNone, kWave, kMpeg, kOgg, kOther };

  // Opens the stream from its start; GetIsOpen says whether libsndfile took it (never for Ogg
  // streams). With ownsStream
  // the stream is freed with the file.
  TStreamAudioFile(TStream* stream, bool ownsStream);
  bool GetIsOpen() const { return File != nullptr; }
  TFileType FILETYPE() const;
  int32_t Channels() const;
  int32_t SampleRate() const;
  // Frames in the file.
  int64_t PacketCount() const;
  // Reads up to `frames` frames as interleaved 16-bit PCM; answers the frames read.
  int64_t READFRAMES(int16_t* out, int64_t frames);
  // Moves to the frame; false when libsndfile cannot.
  bool SEEKFRAME(int64_t frame);

protected:
  void DISPOSE() override;

private:
  TStream* Stream;
  bool OwnsStream;
  void* File = nullptr;  // SNDFILE*
  int32_t Format = 0;
  int32_t ChannelCount = 0;
  int32_t Rate = 0;
  int64_t Frames = 0;
  // Floating-point data is read as floats and scaled here: libsndfile would otherwise give near
  // silence or scale to the file's own peak.
  bool ReadAsFloat = false;
  std::vector<float> FloatBlock;
};

}  // namespace sp
