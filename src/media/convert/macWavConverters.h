// The decoder of every format libsndfile reads (WAVE in all its codings, MPEG audio, AIFF, FLAC,
// ...): frames come as 16-bit PCM with the file's channels and rate and are resampled to the
// format the media information gave.
//
// Threads: a converter is used by one thread at a time; TAudioConverter's lock guards its file.
#pragma once

#include <string>

#include "base/threads/wpThreads2.h"
#include "media/convert/WavConverter.h"
#include "media/convert/macAudioUtils.h"

namespace sp {

// Pulls frames from the audio file, one frame a packet.
class TAudioConverter : public TRefObject {
public:
  explicit TAudioConverter(TStreamAudioFile* file);
  // Decodes up to `bytes` bytes of whole 16-bit frames from `nextPacket` on; answers the bytes
  // and advances nextPacket by the frames read (none once it reaches the packet count).
  int64_t FILLBUFFER(uint8_t* out, int64_t bytes, int64_t& nextPacket);
  // Moves the file to the packet; counted, so that callers can see it happen.
  bool RESET(int64_t packet);
  int32_t GetResetCount() const { return ResetCount; }

protected:
  void DISPOSE() override;

private:
  TRef<TSafeCriticalSection> Lock;
  TStreamAudioFile* File;
  int32_t ResetCount = 0;
};

class TMacWavConverter : public TWavConverter {
public:
  TMacWavConverter(TStream* stream, const std::u16string& name);
  // False when libsndfile cannot open the stream.
  bool INITIALIZE(const TMediaInfo& info) override;
  // Decodes one read block; false when nothing more came (the end of the stream).
  bool CONVERTBUFFER(TLocalBuffer* input) override;
  bool READBUFFER() override { return true; }
  // Goes to the packet of that time; the converter is reset only when that is not the next one.
  void SETPOSITION(double ms) override;

  TAudioConverter* GetConverter() const { return Converter.get(); }
  int64_t GetNextPacket() const { return NextPacket; }

protected:
  void DISPOSE() override;

private:
  std::u16string Name;
  TRef<TStreamAudioFile> File;
  TRef<TAudioConverter> Converter;
  TRef<TLocalBuffer> Decoded;
  int64_t NextPacket = 0;
  double PacketsPerMs = 0;
};

namespace macWavConverters {
// The allocator for everything that is not Ogg or the wrapper's.
TWavConverter* ALLOCMACWAVCONVERTER(TStream* stream, const std::u16string& name,
                                    const TMediaInfo& info);
void InitUnit();
void DoneUnit();
}  // namespace macWavConverters

}  // namespace sp
