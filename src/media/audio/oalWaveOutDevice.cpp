#include "media/audio/oalWaveOutDevice.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "base/log/wpLog.h"
#include "base/time/WPTIMEUTILS.h"
#include "media/convert/PcmResampler.h"

namespace sp {

namespace oalWaveOutDevice {

void ReportALError(const std::string& label, int32_t code) {
  if (code == 0) return;
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex(4, '0');
  for (int i = 0; i < 4; ++i) hex[3 - i] = kHex[(code >> (4 * i)) & 15];
  WriteStdOut("!!!ERROR!!! " + label + ", Err = " + std::to_string(code) + " " + hex + "\n");
}

}  // namespace oalWaveOutDevice

namespace {

int32_t OpenALFormat(const TWaveFormatEx& f) {
  bool eight = f.wBitsPerSample == 8;
  if (f.nChannels == 1) return eight ? al::FORMAT_MONO8 : al::FORMAT_MONO16;
  if (f.nChannels == 2) return eight ? al::FORMAT_STEREO8 : al::FORMAT_STEREO16;
  return 0;
}

}  // namespace

void TOpenALPlayThread::THREADPROC() {
  try {
    Buffer->PLAYLOOP();
  } catch (...) {
    WriteStdOut("exception at TOpenALPlayThread.ThreadProc\n");
  }
}

TOpenALWaveOutBuffer::TOpenALWaveOutBuffer(const TWaveFormatEx& format, TOpenALApi* api)
    : Api(api),
      Block(kBlockBytes, format.wBitsPerSample == 8 ? 128 : 0),
      Format(OpenALFormat(format)),
      SampleRate(static_cast<int32_t>(format.nSamplesPerSec)),
      WaveFormat(format) {}

bool TOpenALWaveOutBuffer::PlayableFormat(const TWaveFormatEx& f) {
  return OpenALFormat(f) != 0 && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         UsableSampleRate(f.nSamplesPerSec);
}

void TOpenALWaveOutBuffer::DISPOSE() {
  {
    std::lock_guard<std::mutex> hold(WakeLock);
    Terminate = true;
  }
  Wake.notify_all();
  if (Thread) {
    Thread->WAITTHREADEXIT();
    Thread.Reset();
  }
  // Only now may the device close.
  Device.Reset();
  TWaveOutBuffer::DISPOSE();
}

bool TOpenALWaveOutBuffer::Check(const char* call) {
  int32_t code = Api->GetError();
  oalWaveOutDevice::ReportALError(std::string(LabelPrefix()) + call, code);
  return code == 0;
}

bool TOpenALWaveOutBuffer::DeviceLost() {
  if (Lost.load()) return true;
  if (!Device || !Device->GETLOST()) return false;
  Lost = true;
  return true;
}

void TOpenALWaveOutBuffer::SETVOLUME(float volume) {
  Volume = volume;
  std::lock_guard<std::mutex> hold(PlayedLock);
  if (!HasSource || DeviceLost()) return;
  Api->Sourcef(Source, al::GAIN, volume);
  Check("alSourcef");
}

void TOpenALWaveOutBuffer::PLAY() {
  if (Started) return;
  Started = true;
  Thread.Reset(new TOpenALPlayThread(this));
  Thread->EXECUTE();
}

void TOpenALWaveOutBuffer::STOP() {
  {
    std::lock_guard<std::mutex> hold(WakeLock);
    Fading = true;
  }
  // The queue is cut at once, not at the loop's next pass: what follows a stop is not heard.
  Wake.notify_all();
}

int32_t TOpenALWaveOutBuffer::GETCURSORDELTA() {
  std::lock_guard<std::mutex> hold(PlayedLock);
  if (!HasSource || DeviceLost()) return 0;
  int32_t offset = 0;
  Api->GetSourcei(Source, al::BYTE_OFFSET, &offset);
  Check("alGetSourcei");
  return std::max(0, kBlockBytes - offset);
}

int32_t TOpenALWaveOutBuffer::GETTIMEPLAYED() {
  double mixed, heard;
  READPLAYED(mixed, heard);
  return static_cast<int32_t>(std::min<int64_t>(std::llround(mixed), INT32_MAX));
}

void TOpenALWaveOutBuffer::READPLAYED(double& mixed, double& heard) {
  mixed = heard = 0;
  if (!Started) return;
  std::lock_guard<std::mutex> hold(PlayedLock);
  mixed = LastMixedMs;
  heard = LastHeardMs;
  // Gone, the device stands where it was last read; its latency query would only complain.
  if (!HasSource || DeviceLost()) return;
  double offset = 0;
  double latency = 0;
  if (!Api->GetSourceOffsetLatency(Source, &offset, &latency)) {
    int32_t samples = 0;
    Api->GetSourcei(Source, al::SAMPLE_OFFSET, &samples);
    offset = static_cast<double>(samples) / SampleRate;
    latency = 0;
  }
  if (!Check("alGetSource")) return;
  const int64_t framesPerBuffer =
      kBufferBytes / (WaveFormat.wBitsPerSample / 8 * WaveFormat.nChannels);
  const double frames = static_cast<double>(framesPerBuffer * BuffersPlayed + ExtraFramesPlayed);
  const double ms = (frames / SampleRate + offset) * 1000.0;
  // A source that ran dry reports offset 0 until its buffers are unqueued.
  LastMixedMs = mixed = std::max(LastMixedMs, ms);
  LastHeardMs = heard = std::max(LastHeardMs, ms - latency * 1000.0);
}

int64_t TOpenALWaveOutBuffer::GetBuffersPlayed() {
  std::lock_guard<std::mutex> hold(PlayedLock);
  return BuffersPlayed;
}

void TOpenALWaveOutBuffer::GETPLAYDATA(uint8_t* block, int32_t offset, int32_t count) {
  if (OnPlayData) OnPlayData(this, block + offset, count);
}

void TOpenALWaveOutBuffer::GETFADEDATA(uint8_t* block, int32_t offset, int32_t count) {
  if (OnFadeData) OnFadeData(this, block + offset, count);
}

void TOpenALWaveOutBuffer::GETQUEUEDFADE(uint8_t* data, int32_t count) {
  if (OnQueuedFade) OnQueuedFade(this, data, count);
}

bool TOpenALWaveOutBuffer::CreateALObjects() {
  uint32_t source = 0;
  Api->GenSources(1, &source);
  if (!Check("alGenSources")) return false;
  {
    std::lock_guard<std::mutex> hold(PlayedLock);
    Source = source;
    HasSource = true;
  }
  Api->SourceStop(source);
  if (!Check("alSourceStop")) return false;
  Api->SourceRewind(source);
  if (!Check("alSourceRewind")) return false;
  Api->GenBuffers(kBufferCount, Buffers);
  return Check("alGenBuffers");
}

void TOpenALWaveOutBuffer::RefillProcessed() {
  int32_t processed = 0;
  Api->GetSourcei(Source, al::BUFFERS_PROCESSED, &processed);
  Check("alGetSourcei");
  // A device that went away stopped the source, which then counts its whole queue as played:
  // none of it was heard.
  if (DeviceLost()) return;
  for (; processed >= 1 && processed <= kBufferCount; --processed) {
    uint32_t name = 0;
    {
      std::lock_guard<std::mutex> hold(PlayedLock);
      Api->SourceUnqueueBuffers(Source, 1, &name);
      if (!Check("alSourceUnqueueBuffers")) return;
      ++BuffersPlayed;
    }
    int index = 0;
    while (index < kBufferCount && Buffers[index] != name) ++index;
    if (index == kBufferCount) return;
    if (!QueueOrder.empty()) QueueOrder.pop_front();
    int32_t offset = index * kBufferBytes;
    if (Fading)
      GETFADEDATA(Block.data(), offset, kBufferBytes);
    else
      GETPLAYDATA(Block.data(), offset, kBufferBytes);
    Api->BufferData(name, Format, Block.data() + offset, kBufferBytes, SampleRate);
    Check("alBufferData");
    Api->SourceQueueBuffers(Source, 1, &name);
    Check("alSourceQueueBuffers");
    QueueOrder.push_back(index);
  }
  int32_t state = 0;
  Api->GetSourcei(Source, al::SOURCE_STATE, &state);
  Check("alGetSourcei");
  if (state == al::STOPPED) {
    // An underrun: the source ran dry before it was refilled.
    ++Restarts;
    Api->SourcePlay(Source);
    Check("alSourcePlay");
  }
}

void TOpenALWaveOutBuffer::CutQueue() {
  // Without the callback (the timer's silence) the queue simply plays out.
  if (!OnQueuedFade) return;
  const int32_t queued = static_cast<int32_t>(QueueOrder.size());
  int32_t processed = 0;
  int32_t offset = 0;
  {
    std::lock_guard<std::mutex> hold(PlayedLock);
    // Paused, the source keeps its place: the sound goes on from exactly there.
    Api->SourcePause(Source);
    if (!Check("alSourcePause")) return;
    Api->GetSourcei(Source, al::BUFFERS_PROCESSED, &processed);
    Check("alGetSourcei");
    Api->GetSourcei(Source, al::BYTE_OFFSET, &offset);
    Check("alGetSourcei");
    processed = std::clamp(processed, 0, queued);
    Api->SourceStop(Source);
    Check("alSourceStop");
    for (int32_t i = 0; i < queued; ++i) {
      uint32_t name = 0;
      Api->SourceUnqueueBuffers(Source, 1, &name);
      Check("alSourceUnqueueBuffers");
    }
    Api->SourceRewind(Source);
    Check("alSourceRewind");
    const int32_t heard =
        processed < queued ? std::clamp(offset - processed * kBufferBytes, 0, kBufferBytes) : 0;
    // The clock counts on from what was heard; the queue starts afresh behind it.
    BuffersPlayed += processed;
    ExtraFramesPlayed += heard / std::max(1, WaveFormat.wBitsPerSample / 8 * WaveFormat.nChannels);
    // What was queued and not yet heard, in queue order.
    std::vector<uint8_t> rest;
    for (int32_t k = processed; k < queued; ++k) {
      const uint8_t* quarter = Block.data() + QueueOrder[static_cast<size_t>(k)] * kBufferBytes;
      rest.insert(rest.end(), quarter + (k == processed ? heard : 0), quarter + kBufferBytes);
    }
    CutRest.swap(rest);
  }
  QueueOrder.clear();
  // Faded as one piece, then packed from the block's start, so that the source starts at 0:
  // a source started inside a buffer is faded in by OpenAL, which would be heard.
  if (!CutRest.empty()) GETQUEUEDFADE(CutRest.data(), static_cast<int32_t>(CutRest.size()));
  std::copy(CutRest.begin(), CutRest.end(), Block.begin());
  const auto filled = static_cast<int32_t>(CutRest.size());
  CutRest.clear();
  // Behind it fresh fade data: the first quarter's rest, then whole quarters.
  const int32_t tail = filled % kBufferBytes;
  if (tail > 0) GETFADEDATA(Block.data(), filled, kBufferBytes - tail);
  for (int32_t q = (filled + kBufferBytes - 1) / kBufferBytes; q < kBufferCount; ++q)
    GETFADEDATA(Block.data(), q * kBufferBytes, kBufferBytes);
  for (int32_t i = 0; i < kBufferCount; ++i) {
    Api->BufferData(Buffers[i], Format, Block.data() + i * kBufferBytes, kBufferBytes,
                    SampleRate);
    Check("alBufferData");
    Api->SourceQueueBuffers(Source, 1, &Buffers[i]);
    Check("alSourceQueueBuffers");
    QueueOrder.push_back(i);
  }
  Api->SourcePlay(Source);
  Check("alSourcePlay");
}

void TOpenALWaveOutBuffer::ReleaseALObjects() {
  Api->SourceStop(Source);
  Check("alSourceStop");
  WPTIMEUTILS::SLEEP(100);
  int32_t processed = 0;
  Api->GetSourcei(Source, al::BUFFERS_PROCESSED, &processed);
  Check("ReleaseALObjects.alGetSourcei");
  for (int i = 0; i < std::min(processed, kBufferCount); ++i) {
    uint32_t name = 0;
    Api->SourceUnqueueBuffers(Source, 1, &name);
    Check("ReleaseALObjects.alSourceUnqueueBuffers");
  }
  // A buffer still attached to the source cannot be deleted: detach whatever is left.
  Api->Sourcei(Source, al::BUFFER, 0);
  Check("ReleaseALObjects.alSourcei");
  for (int i = 0; i < kBufferCount; ++i) {
    Api->DeleteBuffers(1, &Buffers[i]);
    Check(("ReleaseALObjects.alDeleteBuffer, i = " + std::to_string(i)).c_str());
  }
  std::lock_guard<std::mutex> hold(PlayedLock);
  Api->DeleteSources(1, &Source);
  Check("alDeleteSources");
  HasSource = false;
}

bool TOpenALWaveOutBuffer::GETMIXERCLOCK(double& ms) {
  return !DeviceLost() && Api->GetDeviceClock(&ms);
}

std::chrono::microseconds TOpenALWaveOutBuffer::BlockPlayingTime() const {
  const int64_t bytesPerSecond =
      int64_t{SampleRate} * (WaveFormat.wBitsPerSample / 8) * WaveFormat.nChannels;
  return std::chrono::microseconds(int64_t{kBufferBytes} * 1000000 /
                                   std::max<int64_t>(bytesPerSecond, 1));
}

void TOpenALWaveOutBuffer::ApplyStartFrames() {
  if (!OnStartFrames) return;
  const int32_t frames = OnStartFrames(this);
  const int32_t framesPerBuffer =
      kBufferBytes / (WaveFormat.wBitsPerSample / 8 * WaveFormat.nChannels);
  if (frames <= 0 || frames >= framesPerBuffer) return;
  Api->Sourcei(Source, al::SAMPLE_OFFSET, frames);
  Check("alSourcei");
}

bool TOpenALWaveOutBuffer::StartStream() {
  if (!CreateALObjects()) {
    std::lock_guard<std::mutex> hold(PlayedLock);
    if (HasSource) Api->DeleteSources(1, &Source);
    HasSource = false;
    return false;
  }
  if (OnFirstData) OnFirstData(this, Block.data(), kBlockBytes);
  for (int i = 0; i < kBufferCount; ++i) {
    Api->BufferData(Buffers[i], Format, Block.data() + i * kBufferBytes, kBufferBytes, SampleRate);
    Check("alBufferData");
  }
  Api->SourceQueueBuffers(Source, kBufferCount, Buffers);
  Check("alSourceQueueBuffers");
  for (int i = 0; i < kBufferCount; ++i) QueueOrder.push_back(i);
  Api->DistanceModel(al::NONE);
  Check("alDistanceModel");
  Api->Sourcei(Source, al::LOOPING, al::FALSE_);
  Check("alSourcei");
  Api->Sourcef(Source, al::GAIN, Volume.load());
  Check("alSourcef");
  ApplyStartFrames();
  Api->SourcePlay(Source);
  Check("alSourcePlay");
  return true;
}

void TOpenALWaveOutBuffer::PLAYLOOP() {
  if (!DeviceLost() && !StartStream()) return;
  WPTIMEUTILS::SLEEP(0);
  while (!Terminate) {
    std::chrono::microseconds pause = std::chrono::milliseconds(10);
    if (DeviceLost()) {
      // Heard nowhere: a stop still fades, so that the sound's maker sees it end, a block at a
      // time and no faster than the block would have played (each one may decode sound). There
      // is no queue to cut.
      if (Fading) {
        CutDone = true;
        GETFADEDATA(Block.data(), 0, kBufferBytes);
        pause = BlockPlayingTime();
      }
    } else {
      if (Fading && !CutDone) {
        CutDone = true;
        CutQueue();
      }
      RefillProcessed();
    }
    std::unique_lock<std::mutex> hold(WakeLock);
    Wake.wait_for(hold, pause, [this] { return Terminate || (Fading && !CutDone); });
  }
  // A lost device's objects go with its context, and the calls could reach a newer one's.
  if (!DeviceLost()) ReleaseALObjects();
}

TOpenALTimerChannel::TOpenALTimerChannel(TOpenALApi* api, TMonotonicMs now)
    : Buffer(new TOpenALTimerBuffer(api)), Now(now) {}

void TOpenALTimerChannel::DISPOSE() {
  Buffer.Reset();
  TTimerChannel::DISPOSE();
}

int32_t TOpenALTimerChannel::GETPOSITION() {
  double mixed, heard;
  Buffer->READPLAYED(mixed, heard);
  {
    // Every reading tells the heard clock where the mixer stands.
    std::lock_guard<std::mutex> hold(ClockLock);
    Clock.READ(heard, Now());
  }
  return static_cast<int32_t>(std::min<int64_t>(std::llround(mixed), INT32_MAX)) + Offset;
}

double TOpenALTimerChannel::GETHEARDPOSITION() {
  double mixed, heard;
  Buffer->READPLAYED(mixed, heard);
  std::lock_guard<std::mutex> hold(ClockLock);
  return Clock.READ(heard, Now()) + Offset;
}

void TOpenALTimerChannel::PLAY() {
  if (Playing) return;
  Playing = true;
  Buffer->PLAY();
}

void TOpenALTimerChannel::STOP() {
  if (!Playing) return;
  Playing = false;
  Buffer->STOP();
}

TOpenALOutDevice::TOpenALOutDevice(TOpenALApi* api) : Api(api) {}

void TOpenALOutDevice::DISPOSE() {
  CLOSEDEVICE();
  TWaveOutDevice::DISPOSE();
}

bool TOpenALOutDevice::OPENDEVICE() {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) return false;
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) {
    alcCloseDevice(device);
    return false;
  }
  bool current;
  {
    std::lock_guard<std::mutex> hold(OpenALContextLock());
    current = alcMakeContextCurrent(context) == ALC_TRUE;
  }
  if (!current) {
    alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
  }
  Device = device;
  Context = context;
  CanTellLoss = alcIsExtensionPresent(device, "ALC_EXT_disconnect") == ALC_TRUE;
  return true;
}

void TOpenALOutDevice::CLOSEDEVICE() {
  if (!Device) return;
  void* device = std::exchange(Device, nullptr);
  void* context = std::exchange(Context, nullptr);
  // OpenAL Soft stops the device's stream on its server and waits for the answer, which a
  // stopped server never gives: one given up for that, or stopping just as the show ends. The
  // close goes on a thread of its own, waited for kCloseWaitMs at most (not at all once given
  // up); nobody waits for it after that, and the process may end first.
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> done = closed->get_future();
  std::thread([device, context, closed] {
    CloseHandles(device, context);
    closed->set_value();
  }).detach();
  if (GivenUp.load()) return;
  if (done.wait_for(std::chrono::milliseconds(kCloseWaitMs)) != std::future_status::ready)
    LOG()->NUM(u"TOpenALOutDevice: the sound output did not close within ", kCloseWaitMs,
               u" ms (its sound server does not answer); it is left to close on its own");
}

void TOpenALOutDevice::CloseHandles(void* device, void* context) {
  if (oalWaveOutDevice::CLOSING) oalWaveOutDevice::CLOSING();
  {
    // A device opened after this one (this one went away) keeps its context current, also when
    // it opens on another thread while this one closes: the check and the clearing are one step.
    std::lock_guard<std::mutex> hold(OpenALContextLock());
    if (alcGetCurrentContext() == context) {
      if (oalWaveOutDevice::CONTEXTFOUNDCURRENT) oalWaveOutDevice::CONTEXTFOUNDCURRENT();
      alcMakeContextCurrent(nullptr);
    }
  }
  // No one makes this context current again, nor reads it as current: it may go unlocked.
  alcDestroyContext(static_cast<ALCcontext*>(context));
  alcCloseDevice(static_cast<ALCdevice*>(device));
}

bool TOpenALOutDevice::EnsureOpen() {
  if (!Tried) {
    Tried = true;
    OPENDEVICE();
  }
  return Device != nullptr;
}

bool TOpenALOutDevice::GETISOPEN() { return EnsureOpen(); }

TWaveOutBuffer* TOpenALOutDevice::CREATEBUFFER(const TWaveFormatEx& format) {
  if (!EnsureOpen() || !TOpenALWaveOutBuffer::PlayableFormat(format)) return nullptr;
  auto* buffer = new TOpenALWaveOutBuffer(format, Api);
  buffer->KEEPDEVICE(this);
  return buffer;
}

bool TOpenALOutDevice::GETMIXERCLOCK(double& ms) {
  return EnsureOpen() && !GETLOST() && Api->GetDeviceClock(&ms);
}

bool TOpenALOutDevice::GETLOST() {
  if (Lost.load()) return true;
  if (!Device || !CanTellLoss) return false;
  ALCint connected = ALC_TRUE;
  alcGetIntegerv(static_cast<ALCdevice*>(Device), ALC_CONNECTED, 1, &connected);
  if (connected) return false;
  Lost = true;
  return true;
}

void TOpenALOutDevice::GIVEUP() {
  GivenUp = true;
  Lost = true;
}

TTimerChannel* TOpenALOutDevice::CREATETIMER() {
  if (!EnsureOpen()) return nullptr;
  auto* timer = new TOpenALTimerChannel(Api);
  timer->GetBuffer()->KEEPDEVICE(this);
  return timer;
}

namespace oalWaveOutDevice {

THook<std::function<void()>> CONTEXTFOUNDCURRENT;
THook<std::function<void()>> CLOSING;

TWaveOutDevice* ALLOCOPENALWAVEOUTDEVICE() { return new TOpenALOutDevice(); }

void InitUnit() { WaveOutDevice::ALLOCWAVEOUTDEVICE = ALLOCOPENALWAVEOUTDEVICE; }
void DoneUnit() { WaveOutDevice::ALLOCWAVEOUTDEVICE = nullptr; }

}  // namespace oalWaveOutDevice
}  // namespace sp
