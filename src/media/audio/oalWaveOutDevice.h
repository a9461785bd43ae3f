// The wave-out device over OpenAL: one device and context for the process, and per output buffer
// one source with four queued 16384-byte buffers, refilled by a play thread of its own; the timer
// channel is such a buffer playing silence, whose position is a clock.
//
// A device that goes away (OpenAL's disconnect: its sound server ended) is lost for good: its
// buffers make no OpenAL call from the moment they see it, since the context current by then may
// be that of a device opened since; their clocks stand, and a stop still runs its fade through
// the callbacks, at the pace it would have played, so that whoever feeds a buffer sees its sound
// end.
//
// A device its owner gives up because its sound server stopped answering is lost as well, and
// closes on a thread of its own, which nothing waits for: OpenAL Soft waits for the server there.
//
// Threads: the owner creates, plays, stops, sets the volume and reads the time from its thread;
// the callbacks and the play loop run on the buffer's play thread. Volume, fading, terminate and
// lost flags are atomics; PlayedLock keeps the played-buffer count and the source's queue in step.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/core/Hooks.h"
#include "base/threads/wpThreads2.h"
#include "base/time/MonotonicClock.h"
#include "media/audio/HeardClock.h"
#include "media/audio/OpenALApi.h"
#include "media/audio/WaveOutDevice.h"

namespace sp {

class TOpenALWaveOutBuffer;

class TOpenALPlayThread : public TThread {
public:
  explicit TOpenALPlayThread(TOpenALWaveOutBuffer* buffer) : Buffer(buffer) {}

protected:
  void THREADPROC() override;

private:
  TOpenALWaveOutBuffer* Buffer;
};

class TOpenALWaveOutBuffer : public TWaveOutBuffer {
public:
  static constexpr int32_t kBufferCount = 4;
  static constexpr int32_t kBufferBytes = 16384;
  static constexpr int32_t kBlockBytes = kBufferCount * kBufferBytes;

  // The format must be one OpenAL plays (PlayableFormat).
  TOpenALWaveOutBuffer(const TWaveFormatEx& format, TOpenALApi* api);
  // 8- or 16-bit mono or stereo at a usable rate.
  static bool PlayableFormat(const TWaveFormatEx& format);

  float GETVOLUME() override { return Volume.load(); }
  void SETVOLUME(float volume) override;
  // Starts the play thread once; later calls do nothing.
  void PLAY() override;
  // From now on the stream is fed from the fade data; the queue not yet heard is cut and faded
  // (when the queued-fade callback is set), so that the sound stops now.
  void STOP() override;
  int32_t GETFIRSTBUFFERSIZE() override { return kBlockBytes; }
  int32_t GETCURSORDELTA() override;
  // The ms the mixer has played, rounded.
  int32_t GETTIMEPLAYED() override;
  bool GETMIXERCLOCK(double& ms) override;
  bool GETLOST() override { return DeviceLost(); }
  // The stream's position in ms, read at once two ways: what the mixer has played, and what has
  // left the output by now (the mixer's position less the output's latency, where OpenAL tells
  // it). Neither goes backwards, also while buffers are unqueued or the source runs dry.
  void READPLAYED(double& mixed, double& heard);

  // Fill count bytes of the block at offset through the play or fade callback, when set.
  virtual void GETPLAYDATA(uint8_t* block, int32_t offset, int32_t count);
  virtual void GETFADEDATA(uint8_t* block, int32_t offset, int32_t count);
  // The queued data handed to the queued-fade callback, when set.
  virtual void GETQUEUEDFADE(uint8_t* data, int32_t count);

  // The play thread's work.
  void PLAYLOOP();
  int64_t GetBuffersPlayed();
  // Times the source ran dry and was started again.
  int32_t GetRestarts() const { return Restarts.load(); }
  const TWaveFormatEx& GetFormat() const { return WaveFormat; }
  // The device whose context the buffer's OpenAL objects live in: it stays open until the
  // buffer has released them, whoever frees the buffer last (often the channel killer), and it
  // tells when it went away. A buffer without one never loses its device.
  void KEEPDEVICE(TWaveOutDevice* device) { Device = TRef<TWaveOutDevice>::Share(device); }

protected:
  void DISPOSE() override;
  // Error lines of the timer's buffer say so.
  virtual const char* LabelPrefix() const { return ""; }
  bool Check(const char* call);

private:
  // Once true, true for good.
  bool DeviceLost();
  bool CreateALObjects();
  // The OpenAL objects, the first data queued, the source playing; false when OpenAL failed.
  bool StartStream();
  void RefillProcessed();
  // On STOP: takes the queue off the source, fades what was not yet heard and queues it again
  // from the point being heard, behind it fresh fade data.
  void CutQueue();
  void ReleaseALObjects();
  // Before the first play: starts the source as far into its first buffer as OnStartFrames says.
  void ApplyStartFrames();
  // How long one refill's data (kBufferBytes) plays.
  std::chrono::microseconds BlockPlayingTime() const;

  TOpenALApi* Api;
  TRef<TWaveOutDevice> Device;
  std::atomic<bool> Lost{false};
  TRef<TOpenALPlayThread> Thread;
  bool Started = false;
  std::atomic<bool> Fading{false};
  // Play thread only: the queue was cut after STOP, and the buffers' queue order.
  bool CutDone = false;
  std::deque<int> QueueOrder;
  std::vector<uint8_t> CutRest;
  // Wakes the play thread early for a stop or the end.
  std::mutex WakeLock;
  std::condition_variable Wake;
  std::atomic<bool> Terminate{false};
  std::atomic<float> Volume{1.0f};
  std::atomic<int32_t> Restarts{0};
  std::vector<uint8_t> Block;
  uint32_t Buffers[kBufferCount] = {};
  int32_t Format = 0;
  int32_t SampleRate;
  TWaveFormatEx WaveFormat;

  // Guards the source's name, the count of played buffers and the last time reported: the play
  // thread unqueues and counts under it, so that readers see the count and the sample offset of
  // one and the same queue.
  std::mutex PlayedLock;
  uint32_t Source = 0;
  bool HasSource = false;
  int64_t BuffersPlayed = 0;
  // Frames heard of buffers that a cut took off the source half played.
  int64_t ExtraFramesPlayed = 0;
  double LastMixedMs = 0;
  double LastHeardMs = 0;
};

// The timer channel's buffer: silence in the output format.
class TOpenALTimerBuffer : public TOpenALWaveOutBuffer {
public:
  explicit TOpenALTimerBuffer(TOpenALApi* api) : TOpenALWaveOutBuffer(DEFWAVEFORMAT, api) {}
  void GETPLAYDATA(uint8_t*, int32_t, int32_t) override {}
  void GETFADEDATA(uint8_t*, int32_t, int32_t) override {}

protected:
  const char* LabelPrefix() const override { return "Timer "; }
};

class TOpenALTimerChannel : public TTimerChannel {
public:
  using TMonotonicMs = double (*)();
  // now: the monotonic clock (ms) the heard position is carried forward on between mixer steps.
  explicit TOpenALTimerChannel(TOpenALApi* api, TMonotonicMs now = MONOTONICMS);
  int32_t GETPOSITION() override;
  // The buffer's heard position, carried forward between the mixer's steps, plus the offset.
  double GETHEARDPOSITION() override;
  void SETPOSITION(int32_t position) override { Offset = position; }
  bool GETISPLAY() override { return Playing; }
  void PLAY() override;
  void STOP() override;
  TOpenALTimerBuffer* GetBuffer() const { return Buffer.get(); }

protected:
  void DISPOSE() override;

private:
  bool Playing = false;
  int32_t Offset = 0;
  TRef<TOpenALTimerBuffer> Buffer;
  TMonotonicMs Now;
  std::mutex ClockLock;
  THeardClock Clock;
};

class TOpenALOutDevice : public TWaveOutDevice {
public:
  // The device opens on first use.
  explicit TOpenALOutDevice(TOpenALApi* api = SystemOpenAL());
  bool OPENDEVICE();
  void CLOSEDEVICE();
  // Whether the device opened; the first question opens it.
  bool GETISOPEN() override;
  TWaveOutBuffer* CREATEBUFFER(const TWaveFormatEx& format) override;
  TTimerChannel* CREATETIMER() override;
  bool GETMIXERCLOCK(double& ms) override;
  // OpenAL's disconnect (ALC_EXT_disconnect's ALC_CONNECTED); never where the library cannot
  // tell.
  bool GETLOST() override;
  void GIVEUP() override;
  // How long a close waits for the sound server, ms: one that answers closes in a few ms.
  static constexpr int32_t kCloseWaitMs = 2000;

protected:
  void DISPOSE() override;

private:
  bool EnsureOpen();
  // Leaves the context current to no thread (unless another device's is) and closes both.
  static void CloseHandles(void* device, void* context);

  TOpenALApi* Api;
  // Set once, when the device opens, before any buffer or reader of GETLOST exists.
  void* Device = nullptr;   // ALCdevice*
  void* Context = nullptr;  // ALCcontext*
  bool Tried = false;
  bool CanTellLoss = false;
  std::atomic<bool> Lost{false};
  // Given up while its server did not answer: it closes on a thread of its own.
  std::atomic<bool> GivenUp{false};
};

namespace oalWaveOutDevice {
// Called by a closing device that found its context current, before it lets it go: where a test
// puts another thread's opening of a device, to meet it at that point.
extern THook<std::function<void()>> CONTEXTFOUNDCURRENT;
// Called by a closing device before it closes its handles, on the thread that closes them: where
// a test puts a sound server that answers nothing.
extern THook<std::function<void()>> CLOSING;
TWaveOutDevice* ALLOCOPENALWAVEOUTDEVICE();
// Writes "!!!ERROR!!! " label ", Err = " code in decimal and hexadecimal, when code is not 0.
void ReportALError(const std::string& label, int32_t code);
void InitUnit();
void DoneUnit();
}  // namespace oalWaveOutDevice

}  // namespace sp
