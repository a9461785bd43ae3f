/*
 * Fills an output FIFO with PCM from a stream. FILLOUTBUFFER repeats two overridable steps until
 * enough bytes are held: READBUFFER appends stream bytes to Input, and CONVERTBUFFER moves or
 * resamples them into Output and advances Position. INITIALIZE has to run first, because it gives
 * both buffers their format and room. A seek empties both buffers, so nothing from the old place
 * is delivered at the new one.
 */
#include "media/convert/WavConverter.h"

#include <cmath>
#include <cstring>

#include "media/streams/MusicTypes.h"

namespace sp {

namespace WavConverter {
THook<TAllocWavConverter> ALLOCWAVCONVERTER = nullptr;
THook<TAllocCompositeConverter> ALLOCCOMPOSITECONVERTER = nullptr;
}  // namespace WavConverter

void TLocalBuffer::ADDDATA(int64_t n) {
  if (n > 0) Data.resize(Data.size() + static_cast<size_t>(n));
}

void TLocalBuffer::ADDDATAIFNEED(int64_t n) {
  if (GETEMPTYLENGTH() < n) ADDDATA(n - GETEMPTYLENGTH());
}

void TLocalBuffer::DELETEDATA(int64_t n) {
  n = std::clamp<int64_t>(n, 0, Count);
  if (n == 0) return;
  std::memmove(Data.data(), Data.data() + n, static_cast<size_t>(Count - n));
  Count -= n;
}

bool TLocalBuffer::READ(TStream* stream, int64_t endPosition) {
  int64_t left = endPosition - MusicTypes::STREAMWRAPPER->GETPOINTER(stream);
  int64_t want = std::min(GETEMPTYLENGTH(), left);
  if (want <= 0) return false;
  int64_t got = MusicTypes::STREAMWRAPPER->READ(stream, GETDATAEND(), want);
  Count += got;
  return got > 0;
}

bool TLocalBuffer::READ2(TLocalBuffer* other) {
  if (!SP_ASSERT(other->Count <= GETEMPTYLENGTH(), "TLocalBuffer.Read2: no room")) return false;
  std::memcpy(GETDATAEND(), other->GETDATA(), static_cast<size_t>(other->Count));
  Count += other->Count;
  other->Count = 0;
  return true;
}

TWavConverter::TWavConverter(TStream* stream)
    : Stream(stream), Input(new TLocalBuffer), Output(new TLocalBuffer) {}

void TWavConverter::DISPOSE() {
  Input.Reset();
  Output.Reset();
  Resampler.reset();
  TRefObject::DISPOSE();
}

bool TWavConverter::INITIALIZE(const TMediaInfo& info) {
  // 12288 bytes are 4096 three-byte samples, so a block holds whole mono or stereo 24-bit frames;
  // 4096 is not divisible by 3.
  ReadBlock = info.WaveFormat.wBitsPerSample == 24 ? 12288 : 4096;
  Input->Format = info.WaveFormat;
  Output->Format = info.WaveFormat;
  Input->ADDDATA(ReadBlock);
  Output->ADDDATA(ReadBlock);
  Info = info;
  SETPOSITION(0);
  if (info.Kind == kMediaFloatWave || info.WaveFormat.wBitsPerSample == 24 ||
      info.WaveFormat.wBitsPerSample == 32)
    SETRESAMPLEFORMAT(DEFWAVEFORMAT);
  return true;
}

void TWavConverter::SETRESAMPLEFORMAT(const TWaveFormatEx& format) {
  if (!Resampler) Resampler = std::make_unique<TPcmResampler>();
  Resampler->SETUP(Input->Format, format);
  Output->Format = format;
}

void TWavConverter::EmptyBuffers() {
  Input->SetCount(0);
  Output->SetCount(0);
  // The resampler's history and phase belong to the samples before the jump, so it starts a new
  // stream.
  if (Resampler) Resampler->SETUP(Input->Format, Output->Format);
}

void TWavConverter::SETPOSITION(double ms) {
  EmptyBuffers();
  const TWaveFormatEx& f = Info.WaveFormat;
  if (f.nBlockAlign != 0 && f.nAvgBytesPerSec != 0) {
    int64_t bytes = std::llround(ms / 1000.0 * f.nAvgBytesPerSec);
    // Stays on a frame boundary, or the channels would be read out of step. At 176400 bytes per
    // second and 4-byte frames, 10.01 ms gives 1766, cut to 1764.
    bytes -= bytes % f.nBlockAlign;
    if (bytes < 0) bytes = 0;
    if (Stream) MusicTypes::STREAMWRAPPER->SETPOINTER(Stream, Info.DataOffset + bytes, 0);
  }
  Position = ms;
}

bool TWavConverter::READBUFFER() {
  return Input->READ(Stream, int64_t{Info.DataOffset} + Info.DataSize);
}

bool TWavConverter::CONVERTBUFFER(TLocalBuffer* input) {
  int64_t produced;
  if (!Resampler || SameWaveFormat(input->Format, Resampler->GetOutFormat())) {
    produced = input->GetCount();
    Output->ADDDATAIFNEED(produced);
    Output->READ2(input);
  } else {
    // Only whole frames are resampled; a partial one waits for the rest of its bytes.
    int64_t take = Resampler->ConsumedBytes(input->GetCount());
    // Asked before RESAMPLE, which changes the state this size depends on. The room must also
    // exist before GETDATAEND is taken, since growing may move the storage.
    produced = Resampler->GETOUTBUFFERSIZE(take);
    Output->ADDDATAIFNEED(produced);
    produced = Resampler->RESAMPLE(input->GETDATA(), take, Output->GETDATAEND());
    Output->Grow(produced);
    input->DELETEDATA(take);
  }
  // Position is the time at the end of Output, including bytes not yet taken from it; 17640 bytes
  // at 176400 per second add 100 ms.
  if (Output->Format.nAvgBytesPerSec != 0)
    Position += static_cast<double>(produced) * 1000.0 / Output->Format.nAvgBytesPerSec;
  return true;
}

bool TWavConverter::FILLOUTBUFFER(int64_t n) {
  bool readEnded = false;
  bool convertFailed = false;
  while (Output->GetCount() < n) {
    if (!READBUFFER()) {
      readEnded = true;
      break;
    }
    if (!CONVERTBUFFER(Input.get())) {
      convertFailed = true;
      break;
    }
  }
  if (!readEnded && !convertFailed) return true;
  bool hadData = Output->GetCount() > 0;
  Output->ADDDATAIFNEED(n - Output->GetCount());
  int64_t held = Output->GetCount();
  if (held < n) {
    // Eight-bit PCM is unsigned with its midpoint at 128. This padding does not advance Position.
    std::memset(Output->GETDATAEND(), Output->Format.wBitsPerSample == 8 ? 128 : 0,
                static_cast<size_t>(n - held));
    Output->SetCount(n);
  }
  // With n at 4096 and 1000 bytes held when reading ends, 3096 bytes of silence follow and the
  // answer is true; with none held it is false.
  return readEnded ? hadData : false;
}

}  // namespace sp
