// The OpenAL calls of a streaming source, as an interface: the wave-out buffers make them through
// it, so that their play loop can also run on a simulated source where no sound device exists.
// Names and values are OpenAL's own (AL_* parameters, ALuint names as uint32_t).
//
// Threads: as OpenAL: any thread, with a current context.
#pragma once

#include <cstdint>
#include <mutex>

namespace sp {

class TOpenALApi {
public:
  virtual ~TOpenALApi() = default;
  virtual int32_t GetError() = 0;
  virtual void GenSources(int32_t n, uint32_t* sources) = 0;
  virtual void DeleteSources(int32_t n, const uint32_t* sources) = 0;
  virtual void GenBuffers(int32_t n, uint32_t* buffers) = 0;
  virtual void DeleteBuffers(int32_t n, const uint32_t* buffers) = 0;
  virtual void BufferData(uint32_t buffer, int32_t format, const void* data, int32_t size,
                          int32_t rate) = 0;
  virtual void SourceQueueBuffers(uint32_t source, int32_t n, const uint32_t* buffers) = 0;
  virtual void SourceUnqueueBuffers(uint32_t source, int32_t n, uint32_t* buffers) = 0;
  virtual void SourcePlay(uint32_t source) = 0;
  virtual void SourceStop(uint32_t source) = 0;
  virtual void SourcePause(uint32_t source) = 0;
  virtual void SourceRewind(uint32_t source) = 0;
  virtual void Sourcei(uint32_t source, int32_t param, int32_t value) = 0;
  virtual void Sourcef(uint32_t source, int32_t param, float value) = 0;
  virtual void GetSourcei(uint32_t source, int32_t param, int32_t* value) = 0;
  // The source's offset and the time until the sample there is heard, both in seconds and read
  // together (AL_SEC_OFFSET_LATENCY_SOFT); false where the library lacks the extension.
  virtual bool GetSourceOffsetLatency(uint32_t source, double* offset, double* latency) = 0;
  // The current context's device clock: ms of sound mixed so far, in the mixer's steps
  // (ALC_DEVICE_CLOCK_SOFT); false where the library lacks the extension.
  virtual bool GetDeviceClock(double* ms) = 0;
  virtual void DistanceModel(int32_t model) = 0;
};

// The process's OpenAL library.
TOpenALApi* SystemOpenAL();

// OpenAL's current context is one for the whole process, while an output that went away may let
// its context go on one thread as the next one opens on another: every change of the current
// context, and every look-up of it that is then acted on (the device clock, the check before a
// context lets go), holds this lock. A buffer's source and buffer calls go to the current context
// without it: a context is made current only as an output opens, when no other output's buffers
// make calls (one let go has ended its play threads, one that went away calls nothing once its
// buffers see the loss, and the next output is looked for a second after the player saw it).
std::mutex& OpenALContextLock();

// OpenAL's values of the parameters the play loop uses.
namespace al {
constexpr int32_t NONE = 0;
constexpr int32_t FALSE_ = 0;
constexpr int32_t LOOPING = 0x1007;
constexpr int32_t BUFFER = 0x1009;
constexpr int32_t GAIN = 0x100A;
constexpr int32_t SOURCE_STATE = 0x1010;
constexpr int32_t PLAYING = 0x1012;
constexpr int32_t STOPPED = 0x1014;
constexpr int32_t BUFFERS_PROCESSED = 0x1016;
constexpr int32_t SAMPLE_OFFSET = 0x1025;
constexpr int32_t BYTE_OFFSET = 0x1026;
constexpr int32_t FORMAT_MONO8 = 0x1100;
constexpr int32_t FORMAT_MONO16 = 0x1101;
constexpr int32_t FORMAT_STEREO8 = 0x1102;
constexpr int32_t FORMAT_STEREO16 = 0x1103;
}  // namespace al

}  // namespace sp
