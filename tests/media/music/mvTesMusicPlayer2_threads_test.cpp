// The music player on its own thread with the loader on its own, the test acting as the engine:
// seeks, waits for readiness, enables and disables, reads the clock, sets barriers and stops,
// over an output player whose audio clock the test moves.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace sp
