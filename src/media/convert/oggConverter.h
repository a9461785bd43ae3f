// Ogg Vorbis through libvorbisfile: the decoder, its allocator and its media information. The
// decoded PCM carries the stream's own channels and rate and is converted to the output format.
//
// Threads: a converter is used by one thread at a time.
#pragma once

#include <string>

#include "media/convert/WavConverter.h"

namespace sp {

// A vorbisfile over a media stream, reading at its own position through the stream wrapper.
class TOggVorbisFile : public TRefObject {
public:
  TOggVorbisFile(TStream* stream, bool ownsStream);
  // Test-opens and then fully opens the stream; false when it holds no Vorbis.
  bool OPEN();
  bool GetOpened() const { return Opened; }
  int32_t Channels() const;
  int32_t Rate() const;
  // Seconds, and the stream's raw bytes.
  double TOTALTIME();
  int64_t RAWTOTAL();
  // Decodes up to `bytes` bytes of 16-bit little-endian PCM, all of one link of a chained
  // stream; libvorbisfile's answer. `link` is the link they came from.
  long DECODE(uint8_t* out, int32_t bytes, int& link);
  // The format of a link's PCM.
  TWaveFormatEx LinkFormat(int link) const;
  bool TIMESEEK(double seconds);

  // The callbacks' work.
  size_t ReadBytes(void* ptr, size_t size, size_t count);
  int SeekTo(int64_t offset, int whence);
  long Tell() const { return static_cast<long>(Position); }

protected:
  void DISPOSE() override;

private:
  TStream* Stream;
  bool OwnsStream;
  bool Opened = false;
  bool Tested = false;
  int64_t Position = 0;
  // Where the Ogg pages end: the stream's size, or less when something else follows them.
  int64_t DataEnd = 0;
  void* State;  // OggVorbis_File

  // The end of the Ogg pages when the stream's last 64 KiB hold no page; otherwise its size.
  int64_t FINDDATAEND();
};

class TOggConverter : public TWavConverter {
public:
  explicit TOggConverter(TStream* stream);
  bool INITIALIZE(const TMediaInfo& info) override;
  bool CONVERTBUFFER(TLocalBuffer* input) override;
  bool READBUFFER() override { return true; }
  void SETPOSITION(double ms) override;

protected:
  void DISPOSE() override;

private:
  // A chained stream's links may differ in rate and channels: each is converted from its own.
  void FollowLinkFormat(int link);

  TRef<TOggVorbisFile> Vorbis;
  TRef<TLocalBuffer> Decoded;
  int Link = -1;
};

namespace oggConverter {
// Kind 6 gets a TOggConverter; the rest goes to the previous allocator.
TWavConverter* ALLOCOGGCONVERTER(TStream* stream, const std::u16string& name,
                                 const TMediaInfo& info);
// Kind 6 for a stream that libvorbisfile opens; otherwise false.
bool GETOGGMEDIAINFO(TStream* stream, const std::u16string& name, TMediaInfo& info);
// Installs the media-information hook (asked last) and the allocator (asked first).
void InitUnit();
void DoneUnit();
}  // namespace oggConverter

}  // namespace sp
