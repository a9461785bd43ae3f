/*
 * Decodes through libsndfile instead of reading raw PCM. CONVERTBUFFER ignores its argument, has
 * TAudioConverter fill Decoded with 16-bit frames, and passes that to the base class, which
 * resamples if needed and advances Position. NextPacket mirrors the file's own read position, so
 * the two must move together: FILLBUFFER advances both, and a seek goes through RESET.
 */
#include "media/convert/macWavConverters.h"

#include <cmath>
#include <cstring>

namespace sp {

TAudioConverter::TAudioConverter(TStreamAudioFile* file)
    : Lock(new TSafeCriticalSection), File(file) {}

void TAudioConverter::DISPOSE() {
  Lock.Reset();
  TRefObject::DISPOSE();
}

int64_t TAudioConverter::FILLBUFFER(uint8_t* out, int64_t bytes, int64_t& nextPacket) {
  TCriticalSectionHold hold(*Lock);
  int64_t frameBytes = int64_t{File->Channels()} * 2;
  // Whole frames only, and none past the end: 4096 bytes of stereo ask for 1024 frames, but with
  // 100 left for 100, giving 400 bytes.
  int64_t frames = std::min(bytes / frameBytes, File->PacketCount() - nextPacket);
  if (frames <= 0) return 0;
  int64_t got = File->READFRAMES(reinterpret_cast<int16_t*>(out), frames);
  if (got <= 0) return 0;
  nextPacket += got;
  return got * frameBytes;
}

bool TAudioConverter::RESET(int64_t packet) {
  TCriticalSectionHold hold(*Lock);
  ++ResetCount;
  return File->SEEKFRAME(packet);
}

TMacWavConverter::TMacWavConverter(TStream* stream, const std::u16string& name)
    : TWavConverter(stream), Name(name) {}

void TMacWavConverter::DISPOSE() {
  // Converter reads through File, so it is let go first.
  Converter.Reset();
  File.Reset();
  Decoded.Reset();
  TWavConverter::DISPOSE();
}

bool TMacWavConverter::INITIALIZE(const TMediaInfo& info) {
  TWavConverter::INITIALIZE(info);
  File.Reset(new TStreamAudioFile(Stream, false));
  if (!File->GetIsOpen()) return false;
  // What libsndfile delivers, whatever the file stores.
  TWaveFormatEx decoded = PcmFormat(static_cast<uint16_t>(File->Channels()),
                                    static_cast<uint32_t>(File->SampleRate()));
  // The format the media information promised: PCM as it stands, anything else (float, 24 or
  // 32 bits, compressed) the output format.
  const TWaveFormatEx& promised = info.WaveFormat;
  bool plainPcm = promised.wFormatTag == 1 &&
                  (promised.wBitsPerSample == 8 || promised.wBitsPerSample == 16) &&
                  (promised.nChannels == 1 || promised.nChannels == 2);
  // Six-channel 16-bit PCM, for example, fails the channel test and goes out as DEFWAVEFORMAT.
  TWaveFormatEx target = plainPcm ? promised : DEFWAVEFORMAT;
  target.cbSize = 0;
  // SETRESAMPLEFORMAT takes its source format from Input, so this must be set before it.
  Input->Format = decoded;
  Output->Format = decoded;
  Resampler.reset();
  if (!SameWaveFormat(decoded, target)) {
    SETRESAMPLEFORMAT(target);
    // The order survives the SETUP that each seek repeats, so setting it once is enough.
    Resampler->SETFOLDORDER(File->FoldOrder());
  }
  Converter.Reset(new TAudioConverter(File.get()));
  Decoded.Reset(new TLocalBuffer);
  Decoded->Format = decoded;
  Decoded->ADDDATA(ReadBlock);
  NextPacket = 0;
  PacketsPerMs = File->SampleRate() / 1000.0;
  Position = 0;
  return true;
}

bool TMacWavConverter::CONVERTBUFFER(TLocalBuffer*) {
  if (!Converter) return false;
  Decoded->SetCount(0);
  std::memset(Decoded->GETDATA(), 0, static_cast<size_t>(Decoded->Capacity()));
  int64_t got = Converter->FILLBUFFER(Decoded->GETDATA(), Decoded->Capacity(), NextPacket);
  // At the end of the file this makes FILLOUTBUFFER pad with silence and answer false, even when
  // data came before it.
  if (got <= 0) return false;
  Decoded->SetCount(got);
  return TWavConverter::CONVERTBUFFER(Decoded.get());
}

void TMacWavConverter::SETPOSITION(double ms) {
  // The base INITIALIZE calls this before Converter exists.
  if (!Converter) {
    TWavConverter::SETPOSITION(ms);
    return;
  }
  EmptyBuffers();
  int64_t packet = std::llround(ms * PacketsPerMs);
  packet = std::clamp<int64_t>(packet, 0, File->PacketCount());
  // Moving can be costly, as a file of unknown length is read again from its start to go back.
  if (packet != NextPacket) {
    Converter->RESET(packet);
    NextPacket = packet;
  }
  // Taken from the rounded packet, not from ms: at 44.1 packets per ms, 10.01 ms becomes packet
  // 441 and Position 10.
  Position = packet / PacketsPerMs;
}

namespace macWavConverters {

TWavConverter* ALLOCMACWAVCONVERTER(TStream* stream, const std::u16string& name,
                                    const TMediaInfo& info) {
  // The wrapper library's items have no other decoder; its converter comes with its binding.
  if (info.Kind == kMediaWrapper) return nullptr;
  // The reference frees the converter when INITIALIZE fails; Detach hands it to the caller.
  TRef<TMacWavConverter> converter(new TMacWavConverter(stream, name));
  if (!converter->INITIALIZE(info)) return nullptr;
  return converter.Detach();
}

void InitUnit() { WavConverter::ALLOCWAVCONVERTER = ALLOCMACWAVCONVERTER; }
void DoneUnit() { WavConverter::ALLOCWAVCONVERTER = nullptr; }

}  // namespace macWavConverters
}  // namespace sp
