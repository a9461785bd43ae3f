// A simulated OpenAL source for tests of the play loop without a sound device: buffers are queued
// and played in steps that the test advances, and everything played is recorded.
//
// Threads: every call takes the one lock; the play thread and the test may call at once.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "media/audio/OpenALApi.h"
#include "media/audio/WaveOutDevice.h"

namespace sp::test {

class FakeOpenAL : public TOpenALApi {
public:
  // Plays `bytes` bytes of the queue, as the mixer would; a source that runs out of queued data
  // stops.
  void Advance(int64_t bytes);
  std::vector<uint8_t> Played();
  int64_t PlayedBytes();
  int32_t Queued();
  int32_t Processed();
  bool Playing();

  int32_t GetError() override;
  void GenSources(int32_t n, uint32_t* sources) override;
  void DeleteSources(int32_t n, const uint32_t* sources) override;
  void GenBuffers(int32_t n, uint32_t* buffers) override;
  void DeleteBuffers(int32_t n, const uint32_t* buffers) override;
  void BufferData(uint32_t buffer, int32_t format, const void* data, int32_t size, int32_t rate) override;
  void SourceQueueBuffers(uint32_t source, int32_t n, const uint32_t* buffers) override;
  void SourceUnqueueBuffers(uint32_t source, int32_t n, uint32_t* buffers) override;
  void SourcePlay(uint32_t source) override;
  void SourceStop(uint32_t source) override;
  void SourcePause(uint32_t source) override;
  void SourceRewind(uint32_t source) override;
  void Sourcei(uint32_t source, int32_t param, int32_t value) override;
  void Sourcef(uint32_t, int32_t param, float value) override;
  void GetSourcei(uint32_t source, int32_t param, int32_t* value) override;
  bool GetSourceOffsetLatency(uint32_t source, double* offset, double* latency) override;
  void DistanceModel(int32_t) override {}
  // What the latency query answers: seconds until the sample at the offset is heard; a negative
  // value answers that the library has no such query.
  void SetLatency(double seconds);
  bool GetDeviceClock(double* ms) override;
  // What the device clock answers, ms; negative (the default): no such query.
  void SetDeviceClock(double ms);
  // How far the device clock moves on after each reading: the mixer running while its reader
  // works.
  void SetDeviceClockStep(double ms);
  float Gain();
  // Deletes refused because the buffer was still attached to the source.
  int32_t RefusedDeletes();
  // The device goes away as OpenAL Soft tells it: the source stops, its whole queue counts as
  // processed, and every call from now on is counted.
  void Disconnect();
  bool Disconnected();
  // OpenAL calls made since Disconnect.
  int32_t CallsSinceDisconnect();

private:
  // Bytes played of the queue from its head, under Lock.
  int64_t BytesIntoQueue();
  // Takes the lock for one OpenAL call, and counts it once the device has gone.
  std::unique_lock<std::mutex> Call();

  std::mutex Lock;
  std::map<uint32_t, std::vector<uint8_t>> Buffers;
  int32_t FrameBytes = 4;
  uint32_t NextName = 1;
  uint32_t Source = 0;
  std::deque<uint32_t> Queue;
  size_t ProcessedCount = 0;
  int64_t PositionInBuffer = 0;
  enum { Initial, Playing_, Stopped, Paused } State = Initial;
  std::vector<uint8_t> Record;
  int32_t Error = 0;
  float SourceGain = 1;
  int32_t Refused = 0;
  int64_t PendingOffset = 0;
  int32_t Rate = 44100;
  double Latency = 0;
  double DeviceClock = -1;
  double DeviceClockStep = 0;
  bool Gone = false;
  int32_t CallsGone = 0;
};

// A wave-out device whose buffers play on a FakeOpenAL; lost once that is disconnected.
class FakeWaveOutDevice : public TWaveOutDevice {
public:
  explicit FakeWaveOutDevice(FakeOpenAL* api) : Api(api) {}
  bool GETISOPEN() override { return true; }
  TWaveOutBuffer* CREATEBUFFER(const TWaveFormatEx& format) override;
  TTimerChannel* CREATETIMER() override;
  bool GETLOST() override { return Api->Disconnected(); }

private:
  FakeOpenAL* Api;
};

}  // namespace sp::test
