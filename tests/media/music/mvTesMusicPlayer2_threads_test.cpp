// The music player on its own thread with the loader on its own, the test acting as the engine:
// seeks, waits for readiness, enables and disables, reads the clock, sets barriers and stops,
// over an output player whose audio clock the test moves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "CompositeFixtures.h"
#include "FakeSpeakers.h"
#include "MusicShows.h"
#include "ShowSourceFixtures.h"
#include "SoundFiles.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "base/files/wpFileStream.h"
#include "base/text/PathCase.h"
#include "media/music/mvTesMusicPlayer2.h"
#include "media/output/ChannelKiller.h"
#include "media/output/MusicClasses.h"

namespace sp {
namespace {

using test::Comment;
using test::Item;
using test::Music;
using test::MusicShow;
using test::WaitFor;

class ThreadedMusicPlayer : public testing::Test {
 protected:
  void Start(const MusicShow& show) {
    Source = test::MakeSource(test::MusicShowText(show));
    Hook.emplace(Output.get());
    Player.Reset(new TTesMusicPlayer(Source.get(), false));
    ASSERT_TRUE(Player->START());
  }
  void TearDown() override {
    if (Player) Player->STOP();
    Player.Reset();
    Hook.reset();
  }
  // As the engine moves to a time: hold there, wait until everything is ready, run.
  void SeekAndRun(double time) {
    Player->SETTIMEEX(time, -1);
    ASSERT_TRUE(WaitFor([&] { return Player->Ready.load(); }));
    Player->SETENABLED(true);
  }
  void Advance(double ms) { Output->Time = Output->Time + ms; }

  TRef<test::FakeOutputPlayer> Output{new test::FakeOutputPlayer};
  std::optional<test::OutputBehindHook> Hook;
  TRef<TTesSource> Source;
  TRef<TTesMusicPlayer> Player;
};

MusicShow SynchronisedShow() {
  MusicShow show{{5000, 30000, 40000}, {{"opt_syncmode", "1"}}};
  show.ShowObjects = {Music({Item("song.wav", 35000)})};
  show.SlideObjects = {{}, {Music({Comment("talk.wav", 20000)})}, {}};
  return show;
}

TEST_F(ThreadedMusicPlayer, EngineCallsMeetThePlayerAndTheLoader) {
  Start(SynchronisedShow());
  SeekAndRun(10000);
  // The music and the comment of slide 2 start where the clock stands.
  ASSERT_TRUE(WaitFor([&] { return Output->Playing() == 2; }));
  // The comment lasts 20 s, the music 35 s.
  for (const auto& channel : Output->Channels()) {
    if (channel->ISPLAYED()) {
      EXPECT_EQ(channel->Position.load(), channel->Duration == 20000 ? 5000 : 10000);
    }
  }
  double last = Player->GETCURTIME();
  for (int i = 0; i < 50; ++i) {
    Advance(20);
    const double now = Player->GETCURTIME();
    EXPECT_GE(now, last);
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_DOUBLE_EQ(last, 11000);
  // Held: synchronised sound stops, and the clock with it.
  Player->SETENABLED(false);
  ASSERT_TRUE(WaitFor([&] { return Output->Playing() == 0; }));
  Advance(500);
  EXPECT_DOUBLE_EQ(Player->GETCURTIME(), 11000);
  Player->SETENABLED(true);
  ASSERT_TRUE(WaitFor([&] { return Output->Playing() == 2; }));
  // A barrier stops the clock for the engine; the items keep to it.
  Player->SETBARIER(11200);
  Advance(1000);
  EXPECT_DOUBLE_EQ(Player->GETCURTIME(), 11200);
  // A seek past the comment's slide: only the music is left.
  Player->SETTIMEEX(31000, 60000);
  EXPECT_FALSE(Player->Enabled);
  ASSERT_TRUE(WaitFor([&] { return Player->Ready.load(); }));
  Player->SETENABLED(true);
  ASSERT_TRUE(WaitFor([&] { return Output->Playing() == 1; }));
  EXPECT_EQ(Output->Channels().back()->Position.load(), 31000);
  Player->STOP();
  EXPECT_TRUE(Player->Items.empty());
  EXPECT_FALSE(Player->Output);
}

TEST_F(ThreadedMusicPlayer, ManySeeksWhileTheLoaderIsBusy) {
  Start(SynchronisedShow());
  for (int i = 0; i < 20; ++i) {
    Player->SETTIMEEX(1000.0 * (i % 7) * 5, -1);
    if (i % 3 == 0) {
      ASSERT_TRUE(WaitFor([&] { return Player->Ready.load(); }));
      Player->SETENABLED(true);
      Advance(30);
    }
    (void)Player->GETCURTIME();
  }
  SeekAndRun(12000);
  ASSERT_TRUE(WaitFor([&] { return Output->Playing() == 2; }));
}

TEST_F(ThreadedMusicPlayer, WithoutSoundTheClockFollowsTheSystemClock) {
  Output.Reset();
  Start(SynchronisedShow());
  SeekAndRun(2000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double now = Player->GETCURTIME();
  EXPECT_GT(now, 2050);
  EXPECT_LT(now, 4000);
}

// An output's clock that keeps pace with real time while it plays, as a sound card's does.
class TPlayingClock {
 public:
  explicit TPlayingClock(test::FakeOutputPlayer* output) : Output(output) {
    Output->RealTime = true;
    Pump = std::thread([this] {
      const auto start = std::chrono::steady_clock::now();
      while (!Quit) {
        if (!Output->Lost)
          Output->Time = std::chrono::duration<double, std::milli>(
                             std::chrono::steady_clock::now() - start)
                             .count();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~TPlayingClock() {
    Quit = true;
    Pump.join();
  }

 private:
  test::FakeOutputPlayer* Output;
  std::atomic<bool> Quit{false};
  std::thread Pump;
};

// The output goes away while the engine reads the clock and sets the volume, and a new one takes
// over a little later: the show time the engine reads never goes back, and the music plays on the
// new output.
TEST_F(ThreadedMusicPlayer, AnOutputLostAndReplacedWhileTheEngineReadsTheClock) {
  static std::atomic<TMusicPlayer*> next{nullptr};
  TRef<test::FakeOutputPlayer> back(new test::FakeOutputPlayer);
  TPlayingClock first(Output.get());
  TPlayingClock second(back.get());
  Output->_ADDREF();
  next = Output.get();
  const wpMusic3::TMusicAlloc previous = wpMusic3::MUSICALLOC;
  wpMusic3::MUSICALLOC = [] { return next.exchange(nullptr); };
  Source = test::MakeSource(test::MusicShowText(SynchronisedShow()));
  Player.Reset(new TTesMusicPlayer(Source.get(), false));
  ASSERT_TRUE(Player->START());
  SeekAndRun(2000);
  std::atomic<bool> reading{true};
  std::atomic<int> backwards{0};
  std::thread engine([&] {
    double last = 0;
    for (int i = 0; reading; ++i) {
      const double heard = Player->GETHEARDTIME();
      if (heard < last) ++backwards;
      last = heard;
      (void)Player->OnRealTimeClock();
      if (Player->GETVOLUME() != 0.8f) Player->SETVOLUME(0.8f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  ASSERT_TRUE(WaitFor([&] { return Output->Playing() == 1; }));
  Output->Lost = true;
  EXPECT_TRUE(WaitFor([&] { return !Player->OnRealTimeClock(); }));
  back->_ADDREF();
  next = back.get();
  EXPECT_TRUE(WaitFor([&] { return Player->OnRealTimeClock(); }));
  EXPECT_TRUE(WaitFor([&] { return back->Playing() == 1; }));
  reading = false;
  engine.join();
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_EQ(back->GETVOLUME(), 0.8f);
  Player->STOP();
  Player.Reset();
  wpMusic3::MUSICALLOC = previous;
}

// Reads the show clock on a thread of its own; Done once both readings returned.
class TClockReader {
 public:
  explicit TClockReader(TTesMusicPlayer* player)
      : Thread([this, player] {
          (void)player->GETCURTIME();
          (void)player->GETHEARDTIME();
          Done = true;
        }) {}
  ~TClockReader() { Thread.join(); }

  std::atomic<bool> Done{false};

 private:
  std::thread Thread;
};

// Returns once the player's thread has run what was posted to it before: a send (here a barrier
// that changes nothing the test looks at) waits its turn in the same queue.
void WaitForPosted(TTesMusicPlayer* player) { player->SETBARIER(2147483647.0); }

// An output whose SETVOLUME waits, once Held, until the test lets it go.
class TSlowVolumeOutput : public test::FakeOutputPlayer {
 public:
  void SETVOLUME(float volume) override {
    if (Held) {
      Entered = true;
      while (Held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FakeOutputPlayer::SETVOLUME(volume);
  }
  std::atomic<bool> Held{false};
  std::atomic<bool> Entered{false};
};

// The output takes its time over a new volume (each channel's device calls): meanwhile the show
// clock is read on another thread, and the volume is set once the output is done.
TEST_F(ThreadedMusicPlayer, TheClockIsReadWhileTheOutputTakesItsTimeOverTheVolume) {
  TRef<TSlowVolumeOutput> slow(new TSlowVolumeOutput);
  Output = TRef<test::FakeOutputPlayer>::Share(slow.get());
  Start(SynchronisedShow());
  SeekAndRun(2000);
  slow->Held = true;
  std::thread setter([&] { Player->SETVOLUME(0.4f); });
  ASSERT_TRUE(WaitFor([&] { return slow->Entered.load(); }));
  {
    TClockReader reader(Player.get());
    EXPECT_TRUE(WaitFor([&] { return reader.Done.load(); }));
    slow->Held = false;
  }
  setter.join();
  WaitForPosted(Player.get());
  EXPECT_EQ(slow->GETVOLUME(), 0.4f);
  EXPECT_EQ(Player->GETVOLUME(), 0.4f);
}

// Volume sets one after another each reach the output on the player's thread, and of a burst set
// before that thread runs again the last one does.
TEST_F(ThreadedMusicPlayer, EveryVolumeSetReachesTheOutput) {
  Start(SynchronisedShow());
  SeekAndRun(2000);
  for (float volume : {0.4f, 0.7f, 0.2f}) {
    Player->SETVOLUME(volume);
    WaitForPosted(Player.get());
    EXPECT_EQ(Output->GETVOLUME(), volume);
  }
  for (float volume : {0.9f, 0.1f, 0.6f}) Player->SETVOLUME(volume);
  WaitForPosted(Player.get());
  EXPECT_EQ(Output->GETVOLUME(), 0.6f);
}

// On the output the program plays through: a late start makes its instance under the channel's
// lock, opening and positioning the sound (decoding, tens of ms for an MP3 far in). A volume set
// meanwhile, on the engine's thread between two frames, returns at once, the clock is read, and
// the volume reaches the channel once the start is done.
TEST(MusicPlayerOnTheDevice, AVolumeSetWhileALateStartMakesItsInstanceDoesNotWaitForIt) {
  test::FakeSpeakers speakers;
  test::TempFolder folder;
  {
    TRef<TMusicPlayerClass> output(new TMusicPlayerClass(new test::FakeSpeakerDevice(&speakers)));
    TRef<TTesSource> source = test::MakeSource(test::MusicShowText({{60000}}));
    TRef<TTesMusicPlayer> player;
    {
      // Hooks change only while no thread runs: the channel killer runs until the end.
      test::OutputBehindHook hook(output.get());
      player.Reset(new TTesMusicPlayer(source.get(), false));
    }
    ASSERT_EQ(player->Output.get(), output.get());
    // The show has no files of its own: the test's sound is read from the disc, and once Slow,
    // its opening waits until the test lets it go.
    std::atomic<bool> slow{false}, opening{false}, held{true};
    output->SETONGETSTREAM([&](TObject*, const std::u16string& name) {
      if (slow) {
        opening = true;
        while (held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return TRef<TStream>(new TFileStream(name, 0, 2, 2));
    });
    output->SETONRELEASESTREAM([](TObject*, TStream* stream) { Free(stream); });
    ASSERT_TRUE(player->START());
    const std::string path = folder.Path() + "/dc.wav";
    test::WriteBytes(path, test::ConstantWave(44100 * 3, 8000));
    TRef<TChannelMusic> channel(
        static_cast<TChannelMusic*>(output->CREATECHANNEL(PathCase::FROMUTF8(path), 0)));
    ASSERT_TRUE(channel);
    // Stopped, the instance fades out: the next start makes a new one.
    ASSERT_TRUE(channel->PLAY(10));
    ASSERT_TRUE(channel->STOP(10));
    slow = true;
    std::thread start([&] { channel->PLAYLATE(10, 200); });
    ASSERT_TRUE(WaitFor([&] { return opening.load(); }));
    std::atomic<bool> set{false};
    std::thread setter([&] {
      player->SETVOLUME(0.4f);
      set = true;
    });
    EXPECT_TRUE(WaitFor([&] { return set.load(); }, 3)) << "the volume set waited for the start";
    EXPECT_EQ(player->GETVOLUME(), 0.4f);
    {
      TClockReader reader(player.get());
      EXPECT_TRUE(WaitFor([&] { return reader.Done.load(); }));
    }
    held = false;
    start.join();
    setter.join();
    WaitForPosted(player.get());
    EXPECT_EQ(channel->GETGLOBALVOLUME(), 0.4f);
    EXPECT_EQ(output->GETVOLUME(), 0.4f);
    channel.Reset();
    player->STOP();
  }
  ChannelKiller::SHUTDOWN();
}

}  // namespace
}  // namespace sp
