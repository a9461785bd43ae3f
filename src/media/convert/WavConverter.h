// The wave converter: the base of every decoder of the audio side. It turns a media stream into
// PCM in a FIFO of bytes on demand (reading plain RIFF PCM itself), resamples to a chosen output
// format, keeps the play position and pads the end of a stream with silence.
//
// Threads: a converter is used by one thread at a time; its stream is reached through the shared
// stream wrapper.
#pragma once

#include "base/core/Hooks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/streams/mvStream.h"
#include "media/convert/PcmResampler.h"
#include "media/info/MediaInfoExtractor3.h"

namespace sp {

// A FIFO of PCM bytes in one format, with room that grows on request.
class TLocalBuffer : public TRefObject {
public:
  TWaveFormatEx Format;

  // Grows the room by n bytes.
  void ADDDATA(int64_t n);
  // Grows the room so that n bytes are free.
  void ADDDATAIFNEED(int64_t n);
  int64_t GETEMPTYLENGTH() const { return Capacity() - Count; }
  uint8_t* GETDATA() { return Data.data(); }
  uint8_t* GETDATAEND() { return Data.data() + Count; }
  int64_t GetCount() const { return Count; }
  int64_t Capacity() const { return static_cast<int64_t>(Data.size()); }
  // Marks n more bytes after the held ones as held (they were written at GETDATAEND).
  void Grow(int64_t n) { Count = std::min(Count + n, Capacity()); }
  void SetCount(int64_t n) { Count = std::clamp<int64_t>(n, 0, Capacity()); }
  // Removes min(n, count) bytes from the front.
  void DELETEDATA(int64_t n);
  // Appends what fits of the stream up to endPosition; true when at least one byte came.
  bool READ(TStream* stream, int64_t endPosition);
  // Moves all of the other buffer's bytes to this one's end; reports and answers false when they
  // do not fit.
  bool READ2(TLocalBuffer* other);

private:
  std::vector<uint8_t> Data;
  int64_t Count = 0;
};

class TWavConverter : public TRefObject {
public:
  // The stream stays its owner's; it must outlive the converter.
  explicit TWavConverter(TStream* stream);

  virtual void SETPOSITION(double ms);
  virtual bool CONVERTBUFFER(TLocalBuffer* input);
  virtual bool READBUFFER();
  virtual bool INITIALIZE(const TMediaInfo& info);
  // Brings the output buffer to n bytes: decoded data as far as there is any, silence after it.
  // True when the data filled it; at the end of the input, true only when data came before the
  // silence; false when a decoder's conversion failed (at the end of its stream).
  virtual bool FILLOUTBUFFER(int64_t n);

  // Creates the resampler once; later output goes out in this format.
  void SETRESAMPLEFORMAT(const TWaveFormatEx& format);

  TLocalBuffer* GetOutput() const { return Output.get(); }
  TLocalBuffer* GetInput() const { return Input.get(); }
  double GetPosition() const { return Position; }
  const TMediaInfo& GetInfo() const { return Info; }
  // The format of what FILLOUTBUFFER delivers.
  const TWaveFormatEx& GetOutFormat() const { return Output->Format; }
  int32_t GetReadBlock() const { return ReadBlock; }

protected:
  void DISPOSE() override;
  void EmptyBuffers();

  TStream* Stream;
  TMediaInfo Info;
  std::unique_ptr<TPcmResampler> Resampler;
  TRef<TLocalBuffer> Input;
  TRef<TLocalBuffer> Output;
  double Position = 0;
  int32_t ReadBlock = 4096;
};

class TMusicPlayer;

namespace WavConverter {
// Makes the decoder of a composite sound, which has no stream; nil until the composite decoder
// unit installs it.
using TAllocCompositeConverter = TWavConverter* (*)(TMusicPlayer* player, const std::u16string& name,
                                                    const TMediaInfo& info);
extern THook<TAllocCompositeConverter> ALLOCCOMPOSITECONVERTER;
// Picks the decoder for a stream from its media information; nil when none can open it. Each
// installer keeps the previous value and hands on what it does not serve.
using TAllocWavConverter = TWavConverter* (*)(TStream* stream, const std::u16string& name,
                                              const TMediaInfo& info);
extern THook<TAllocWavConverter> ALLOCWAVCONVERTER;
}  // namespace WavConverter

}  // namespace sp
