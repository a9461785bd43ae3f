// The show clock on real sound: OpenAL Soft's wave writer records what is heard while the test
// plays a show whose music clicks four times a second, seeks it, holds it and lets it go on. Each
// click must be heard when the show clock says its show time has come, and the playing channel's
// position must keep to the clock. Without a sound device the clock runs on the system's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <thread>

#include "AlsoftConf.h"
#include "CaptureStdout.h"
#include "MusicShows.h"
#include "ShowSourceFixtures.h"
#include "SoundFiles.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "media/audio/OpenALApi.h"
#include "media/music/mvTesMusicPlayer2.h"
#include "media/output/ChannelKiller.h"
#include "media/output/MusicClasses.h"

namespace sp {
namespace {

using test::WaitFor;

// One frame at 25 frames a second.
constexpr double kFrameMs = 40;
constexpr double kFirstClick = 125;
constexpr double kClickEvery = 250;

// An output player on the sound device that keeps every channel it made, for the test to read.
class KeepingOutput : public TMusicPlayerClass {
 public:
  TChannel* CREATECHANNEL(const std::u16string& name, int32_t position) override {
    TChannel* channel = TMusicPlayerClass::CREATECHANNEL(name, position);
    if (channel) {
      std::lock_guard<std::mutex> hold(Lock);
      Made.push_back(TRef<TChannel>::Share(channel));
    }
    return channel;
  }
  std::vector<TRef<TChannel>> Channels() {
    std::lock_guard<std::mutex> hold(Lock);
    return Made;
  }
  void Forget() {
    std::lock_guard<std::mutex> hold(Lock);
    Made.clear();
  }

 private:
  std::mutex Lock;
  std::vector<TRef<TChannel>> Made;
};

// The show time as read together with the device clock: the ms of sound the device had mixed,
// which is also the place in the recording, since the wave writer writes each mixed sample.
struct ClockReading {
  double Device;
  double Show;
};

bool DeviceClock(double& ms) { return SystemOpenAL()->GetDeviceClock(&ms); }

class ShowClockHeard : public testing::Test {
 protected:
  void SetUp() override {
    test::UseAlsoftConf(Folder.Path(), test::WaveRecorderConf(Recording()));
    // 8 s of silence with a short click every 250 ms from 125 ms on.
    test::Samples frames(44100 * 8 * 2, 0);
    for (double t = kFirstClick; t < 8000; t += kClickEvery) {
      const auto at = static_cast<size_t>(std::llround(t * 44.1));
      for (size_t k = 0; k < 30; ++k) frames[(at + k) * 2] = frames[(at + k) * 2 + 1] = 20000;
    }
    const std::string clicks = Folder.Path() + "/clicks.wav";
    test::WriteSoundFile(clicks, test::SoundKind::Wav16, frames, 2, 44100);
    test::MusicShow show{{20000}, {{"opt_syncmode", "1"}}};
    show.ShowObjects = {test::Music({test::Item("LoadFromDisk:" + clicks, 8000)})};
    Source = test::MakeSource(test::MusicShowText(show));
  }
  void TearDown() override {
    Player.Reset();
    Output.Reset();
    // Hooks change only while no thread runs: the killer goes first.
    ChannelKiller::SHUTDOWN();
    Hook.reset();
  }
  std::string Recording() const { return Folder.Path() + "/heard.wav"; }

  // Reads the clock and the channels' positions for `ms`, then on until the show time lies
  // halfway between two clicks when `toGap`: a hold or a seek there has a click neither just
  // before it, whose last samples may still sound, nor just after it.
  void Read(std::vector<ClockReading>& readings, double& worstPositionGap, int ms,
            bool toGap = false) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    const auto limit = until + std::chrono::seconds(1);
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= limit) break;
      if (now >= until) {
        if (!toGap) break;
        const double phase =
            std::fmod(Player->GETCURTIME() - kFirstClick + 10 * kClickEvery, kClickEvery);
        if (phase > 100 && phase < 150) break;
      }
      // Kept only when the device mixed nothing in between: then the show time is the one of
      // that place in the recording, however late this thread ran.
      ClockReading r;
      double after = -1;
      if (DeviceClock(r.Device)) {
        r.Show = Player->GETCURTIME();
        if (DeviceClock(after) && after == r.Device) readings.push_back(r);
      }
      // A playing channel's position against the clock, both read at one place of the mixer.
      // Compared only while the channel moved with the clock since its last reading: a channel
      // whose source a busy machine has not started yet stands at its start position.
      for (const TRef<TChannel>& channel : Output->Channels()) {
        if (!channel->ISPLAYED()) continue;
        double device = -1;
        if (!DeviceClock(device)) continue;
        const double show = Player->GETCURTIME();
        const double position = channel->GETPOSITION();
        if (!DeviceClock(after) || after != device) continue;
        const auto last = LastPositions.find(channel.get());
        if (last != LastPositions.end() && position > last->second.Position &&
            std::abs((position - last->second.Position) - (show - last->second.Show)) <= 2)
          worstPositionGap = std::max(worstPositionGap, std::abs(position - show));
        LastPositions[channel.get()] = {position, show};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void SeekAndRun(double time) {
    Player->SETTIMEEX(time, -1);
    ASSERT_TRUE(WaitFor([&] { return Player->Ready.load(); }));
    Player->SETENABLED(true);
  }

  struct PositionReading {
    double Position, Show;
  };
  std::map<const TChannel*, PositionReading> LastPositions;
  test::TempFolder Folder;
  TRef<TTesSource> Source;
  TRef<KeepingOutput> Output;
  std::optional<test::OutputBehindHook> Hook;
  TRef<TTesMusicPlayer> Player;
};

// Where clicks begin in the recording, in ms.
std::vector<double> ClickOnsets(const test::Samples& stereo) {
  std::vector<double> out;
  size_t quiet = 0;
  for (size_t i = 0; i < stereo.size(); i += 2) {
    const int s = std::abs(stereo[i]);
    if (s > 3000 && quiet >= 200) out.push_back(static_cast<double>(i / 2) / 44.1);
    quiet = s > 3000 ? 0 : quiet + 1;
  }
  return out;
}

// The show time the clock gave when the device had mixed `device` ms; false while it was held.
bool ShowAt(const std::vector<ClockReading>& readings, double device, double& show) {
  for (size_t k = 1; k < readings.size(); ++k) {
    const ClockReading& a = readings[k - 1];
    const ClockReading& b = readings[k];
    if (b.Device < device || a.Device > device) continue;
    // Running between the two readings: the show time moved with the device clock.
    if (std::abs((b.Show - a.Show) - (b.Device - a.Device)) > 1 || b.Show == a.Show) continue;
    show = a.Show + (device - a.Device);
    return true;
  }
  return false;
}

TEST_F(ShowClockHeard, ClicksAreHeardAtTheirShowTimeAcrossSeekAndHold) {
  Output.Reset(new KeepingOutput);
  ASSERT_TRUE(Output->GETISOPEN());
  double device;
  ASSERT_TRUE(DeviceClock(device)) << "OpenAL Soft tells its device clock";
  Hook.emplace(Output.get());
  std::vector<ClockReading> readings;
  double worstGap = 0;
  std::string printed;
  {
    test::CaptureStdout capture;
    Player.Reset(new TTesMusicPlayer(Source.get(), false));
    Player->START();
    SeekAndRun(0);
    Read(readings, worstGap, 1500, true);
    SeekAndRun(3000);
    Read(readings, worstGap, 1100, true);
    Player->SETENABLED(false);
    Read(readings, worstGap, 400);
    Player->SETENABLED(true);
    Read(readings, worstGap, 1100, true);
    // Held before the end: nothing may be heard after this.
    Player->SETENABLED(false);
    Read(readings, worstGap, 500);
    Player->STOP();
    Player.Reset();
    Output->Forget();
    Output.Reset();
    ChannelKiller::SHUTDOWN();
    Hook.reset();
    printed = capture.Finish();
  }
  // Sound objects were freed with their buffers taken off the sources first.
  EXPECT_EQ(printed.find("!!!ERROR!!!"), std::string::npos) << printed;
  EXPECT_LE(worstGap, kFrameMs);

  const std::vector<double> onsets = ClickOnsets(test::SndfileDecode(Recording()));
  // About 6 clicks before the seek, 5 after it and 5 after the hold.
  ASSERT_GE(onsets.size(), 14u);
  EXPECT_LE(onsets.size(), 18u);
  int matched = 0;
  for (double onset : onsets) {
    double show;
    ASSERT_TRUE(ShowAt(readings, onset, show)) << "a click while the clock stood, at " << onset;
    const double nearest =
        kFirstClick + std::round((show - kFirstClick) / kClickEvery) * kClickEvery;
    EXPECT_NEAR(show, nearest, kFrameMs) << "click heard at " << onset;
    ++matched;
  }
  EXPECT_EQ(matched, static_cast<int>(onsets.size()));
}

TEST_F(ShowClockHeard, WithoutASoundDeviceTheClockRunsOnTheSystemClock) {
  Hook.emplace(nullptr);
  Player.Reset(new TTesMusicPlayer(Source.get(), false));
  EXPECT_FALSE(Player->Output);
  Player->START();
  // The clock runs as real time does, however long the sleep took on a busy machine: it is
  // checked against the real time measured around the run, each side.
  using Steady = std::chrono::steady_clock;
  const Steady::time_point beforeRun = Steady::now();
  SeekAndRun(1000);
  const Steady::time_point afterRun = Steady::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Steady::time_point beforeRead = Steady::now();
  const double running = Player->GETCURTIME();
  const Steady::time_point afterRead = Steady::now();
  const auto ms = [](Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  EXPECT_GE(running, 1000 + ms(beforeRead - afterRun) - 60);
  EXPECT_LE(running, 1000 + ms(afterRead - beforeRun) + 60);
  Player->SETENABLED(false);
  ASSERT_TRUE(WaitFor([&] {
    const double a = Player->GETCURTIME();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Player->GETCURTIME() == a;
  }));
  const double held = Player->GETCURTIME();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Player->GETCURTIME(), held);
  SeekAndRun(5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NEAR(Player->GETCURTIME(), 5200, 60);
  Player->STOP();
}

}  // namespace
}  // namespace sp
