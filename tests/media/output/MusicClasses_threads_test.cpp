// Channels, their instances and the channel killer on simulated sound sources played in real
// time: starting and stopping, the killer's disposal of ended instances, and a channel's
// disposal when the killer cannot finish in time.
#include "media/output/MusicClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "CompositeFixtures.h"
#include "FakeSpeakers.h"
#include "SoundFiles.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "base/text/PathCase.h"
#include "base/files/wpFileStream.h"
#include "base/time/WPTIMEUTILS.h"
#include "media/output/ChannelKiller.h"

namespace sp {
namespace {

using test::WaitFor;

class Channels : public testing::Test {
protected:
  // A stereo ramp whose sample at frame f is f / 8: any heard frame tells where in it it lies.
  std::string WriteRamp(int frames) {
    test::Samples samples(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i / 2 / 8);
    const std::string path = Folder.Path() + "/ramp.wav";
    test::WriteSoundFile(path, test::SoundKind::Wav16, samples, 2, 44100);
    return path;
  }
  // Where in the ramp the source's sound began, ms, read a frame past the fade-in.
  static double RampStartHeard(test::FakeOpenAL* source) {
    constexpr size_t kAt = 882;
    const std::vector<uint8_t> heard = source->Played();
    int16_t value = 0;
    std::memcpy(&value, heard.data() + kAt * 4, sizeof value);
    return (value * 8.0 - kAt) / 44.1;
  }
  void SetUp() override {
    Player.Reset(new TMusicPlayerClass(new test::FakeSpeakerDevice(&Speakers)));
  }
  void TearDown() override {
    Player.Reset();
    ChannelKiller::SHUTDOWN();
    ChannelKiller::DISPOSALWAITLIMIT.store(3000);
  }
  std::u16string Sound(const std::string& file, int frames, int16_t value) {
    const std::string path = Folder.Path() + "/" + file;
    test::WriteBytes(path, test::ConstantWave(frames, value));
    return PathCase::FROMUTF8(path);
  }
  TRef<TChannelMusic> Open(const std::u16string& name, int32_t position = 0) {
    return TRef<TChannelMusic>(static_cast<TChannelMusic*>(Player->CREATECHANNEL(name, position)));
  }

  test::TempFolder Folder;
  test::FakeSpeakers Speakers;
  TRef<TMusicPlayerClass> Player;
};

TEST_F(Channels, PlayAndStopRunTheInstanceToTheKiller) {
  TRef<TChannelMusic> channel = Open(Sound("dc.wav", 44100 * 3, 8000));
  ASSERT_TRUE(channel);
  EXPECT_EQ(Player->ChannelCount(), 1);
  EXPECT_EQ(channel->GETDURATION(), 3000);
  EXPECT_FALSE(channel->STOP(10));
  EXPECT_TRUE(channel->PLAY(10));
  EXPECT_FALSE(channel->PLAY(10));
  EXPECT_TRUE(channel->ISPLAYED());
  ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= 300; }));
  EXPECT_TRUE(channel->STOP(10));
  EXPECT_FALSE(channel->ISPLAYED());
  // The stopped instance goes to the killer, which frees it once its last sample was heard.
  ASSERT_TRUE(WaitFor([&] { return channel->InstanceCount() == 0; }));
  const int32_t stoppedAt = channel->GETPOSITION();
  EXPECT_GE(stoppedAt, 300);
  // Playing again starts a new instance where the last one stopped.
  EXPECT_TRUE(channel->PLAY(10));
  EXPECT_EQ(channel->InstanceCount(), 1);
  EXPECT_GE(channel->GETPOSITION(), stoppedAt);
  channel.Reset();
  EXPECT_EQ(Player->ChannelCount(), 0);
  EXPECT_EQ(ChannelKiller::PENDINGCOUNT(), 0);
}

// The music player, and the stream callbacks an instance's decoder reaches it through, may go as
// soon as the channel's disposal returns: by then every instance must be freed, not just taken by
// the killer. A slow stream release holds the killer in the middle of freeing the instance.
TEST_F(Channels, DisposalReturnsOnlyOnceTheKillerHasFreedTheInstances) {
  std::atomic<int> opened{0}, released{0};
  Player->SETONGETSTREAM([&opened](TObject*, const std::u16string& name) {
    ++opened;
    return TRef<TStream>(new TFileStream(name, 0, 2, 2));
  });
  Player->SETONRELEASESTREAM([&released](TObject*, TStream* stream) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Free(stream);
    ++released;
  });
  TRef<TChannelMusic> channel = Open(Sound("dc.wav", 44100 * 3, 8000));
  ASSERT_TRUE(channel);
  ASSERT_TRUE(channel->PLAY(10));
  ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= 100; }));
  channel.Reset();
  EXPECT_EQ(released.load(), opened.load());
  Player.Reset();
  EXPECT_TRUE(WaitFor([] { return ChannelKiller::PENDINGCOUNT() == 0; }));
}

TEST_F(Channels, AnInstanceThatRanOutIsDisposedAfterItsEndDelay) {
  TRef<TChannelMusic> channel = Open(Sound("short.wav", 4410, 8000));
  ASSERT_TRUE(channel);
  std::atomic<int> ends{0};
  channel->OnEnd = [&ends](TChannelMusic*) { ++ends; };
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(channel->PLAY(10));
  ASSERT_TRUE(WaitFor([&] { return channel->InstanceCount() == 0; }));
  const auto took = std::chrono::steady_clock::now() - start;
  // The queued 370 ms of the device, then the 20 ms margin, before it goes.
  EXPECT_GE(took, std::chrono::milliseconds(350));
  EXPECT_EQ(ends.load(), 1);
  EXPECT_FALSE(channel->ISPLAYED());
}

// A device that goes away while a channel plays (its sound server ended): the output player says
// so and opens no more channels, and freeing the playing channel returns at once (its instance
// fades through its callbacks, unheard, and the killer frees it), not after the killer's limit.
TEST_F(Channels, AChannelWhoseDeviceWentAwayIsFreedAtOnce) {
  TRef<TChannelMusic> channel = Open(Sound("dc.wav", 44100 * 3, 8000));
  ASSERT_TRUE(channel);
  ASSERT_TRUE(channel->PLAY(10));
  ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= 100; }));
  EXPECT_FALSE(Player->GETLOST());
  Speakers.Disconnect();
  EXPECT_TRUE(Player->GETLOST());
  EXPECT_FALSE(Open(Sound("other.wav", 44100, 8000)));
  const auto start = std::chrono::steady_clock::now();
  channel.Reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(Player->ChannelCount(), 0);
  EXPECT_TRUE(WaitFor([] { return ChannelKiller::PENDINGCOUNT() == 0; }));
}

// A lost device has nothing queued to play out: an instance stopped on it goes as soon as its
// fade (made unheard, at once) has ended, whatever its cursor says. The fade chosen, 8192 frames
// at 8000 Hz mono, ends on the last frame of its block, so that only the cursor would be left to
// tell how much is still queued.
TEST_F(Channels, AnInstanceStoppedOnALostDeviceGoesAsSoonAsItsFadeHasEnded) {
  const std::string path = Folder.Path() + "/mono.wav";
  // Long enough for the fake speakers, which play it eleven times as fast as real time.
  test::WriteSoundFile(path, test::SoundKind::Wav16, test::Samples(8000 * 60, 8000), 1, 8000);
  TRef<TChannelMusic> channel = Open(PathCase::FROMUTF8(path));
  ASSERT_TRUE(channel);
  ASSERT_TRUE(channel->PLAY(10));
  ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= 100; }));
  Speakers.Disconnect();
  // A refill under way when the device went away finishes before the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(channel->STOP(1024));
  ASSERT_TRUE(WaitFor([&] { return channel->InstanceCount() == 0; }));
  // Gone in a few ms, some 140 on a busy machine; by the cursor, which tells of nothing queued,
  // it would stay the end delay of a sound whose queue is unknown, 2 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800));
}

// An output player that says when it is gone.
class WatchedPlayer : public TMusicPlayerClass {
public:
  WatchedPlayer(TWaveOutDevice* device, std::atomic<bool>* gone)
      : TMusicPlayerClass(device), Gone(gone) {}

protected:
  void DISPOSE() override {
    *Gone = true;
    TMusicPlayerClass::DISPOSE();
  }

private:
  std::atomic<bool>* Gone;
};

// The music player and the loader let a lost output go at once, while its channels are freed
// later, on their own threads: a playing channel keeps its player, whose list it leaves and whose
// device its instance plays out on, until the channel is freed; the player goes then.
TEST_F(Channels, AChannelKeepsItsPlayerUntilItIsFreed) {
  std::atomic<bool> gone{false};
  Player.Reset(new WatchedPlayer(new test::FakeSpeakerDevice(&Speakers), &gone));
  TRef<TChannelMusic> channel = Open(Sound("dc.wav", 44100 * 3, 8000));
  ASSERT_TRUE(channel);
  ASSERT_TRUE(channel->PLAY(10));
  ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= 100; }));
  Speakers.Disconnect();
  Player.Reset();
  if (gone) {
    // Freeing the channel would reach the freed player.
    static_cast<void>(channel.Detach());
    FAIL() << "the output player went while its channel was still held";
  }
  channel.Reset();
  EXPECT_TRUE(gone);
  EXPECT_TRUE(WaitFor([] { return ChannelKiller::PENDINGCOUNT() == 0; }));
}

TEST_F(Channels, SourcesThatCannotBeOpenedGiveNoChannel) {
  EXPECT_FALSE(Open(PathCase::FROMUTF8(Folder.Path() + "/missing.wav")));
  const std::string junk = Folder.Path() + "/junk.wav";
  test::WriteBytes(junk, test::FileBytes(100, 7));
  EXPECT_FALSE(Open(PathCase::FROMUTF8(junk)));
  EXPECT_FALSE(Open(std::u16string(kCompositePrefix) + u"[Main]"));
  EXPECT_EQ(Player->ChannelCount(), 0);
}

TEST_F(Channels, RepositioningWhilePlayingFadesTheOldInstanceOut) {
  TRef<TChannelMusic> channel = Open(Sound("dc.wav", 44100 * 4, 8000));
  ASSERT_TRUE(channel);
  ASSERT_TRUE(channel->PLAY(10));
  ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= 200; }));
  channel->SETPOSITION(2500);
  EXPECT_EQ(channel->InstanceCount(), 2);
  EXPECT_TRUE(channel->ISPLAYED());
  ASSERT_TRUE(WaitFor([&] { return channel->InstanceCount() == 1; }));
  EXPECT_GE(channel->GETPOSITION(), 2500);
  EXPECT_TRUE(channel->ISPLAYED());
}

TEST_F(Channels, DisposalEndsAfterItsLimitWhenTheKillerCannotFinish) {
  ChannelKiller::DISPOSALWAITLIMIT.store(200);
  TRef<TChannelMusic> channel = Open(Sound("dc.wav", 44100 * 3, 8000));
  ASSERT_TRUE(channel);
  ASSERT_TRUE(channel->PLAY(10));
  ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= 100; }));
  // The sound card stalls: the fade-out never gets played, so the instance never ends.
  Speakers.Paused.store(true);
  const auto start = std::chrono::steady_clock::now();
  channel.Reset();
  const auto took = std::chrono::steady_clock::now() - start;
  // The limit is counted on the whole-millisecond clock, which may have stood just short of its
  // next tick when the wait began.
  EXPECT_GE(took, std::chrono::milliseconds(199));
  EXPECT_LT(took, std::chrono::milliseconds(2000));
  EXPECT_EQ(Player->ChannelCount(), 0);
  Speakers.Paused.store(false);
  EXPECT_TRUE(WaitFor([] { return ChannelKiller::PENDINGCOUNT() == 0; }));
}

TEST_F(Channels, AnInstanceTheKillerStillHoldsOutlivesItsChannelSafely) {
  ChannelKiller::DISPOSALWAITLIMIT.store(50);
  TRef<TChannelMusic> channel = Open(Sound("dc.wav", 44100 * 3, 8000));
  ASSERT_TRUE(channel);
  ASSERT_TRUE(channel->PLAY(10));
  ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= 100; }));
  ASSERT_TRUE(channel->STOP(10));
  // Handed over: its end lies the device's latency ahead, beyond the disposal's limit.
  ASSERT_TRUE(WaitFor([] { return ChannelKiller::PENDINGCOUNT() == 1; }));
  channel.Reset();
  EXPECT_EQ(ChannelKiller::PENDINGCOUNT(), 1);
  ASSERT_TRUE(WaitFor([] { return ChannelKiller::PENDINGCOUNT() == 0; }));
}

TEST_F(Channels, VolumesMultiplyIntoTheBuffer) {
  TRef<TChannelMusic> channel = Open(Sound("dc.wav", 44100, 8000));
  ASSERT_TRUE(channel);
  Player->SETVOLUME(0.5f);
  channel->SETVOLUME(0.5f);
  EXPECT_FLOAT_EQ(channel->GETGLOBALVOLUME(), 0.5f);
  ASSERT_TRUE(channel->PLAY(10));
  EXPECT_TRUE(WaitFor([&] { return Speakers.SourceCount() > 0; }));
  EXPECT_EQ(Player->GETVOLUME(), 0.5f);
}

// A device that failed to open.
class ClosedDevice : public TWaveOutDevice {
public:
  bool GETISOPEN() override { return false; }
  TWaveOutBuffer* CREATEBUFFER(const TWaveFormatEx&) override { return nullptr; }
  TTimerChannel* CREATETIMER() override { return nullptr; }
};

// A sound asked to play some time before its first data goes out (opening and positioning it
// took that long) starts that much further in, and its position says so.
TEST_F(Channels, AStartMadeLateCatchesUpWithTheClockItWasAskedBy) {
  // Stereo frames that each hold their own index / 8: what is heard tells where in the source
  // it lies.
  const std::string path = WriteRamp(44100 * 2);
  TRef<TChannelMusic> channel = Open(PathCase::FROMUTF8(path));
  ASSERT_TRUE(channel);
  TMusicChannel* instance = channel->GETLASTCHANNEL();
  ASSERT_NE(instance, nullptr);
  const size_t source = Speakers.SourceCount() - 1;
  constexpr uint32_t kLate = 200;
  instance->PLAYASKEDAT(WPTIMEUTILS::TIMEGETTIME() - kLate);
  instance->PLAY(10);
  // 300 ms heard, then the card stalls so that what was heard and the position agree.
  ASSERT_TRUE(WaitFor([&] { return Speakers.Played(source).size() >= 4 * 44100 * 3 / 10; }));
  Speakers.Paused = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::vector<uint8_t> heard = Speakers.Played(source);
  const int32_t position = channel->GETPOSITION();
  Speakers.Paused = false;

  const size_t played = heard.size() / 4;
  ASSERT_GT(played, 441u);
  int16_t last = 0;
  std::memcpy(&last, heard.data() + (played - 1) * 4, sizeof last);
  // Where the last frame heard lies in the source, and how far in the sound started.
  const double lastAtMs = last * 8 / 44.1;
  const double skippedMs = lastAtMs - (played - 1) / 44.1;
  EXPECT_GE(skippedMs, kLate - 2.0);
  // No further than the first data reaches (four buffers, some 370 ms).
  EXPECT_LE(skippedMs, 372);
  EXPECT_NEAR(position, lastAtMs, 6);
  channel->STOP(10);
}

// Where the device has a mixer clock, the lateness of a start is counted on it, plus how far the
// clock already was past the start when it was asked for: the mixer starts a stream at its
// clock's present reading, which the wall clock would miss by up to a mixer period. Steps the
// mixer takes after the first data was made still count: the stream starts that much further in.
TEST_F(Channels, AStartIsAsLateAsTheMixersClockSays) {
  const std::string path = WriteRamp(44100 * 2);
  struct Case {
    double AskedLate;     // how far the clock was past the start when asked, ms
    double MixerAdvance;  // how far the mixer's clock moved before the first data, ms
    double AfterFirstData = 0;  // how far it moved from the first data to the stream's start, ms
  };
  for (const Case c : {Case{7, 40}, Case{0, 23}, Case{30, 0}, Case{0, 23, 1024 / 44.1}}) {
    SCOPED_TRACE(c.MixerAdvance);
    TRef<TChannelMusic> channel = Open(PathCase::FROMUTF8(path));
    ASSERT_TRUE(channel);
    TMusicChannel* instance = channel->GETLASTCHANNEL();
    test::FakeOpenAL* source = Speakers.Source(Speakers.SourceCount() - 1);
    source->SetDeviceClock(5000);
    instance->PLAYASKEDAT(WPTIMEUTILS::TIMEGETTIME(), c.AskedLate);
    source->SetDeviceClock(5000 + c.MixerAdvance);
    // Read as the first data is made, then as the stream starts.
    source->SetDeviceClockStep(c.AfterFirstData);
    instance->PLAY(10);
    ASSERT_TRUE(WaitFor([&] { return source->PlayedBytes() >= 4 * 4410; }));
    EXPECT_NEAR(RampStartHeard(source), c.AskedLate + c.MixerAdvance + c.AfterFirstData, 0.5);
    channel->STOP(10);
  }
}

// A sound that came seconds late (it took that long to open) starts where the clock is by then,
// not where its first data reaches.
TEST_F(Channels, AStartSecondsLateStartsThatFarIntoTheSound) {
  const std::string path = WriteRamp(44100 * 4);
  TRef<TChannelMusic> channel = Open(PathCase::FROMUTF8(path));
  ASSERT_TRUE(channel);
  Speakers.SetDeviceClock(5000);
  ASSERT_TRUE(channel->PLAYLATE(10, 1500));
  test::FakeOpenAL* source = Speakers.Source(Speakers.SourceCount() - 1);
  ASSERT_TRUE(WaitFor([&] { return source->PlayedBytes() >= 4 * 4410; }));
  EXPECT_NEAR(RampStartHeard(source), 1500, 1.5);
  channel->STOP(10);
}

// Played again after a stop, a channel makes a new instance, which opens and positions its sound
// again; on a loaded machine that takes mixer steps. They count as lateness like any other, so
// that the sound goes on where the clock is and not that much behind it.
TEST_F(Channels, APlayAfterAStopCountsTheMixerStepsTakenToMakeItsInstance) {
  const std::string path = WriteRamp(44100 * 2);
  TRef<TChannelMusic> channel = Open(PathCase::FROMUTF8(path));
  ASSERT_TRUE(channel);
  Speakers.SetDeviceClock(5000);
  ASSERT_TRUE(channel->PLAY(10));
  ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= 300; }));
  ASSERT_TRUE(channel->STOP(10));
  const int32_t stoppedAt = channel->GETPOSITION();
  // Two mixer steps of 1024 frames pass while the sound is opened again.
  constexpr double kStepsWhileMade = 2 * 1024 / 44.1;
  Player->SETONGETSTREAM([this](TObject*, const std::u16string& name) {
    Speakers.SetDeviceClock(5000 + kStepsWhileMade);
    return TRef<TStream>(new TFileStream(name, 0, 2, 2));
  });
  ASSERT_TRUE(channel->PLAY(10));
  test::FakeOpenAL* source = Speakers.Source(Speakers.SourceCount() - 1);
  ASSERT_TRUE(WaitFor([&] { return source->PlayedBytes() >= 4 * 4410; }));
  EXPECT_NEAR(RampStartHeard(source), stoppedAt + kStepsWhileMade, 1.5);
  channel->STOP(10);
}

TEST_F(Channels, WithoutAnOpenDeviceThereIsNoClockAndNoChannel) {
  TRef<TMusicPlayerClass> silent(new TMusicPlayerClass(new ClosedDevice));
  EXPECT_FALSE(silent->GETISOPEN());
  EXPECT_EQ(silent->GETTIME(), 0);
  EXPECT_EQ(silent->CREATECHANNEL(Sound("dc.wav", 4410, 100), 0), nullptr);
}

TEST_F(Channels, TheClockRunsOnTheTimerChannel) {
  const double first = Player->GETTIME();
  EXPECT_GE(first, 0);
  ASSERT_TRUE(WaitFor([&] { return Player->GETTIME() >= first + 100; }));
}

// A volume set walks the channels it took from the list outside the list's lock, waiting for each
// channel's own: a channel disposed meanwhile must wait until the walk has passed it, not be freed
// under it. Here the walk waits for a channel that is opening its sound.
TEST_F(Channels, AChannelDisposedWhileAVolumeSetWalksAnotherWaitsForTheWalk) {
  const std::u16string slow = Sound("slow.wav", 44100, 8000);
  std::atomic<bool> block{false}, opening{false}, held{true};
  std::atomic<int> opened{0}, released{0};
  Player->SETONGETSTREAM([&](TObject*, const std::u16string& name) {
    if (block && name == slow) {
      opening = true;
      while (held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ++opened;
    return TRef<TStream>(new TFileStream(name, 0, 2, 2));
  });
  Player->SETONRELEASESTREAM([&released](TObject*, TStream* stream) {
    Free(stream);
    ++released;
  });
  TRef<TChannelMusic> busy = Open(slow);
  TRef<TChannelMusic> other = Open(Sound("dc.wav", 44100, 8000));
  ASSERT_TRUE(busy && other);
  // Played, stopped and freed, both hold no instance and no stream: the next start of the busy
  // one makes a new instance under the channel's lock, and the other's disposal has no stream to
  // release (the stream wrapper's lock is held while the busy one opens its own).
  for (TChannelMusic* channel : {busy.get(), other.get()}) {
    ASSERT_TRUE(channel->PLAY(10));
    ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= 50; }));
    ASSERT_TRUE(channel->STOP(10));
  }
  ASSERT_TRUE(WaitFor([&] { return released.load() == opened.load(); }));
  block = true;
  std::thread starter([&] { busy->PLAY(10); });
  ASSERT_TRUE(WaitFor([&] { return opening.load(); }));
  std::thread setter([&] { Player->SETVOLUME(0.5f); });
  // Time for the set to reach the busy channel, the first in the list.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::atomic<bool> disposed{false};
  std::thread disposer([&] {
    other.Reset();
    disposed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(disposed.load());
  held = false;
  starter.join();
  setter.join();
  disposer.join();
  EXPECT_TRUE(disposed.load());
  EXPECT_EQ(Player->ChannelCount(), 1);
  EXPECT_FLOAT_EQ(busy->GETGLOBALVOLUME(), 0.5f);
}

}  // namespace
}  // namespace sp
