// The music player on its own thread with the loader on its own, the test acting as the engine:
// seeks, waits for readiness, enables and disables, reads the clock, sets barriers and stops,
// over an output player whose audio clock the test moves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "MusicShows.h"
#include "ShowSourceFixtures.h"
#include "WaitFor.h"
#include "media/music/mvTesMusicPlayer2.h"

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

}  // namespace
}  // namespace sp
