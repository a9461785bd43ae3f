// The play loop of the OpenAL output on a simulated source: refills, the switch to fade data, the
// restart after an underrun, and a clock that stays in step while buffers are unqueued.
#include "media/audio/oalWaveOutDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "FakeOpenAL.h"

namespace sp {
namespace {

constexpr int32_t kBuffer = TOpenALWaveOutBuffer::kBufferBytes;

bool WaitFor(const std::function<bool()>& condition) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The device behind the allocator hook is the fake for the test's duration.
class FakeOutput : public testing::Test {
protected:
  void SetUp() override {
    Previous = WaveOutDevice::ALLOCWAVEOUTDEVICE;
    WaveOutDevice::ALLOCWAVEOUTDEVICE = [] { return static_cast<TWaveOutDevice*>(new test::FakeWaveOutDevice(gApi)); };
    gApi = &Api;
    Device.Reset(WaveOutDevice::ALLOCWAVEOUTDEVICE());
  }
  void TearDown() override {
    Device.Reset();
    WaveOutDevice::ALLOCWAVEOUTDEVICE = Previous;
    gApi = nullptr;
  }

  // A buffer whose play data counts on byte by byte and whose fade data is 0xEE.
  TRef<TWaveOutBuffer> CountingBuffer() {
    TRef<TWaveOutBuffer> buffer(Device->CREATEBUFFER(DEFWAVEFORMAT));
    auto count = [this](TWaveOutBuffer*, uint8_t* data, int32_t n) {
      for (int32_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(Counter++ * 7);
    };
    buffer->OnFirstData = count;
    buffer->OnPlayData = count;
    buffer->OnFadeData = [](TWaveOutBuffer*, uint8_t* data, int32_t n) { std::memset(data, 0xEE, static_cast<size_t>(n)); };
    return buffer;
  }
  // Plays one buffer's worth and waits until the loop has queued a new one.
  void PlayOneBuffer() {
    Api.Advance(kBuffer);
    ASSERT_TRUE(WaitFor([&] { return Api.Processed() == 0 && Api.Queued() == 4; }));
  }
  static bool Counts(const std::vector<uint8_t>& played, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (played[i] != static_cast<uint8_t>(i * 7)) return false;
    return true;
  }

  static inline test::FakeOpenAL* gApi = nullptr;
  WaveOutDevice::TAllocWaveOutDevice Previous = nullptr;
  test::FakeOpenAL Api;
  TRef<TWaveOutDevice> Device;
  // Written by the play thread only.
  uint32_t Counter = 0;
};

TEST_F(FakeOutput, PlayDataUntilStopThenFadeData) {
  TRef<TWaveOutBuffer> buffer = CountingBuffer();
  EXPECT_EQ(buffer->GETTIMEPLAYED(), 0);
  buffer->PLAY();
  buffer->PLAY();
  ASSERT_TRUE(WaitFor([&] { return Api.Queued() == 4 && Api.Playing(); }));
  for (int i = 0; i < 3; ++i) PlayOneBuffer();
  buffer->STOP();
  for (int i = 0; i < 6; ++i) PlayOneBuffer();
  std::vector<uint8_t> played = Api.Played();
  ASSERT_EQ(played.size(), size_t(9) * kBuffer);
  // The four buffers queued when STOP came still hold play data.
  EXPECT_TRUE(Counts(played, 0, size_t(7) * kBuffer));
  EXPECT_TRUE(std::all_of(played.begin() + 7 * kBuffer, played.end(), [](uint8_t b) { return b == 0xEE; }));
  auto* openal = static_cast<TOpenALWaveOutBuffer*>(buffer.get());
  EXPECT_EQ(openal->GetBuffersPlayed(), 9);
  EXPECT_EQ(buffer->GETTIMEPLAYED(), std::lround(9 * 4096 / 44.1));
  Api.Advance(1000);
  EXPECT_EQ(buffer->GETCURSORDELTA(), 65536 - 1000);
  EXPECT_EQ(buffer->GETTIMEPLAYED(), std::lround((9 * 4096 + 250) / 44.1));
  EXPECT_EQ(openal->GetRestarts(), 0);
  // Freed mid-play: every buffer comes off the source before it is deleted.
  buffer.Reset();
  EXPECT_EQ(Api.RefusedDeletes(), 0);
  EXPECT_EQ(Api.Queued(), 0);
}

TEST_F(FakeOutput, AStopCutsTheQueueAtThePointBeingHeard) {
  TRef<TWaveOutBuffer> buffer = CountingBuffer();
  std::atomic<int32_t> handed{0};
  buffer->OnQueuedFade = [&handed](TWaveOutBuffer*, uint8_t* data, int32_t n) {
    std::memset(data, 0x55, static_cast<size_t>(n));
    handed = n;
  };
  buffer->PLAY();
  ASSERT_TRUE(WaitFor([&] { return Api.Queued() == 4 && Api.Playing(); }));
  PlayOneBuffer();
  Api.Advance(1000);
  const int32_t before = buffer->GETTIMEPLAYED();
  buffer->STOP();
  ASSERT_TRUE(WaitFor([&] { return handed > 0 && Api.Playing() && Api.Queued() == 4; }));
  // Everything queued behind the point being heard, and nothing of what was heard.
  EXPECT_EQ(handed, 4 * kBuffer - 1000);
  EXPECT_EQ(buffer->GETTIMEPLAYED(), before);
  Api.Advance(kBuffer - 1000);
  ASSERT_TRUE(WaitFor([&] { return Api.Processed() == 0 && Api.Queued() == 4; }));
  for (int i = 0; i < 4; ++i) PlayOneBuffer();
  const std::vector<uint8_t> played = Api.Played();
  ASSERT_EQ(played.size(), size_t(6) * kBuffer);
  EXPECT_TRUE(Counts(played, 0, kBuffer + 1000));
  EXPECT_TRUE(std::all_of(played.begin() + kBuffer + 1000, played.end() - kBuffer,
                          [](uint8_t b) { return b == 0x55; }));
  // Then fresh fade data.
  EXPECT_TRUE(
      std::all_of(played.end() - kBuffer, played.end(), [](uint8_t b) { return b == 0xEE; }));
  EXPECT_EQ(buffer->GETTIMEPLAYED(), std::lround(6 * 4096 / 44.1));
}

TEST_F(FakeOutput, SourceThatRanDryIsRestarted) {
  TRef<TWaveOutBuffer> buffer = CountingBuffer();
  buffer->PLAY();
  ASSERT_TRUE(WaitFor([&] { return Api.Queued() == 4 && Api.Playing(); }));
  // The mixer plays everything queued before the loop could refill: the source stops.
  Api.Advance(5 * kBuffer);
  auto* openal = static_cast<TOpenALWaveOutBuffer*>(buffer.get());
  ASSERT_TRUE(WaitFor([&] { return openal->GetRestarts() >= 1 && Api.Playing(); }));
  PlayOneBuffer();
  std::vector<uint8_t> played = Api.Played();
  ASSERT_EQ(played.size(), size_t(5) * kBuffer);
  // Nothing lost or repeated across the restart.
  EXPECT_TRUE(Counts(played, 0, played.size()));
}

TEST_F(FakeOutput, VolumeReachesTheSource) {
  TRef<TWaveOutBuffer> buffer = CountingBuffer();
  buffer->SETVOLUME(0.5f);
  buffer->PLAY();
  ASSERT_TRUE(WaitFor([&] { return Api.Playing(); }));
  EXPECT_FLOAT_EQ(Api.Gain(), 0.5f);
  buffer->SETVOLUME(0.25f);
  EXPECT_FLOAT_EQ(Api.Gain(), 0.25f);
  EXPECT_FLOAT_EQ(buffer->GETVOLUME(), 0.25f);
}

TEST_F(FakeOutput, TimePlayedStaysInStepWhileBuffersAreUnqueued) {
  TRef<TWaveOutBuffer> buffer = CountingBuffer();
  buffer->PLAY();
  ASSERT_TRUE(WaitFor([&] { return Api.Queued() == 4 && Api.Playing(); }));
  std::atomic<bool> done{false};
  // The mixer: about 2.5 ms of sound every millisecond, well within what four buffers hold.
  std::thread mixer([&] {
    for (int i = 0; i < 700; ++i) {
      Api.Advance(441);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
  });
  int32_t last = 0;
  int checks = 0;
  while (!done) {
    double before = Api.PlayedBytes() / 176.4;
    int32_t now = buffer->GETTIMEPLAYED();
    double after = Api.PlayedBytes() / 176.4;
    ASSERT_GE(now, last);
    ASSERT_GE(now, std::floor(before) - 1) << "behind the mixer";
    ASSERT_LE(now, std::ceil(after) + 1) << "ahead of the mixer";
    last = now;
    ++checks;
  }
  mixer.join();
  EXPECT_GT(checks, 100);
  EXPECT_GT(static_cast<TOpenALWaveOutBuffer*>(buffer.get())->GetBuffersPlayed(), 10);
}

// A device that goes away (its sound server ended) stops the source, which then counts its whole
// queue as played though none of it was heard: the clock stands where it was, the buffer leaves
// OpenAL alone from then on (a device opened since may own the current context), and a stop still
// fades through the callbacks, so that the sound's maker sees it end.
TEST_F(FakeOutput, ABufferWhoseDeviceWentAwayStandsAndStillFadesOut) {
  TRef<TWaveOutBuffer> buffer = CountingBuffer();
  std::atomic<int> fades{0};
  buffer->OnFadeData = [&fades](TWaveOutBuffer*, uint8_t*, int32_t) { ++fades; };
  buffer->PLAY();
  ASSERT_TRUE(WaitFor([&] { return Api.Queued() == 4 && Api.Playing(); }));
  PlayOneBuffer();
  PlayOneBuffer();
  Api.Advance(1000);
  const int32_t played = buffer->GETTIMEPLAYED();
  EXPECT_FALSE(Device->GETLOST());
  Api.Disconnect();
  EXPECT_TRUE(Device->GETLOST());
  // A pass under way may finish its calls; then they stop.
  int32_t calls = -1;
  ASSERT_TRUE(WaitFor([&] {
    const int32_t before = Api.CallsSinceDisconnect();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    calls = Api.CallsSinceDisconnect();
    return calls == before;
  })) << calls << " calls";
  EXPECT_EQ(buffer->GETTIMEPLAYED(), played);
  EXPECT_EQ(buffer->GETCURSORDELTA(), 0);
  double mixer = 0;
  EXPECT_FALSE(buffer->GETMIXERCLOCK(mixer));
  buffer->SETVOLUME(0.5f);
  buffer->STOP();
  EXPECT_TRUE(WaitFor([&] { return fades > 0; }));
  buffer.Reset();
  EXPECT_EQ(Api.CallsSinceDisconnect(), calls);
}

// Heard nowhere, a stopped buffer still asks for its fade, but no faster than that data would
// have played: each call decodes sound, and a loop without a pause would burn a core until the
// channel is freed.
TEST_F(FakeOutput, AStoppedBufferOnALostDeviceAsksForFadeDataAtThePaceItWouldPlay) {
  using Clock = std::chrono::steady_clock;
  for (const TWaveFormatEx format : {DEFWAVEFORMAT, PcmFormat(1, 44100)}) {
    SCOPED_TRACE(format.nChannels);
    const std::chrono::duration<double, std::milli> pace(1000.0 * kBuffer /
                                                         format.nAvgBytesPerSec);
    test::FakeOpenAL api;
    TRef<TWaveOutDevice> device(new test::FakeWaveOutDevice(&api));
    TRef<TWaveOutBuffer> buffer(device->CREATEBUFFER(format));
    buffer->OnFirstData = [](TWaveOutBuffer*, uint8_t* data, int32_t n) {
      std::memset(data, 1, static_cast<size_t>(n));
    };
    buffer->OnPlayData = buffer->OnFirstData;
    std::mutex lock;
    std::vector<Clock::time_point> fades;
    buffer->OnFadeData = [&](TWaveOutBuffer*, uint8_t*, int32_t) {
      std::lock_guard<std::mutex> hold(lock);
      fades.push_back(Clock::now());
    };
    buffer->PLAY();
    ASSERT_TRUE(WaitFor([&] { return api.Queued() == 4 && api.Playing(); }));
    api.Disconnect();
    const Clock::time_point stop = Clock::now();
    buffer->STOP();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    std::vector<Clock::time_point> seen;
    {
      std::lock_guard<std::mutex> hold(lock);
      seen = fades;
    }
    const std::chrono::duration<double, std::milli> window = Clock::now() - stop;
    // The first at once, then one a block's playing time: a busy machine only makes it fewer.
    ASSERT_GE(seen.size(), 1u);
    EXPECT_LE(static_cast<double>(seen.size()), 1 + window / pace)
        << seen.size() << " in " << window.count() << " ms";
    using Ms = std::chrono::duration<double, std::milli>;
    Ms shortest = window;
    for (size_t i = 1; i < seen.size(); ++i) shortest = std::min<Ms>(shortest, seen[i] - seen[i - 1]);
    EXPECT_GE(shortest, pace - std::chrono::milliseconds(1));
    buffer.Reset();
  }
}

TEST_F(FakeOutput, TimerChannelPlaysSilenceFromItsOffset) {
  TRef<TTimerChannel> timer(Device->CREATETIMER());
  ASSERT_TRUE(timer);
  timer->SETPOSITION(1000);
  EXPECT_FALSE(timer->GETISPLAY());
  EXPECT_EQ(timer->GETPOSITION(), 1000);
  timer->PLAY();
  EXPECT_TRUE(timer->GETISPLAY());
  ASSERT_TRUE(WaitFor([&] { return Api.Queued() == 4 && Api.Playing(); }));
  PlayOneBuffer();
  PlayOneBuffer();
  EXPECT_EQ(timer->GETPOSITION(), 1000 + std::lround(2 * 4096 / 44.1));
  std::vector<uint8_t> played = Api.Played();
  EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](uint8_t b) { return b == 0; }));
  timer->STOP();
  EXPECT_FALSE(timer->GETISPLAY());
}

// The stream starts as many frames into its first data as its maker says (how late it is, the
// maker knows); nothing said, or more than the first buffer holds, starts it at its beginning.
TEST_F(FakeOutput, AStreamStartsAsFarIntoItsFirstDataAsItsMakerSays) {
  struct Case {
    int32_t Said;    // frames the maker says; <0: it says nothing
    int32_t Frames;  // frames the stream starts in
  };
  for (const Case c : {Case{1000, 1000}, Case{0, 0}, Case{-1, 0}, Case{4100, 0}}) {
    SCOPED_TRACE(c.Said);
    Counter = 0;
    test::FakeOpenAL api;
    TRef<TWaveOutBuffer> buffer(new TOpenALWaveOutBuffer(DEFWAVEFORMAT, &api));
    buffer->OnFirstData = [&](TWaveOutBuffer*, uint8_t* data, int32_t n) {
      for (int32_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(Counter++ * 7);
    };
    if (c.Said >= 0) buffer->OnStartFrames = [&](TWaveOutBuffer*) { return c.Said; };
    buffer->PLAY();
    ASSERT_TRUE(WaitFor([&] { return api.Queued() == 4 && api.Playing(); }));
    api.Advance(400);
    const std::vector<uint8_t> played = api.Played();
    ASSERT_EQ(played.size(), 400u);
    EXPECT_EQ(played[0], static_cast<uint8_t>(c.Frames * 4 * 7));
    EXPECT_EQ(played[1], static_cast<uint8_t>((c.Frames * 4 + 1) * 7));
    buffer.Reset();
  }
}

// The timer's heard position is its mixer position less the output's latency, carried forward on
// the monotonic clock between the mixer's steps; its position stays the mixer's. Without the
// latency query the heard position is the mixer's.
TEST_F(FakeOutput, TheTimerIsHeardTheOutputsLatencyLaterAndBetweenMixerSteps) {
  static double now = 0;
  struct Case {
    double Latency;  // s; negative: no latency query
    double Heard;    // ms less than the mixer's position
  };
  for (const Case c : {Case{0.05, 50}, Case{-1, 0}}) {
    SCOPED_TRACE(c.Latency);
    Api.SetLatency(c.Latency);
    now = 1000;
    TRef<TOpenALTimerChannel> timer(new TOpenALTimerChannel(&Api, [] { return now; }));
    timer->SETPOSITION(1000);
    timer->PLAY();
    ASSERT_TRUE(WaitFor([&] { return Api.Queued() == 4 && Api.Playing(); }));
    PlayOneBuffer();
    const double mixed = 4096 / 44.1;
    EXPECT_EQ(timer->GETPOSITION(), 1000 + std::lround(mixed));
    EXPECT_NEAR(timer->GETHEARDPOSITION(), 1000 + mixed - c.Heard, 1e-6);
    // The mixer has not moved for 10 ms: the sound heard has.
    now += 10;
    EXPECT_EQ(timer->GETPOSITION(), 1000 + std::lround(mixed));
    EXPECT_NEAR(timer->GETHEARDPOSITION(), 1000 + mixed - c.Heard + 10, 1e-6);
    timer->STOP();
    timer.Reset();
  }
}

}  // namespace
}  // namespace sp
