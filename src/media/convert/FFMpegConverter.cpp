/*
 * Plays the sound of media that the video wrapper library opens. InitUnit puts
 * ALLOCFFMPEGCONVERTER in front of the allocator chain; media of kind kMediaWrapper gets a
 * converter that pulls decoded audio from the library and passes it to the base class, which
 * brings it to DEFWAVEFORMAT. The binding in GLOBAL_FFMPEGDLL gates converters and serves the
 * probe, while each converter also acquires a binding of its own and releases it in DISPOSE.
 */
#include "media/convert/FFMpegConverter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include "media/audio/WaveOutDevice.h"
#include "media/streams/MusicTypes.h"

namespace sp {

namespace {

WavConverter::TAllocWavConverter gPreviousAllocator = nullptr;

// The load FFMPEGINITIALIZEONUSE put off; guards its own two fields and the global's first write.
std::mutex gDeferredLock;
bool gDeferred = false;
std::u16string gDeferredPath;

// The shared binding, loaded now when its load was put off.
TFFMpegDll* SharedDll() {
  std::lock_guard hold(gDeferredLock);
  // The flag is cleared before the load, so a failed deferred load is not repeated. The lock is
  // already held here, so FFMPEGINITIALIZE must not take it.
  if (std::exchange(gDeferred, false)) FFMpegConverter::FFMPEGINITIALIZE(gDeferredPath);
  return FFMpegConverter::GLOBAL_FFMPEGDLL;
}

}  // namespace

TFFMpegConverter::TFFMpegConverter(TStream* stream, const std::u16string& name)
    : TWavConverter(stream),
      Name(name),
      AudioIndex(MusicTypes::GETAUDIOSTREAMINDEXFROMFILENAME(name)) {
  ReadBlock = 4096;
}

// Also has to cope with an INITIALIZE that stopped halfway, hence the separate checks. The order
// matters: audio stream, file, binding, and only then the base class, because the open file reads
// through Stream.
void TFFMpegConverter::DISPOSE() {
  if (Dll) {
    if (Data && AudioOpen) Dll->CLOSEAUDIOSTREAM(Data);
    if (Data) Dll->CLOSEFILE(Data);
    Data = nullptr;
    FFMpegDll::RELEASEVIDDLL(Dll);
  }
  Decoded.Reset();
  TWavConverter::DISPOSE();
}

bool TFFMpegConverter::INITIALIZE(const TMediaInfo& info) {
  TWavConverter::INITIALIZE(info);
  // A converter that already has a binding refuses a second INITIALIZE.
  if (!SharedDll() || Dll) return false;
  try {
    Dll = FFMpegDll::GETVIDDLL(u"");
  } catch (...) {
    return false;
  }
  Data = Dll->OPENSTREAM(MusicTypes::GETRIGHTFILENAME(Name), Stream);
  if (!Data) return false;
  if (!Data->HasAudio) {
    Dll->CLOSEFILE(Data);
    Data = nullptr;
    return false;
  }
  TAudioInfo audio{};
  Dll->GETAUDIOINFO(Data, AudioIndex, audio);
  AudioOpen = Dll->OPENAUDIOSTREAM(Data, AudioIndex) > 0;
  if (!AudioOpen || audio.SampleRate <= 0 || audio.Channels <= 0) return false;
  // A reported depth below 8 bits is taken as 16: 0 becomes 16, while 24 stays 24.
  uint16_t bits = static_cast<uint16_t>(audio.BitsPerSample < 8 ? 16 : audio.BitsPerSample);
  TWaveFormatEx decoded = PcmFormat(static_cast<uint16_t>(audio.Channels),
                                    static_cast<uint32_t>(audio.SampleRate), bits);
  Input->Format = decoded;
  Output->Format = decoded;
  Resampler.reset();
  if (!SameWaveFormat(decoded, DEFWAVEFORMAT)) {
    SETRESAMPLEFORMAT(DEFWAVEFORMAT);
    // The library hands six channels on in its own (the WAVE) order.
    Resampler->SETFOLDORDER(kWaveFoldOrder);
  }
  Decoded.Reset(new TLocalBuffer);
  Decoded->Format = decoded;
  Decoded->ADDDATA(ReadBlock);
  Position = 0;
  return true;
}

// The argument is ignored, since the library reads the stream itself. Zero or a negative result
// ends the sound.
bool TFFMpegConverter::CONVERTBUFFER(TLocalBuffer*) {
  if (!Data || !AudioOpen) return false;
  int32_t got = Dll->GETNEXTAUDIOFRAME(Data);
  if (got <= 0) return false;
  // Appended: a partial sample frame left by the resampler waits for the rest of its bytes.
  Decoded->ADDDATAIFNEED(got);
  std::memcpy(Decoded->GETDATAEND(), Data->AudioBuffer, static_cast<size_t>(got));
  Decoded->Grow(got);
  return TWavConverter::CONVERTBUFFER(Decoded.get());
}

void TFFMpegConverter::SETPOSITION(double ms) {
  if (!Data || !AudioOpen) {
    TWavConverter::SETPOSITION(ms);
    return;
  }
  // Leftover bytes from the old position must go, or a partial frame would be joined to the first
  // bytes after the seek.
  EmptyBuffers();
  Decoded->SetCount(0);
  Dll->AUDIOSEEK(Data, ms);
  Position = ms;
}

namespace FFMpegConverter {

TFFMpegDll* GLOBAL_FFMPEGDLL = nullptr;

bool FFMPEGINITIALIZE(const std::u16string& path) {
  if (!GLOBAL_FFMPEGDLL) {
    try {
      GLOBAL_FFMPEGDLL = FFMpegDll::GETVIDDLL(path);
    } catch (...) {
      GLOBAL_FFMPEGDLL = nullptr;
    }
  }
  // A failure leaves the pointer null, so a later direct call tries again; once loaded, a
  // different path has no effect.
  return GLOBAL_FFMPEGDLL != nullptr;
}

void FFMPEGINITIALIZEONUSE(const std::u16string& path) {
  std::lock_guard hold(gDeferredLock);
  gDeferred = !GLOBAL_FFMPEGDLL;
  gDeferredPath = path;
}

void FFMPEGFINALIZE() {
  {
    std::lock_guard hold(gDeferredLock);
    gDeferred = false;
  }
  if (GLOBAL_FFMPEGDLL) FFMpegDll::RELEASEVIDDLL(GLOBAL_FFMPEGDLL);
}

TWavConverter* ALLOCFFMPEGCONVERTER(TStream* stream, const std::u16string& name,
                                    const TMediaInfo& info) {
  if (info.Kind != kMediaWrapper)
    return gPreviousAllocator ? gPreviousAllocator(stream, name, info) : nullptr;
  if (!SharedDll()) return nullptr;
  // The reference drops the converter if INITIALIZE fails; Detach hands it to the caller on
  // success.
  TRef<TFFMpegConverter> converter(new TFFMpegConverter(stream, name));
  if (!converter->INITIALIZE(info)) return nullptr;
  return converter.Detach();
}

bool GETWRAPPERMEDIAINFO(TStream* stream, const std::u16string& name, TMediaInfo& info) {
  if (!stream) return false;
  TFFMpegDll* dll = SharedDll();
  if (!dll) return false;
  // The appended letters keep the library from trusting the extension.
  PVideoData data = dll->OPENSTREAM(MusicTypes::GETRIGHTFILENAME(name) + u"qwe", stream);
  if (!data) return false;
  info.Kind = kMediaWrapper;
  TAudioInfo audio{};
  dll->GETAUDIOINFO(data, MusicTypes::GETAUDIOSTREAMINDEXFROMFILENAME(name), audio);
  // Divided by 1000 and rounded half away from zero, so 2500 gives 3; larger results stop at the
  // 32-bit maximum.
  info.Duration = static_cast<int32_t>(std::min<int64_t>(
      std::llround(static_cast<double>(data->Duration) / 1000.0),
      std::numeric_limits<int32_t>::max()));
  // Reports the format after resampling, not the file's own.
  info.WaveFormat = DEFWAVEFORMAT;
  dll->CLOSEFILE(data);
  return true;
}

void InitUnit() {
  // Run once before DoneUnit: a second call would save this allocator as its own predecessor, and
  // other kinds would recurse endlessly.
  gPreviousAllocator = WavConverter::ALLOCWAVCONVERTER;
  WavConverter::ALLOCWAVCONVERTER = ALLOCFFMPEGCONVERTER;
}

void DoneUnit() {
  FFMPEGFINALIZE();
  WavConverter::ALLOCWAVCONVERTER = gPreviousAllocator;
  gPreviousAllocator = nullptr;
}

}  // namespace FFMpegConverter

}  // namespace sp
