/*
 * Simulates one OpenAL source with its buffer queue, and a device clock, in memory. The code under
 * test queues buffers and starts the source; a test then calls Advance, which plays bytes by
 * appending them to Record. Source names passed in are ignored, as there is a single queue. The
 * first ProcessedCount entries of Queue are finished, and PositionInBuffer is the byte offset in
 * the entry after them. One mutex guards this state, since playback calls and test queries may
 * come from different threads.
 */
#include "FakeOpenAL.h"

#include <algorithm>

#include "media/audio/oalWaveOutDevice.h"

namespace sp::test {

namespace {
constexpr int32_t kInvalidValue = 0xA003;
constexpr int32_t kInvalidOperation = 0xA004;
}

// Plays up to the given number of bytes, crossing buffer borders. From the head of three 400-byte
// buffers, 1000 bytes take 400, 400 and 200, leaving ProcessedCount at 2 and PositionInBuffer at
// 200. Bytes beyond the end of the queue are dropped.
void FakeOpenAL::Advance(int64_t bytes) {
  std::lock_guard<std::mutex> hold(Lock);
  while (bytes > 0 && State == Playing_ && !Gone) {
    // DeleteSources can empty the queue while the state is still playing; without this test the
    // lookup below would index past the end.
    if (ProcessedCount >= Queue.size()) {
      State = Stopped;
      break;
    }
    const std::vector<uint8_t>& data = Buffers[Queue[ProcessedCount]];
    int64_t take = std::min<int64_t>(bytes, static_cast<int64_t>(data.size()) - PositionInBuffer);
    Record.insert(Record.end(), data.begin() + PositionInBuffer, data.begin() + PositionInBuffer + take);
    PositionInBuffer += take;
    bytes -= take;
    if (PositionInBuffer >= static_cast<int64_t>(data.size())) {
      ++ProcessedCount;
      PositionInBuffer = 0;
      // The source stops as soon as the last byte is played, not at the next Advance, so an
      // underrun is visible at once.
      if (ProcessedCount >= Queue.size()) State = Stopped;
    }
  }
}

std::vector<uint8_t> FakeOpenAL::Played() {
  std::lock_guard<std::mutex> hold(Lock);
  return Record;
}

int64_t FakeOpenAL::PlayedBytes() {
  std::lock_guard<std::mutex> hold(Lock);
  return static_cast<int64_t>(Record.size());
}

int32_t FakeOpenAL::Queued() {
  std::lock_guard<std::mutex> hold(Lock);
  return static_cast<int32_t>(Queue.size());
}

int32_t FakeOpenAL::Processed() {
  std::lock_guard<std::mutex> hold(Lock);
  return static_cast<int32_t>(ProcessedCount);
}

bool FakeOpenAL::Playing() {
  std::lock_guard<std::mutex> hold(Lock);
  return State == Playing_;
}

float FakeOpenAL::Gain() {
  std::lock_guard<std::mutex> hold(Lock);
  return SourceGain;
}

int32_t FakeOpenAL::GetError() {
  const auto hold = Call();
  // Reading the error clears it, as alGetError does.
  return std::exchange(Error, 0);
}

void FakeOpenAL::GenSources(int32_t n, uint32_t* sources) {
  const auto hold = Call();
  for (int32_t i = 0; i < n; ++i) sources[i] = Source = NextName++;
}

void FakeOpenAL::DeleteSources(int32_t, const uint32_t*) {
  const auto hold = Call();
  Queue.clear();
  ProcessedCount = 0;
  Source = 0;
}

void FakeOpenAL::GenBuffers(int32_t n, uint32_t* buffers) {
  const auto hold = Call();
  for (int32_t i = 0; i < n; ++i) {
    buffers[i] = NextName++;
    // The lookup alone creates an empty entry for the new name.
    Buffers[buffers[i]];
  }
}

void FakeOpenAL::DeleteBuffers(int32_t n, const uint32_t* buffers) {
  const auto hold = Call();
  for (int32_t i = 0; i < n; ++i) {
    // As OpenAL: a buffer still queued on a source is in use.
    if (std::find(Queue.begin(), Queue.end(), buffers[i]) != Queue.end()) {
      Error = kInvalidOperation;
      // GetError wipes Error, but this count stays, so a test can still see a refusal that the
      // caller has already read.
      ++Refused;
      continue;
    }
    Buffers.erase(buffers[i]);
  }
}

void FakeOpenAL::BufferData(uint32_t buffer, int32_t format, const void* data, int32_t size,
                            int32_t rate) {
  const auto hold = Call();
  Rate = rate;
  // Bytes per frame: 4 for 16-bit stereo, 1 for 8-bit mono and 2 for other formats. Offsets in
  // frames are converted with the value of the latest upload.
  FrameBytes = format == al::FORMAT_STEREO16 ? 4 : format == al::FORMAT_MONO8 ? 1 : 2;
  auto* bytes = static_cast<const uint8_t*>(data);
  Buffers[buffer].assign(bytes, bytes + size);
}

void FakeOpenAL::SourceQueueBuffers(uint32_t, int32_t n, const uint32_t* buffers) {
  const auto hold = Call();
  for (int32_t i = 0; i < n; ++i) Queue.push_back(buffers[i]);
}

void FakeOpenAL::SourceUnqueueBuffers(uint32_t, int32_t n, uint32_t* buffers) {
  const auto hold = Call();
  // Asking for more than the finished buffers fails as a whole: neither the queue nor the output
  // array is touched.
  if (static_cast<size_t>(n) > ProcessedCount) {
    Error = kInvalidValue;
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    buffers[i] = Queue.front();
    Queue.pop_front();
    // Finished buffers leave from the front, so lowering the count with each pop keeps it pointing
    // at the same current buffer, and PositionInBuffer stays valid.
    --ProcessedCount;
  }
}

void FakeOpenAL::SourcePlay(uint32_t) {
  const auto hold = Call();
  // As OpenAL Soft: on a device that went away, a source stays stopped.
  if (Gone) return;
  // A paused source skips this reset and resumes where it was.
  if (State != Playing_ && State != Paused) {
    // Playing a stopped source starts again from the head of its queue.
    ProcessedCount = 0;
    PositionInBuffer = PendingOffset;
  }
  PendingOffset = 0;
  State = Queue.empty() ? Stopped : Playing_;
}

void FakeOpenAL::SourceStop(uint32_t) {
  const auto hold = Call();
  State = Stopped;
  // Marking the whole queue as processed lets SourceUnqueueBuffers hand back every buffer, which
  // DeleteBuffers requires before it will erase them.
  ProcessedCount = Queue.size();
  PositionInBuffer = 0;
}

void FakeOpenAL::SourcePause(uint32_t) {
  const auto hold = Call();
  // Keeps its place; playing again goes on from there.
  if (State == Playing_) State = Paused;
}

void FakeOpenAL::SourceRewind(uint32_t) {
  const auto hold = Call();
  State = Initial;
  ProcessedCount = 0;
  PositionInBuffer = 0;
}

void FakeOpenAL::Sourcei(uint32_t, int32_t param, int32_t value) {
  const auto hold = Call();
  if (param == al::SAMPLE_OFFSET) {
    param = al::BYTE_OFFSET;
    // Frames become bytes: 100 frames of 16-bit stereo give 400.
    value *= FrameBytes;
  }
  if (param == al::BYTE_OFFSET) {
    // Taken up by the next play, as OpenAL does for a source that is not playing.
    if (State == Playing_)
      PositionInBuffer = value;
    else
      PendingOffset = value;
    return;
  }
  if (param != al::BUFFER) return;
  if (State == Playing_) {
    Error = kInvalidOperation;
    return;
  }
  // Buffer 0 detaches the whole queue.
  if (value == 0) {
    Queue.clear();
    ProcessedCount = 0;
    PositionInBuffer = 0;
  }
}

int32_t FakeOpenAL::RefusedDeletes() {
  std::lock_guard<std::mutex> hold(Lock);
  return Refused;
}

void FakeOpenAL::Sourcef(uint32_t, int32_t param, float value) {
  const auto hold = Call();
  if (param == al::GAIN) SourceGain = value;
}

// Entry point for the simulated API calls: it takes the lock and counts calls made after
// Disconnect. The test's own queries lock directly, so they don't add to that count. The caller
// must keep the returned lock in a variable, or the mutex is released at once.
std::unique_lock<std::mutex> FakeOpenAL::Call() {
  std::unique_lock<std::mutex> hold(Lock);
  if (Gone) ++CallsGone;
  return hold;
}

// Leaves the queue as SourceStop does, and sets Gone, which makes later SourcePlay calls do
// nothing.
void FakeOpenAL::Disconnect() {
  std::lock_guard<std::mutex> hold(Lock);
  Gone = true;
  State = Stopped;
  ProcessedCount = Queue.size();
  PositionInBuffer = 0;
}

bool FakeOpenAL::Disconnected() {
  std::lock_guard<std::mutex> hold(Lock);
  return Gone;
}

int32_t FakeOpenAL::CallsSinceDisconnect() {
  std::lock_guard<std::mutex> hold(Lock);
  return CallsGone;
}

// Must be called with Lock held; it doesn't lock, because the mutex isn't recursive and its
// callers already own it. Two finished 400-byte buffers and 100 bytes of the third give 900.
// Unqueuing finished buffers lowers the result.
int64_t FakeOpenAL::BytesIntoQueue() {
  int64_t bytes = 0;
  for (size_t i = 0; i < ProcessedCount && i < Queue.size(); ++i) bytes += static_cast<int64_t>(Buffers[Queue[i]].size());
  return bytes + PositionInBuffer;
}

bool FakeOpenAL::GetDeviceClock(double* ms) {
  const auto hold = Call();
  // A negative clock means the device offers none.
  if (DeviceClock < 0) return false;
  *ms = DeviceClock;
  // Each query moves the clock on after reading it: from 100 with a step of 5, successive calls
  // return 100, 105 and 110.
  DeviceClock += DeviceClockStep;
  return true;
}

void FakeOpenAL::SetDeviceClockStep(double ms) {
  std::lock_guard<std::mutex> hold(Lock);
  DeviceClockStep = ms;
}

void FakeOpenAL::SetDeviceClock(double ms) {
  std::lock_guard<std::mutex> hold(Lock);
  DeviceClock = ms;
}

void FakeOpenAL::SetLatency(double seconds) {
  std::lock_guard<std::mutex> hold(Lock);
  Latency = seconds;
}

bool FakeOpenAL::GetSourceOffsetLatency(uint32_t, double* offset, double* latency) {
  const auto hold = Call();
  if (Latency < 0) return false;
  // A stopped source reports 0, although its processed buffers would otherwise add up to the whole
  // queue. While playing, 176400 bytes of 16-bit stereo are 44100 frames, or one second at 44100
  // Hz.
  const int64_t frames = State == Stopped ? 0 : BytesIntoQueue() / FrameBytes;
  *offset = static_cast<double>(frames) / Rate;
  *latency = Latency;
  return true;
}

void FakeOpenAL::GetSourcei(uint32_t, int32_t param, int32_t* value) {
  const auto hold = Call();
  const int64_t bytes = BytesIntoQueue();
  switch (param) {
    case al::BUFFERS_PROCESSED:
      *value = static_cast<int32_t>(ProcessedCount);
      break;
    case al::SOURCE_STATE:
      *value = State == Playing_  ? al::PLAYING
               : State == Stopped ? al::STOPPED
               : State == Paused  ? 0x1013
                                  : 0x1011;
      break;
    case al::SAMPLE_OFFSET:
      *value = State == Stopped ? 0 : static_cast<int32_t>(bytes / FrameBytes);
      break;
    case al::BYTE_OFFSET:
      *value = State == Stopped ? 0 : static_cast<int32_t>(bytes);
      break;
    default:
      *value = 0;
  }
}

TWaveOutBuffer* FakeWaveOutDevice::CREATEBUFFER(const TWaveFormatEx& format) {
  auto* buffer = new TOpenALWaveOutBuffer(format, Api);
  buffer->KEEPDEVICE(this);
  return buffer;
}

TTimerChannel* FakeWaveOutDevice::CREATETIMER() {
  auto* timer = new TOpenALTimerChannel(Api);
  timer->GetBuffer()->KEEPDEVICE(this);
  return timer;
}

}  // namespace sp::test
