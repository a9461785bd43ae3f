// An audio file opened by libsndfile over a media stream (through the shared stream wrapper):
// its container type, its format and its frames as 16-bit PCM. A frame is a packet here.
//
// Threads: one caller at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "base/streams/mvStream.h"
#include "media/convert/PcmResampler.h"

namespace sp {

class TStreamAudioFile : public TRefObject {
public:
  // Container types of FILETYPE.
  enum TFileType { kNone, kWave, kMpeg, kOgg, kOther };

  // Opens the stream from its start; GetIsOpen says whether libsndfile took it (never for Ogg
  // streams; FILETYPE still names Ogg Vorbis without pictures, and gives kNone for other Ogg
  // streams). With ownsStream the stream is freed with the file.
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
  // Where the channels of a six-channel file lie, from the file's channel map (the WAVE channel
  // mask) where it has one, else the WAVE order.
  const TFoldOrder& FoldOrder() const { return SixChannelOrder; }

protected:
  void DISPOSE() override;

private:
  // Opens the stream again from its start (unbounded: with the length taken as unknown); false,
  // with no file open, when libsndfile no longer takes it as before.
  bool REOPEN(bool unbounded);

  TStream* Stream;
  bool OwnsStream;
  void* File = nullptr;  // SNDFILE*
  // The stream is Ogg Vorbis without pictures: left to the Ogg decoder, not opened here.
  bool OggVorbis = false;
  int32_t Format = 0;
  int32_t ChannelCount = 0;
  int32_t Rate = 0;
  int64_t Frames = 0;
  // Floating-point data and MPEG audio are read as floats and clipped here: libsndfile would
  // otherwise give near silence, scale to the file's own peak, or wrap MPEG's overshoots round.
  bool ReadAsFloat = false;
  bool Mpeg = false;
  // Read without libsndfile's length (which cannot seek), and the frames read so far.
  bool Unbounded = false;
  int64_t ReadFrames = 0;
  TFoldOrder SixChannelOrder = kWaveFoldOrder;
  std::vector<float> FloatBlock;
};

}  // namespace sp
