// The OpenAL output on OpenAL Soft's own back ends: the wave writer records what was played, the
// null back end keeps real time. Each test runs in its own process with its own alsoft.conf.
#include "media/audio/oalWaveOutDevice.h"

#include <AL/alc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "AlsoftConf.h"
#include "ConverterFixtures.h"
#include "TempFolder.h"
#include "base/time/WPTIMEUTILS.h"

namespace sp {
namespace {

using test::Samples;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Where the sound starts: the first sample that is not silence.
size_t FirstSound(const Samples& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == 0) ++i;
  return i;
}

class AudioOutput : public testing::Test {
protected:
  test::TempFolder Folder;
  std::string Recording() const { return Folder.Path() + "/played.wav"; }
  TRef<TWaveOutDevice> OpenDevice() {
    TRef<TWaveOutDevice> device(WaveOutDevice::ALLOCWAVEOUTDEVICE());
    EXPECT_TRUE(device->GETISOPEN());
    return device;
  }
};

// The device's timer runs: its context is current and its OpenAL calls work.
void ExpectTimerRuns(TWaveOutDevice* device) {
  TRef<TTimerChannel> timer(device->CREATETIMER());
  ASSERT_TRUE(timer);
  timer->PLAY();
  const uint32_t start = WPTIMEUTILS::TIMEGETTIME();
  while (timer->GETPOSITION() < 200 && WPTIMEUTILS::TIMEGETTIME() - start < 5000) SleepMs(5);
  EXPECT_GE(timer->GETPOSITION(), 200);
}

// Feeds a buffer from a converter, as a channel does.
void FeedFrom(TWaveOutBuffer* buffer, TWavConverter* converter) {
  auto fill = [converter](TWaveOutBuffer*, uint8_t* data, int32_t n) {
    converter->FILLOUTBUFFER(n);
    std::memcpy(data, converter->GetOutput()->GETDATA(), static_cast<size_t>(n));
    converter->GetOutput()->DELETEDATA(n);
  };
  buffer->OnFirstData = fill;
  buffer->OnPlayData = fill;
}

TEST_F(AudioOutput, RecordedSoundEqualsTheSource) {
  test::UseAlsoftConf(Folder.Path(), test::WaveRecorderConf(Recording()));
  std::string source = Folder.Path() + "/source.wav";
  Samples written = test::Sine(44100 + 22050, 2, 44100, 440, 0.4);
  test::WriteSoundFile(source, test::SoundKind::Wav16, written, 2, 44100);
  // A machine too busy to refill within the queued 370 ms lets the source run dry, and the
  // recording then holds a gap: such a run is played again, a few times at most.
  int32_t restarts = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    test::OpenedSound sound(source);
    ASSERT_TRUE(sound.Converter);
    TRef<TWaveOutDevice> device = OpenDevice();
    TRef<TWaveOutBuffer> buffer(device->CREATEBUFFER(sound.Converter->GetOutFormat()));
    ASSERT_TRUE(buffer);
    FeedFrom(buffer.get(), sound.Converter.get());
    buffer->PLAY();
    // The clip, then the latency of the queued buffers.
    while (buffer->GETTIMEPLAYED() < 1500 + 400) SleepMs(20);
    restarts = static_cast<TOpenALWaveOutBuffer*>(buffer.get())->GetRestarts();
    buffer.Reset();
    device.Reset();
    if (restarts == 0) break;
  }
  ASSERT_EQ(restarts, 0) << "the source ran dry on every attempt";
  Samples recorded = test::SndfileDecode(Recording());
  size_t start = FirstSound(recorded);
  size_t offset = FirstSound(written);
  ASSERT_GE(start, offset);
  ASSERT_GE(recorded.size(), start - offset + written.size());
  EXPECT_TRUE(std::equal(written.begin(), written.end(), recorded.begin() + (start - offset)));
}

TEST_F(AudioOutput, FadeDataTakesOverAfterStop) {
  test::UseAlsoftConf(Folder.Path(), test::WaveRecorderConf(Recording()));
  static constexpr int16_t kFade = 1234;
  {
    TRef<TWaveOutDevice> device = OpenDevice();
    TRef<TWaveOutBuffer> buffer(device->CREATEBUFFER(DEFWAVEFORMAT));
    ASSERT_TRUE(buffer);
    Samples sine = test::Sine(44100 * 4, 2, 44100, 440, 0.4);
    size_t at = 0;
    auto play = [&sine, &at](TWaveOutBuffer*, uint8_t* data, int32_t n) {
      std::memcpy(data, sine.data() + at, static_cast<size_t>(n));
      at += static_cast<size_t>(n) / 2;
    };
    buffer->OnFirstData = play;
    buffer->OnPlayData = play;
    buffer->OnFadeData = [](TWaveOutBuffer*, uint8_t* data, int32_t n) {
      auto* s = reinterpret_cast<int16_t*>(data);
      for (int32_t i = 0; i < n / 2; ++i) s[i] = kFade;
    };
    buffer->PLAY();
    while (buffer->GETTIMEPLAYED() < 500) SleepMs(10);
    buffer->STOP();
    int32_t stoppedAt = buffer->GETTIMEPLAYED();
    while (buffer->GETTIMEPLAYED() < stoppedAt + 800) SleepMs(10);
  }
  Samples recorded = test::SndfileDecode(Recording());
  size_t start = FirstSound(recorded);
  auto fade = std::find(recorded.begin() + static_cast<long>(start), recorded.end(), kFade);
  ASSERT_NE(fade, recorded.end());
  // Sine before, then fade data only (until the device stopped).
  EXPECT_GT(fade - recorded.begin() - static_cast<long>(start), 44100 / 2 * 2);
  size_t fadeSamples = 0;
  for (auto it = fade; it != recorded.end() && *it == kFade; ++it) ++fadeSamples;
  EXPECT_GT(fadeSamples, size_t(44100) / 4 * 2);
}

TEST_F(AudioOutput, LatePlayCallbackUnderrunsAndTheSourceRestarts) {
  test::UseAlsoftConf(Folder.Path(), test::NullOutputConf());
  TRef<TWaveOutDevice> device = OpenDevice();
  TRef<TWaveOutBuffer> buffer(device->CREATEBUFFER(DEFWAVEFORMAT));
  ASSERT_TRUE(buffer);
  std::atomic<int> calls{0};
  buffer->OnPlayData = [&calls](TWaveOutBuffer*, uint8_t* data, int32_t n) {
    std::memset(data, 1, static_cast<size_t>(n));
    // One refill comes far later than the four queued buffers last (about 370 ms).
    if (++calls == 2) SleepMs(700);
  };
  buffer->PLAY();
  auto* openal = static_cast<TOpenALWaveOutBuffer*>(buffer.get());
  for (int i = 0; i < 300 && openal->GetRestarts() == 0; ++i) SleepMs(10);
  EXPECT_GE(openal->GetRestarts(), 1);
  int64_t played = openal->GetBuffersPlayed();
  SleepMs(300);
  // Playing again after the restart.
  EXPECT_GT(openal->GetBuffersPlayed(), played);
}

TEST_F(AudioOutput, TimerRunsInRealTime) {
  test::UseAlsoftConf(Folder.Path(), test::NullOutputConf());
  TRef<TWaveOutDevice> device = OpenDevice();
  TRef<TTimerChannel> timer(device->CREATETIMER());
  ASSERT_TRUE(timer);
  timer->PLAY();
  // The mixer moves the position a period at a time: readings are taken where it moves.
  auto nextStep = [&timer](int32_t& position, uint32_t& clock) {
    int32_t from = timer->GETPOSITION();
    for (;;) {
      position = timer->GETPOSITION();
      clock = WPTIMEUTILS::TIMEGETTIME();
      if (position != from) return;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  while (timer->GETPOSITION() < 200) SleepMs(5);
  int32_t startPosition, endPosition;
  uint32_t startClock, endClock;
  nextStep(startPosition, startClock);
  int32_t last = startPosition;
  while (WPTIMEUTILS::TIMEGETTIME() - startClock < 3000) {
    SleepMs(3);
    int32_t now = timer->GETPOSITION();
    ASSERT_GE(now, last);
    last = now;
  }
  nextStep(endPosition, endClock);
  double elapsed = endClock - startClock;
  EXPECT_NEAR(endPosition - startPosition, elapsed, elapsed * 0.01);
}

// A device closed while a newer one plays (its sound server went away and a new one was opened
// since) leaves the newer one's context current: the newer one's timer runs on.
TEST_F(AudioOutput, ADeviceClosedAfterANewerOneOpenedLeavesTheNewerOnePlaying) {
  test::UseAlsoftConf(Folder.Path(), test::NullOutputConf());
  TRef<TWaveOutDevice> older = OpenDevice();
  TRef<TWaveOutDevice> newer = OpenDevice();
  older.Reset();
  ExpectTimerRuns(newer.get());
  EXPECT_FALSE(newer->GETLOST());
}

// The older device lets its context go on one thread (the channel killer's, as a rule) while the
// newer one opens on another (the music player's): the opening comes right after the older one
// found its context current and before it lets it go. The newer one's context stays current
// and its timer runs.
TEST_F(AudioOutput, ADeviceOpenedWhileAnOlderOneClosesOnAnotherThreadKeepsItsContextCurrent) {
  test::UseAlsoftConf(Folder.Path(), test::NullOutputConf());
  TRef<TWaveOutDevice> older = OpenDevice();
  TRef<TWaveOutDevice> newer(WaveOutDevice::ALLOCWAVEOUTDEVICE());
  std::thread opener;
  std::atomic<bool> opened{false};
  oalWaveOutDevice::CONTEXTFOUNDCURRENT = [&] {
    opener = std::thread([&] { opened = newer->GETISOPEN(); });
    // An opening that waits for the close is let wait: given time, not forever.
    const uint32_t start = WPTIMEUTILS::TIMEGETTIME();
    while (!opened && WPTIMEUTILS::TIMEGETTIME() - start < 500) SleepMs(1);
  };
  std::thread closer([&older] { older.Reset(); });
  closer.join();
  ASSERT_TRUE(opener.joinable()) << "the older device's context was not current";
  opener.join();
  oalWaveOutDevice::CONTEXTFOUNDCURRENT = nullptr;
  ASSERT_TRUE(opened);
  EXPECT_NE(alcGetCurrentContext(), nullptr);
  ExpectTimerRuns(newer.get());
}

// A sound server that stopped answering holds a device's close, which waits for it: as the show
// ends, the device is let go within its bound and closes once the server answers, or never. One
// given up for that is not waited for at all.
TEST_F(AudioOutput, AClosingThatTheServerHoldsIsWaitedForNoLongerThanItsBound) {
  test::UseAlsoftConf(Folder.Path(), test::NullOutputConf());
  static std::atomic<int> closes{0};
  static std::atomic<bool> answers{false};
  // The server answers once the test lets it, or after 5 s (a close that waits for it then only
  // fails the test).
  oalWaveOutDevice::CLOSING = [] {
    const uint32_t from = WPTIMEUTILS::TIMEGETTIME();
    while (!answers && WPTIMEUTILS::TIMEGETTIME() - from < 5000) SleepMs(5);
    ++closes;
  };
  for (const bool givenUp : {false, true}) {
    SCOPED_TRACE(givenUp ? "given up" : "not given up");
    answers = false;
    TRef<TWaveOutDevice> device = OpenDevice();
    if (givenUp) device->GIVEUP();
    const auto start = std::chrono::steady_clock::now();
    device.Reset();
    const double waited =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(waited, givenUp ? 1000 : TOpenALOutDevice::kCloseWaitMs + 1000);
    if (!givenUp) {
      EXPECT_GE(waited, TOpenALOutDevice::kCloseWaitMs);
    }
    // The server answers: the close ends.
    const int before = closes;
    answers = true;
    const uint32_t from = WPTIMEUTILS::TIMEGETTIME();
    while (closes == before && WPTIMEUTILS::TIMEGETTIME() - from < 5000) SleepMs(5);
    EXPECT_EQ(closes, before + 1);
  }
  oalWaveOutDevice::CLOSING = nullptr;
}

TEST_F(AudioOutput, NoUsableBackEndMeansNoDevice) {
  test::UseAlsoftConf(Folder.Path(), "[general]\ndrivers=no-such-driver\n");
  TRef<TWaveOutDevice> device(WaveOutDevice::ALLOCWAVEOUTDEVICE());
  EXPECT_FALSE(device->GETISOPEN());
  EXPECT_EQ(device->CREATEBUFFER(DEFWAVEFORMAT), nullptr);
  EXPECT_EQ(device->CREATETIMER(), nullptr);
}

}  // namespace
}  // namespace sp
