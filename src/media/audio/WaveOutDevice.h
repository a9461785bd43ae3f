// The abstract wave-out device through which sound leaves the program: streaming output buffers
// (one per playing channel) and silent timer channels (the show clock), and the PCM format record.
//
// Threads: a device and what it makes belong to their owner's thread; a buffer's callbacks run on
// the buffer's own play thread.
#pragma once

#include "base/core/Hooks.h"

#include <cstdint>
#include <functional>

#include "base/core/SysObj2.h"

namespace sp {

// PCM description: the fields of the 18-byte record of RIFF files.
struct TWaveFormatEx {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
  bool operator==(const TWaveFormatEx&) const = default;
};

// Whether the two records are equal in all their fields.
inline bool SameWaveFormat(const TWaveFormatEx& a, const TWaveFormatEx& b) { return a == b; }

// 16-bit PCM with the given channels and rate.
constexpr TWaveFormatEx PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits = 16) {
  TWaveFormatEx f;
  f.wFormatTag = 1;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.nBlockAlign = static_cast<uint16_t>(channels * (bits / 8));
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.wBitsPerSample = bits;
  return f;
}

// The output format: 16-bit stereo PCM at 44100 Hz.
constexpr TWaveFormatEx DEFWAVEFORMAT = PcmFormat(2, 44100);

class TWaveOutBuffer;

// Fills `count` bytes at `buffer` with PCM in the buffer's format.
using TWaveDataCallback = std::function<void(TWaveOutBuffer* sender, uint8_t* buffer, int32_t count)>;
// How many frames into its first data the stream starts.
using TStartFramesCallback = std::function<int32_t(TWaveOutBuffer* sender)>;

// One streaming output. The callbacks are set before PLAY and not changed afterwards.
class TWaveOutBuffer : public TRefObject {
public:
  // The whole first block, before playing starts.
  TWaveDataCallback OnFirstData;
  // Each refill once STOP was called.
  TWaveDataCallback OnFadeData;
  // Once, when STOP comes: the data queued but not yet heard, from the point being heard, to be
  // faded in place so that the sound stops now and not when the queue has run out.
  TWaveDataCallback OnQueuedFade;
  // Each refill while playing.
  TWaveDataCallback OnPlayData;
  // Once, after the first data and just before the stream starts: the frames it starts in (the
  // data's maker knows how late that is). Without it, or out of the first buffer's reach, the
  // stream starts at its beginning.
  TStartFramesCallback OnStartFrames;

  virtual float GETVOLUME() = 0;
  virtual void SETVOLUME(float volume) = 0;
  virtual void PLAY() = 0;
  virtual void STOP() = 0;
  virtual int32_t GETFIRSTBUFFERSIZE() = 0;
  virtual int32_t GETCURSORDELTA() = 0;
  // Milliseconds played so far.
  virtual int32_t GETTIMEPLAYED() = 0;
  // The device's mixer clock: ms mixed so far, in the mixer's steps. A stream started now is
  // first mixed at the clock's present reading. False where the device cannot tell.
  virtual bool GETMIXERCLOCK(double& ms) {
    (void)ms;
    return false;
  }
  // Its device went away (TWaveOutDevice::GETLOST): nothing queued on it will be heard. Any
  // thread.
  virtual bool GETLOST() { return false; }
};

// A silent stream whose playing position is a clock.
class TTimerChannel : public TRefObject {
public:
  virtual int32_t GETPOSITION() = 0;
  // The position being heard now: GETPOSITION less the time its sound takes through the output.
  // A timer that cannot tell gives GETPOSITION.
  virtual double GETHEARDPOSITION() { return GETPOSITION(); }
  virtual void SETPOSITION(int32_t position) = 0;
  virtual bool GETISPLAY() = 0;
  virtual void PLAY() = 0;
  virtual void STOP() = 0;
};

class TWaveOutDevice : public TRefObject {
public:
  virtual bool GETISOPEN() = 0;
  // Nil when the device cannot make one.
  virtual TWaveOutBuffer* CREATEBUFFER(const TWaveFormatEx& format) = 0;
  virtual TTimerChannel* CREATETIMER() = 0;
  // The mixer clock its buffers play on (see TWaveOutBuffer::GETMIXERCLOCK), readable before any
  // buffer exists. False where the device cannot tell.
  virtual bool GETMIXERCLOCK(double& ms) {
    (void)ms;
    return false;
  }
  // The device went away while open (its sound server ended, its card was unplugged): what its
  // buffers play is heard nowhere and its clock stands, for good. Any thread.
  virtual bool GETLOST() { return false; }
  // Its owner gives it up while its sound server does not answer (the server stopped, or hung):
  // from now on it counts as lost, and its closing, which waits for that server, keeps no
  // thread of the program waiting. Any thread.
  virtual void GIVEUP() {}
};

namespace WaveOutDevice {
// Makes the device; nil until an output unit installs itself.
using TAllocWaveOutDevice = TWaveOutDevice* (*)();
extern THook<TAllocWaveOutDevice> ALLOCWAVEOUTDEVICE;
}  // namespace WaveOutDevice

}  // namespace sp
