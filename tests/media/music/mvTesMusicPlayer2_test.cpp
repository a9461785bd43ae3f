// The show clock and the scheduling of music and comments, driven pass by pass on the test's
// thread over an output player whose audio clock the test moves; the loader's requests are
// answered in between.
#include "media/music/mvTesMusicPlayer2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "LogLines.h"
#include "MusicShows.h"
#include "ShowSourceFixtures.h"

namespace sp {
namespace {

using test::Comment;
using test::Item;
using test::Music;
using test::MusicShow;

class MusicPlayer : public testing::Test {
 protected:
  void Make(const MusicShow& show) {
    Source = test::MakeSource(test::MusicShowText(show));
    Hook.emplace(Output.get());
    Player.Reset(new TTesMusicPlayer(Source.get(), false));
    ASSERT_EQ(Player->Output.get(), Output.get());
  }
  void TearDown() override {
    Player.Reset();
    Hook.reset();
  }
  // The loader answers what was asked, then the player makes one pass.
  void Pass() {
    Player->Loader->GETEVENTLIST()->PROCESSEVENTS();
    Player->PASS();
  }
  void Advance(double ms) { Output->Time = Output->Time + ms; }
  double Now() { return Player->GETCURTIME(); }
  // Seeks as the engine does: hold at the time, let the requests come back, run.
  void SeekAndRun(double time) {
    Player->SETTIMEEX(time, -1);
    Pass();
    Pass();
    EXPECT_TRUE(Player->Ready);
    Player->SETENABLED(true);
    Pass();
  }
  std::vector<TPlaySequence*> Sequences() {
    std::vector<TPlaySequence*> out;
    for (TPlayItem* item : Player->Items)
      if (auto* s = dynamic_cast<TPlaySequence*>(item)) out.push_back(s);
    return out;
  }
  std::vector<TPlayComment*> Comments() {
    std::vector<TPlayComment*> out;
    for (TPlayItem* item : Player->Items)
      if (auto* c = dynamic_cast<TPlayComment*>(item)) out.push_back(c);
    return out;
  }

  TRef<test::FakeOutputPlayer> Output{new test::FakeOutputPlayer};
  std::optional<test::OutputBehindHook> Hook;
  TRef<TTesSource> Source;
  TRef<TTesMusicPlayer> Player;
};

MusicShow OneMinute() { return {{60000}}; }

TEST_F(MusicPlayer, ClockHoldsUntilEnabled) {
  Make(OneMinute());
  EXPECT_EQ(Now(), 0);
  Advance(1000);
  Pass();
  EXPECT_EQ(Now(), 0);
  Player->SETTIMEEX(12000, -1);
  EXPECT_FALSE(Player->Enabled);
  EXPECT_EQ(Now(), 12000);
  Advance(500);
  Pass();
  EXPECT_EQ(Now(), 12000);
  Player->SETENABLED(true);
  EXPECT_TRUE(Player->Enabled);
  Pass();
  EXPECT_EQ(Now(), 12000);
  Advance(700);
  EXPECT_EQ(Now(), 12700);
  EXPECT_TRUE(Player->Ready);
}

TEST_F(MusicPlayer, ClockIsContinuousAcrossDisableAndEnable) {
  Make(OneMinute());
  SeekAndRun(5000);
  Advance(2000);
  EXPECT_EQ(Now(), 7000);
  Player->SETENABLED(false);
  Pass();
  Advance(2000);
  Pass();
  EXPECT_EQ(Now(), 7000);
  Player->SETENABLED(true);
  Pass();
  EXPECT_EQ(Now(), 7000);
  Advance(300);
  EXPECT_EQ(Now(), 7300);
}

// The heard show time trails the clock by the output's latency: after a start it stands at the
// start time until the first sound comes out, across a hold it is the held time, and it stops at
// the barrier only once the barrier's sound is heard.
TEST_F(MusicPlayer, TheHeardTimeTrailsTheClockByTheOutputsLatency) {
  Make(OneMinute());
  Output->Latency = 46;
  Player->SETTIMEEX(12000, 13000);
  EXPECT_EQ(Player->GETHEARDTIME(), 12000);
  Player->SETENABLED(true);
  Pass();
  Advance(30);
  EXPECT_EQ(Now(), 12030);
  EXPECT_EQ(Player->GETHEARDTIME(), 12000);
  Advance(20);
  EXPECT_EQ(Player->GETHEARDTIME(), 12004);
  Advance(500);
  EXPECT_EQ(Player->GETHEARDTIME(), 12504);
  Player->SETENABLED(false);
  Pass();
  EXPECT_EQ(Player->GETHEARDTIME(), Now());
  Player->SETENABLED(true);
  Pass();
  Advance(446);
  EXPECT_EQ(Player->GETHEARDTIME(), 12950);
  Advance(100);
  EXPECT_EQ(Now(), 13000);
  EXPECT_EQ(Player->GETHEARDTIME(), 13000);
}

double gRealTime = 0;
double RealTime() { return gRealTime; }

// A stall (the process stopped, or the output catching up in a burst) shows as the audio clock
// parting from real time by more than a third of a second: the show goes on from where it stood,
// its music asked for again from there, and runs again by itself once that is ready, the player
// ready all along (the engine need not hold the clock too, which would have every sound asked
// for a second time). A reader that was merely late finds the clock moved on with the sound.
// Each pass tells when it read the clocks it judged, so that a reader that stood meanwhile can
// wait for that verdict.
TEST_F(MusicPlayer, AfterAStallTheClockGoesOnFromWhereItStood) {
  struct Case {
    const char* Name;
    double SoundMoves;
    double RealPasses;
    bool Held;
  };
  const Case cases[] = {{"the process stood 10 s", 40, 10000, true},
                        {"the output raced 3 s ahead", 3000, 5, true},
                        {"the player's pass came 2 s late", 2000, 2000, false},
                        {"a slow pass", 120, 120, false},
                        // Just above and just below the bound: a stop that a viewer sees, and
                        // the lag of a sound output on a busy machine.
                        {"the process stood 320 ms", 10, 320, true},
                        {"the output lagged 280 ms", 10, 290, false}};
  mvTesMusicPlayer2::SYSTEMCLOCK = &RealTime;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Player.Reset();
    Output.Reset(new test::FakeOutputPlayer);
    Output->RealTime = true;
    MusicShow show{{60000}, {{"opt_syncmode", "1"}}};
    show.ShowObjects = {Music({Item("song.wav", 60000)})};
    Make(show);
    SeekAndRun(5000);
    for (int i = 0; i < 10; ++i) {
      Advance(5);
      gRealTime += 5;
      Pass();
    }
    const double stood = Now();
    EXPECT_EQ(stood, 5050);
    const size_t asked = Output->Channels().size();
    Advance(c.SoundMoves);
    gRealTime += c.RealPasses;
    EXPECT_LT(Player->JudgedAt.load(), gRealTime);
    Pass();
    EXPECT_EQ(Player->JudgedAt.load(), gRealTime);
    if (!c.Held) {
      EXPECT_EQ(Now(), stood + c.SoundMoves);
      EXPECT_EQ(Output->Channels().size(), asked);
      continue;
    }
    EXPECT_EQ(Now(), stood);
    EXPECT_TRUE(Player->Ready);
    Advance(50);
    gRealTime += 50;
    EXPECT_EQ(Now(), stood);
    // The music comes back from the loader; the clock then runs on its own from there.
    Pass();
    Pass();
    ASSERT_GT(Output->Channels().size(), asked);
    EXPECT_EQ(Output->Channels().back()->Position.load(), stood);
    EXPECT_TRUE(Player->Ready);
    Advance(100);
    gRealTime += 100;
    Pass();
    EXPECT_EQ(Now(), stood + 100);
    EXPECT_EQ(Output->Playing(), 1);
  }
  Player.Reset();
  mvTesMusicPlayer2::SYSTEMCLOCK = nullptr;
}

// Music that follows the audio clock, not the show's time, keeps its place against the pictures
// across a stall: the engine holds its pictures where they stood, a little off the time the sound
// was held at (the pictures show what is heard, which trails what was mixed), and the music is
// moved with them.
TEST_F(MusicPlayer, AfterAStallFreeRunningMusicKeepsItsPlaceAgainstThePictures) {
  mvTesMusicPlayer2::SYSTEMCLOCK = &RealTime;
  Output->RealTime = true;
  MusicShow show{{60000}};
  show.ShowObjects = {Music({Item("song.wav", 60000)})};
  Make(show);
  SeekAndRun(0);
  for (int i = 0; i < 20; ++i) {
    Advance(5);
    gRealTime += 5;
    Pass();
  }
  Advance(40);
  gRealTime += 10000;
  Pass();
  const double held = Now();
  ASSERT_EQ(held, 100);
  // The engine holds, and sets the time its pictures stood at.
  Player->SETENABLED(false);
  Pass();
  Player->SETTIMEEX(held - 30, -1);
  Pass();
  Pass();
  ASSERT_TRUE(Player->Ready);
  Player->SETENABLED(true);
  Pass();
  EXPECT_EQ(Now(), held - 30);
  ASSERT_EQ(Output->Playing(), 1);
  EXPECT_EQ(Output->Channels().back()->Position.load(), held - 30);
  Player.Reset();
  mvTesMusicPlayer2::SYSTEMCLOCK = nullptr;
}

TEST_F(MusicPlayer, ClockNeverPassesTheBarrierAndMovesOnWithANewOne) {
  Make(OneMinute());
  Player->SETTIMEEX(29000, 30000);
  EXPECT_EQ(Player->RequestedBarrier, 30000);
  Player->SETENABLED(true);
  Pass();
  Advance(5000);
  EXPECT_EQ(Now(), 30000);
  Pass();
  EXPECT_EQ(Now(), 30000);
  Player->SETBARIER(60000);
  EXPECT_EQ(Player->RequestedBarrier, 60000);
  EXPECT_TRUE(Player->Enabled);
  // The time held by the barrier was only hidden: the clock kept running underneath.
  EXPECT_EQ(Now(), 34000);
  Advance(100);
  EXPECT_EQ(Now(), 34100);
}

TEST_F(MusicPlayer, SetTimeExCanChangeOnlyTheBarrier) {
  Make(OneMinute());
  SeekAndRun(2000);
  Advance(500);
  Player->SETTIMEEX(-1, 5000);
  EXPECT_TRUE(Player->Enabled);
  EXPECT_EQ(Player->RequestedBarrier, 5000);
  EXPECT_EQ(Now(), 2500);
  Pass();
  Advance(100);
  EXPECT_EQ(Now(), 2600);
  Advance(3000);
  EXPECT_EQ(Now(), 5000);
}

TEST_F(MusicPlayer, EventsItDoesNotKnowChangeNothing) {
  Make(OneMinute());
  Player->SETTIMEEX(1000, -1);
  Pass();
  const size_t items = Player->Items.size();
  for (uint32_t id : {0u, 1u, 3u, 9u, 13u, 77u}) Player->GETEVENTLIST()->POST(id, new TTimeData);
  // A channel event without a channel.
  Player->GETEVENTLIST()->POST(TMusicLoader::kChannelReady, new TTimeData);
  Advance(1000);
  Pass();
  EXPECT_EQ(Now(), 1000);
  EXPECT_FALSE(Player->Enabled);
  EXPECT_EQ(Player->Items.size(), items);
}

TEST_F(MusicPlayer, ItemIdsWrap) {
  Make(OneMinute());
  Player->NextId = INT_MAX - 1;
  EXPECT_EQ(Player->GETID(), INT_MAX - 1);
  EXPECT_EQ(Player->GETID(), INT_MAX);
  EXPECT_EQ(Player->GETID(), 0);
  EXPECT_EQ(Player->GETID(), 1);
}

// A synchronised show of two 5 s slides that repeats, with 8 s of music.
MusicShow RepeatingShow() {
  MusicShow show{{5000, 10000}, {{"opt_syncmode", "1"}}};
  show.ShowObjects = {Music({Item("song.wav", 8000)})};
  return show;
}

TEST_F(MusicPlayer, EachPassOfARepeatingShowGetsItsSequence) {
  Make(RepeatingShow());
  SeekAndRun(0);
  std::set<std::pair<double, double>> starts;  // start time, start offset
  for (int step = 0; step < 70; ++step) {
    Advance(500);
    Pass();
    for (TPlaySequence* s : Sequences()) starts.insert({s->StartTime, s->StartOffset});
  }
  EXPECT_EQ(starts, (std::set<std::pair<double, double>>{
                        {0, 0}, {10000, 0}, {20000, 0}, {30000, 0}, {40000, 0}}));
  // Each pass played its music once, from its beginning.
  int played = 0;
  for (const auto& channel : Output->Channels()) {
    if (channel->Plays == 0) continue;
    ++played;
    EXPECT_EQ(channel->Position.load(), 0);
  }
  EXPECT_EQ(played, 4);
  EXPECT_EQ(Output->Playing(), 1);
}

// A channel's first start says how far the clock already was past its start, so that the sound
// begins that far in; started again after a hold it goes on from where it stopped, not late.
TEST_F(MusicPlayer, AStartSaysHowLateTheClockIsAndARestartAfterAHoldIsNot) {
  Make(RepeatingShow());
  SeekAndRun(0);
  while (Now() < 9500) {
    Advance(500);
    Pass();
  }
  Advance(530);
  Pass();
  const auto channels = Output->Channels();
  ASSERT_EQ(channels.size(), 2u);
  const TRef<test::FakeMusicChannel>& second = channels[1];
  EXPECT_EQ(channels[0]->LastLate.load(), 0);
  EXPECT_EQ(second->Plays.load(), 1);
  EXPECT_EQ(second->LastLate.load(), 30);
  Player->SETENABLED(false);
  Pass();
  EXPECT_FALSE(second->ISPLAYED());
  Player->SETENABLED(true);
  Pass();
  EXPECT_EQ(second->Plays.load(), 2);
  EXPECT_EQ(second->LastLate.load(), 0);
}

TEST_F(MusicPlayer, ASeekIntoALaterPassStartsItsSequenceThatFarIn) {
  Make(RepeatingShow());
  SeekAndRun(25000);
  // The pass sought into, and the next one within the look-ahead.
  std::vector<TPlaySequence*> sequences = Sequences();
  ASSERT_EQ(sequences.size(), 2u);
  EXPECT_EQ(sequences[0]->StartTime, 25000);
  EXPECT_EQ(sequences[0]->StartOffset, 5000);
  EXPECT_EQ(sequences[1]->StartTime, 30000);
  EXPECT_EQ(sequences[1]->StartOffset, 0);
  ASSERT_EQ(sequences[0]->Channels.size(), 1u);
  const TTesChannel* channel = sequences[0]->Channels[0].Channel.get();
  EXPECT_EQ(channel->Position, 5000);
  ASSERT_TRUE(channel->Music);
  EXPECT_EQ(channel->Music->GETPOSITION(), 5000);
  EXPECT_TRUE(channel->Music->ISPLAYED());
  EXPECT_EQ(Output->Playing(), 1);
  // Past the music's end within the pass, nothing plays until the next pass.
  Advance(3100);
  Pass();
  Pass();
  EXPECT_EQ(Output->Playing(), 0);
}

TEST_F(MusicPlayer, ASeekToWhereTheMusicEndsIsReadyAtOnce) {
  Make(RepeatingShow());
  // The pass's music ends at 8 s: its sequence asks nothing of the loader, yet is ready; only
  // the next pass's music is requested.
  Player->SETTIMEEX(8000, -1);
  for (int i = 0; i < 3; ++i) Pass();
  EXPECT_TRUE(Player->Ready);
  ASSERT_EQ(Output->Channels().size(), 1u);
  EXPECT_EQ(Output->Channels()[0]->Position.load(), 0);
}

// Slide 2 runs from 5 s to 30 s with a 20 s comment; slide 3 has a 3 s one.
MusicShow CommentedShow() {
  MusicShow show{{5000, 30000, 40000}};
  show.SlideObjects = {
      {}, {Music({Comment("talk.wav", 20000)})}, {Music({Comment("short.wav", 3000)})}};
  return show;
}

TEST_F(MusicPlayer, ASeekIntoASlideStartsItsCommentAsFarIn) {
  Make(CommentedShow());
  SeekAndRun(10000);
  std::vector<TPlayComment*> comments = Comments();
  ASSERT_EQ(comments.size(), 1u);
  const TTesChannel* channel = comments[0]->Channel.get();
  EXPECT_EQ(channel->Position, 5000);
  EXPECT_EQ(channel->StartTime, 10000);
  EXPECT_EQ(channel->EndTime, 25000);
  EXPECT_EQ(Output->Playing(), 1);
  // 5 s into the slide with the 3 s comment: nothing of it is left.
  SeekAndRun(35000);
  EXPECT_TRUE(Comments().empty());
  EXPECT_EQ(Output->Playing(), 0);
  // Before the slide starts the comment waits for its time.
  SeekAndRun(29000);
  ASSERT_EQ(Comments().size(), 1u);
  EXPECT_EQ(Output->Playing(), 0);
  Advance(1000);
  Pass();
  Pass();
  EXPECT_EQ(Output->Playing(), 1);
  EXPECT_EQ(Output->Channels().back()->Position.load(), 0);
}

TEST_F(MusicPlayer, FreeRunningMusicGoesOnWhileTheClockIsHeld) {
  for (const bool synchronised : {false, true}) {
    MusicShow show{{60000}, {{"opt_syncmode", synchronised ? "1" : "0"}}};
    show.ShowObjects = {Music({Item("song.wav", 20000)})};
    Output.Reset(new test::FakeOutputPlayer);
    Make(show);
    SeekAndRun(0);
    Advance(100);
    Pass();
    ASSERT_EQ(Output->Playing(), 1) << synchronised;
    Player->SETENABLED(false);
    Pass();
    Advance(100);
    Pass();
    EXPECT_EQ(Output->Playing(), synchronised ? 0 : 1) << synchronised;
    Player->SETENABLED(true);
    Pass();
    EXPECT_EQ(Output->Playing(), 1) << synchronised;
    TearDown();
  }
}

TEST_F(MusicPlayer, ShowsWithoutTimingKeysOrSlidesDoNotHang) {
  MusicShow noTimes{{5000, 10000, 15000}};
  noTimes.WithoutTimes = true;
  noTimes.ShowObjects = {Music({Item("song.wav", 8000)})};
  noTimes.SlideObjects = {{Music({Comment("talk.wav", 2000)})}};
  MusicShow noSlides{{}, {{"opt_syncmode", "1"}}};
  noSlides.ShowObjects = {Music({Item("song.wav", 8000)})};
  for (MusicShow show : {noTimes, noSlides}) {
    for (const char* sync : {"0", "1"}) {
      show.Main = {{"opt_syncmode", sync}};
      Output.Reset(new test::FakeOutputPlayer);
      Make(show);
      SeekAndRun(1000);
      for (int i = 0; i < 5; ++i) {
        Advance(3000);
        Pass();
      }
      EXPECT_EQ(Now(), 16000);
      // No passes to repeat: only the show's first sequence and its twin from the first scan.
      EXPECT_LE(Sequences().size(), 2u);
      TearDown();
    }
  }
}

size_t LinesWith(const test::TLogLines& log, std::u16string_view part) {
  return static_cast<size_t>(
      std::count_if(log.Lines.begin(), log.Lines.end(),
                    [part](const auto& l) { return l.find(part) != std::u16string::npos; }));
}

// The show time that the first line holding part tells right after it, in ms; -1 without one.
double ShowTimeTold(const test::TLogLines& log, std::u16string_view part) {
  for (const std::u16string& line : log.Lines) {
    const size_t at = line.find(part);
    if (at == std::u16string::npos) continue;
    double ms = 0;
    for (size_t i = at + part.size(); i < line.size() && line[i] >= u'0' && line[i] <= u'9'; ++i)
      ms = ms * 10 + (line[i] - u'0');
    return ms;
  }
  return -1;
}

TEST_F(MusicPlayer, WithoutAnOutputTheClockRunsAndItemsAreReady) {
  Output.Reset();
  test::TLogLines log;
  Make(RepeatingShow());
  EXPECT_FALSE(Player->Output);
  EXPECT_EQ(LinesWith(log, u"no sound output could be opened"), 1u);
  Player->SETTIMEEX(3000, -1);
  Pass();
  Pass();
  EXPECT_TRUE(Player->Ready);
  // The volume is kept for an output to come, and read as it was set.
  EXPECT_EQ(Player->GETVOLUME(), 1.0f);
  Player->SETVOLUME(0.3f);
  EXPECT_EQ(Player->GETVOLUME(), 0.3f);
}

// ---- An output that goes away

class LostOutput : public MusicPlayer {
 protected:
  void SetUp() override {
    mvTesMusicPlayer2::SYSTEMCLOCK = &RealTime;
    gRealTime = 100000;
    Looks.clear();
    Offers.clear();
  }
  void TearDown() override {
    MusicPlayer::TearDown();
    Offers.clear();
    Clocks.clear();
    mvTesMusicPlayer2::SYSTEMCLOCK = nullptr;
  }
  // The show's music plays 50 ms from 5 s on, heard 40 ms late, on an output whose clock keeps
  // real time's pace.
  void PlayFromFiveSeconds() {
    Output->RealTime = true;
    Output->Latency = 40;
    MusicShow show{{60000}, {{"opt_syncmode", "1"}}};
    show.ShowObjects = {Music({Item("song.wav", 60000)})};
    Make(show);
    SeekAndRun(5000);
    for (int i = 0; i < 10; ++i) {
      Advance(5);
      gRealTime += 5;
      Pass();
    }
    EXPECT_EQ(Output->Playing(), 1);
    EXPECT_TRUE(Player->OnRealTimeClock());
  }
  // PlayFromFiveSeconds, then the output goes away. Gives the show time heard then.
  double PlayThenLoseTheOutput() {
    PlayFromFiveSeconds();
    MadeBeforeLoss = Output->Channels().size();
    const double heard = Player->GETHEARDTIME();
    EXPECT_EQ(heard, 5010);
    Output->Lost = true;
    gRealTime += 5;
    Pass();
    return heard;
  }
  // Passes kPassMs of real time apart, as the player's thread makes them; the lost output's clock
  // stands, each of Clocks runs.
  void RunFor(double ms) {
    for (double t = 0; t < ms; t += kPassMs) {
      gRealTime += kPassMs;
      for (TClock& c : Clocks) {
        if (c.StandsFor > 0) {
          c.StandsFor -= kPassMs;
          continue;
        }
        c.Exact += kPassMs * c.Rate;
        c.Output->Time = c.Step > 0 ? std::floor(c.Exact / c.Step) * c.Step : c.Exact;
      }
      Pass();
    }
  }
  // From now on each look for an output is noted (at its real time) and given the next of
  // `outputs`, the last one again once they run out.
  void Offer(std::vector<TMusicPlayer*> outputs) {
    Offers = std::move(outputs);
    wpMusic3::MUSICALLOC = [] {
      Looks.push_back(gRealTime);
      if (Offers.empty()) return static_cast<TMusicPlayer*>(nullptr);
      TMusicPlayer* next = Offers.front();
      if (Offers.size() > 1) Offers.erase(Offers.begin());
      if (next) next->_ADDREF();
      return next;
    };
  }
  // The player made as the engine makes it, with whatever the looks are offered, and run from
  // the show's start as the engine runs it.
  void StartWithTheOffers(const MusicShow& show) {
    Source = test::MakeSource(test::MusicShowText(show));
    Player.Reset(new TTesMusicPlayer(Source.get(), false));
    SeekAndRun(0);
  }
  // The looks' times less `from`.
  std::vector<double> LooksAfter(double from) {
    std::vector<double> out;
    for (double look : Looks) out.push_back(look - from);
    return out;
  }

  // An output's clock that RunFor moves at Rate times real time, read in steps of Step ms, once
  // it has stood for StandsFor ms.
  struct TClock {
    test::FakeOutputPlayer* Output;
    double Rate = 1;
    double Step = 0;
    double StandsFor = 0;
    double Exact = 0;
  };
  static constexpr double kPassMs = 5;
  std::vector<TClock> Clocks;
  size_t MadeBeforeLoss = 0;
  static inline std::vector<double> Looks;
  static inline std::vector<TMusicPlayer*> Offers;
};

// An output that opens, then is lost when next asked: its server ended as it started.
class OutputLostOnceOpen : public test::FakeOutputPlayer {
 public:
  bool GETLOST() override { return Asked++ > 0; }

 private:
  std::atomic<int> Asked{0};
};

// The output goes away (its sound server ended) while the show plays: the show goes on at its
// own pace on the system clock from the show time heard then, which the log says once; what the
// output played is let go and nothing more is asked of it.
TEST_F(LostOutput, TheShowGoesOnOnTheSystemClockFromTheTimeHeard) {
  test::TLogLines log;
  const double heard = PlayThenLoseTheOutput();
  EXPECT_FALSE(Player->OnRealTimeClock());
  EXPECT_EQ(Player->GETHEARDTIME(), heard);
  EXPECT_EQ(Output->Playing(), 0);
  RunFor(1000);
  EXPECT_EQ(Player->GETHEARDTIME(), heard + 1000);
  EXPECT_EQ(Now(), heard + 1000);
  EXPECT_TRUE(Player->Ready);
  EXPECT_EQ(Output->Channels().size(), MadeBeforeLoss);
  EXPECT_EQ(LinesWith(log, u"sound output went away at show time 5010 ms"), 1u);
}

// After the loss a new output is looked for a second later, then less and less often while none
// opens. One that opens takes the clock once its own runs at real time's pace, from the show
// time heard then and with the volume last set, and the music plays again from there.
TEST_F(LostOutput, AnOutputThatComesBackTakesTheClockOnceItRunsAndTheMusicPlaysAgain) {
  static int looks = 0;
  static TMusicPlayer* next = nullptr;
  looks = 0;
  PlayThenLoseTheOutput();
  wpMusic3::MUSICALLOC = [] {
    ++looks;
    if (next) next->_ADDREF();
    return next;
  };
  RunFor(20000);
  // 1, 3, 7 and 15 s after the loss.
  EXPECT_EQ(looks, 4);
  // The volume set while silent is what is read back, and what the next output gets.
  Player->SETVOLUME(0.5f);
  EXPECT_EQ(Player->GETVOLUME(), 0.5f);
  TRef<test::FakeOutputPlayer> back(new test::FakeOutputPlayer);
  back->RealTime = true;
  next = back.get();
  test::TLogLines log;
  // 31 s after the loss it opens, but its clock stands.
  RunFor(12000);
  EXPECT_EQ(looks, 5);
  next = nullptr;
  EXPECT_FALSE(Player->OnRealTimeClock());
  // Its clock runs: half a second later it takes over, the show time going on as it stood.
  back->Time = 1000;
  double heard = 0;
  for (double ran = 0; ran <= 500; ran += kPassMs) {
    EXPECT_FALSE(Player->OnRealTimeClock());
    heard = Player->GETHEARDTIME();
    back->Time = back->Time + kPassMs;
    gRealTime += kPassMs;
    Pass();
  }
  EXPECT_TRUE(Player->OnRealTimeClock());
  EXPECT_EQ(Player->Output.get(), back.get());
  EXPECT_EQ(Player->GETHEARDTIME(), heard + kPassMs);
  const double from = Now();
  back->Time = back->Time + 200;
  gRealTime += 200;
  EXPECT_EQ(Now(), from + 200);
  Pass();
  Pass();
  ASSERT_EQ(back->Channels().size(), 1u);
  EXPECT_EQ(back->Channels().back()->Position.load(), from);
  EXPECT_EQ(back->Playing(), 1);
  EXPECT_EQ(back->GETVOLUME(), 0.5f);
  EXPECT_EQ(LinesWith(log, u"sound output is back"), 1u);
  EXPECT_EQ(looks, 5);
}

// A new output that is lost at once counts as a look that found none: the next look waits twice
// as long.
TEST_F(LostOutput, ANewOutputLostAtOnceDoublesTheWaitForTheNextLook) {
  PlayThenLoseTheOutput();
  const double lost = gRealTime;
  std::vector<TRef<OutputLostOnceOpen>> outputs;
  std::vector<TMusicPlayer*> offered;
  for (int i = 0; i < 6; ++i) {
    outputs.emplace_back(new OutputLostOnceOpen);
    offered.push_back(outputs.back().get());
  }
  Offer(offered);
  RunFor(20000);
  EXPECT_EQ(LooksAfter(lost), (std::vector<double>{1000, 3000, 7000, 15000}));
  EXPECT_FALSE(Player->OnRealTimeClock());
  EXPECT_FALSE(Player->Output);
}

// A new output whose clock never starts is let go once its time is up, given up so that its
// closing, which a server that stopped answering would hold, waits on no thread of the player's;
// the look after it waits twice as long; a working output offered then takes the clock.
TEST_F(LostOutput, ANewOutputWhoseClockNeverStartsIsLetGoAndAWorkingOneTakesOver) {
  PlayThenLoseTheOutput();
  const double lost = gRealTime;
  TRef<test::FakeOutputPlayer> stuck(new test::FakeOutputPlayer);
  TRef<test::FakeOutputPlayer> working(new test::FakeOutputPlayer);
  stuck->RealTime = true;
  working->RealTime = true;
  Clocks = {{working.get()}};
  Offer({stuck.get(), working.get()});
  test::TLogLines log;
  RunFor(TTesMusicPlayer::kCandidateMs + 5000);
  const double second = 1000 + TTesMusicPlayer::kCandidateMs + 2000;
  EXPECT_EQ(LooksAfter(lost), (std::vector<double>{1000, second}));
  EXPECT_EQ(LinesWith(log, u"new sound output was let go"), 1u);
  EXPECT_TRUE(stuck->GivenUp);
  EXPECT_FALSE(working->GivenUp);
  EXPECT_EQ(Player->Output.get(), working.get());
  EXPECT_TRUE(Player->OnRealTimeClock());
}

// Music that follows the audio clock plays on the system's clock while the output is lost, and
// that clock runs on through a stop of the process: the engine holds the show where it stood and
// says how long the process stood, and the music goes back as far. On the next output it keeps
// its place against the show, as where the process never stood, not seconds ahead of it.
TEST_F(LostOutput, FreeRunningMusicGoesBackWithTheShowAfterTheProcessStoodWithoutAnOutput) {
  // Where the music's first channel on the next output starts, less the show time then.
  std::vector<double> ahead;
  for (const double stoodMs : {0.0, 4000.0}) {
    SCOPED_TRACE("the process stood " + std::to_string(int(stoodMs)) + " ms");
    // The last round's next output goes with it.
    Clocks.clear();
    Player.Reset();
    Output.Reset(new test::FakeOutputPlayer);
    Output->RealTime = true;
    MusicShow show{{60000}};
    show.ShowObjects = {Music({Item("song.wav", 60000)})};
    Make(show);
    SeekAndRun(5000);
    RunFor(50);
    Output->Lost = true;
    RunFor(500);
    ASSERT_FALSE(Player->OnRealTimeClock());
    const double stood = Player->GETCURTIME();
    gRealTime += stoodMs;
    // The engine holds the show, sets it where it stood, and lets it run again.
    Player->SETENABLED(false);
    Pass();
    Player->SETTIMEEX(stood, -1, stoodMs);
    Pass();
    Pass();
    Player->SETENABLED(true);
    Pass();
    TRef<test::FakeOutputPlayer> next(new test::FakeOutputPlayer);
    next->RealTime = true;
    Clocks = {{next.get()}};
    Offer({next.get()});
    for (int i = 0; i < 600 && next->Channels().empty(); ++i) RunFor(kPassMs);
    ASSERT_EQ(Player->Output.get(), next.get());
    const std::vector<TRef<test::FakeMusicChannel>> made = next->Channels();
    ASSERT_FALSE(made.empty());
    ahead.push_back(made.back()->Position.load() - Player->GETCURTIME());
  }
  // It lies against the show where it lies when no process stood (it started 5 s into the show).
  EXPECT_NEAR(ahead[1], ahead[0], 20);
}

// A new output takes the clock at its first look when its clock keeps real time's pace, as a
// sound card's does, whatever the steps its sound server's mixer moves it in (up to 200 ms), also
// where its stream stood for seconds before it started and then caught up once in a burst (a
// Bluetooth sink, a loaded machine). One off by 5 % or more is let go look after look, whatever
// its steps, also where a leap makes up for a slow clock over half a second, and the show stays
// on the system clock. The player reads the clocks every 5 ms, as its thread does.
TEST_F(LostOutput, ANewOutputTakesTheClockOnlyWhenItKeepsRealTimesPace) {
  // After each opening its clock stands at 0 for Stands ms, then runs at Rate times real time,
  // read in steps of Step ms, and 200 ms after it started leaps Leap ms ahead once.
  class Paced : public test::FakeOutputPlayer {
   public:
    Paced(double rate, double step, double stands, double leap)
        : Rate(rate), Step(step), Stands(stands), Leap(leap) {}
    double GETTIME() override {
      const double ran = gRealTime - Looks.back() - Stands;
      if (ran <= 0) return 0;
      const double exact = ran * Rate;
      return (Step > 0 ? std::floor(exact / Step) * Step : exact) + (ran >= 200 ? Leap : 0);
    }
    double GETHEARDTIME() override { return GETTIME() - Latency; }

   private:
    const double Rate;
    const double Step;
    const double Stands;
    const double Leap;
  };
  struct Case {
    double Rate;
    double Step;
    double Stands;
    double Leap;
    bool Taken;
  };
  std::vector<Case> cases;
  // Real time's pace, read continuously or in a mixer's steps: 1024 frames at 44.1 kHz, 2048 and
  // 4096 at 48 kHz, 8192 at 48 kHz, and round ones.
  for (double step : {0.0, 5.0, 23.22, 42.67, 50.0, 60.0, 70.0, 85.33, 100.0, 170.67, 200.0})
    cases.push_back({1.0, step, 0, 0, true});
  // Off by a few percent, as no sound card is and a jittery reading might seem.
  for (double rate : {0.97, 1.03})
    for (double step : {0.0, 23.22, 85.33}) cases.push_back({rate, step, 0, 0, true});
  // Off by 5 % or more, whatever the steps.
  for (double rate : {0.9, 0.93, 0.95, 1.05, 1.1})
    for (double step : {0.0, 23.22, 42.67, 50.0, 60.0, 85.33, 170.67, 200.0})
      cases.push_back({rate, step, 0, 0, false});
  for (double rate : {0.7, 1.3})
    for (double step : {0.0, 85.33}) cases.push_back({rate, step, 0, 0, false});
  // Standing for seconds, then a burst that catches up, once.
  const Case bursts[] = {
      {1.0, 23.22, 3000, 0, true}, {1.0, 0, 0, 150, true},      {1.0, 0, 2000, 60, true},
      {1.0, 0, 0, 250, true},      {1.0, 0, 2000, 150, true},   {1.0, 0, 1000, 200, true},
      {1.0, 0, 3000, 100, true},   {1.0, 23.22, 0, 1000, true}, {1.0, 170.67, 3000, 100, true},
      {0.7, 0, 0, 150, false},     {0.7, 85.33, 0, 150, false}, {1.3, 0, 2000, 150, false}};
  cases.insert(cases.end(), std::begin(bursts), std::end(bursts));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.Rate << " x real time in steps of " << c.Step << " ms, standing " << c.Stands
                 << " ms, leaping " << c.Leap << " ms");
    Player.Reset();
    Output.Reset(new test::FakeOutputPlayer);
    PlayThenLoseTheOutput();
    const double lost = gRealTime;
    TRef<Paced> next(new Paced(c.Rate, c.Step, c.Stands, c.Leap));
    next->RealTime = true;
    Offer({next.get()});
    RunFor(9000);
    EXPECT_EQ(Player->Output.get() == next.get(), c.Taken);
    EXPECT_EQ(Player->OnRealTimeClock(), c.Taken);
    // Let go at the look's end, 5 s after it opened: the next waits twice as long.
    const std::vector<double> looks =
        c.Taken ? std::vector<double>{1000} : std::vector<double>{1000, 8000};
    EXPECT_EQ(LooksAfter(lost), looks);
    TearDown();
    SetUp();
  }
}

// Once an output runs the show, a clock that keeps off real time's pace by more than the
// tolerance (a starved stream, a wrong rate) is let go as a lost one, told once, and the show goes
// on at its own pace on the system clock; one that keeps pace, or is off by a few percent, plays
// on.
TEST_F(LostOutput, AnOutputWhoseClockKeepsDriftingIsLetGoAsALostOne) {
  struct Case {
    double Rate;
    double Step;
    bool LetGo;
  };
  const Case cases[] = {{1.0, 0, false},      {1.0, 170.67, false}, {0.97, 0, false},
                        {1.03, 23.22, false}, {0.9, 0, true},       {0.9, 85.33, true},
                        {0.93, 23.22, true},  {1.1, 42.67, true},   {1.1, 200, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.Rate << " x real time in steps of " << c.Step << " ms once taken");
    Player.Reset();
    Output.Reset(new test::FakeOutputPlayer);
    PlayThenLoseTheOutput();
    TRef<test::FakeOutputPlayer> next(new test::FakeOutputPlayer);
    next->RealTime = true;
    Clocks = {{next.get(), 1.0, c.Step}};
    Offer({next.get()});
    RunFor(2000);
    ASSERT_EQ(Player->Output.get(), next.get());
    test::TLogLines log;
    Clocks[0].Rate = c.Rate;
    RunFor(TTesMusicPlayer::kDriftWindowMs + 1000);
    EXPECT_EQ(Player->Output.get() == next.get(), !c.LetGo);
    EXPECT_EQ(Player->OnRealTimeClock(), !c.LetGo);
    EXPECT_EQ(LinesWith(log, u"kept off real time's pace"), c.LetGo ? 1u : 0u);
    EXPECT_EQ(LinesWith(log, u"sound output went away"), c.LetGo ? 1u : 0u);
    TearDown();
    SetUp();
  }
}

// A sound server that stops answering (stopped, hung) keeps its socket: its output is not lost,
// but its clock stands while real time runs. Once it has stood for longer than a stall and the
// hold after it, pass after pass, the output is let go as lost, told once, and the show goes on
// from where it stood on the system clock, a new output looked for a second later; a clock that
// never started once the show's clock ran on it is given a little longer. A shorter stand is the
// stall rule's alone, and so is a gap between two passes: this process stood.
TEST_F(LostOutput, AnOutputWhoseClockStandsWhileThePassesRunOnIsLetGoAsLost) {
  struct Case {
    const char* Name;
    bool Started;
    int Passes;
    double Apart;
    bool LetGo;
  };
  const double stands = TTesMusicPlayer::kOutputStandsMs, first = TTesMusicPlayer::kFirstMoveMs;
  const Case cases[] = {
      {"its clock stands a pass longer than its bound", true, int(stands / 100) + 1, 100, true},
      {"its clock stands for its bound", true, int(stands / 100), 100, false},
      {"this process stood for 3 s", true, 1, 3000, false},
      {"its clock never starts, a pass longer than its bound", false, int(first / 100) + 1, 100,
       true},
      {"its clock never starts, for its bound", false, int(first / 100), 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Player.Reset();
    Output.Reset(new test::FakeOutputPlayer);
    test::TLogLines log;
    if (c.Started) {
      PlayFromFiveSeconds();
    } else {
      Output->RealTime = true;
      Make(OneMinute());
      SeekAndRun(5050);
    }
    Offer({nullptr});
    for (int i = 0; i < c.Passes; ++i) {
      gRealTime += c.Apart;
      Pass();
    }
    const double stood = gRealTime;
    EXPECT_EQ(Output->GivenUp.load(), c.LetGo);
    EXPECT_EQ(Player->OnRealTimeClock(), !c.LetGo);
    EXPECT_EQ(LinesWith(log, u"sound output stopped answering"), c.LetGo ? 1u : 0u);
    if (c.LetGo) {
      EXPECT_EQ(Now(), 5050);
      RunFor(1000);
      EXPECT_GT(Now(), 5050 + 800);
      EXPECT_LE(Now(), 5050 + 1000);
      EXPECT_EQ(LooksAfter(stood), (std::vector<double>{1000}));
      EXPECT_EQ(LinesWith(log, u"sound output stopped answering"), 1u);
      EXPECT_LE(LinesWith(log, u"clock stall"), 1u);
    }
    TearDown();
    SetUp();
  }
}

// The output does not open in the start's time (its server keeps its socket and answers
// nothing): the player is made all the same, says so once, and the show plays on the system
// clock. Once the server answers, the opening ends, the output takes the clock as a new one does
// after a loss, which the log tells once with the show time, and the music plays from there.
TEST_F(LostOutput, AStartWhoseOutputDoesNotAnswerPlaysOnTheSystemClockAndTakesItOnceItOpens) {
  static std::mutex lock;
  static std::condition_variable changed;
  static bool answers;
  static TMusicPlayer* late;
  answers = false;
  TRef<test::FakeOutputPlayer> output(new test::FakeOutputPlayer);
  output->RealTime = true;
  late = output.get();
  // The opening waits for its server to answer, 20 s at most.
  wpMusic3::MUSICALLOC = [] {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, std::chrono::seconds(20), [] { return answers; });
    late->_ADDREF();
    return late;
  };
  test::TLogLines log;
  MusicShow show{{60000}, {{"opt_syncmode", "1"}}};
  show.ShowObjects = {Music({Item("song.wav", 60000)})};
  StartWithTheOffers(show);
  EXPECT_FALSE(Player->Output);
  EXPECT_FALSE(Player->OnRealTimeClock());
  EXPECT_EQ(LinesWith(log, u"sound output did not open within"), 1u);
  RunFor(2000);
  EXPECT_EQ(Now(), 2000);
  {
    std::lock_guard<std::mutex> hold(lock);
    answers = true;
  }
  changed.notify_all();
  // The opening ends on its own thread: passes go on until the output has taken the clock.
  Clocks = {{output.get()}};
  const double from = Now();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Player->Output.get() != output.get() && std::chrono::steady_clock::now() < deadline) {
    RunFor(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(Player->Output.get(), output.get());
  EXPECT_TRUE(Player->OnRealTimeClock());
  // The output takes the clock at a pass of its own, which may lie inside the last RunFor.
  const double found = ShowTimeTold(log, u"sound output was found at show time ");
  EXPECT_GE(found, from + TTesMusicPlayer::kSettleMs);
  EXPECT_LE(found, Now());
  EXPECT_EQ(LinesWith(log, u"sound output was found at show time"), 1u);
  EXPECT_EQ(LinesWith(log, u"sound output is back"), 0u);
  Pass();
  Pass();
  ASSERT_EQ(output->Channels().size(), 1u);
  EXPECT_EQ(output->Channels().back()->Position.load(), found);
  EXPECT_EQ(output->Playing(), 1);
}

// No output opens at the start (no sound server yet): the show plays on the system clock, and an
// output is looked for as after a loss, a second later, then less and less often. The one that
// opens takes the clock, told once with the show time, and the music plays from there. Without
// any, the looks come once a minute at the most, however long the show plays.
TEST_F(LostOutput, AStartWithoutAnOutputLooksForOneAndPlaysTheMusicOnceOneIsFound) {
  MusicShow show{{60000}, {{"opt_syncmode", "1"}}};
  show.ShowObjects = {Music({Item("song.wav", 60000)})};
  {
    SCOPED_TRACE("a sound server from 2 s on");
    TRef<test::FakeOutputPlayer> server(new test::FakeOutputPlayer);
    server->RealTime = true;
    Clocks = {{server.get()}};
    Offer({nullptr, nullptr, server.get()});
    test::TLogLines log;
    const double start = gRealTime;
    StartWithTheOffers(show);
    EXPECT_FALSE(Player->Output);
    EXPECT_EQ(LinesWith(log, u"no sound output could be opened"), 1u);
    // Its clock is judged over whole steps once it has moved for kSettleMs: a pass or two more.
    RunFor(3000 + TTesMusicPlayer::kSettleMs + 100);
    EXPECT_EQ(LooksAfter(start), (std::vector<double>{0, 1000, 3000}));
    ASSERT_EQ(Player->Output.get(), server.get());
    const double found = ShowTimeTold(log, u"sound output was found at show time ");
    EXPECT_GE(found, 3000 + TTesMusicPlayer::kSettleMs);
    EXPECT_LE(found, 3000 + TTesMusicPlayer::kSettleMs + 100);
    EXPECT_EQ(LinesWith(log, u"sound output was found at show time"), 1u);
    Pass();
    Pass();
    ASSERT_EQ(server->Channels().size(), 1u);
    EXPECT_EQ(server->Channels().back()->Position.load(), found);
    EXPECT_EQ(server->Playing(), 1);
  }
  TearDown();
  SetUp();
  {
    SCOPED_TRACE("no sound server for an hour");
    Offer({nullptr});
    const double start = gRealTime;
    StartWithTheOffers(show);
    RunFor(3600000);
    const std::vector<double> looks = LooksAfter(start);
    ASSERT_GE(looks.size(), 60u);
    for (size_t i = 1; i < looks.size(); ++i)
      EXPECT_LE(looks[i] - looks[i - 1], TTesMusicPlayer::kLongestLookMs);
    EXPECT_EQ(looks.end()[-1] - looks.end()[-2], TTesMusicPlayer::kLongestLookMs);
    EXPECT_FALSE(Player->Output);
    EXPECT_EQ(Now(), 3600000);
  }
}

}  // namespace
}  // namespace sp
