// The decoder of the sound of files the video wrapper library opens (video clips and the audio
// formats only it reads), its allocator and its media-information probe.
//
// Threads: FFMPEGINITIALIZE, FFMPEGINITIALIZEONUSE and FFMPEGFINALIZE run at start-up and
// shut-down only; the deferred load runs on whichever thread first needs the binding, under a
// lock; a converter is used by one thread at a time.
#pragma once

#include <string>

#include "media/convert/WavConverter.h"
#include "media/video/FFMpegDll.h"

namespace sp {

class TFFMpegConverter : public TWavConverter {
public:
  TFFMpegConverter(TStream* stream, const std::u16string& name);
  // False without the shared binding, or when the file has no audio stream it can open.
  bool INITIALIZE(const TMediaInfo& info) override;
  // Decodes the next piece of the audio stream; false at its end.
  bool CONVERTBUFFER(TLocalBuffer* input) override;
  bool READBUFFER() override { return true; }
  void SETPOSITION(double ms) override;

protected:
  void DISPOSE() override;

private:
  std::u16string Name;
  int32_t AudioIndex;
  TFFMpegDll* Dll = nullptr;
  PVideoData Data = nullptr;
  bool AudioOpen = false;
  TRef<TLocalBuffer> Decoded;
};

namespace FFMpegConverter {

// The binding loaded by FFMPEGINITIALIZE, nil when it failed or was not asked.
extern TFFMpegDll* GLOBAL_FFMPEGDLL;

// Loads the shared binding once; true when it is loaded. A failure is swallowed.
bool FFMPEGINITIALIZE(const std::u16string& path);
// Names the library that the first converter or probe loads (as FFMPEGINITIALIZE would): the
// wrapper and the decoders it pulls in cost the start-up of shows that never need them.
void FFMPEGINITIALIZEONUSE(const std::u16string& path);
// Releases the binding FFMPEGINITIALIZE loaded, and forgets a load not yet made.
void FFMPEGFINALIZE();

// Kind 10 gets a TFFMpegConverter while the binding is loaded (nil otherwise); the rest goes to
// the previous allocator.
TWavConverter* ALLOCFFMPEGCONVERTER(TStream* stream, const std::u16string& name,
                                    const TMediaInfo& info);
// Kind 10 with the record's duration when the loaded library opens the stream.
bool GETWRAPPERMEDIAINFO(TStream* stream, const std::u16string& name, TMediaInfo& info);

void InitUnit();
void DoneUnit();

}  // namespace FFMpegConverter

}  // namespace sp
