// A show whose music is a list of files of every kind the player decodes, with a video's sound on
// its second slide, played on the output the program plays through while that output's sound
// server goes away at one moment of a table. The lost output's channels are freed on the music
// player's and the loader's threads (at the stop, on the test's), and their sound instances on the
// channel killer's, while the output itself is let go; nothing they free may reach the output
// after it has gone, and the music comes back on the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>
#include <memory>
#include <string>

#include "FakeSpeakers.h"
#include "MusicShows.h"
#include "ShowSourceFixtures.h"
#include "SoundFiles.h"
#include "TempFolder.h"
#include "VideoClips.h"
#include "WaitFor.h"
#include "media/convert/FFMpegConverter.h"
#include "media/music/mvTesMusicPlayer2.h"
#include "media/output/ChannelKiller.h"
#include "media/output/MusicClasses.h"

namespace sp {
namespace {

using test::FakeSpeakers;
using test::WaitFor;

struct LossMoment {
  const char* Name;
  // The show time at which the server goes away; < 0: before the clock first runs.
  double At;
  // The next output found goes away too, while its clock is being judged.
  bool LoseTheNextWhileTried = false;
};

// Each member of the list lasts this long: the MP3 from 0, the Ogg Vorbis from 2000, the WAV
// from 4000. The second slide starts at 3000 with a 2 s video.
constexpr int kMemberMs = 2000;
constexpr int kSecondSlide = 3000;

// The outputs the program's allocator hands out, one at a time, as the test offers them.
std::atomic<TMusicPlayer*> gOffered{nullptr};
TMusicPlayer* TakeOffered() { return gOffered.exchange(nullptr); }

class MusicListOnALostOutput : public testing::TestWithParam<LossMoment> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::VideoClips::Get().Made());
    ASSERT_TRUE(FFMpegConverter::FFMPEGINITIALIZE(u"" SP_VIDEO_WRAPPER_PATH));
    const test::Samples tone = test::Sine(44100 * kMemberMs / 1000, 2, 44100, 440);
    const std::string mp3 = Write("a.mp3", test::SoundKind::Mp3, tone);
    const std::string ogg = Write("b.ogg", test::SoundKind::Ogg, tone);
    const std::string wav = Write("c.wav", test::SoundKind::Wav16, tone);
    test::MusicShow show{{kSecondSlide, 9000}, {{"opt_syncmode", "1"}}};
    // The Ogg Vorbis member fades in over most of its first second.
    show.ShowObjects = {
        test::Music({test::Item("LoadFromDisk:" + mp3, kMemberMs),
                     test::Item("LoadFromDisk:" + ogg, kMemberMs, {{"FadeIn", "800"}}),
                     test::Item("LoadFromDisk:" + wav, kMemberMs)})};
    show.SlideObjects = {{},
                         {test::Video({{"FileName", test::VideoClips::Get().Path("clip.mkv")},
                                       {"LoadFromDisk", "1"},
                                       {"Duration", "2000"}})}};
    Source = test::MakeSource(test::MusicShowText(show));
    Previous = wpMusic3::MUSICALLOC;
    wpMusic3::MUSICALLOC = TakeOffered;
  }
  void TearDown() override {
    if (Player) Player->STOP();
    Player.Reset();
    // Hooks change only while no thread runs: the killer goes first.
    ChannelKiller::SHUTDOWN();
    wpMusic3::MUSICALLOC = Previous;
    // An output offered and never taken.
    Free(gOffered.exchange(nullptr));
    FFMpegConverter::FFMPEGFINALIZE();
  }

  std::string Write(const std::string& name, test::SoundKind kind, const test::Samples& frames) {
    const std::string path = Folder.Path() + "/" + name;
    test::WriteSoundFile(path, kind, frames, 2, 44100);
    return path;
  }
  // Offers an output on the given speakers to the program's allocator; the test keeps no
  // reference to it, so that it goes as soon as the player and its channels let it go.
  static void Offer(FakeSpeakers& speakers) {
    gOffered.store(new TMusicPlayerClass(new test::FakeSpeakerDevice(&speakers)));
  }
  static bool Taken() { return gOffered.load() == nullptr; }
  void WaitForShowTime(double at) {
    ASSERT_TRUE(WaitFor([&] { return Player->GETCURTIME() >= at; }));
  }
  // What the speakers played holds sound, not only silence.
  static bool Heard(FakeSpeakers& speakers) {
    for (size_t i = 0; i < speakers.SourceCount(); ++i)
      for (uint8_t byte : speakers.Played(i))
        if (byte != 0) return true;
    return false;
  }

  test::TempFolder Folder;
  // Outlive the player: every buffer made on them must be gone before they are.
  FakeSpeakers First, Next, Last;
  TRef<TTesSource> Source;
  TRef<TTesMusicPlayer> Player;
  wpMusic3::TMusicAlloc Previous = nullptr;
};

TEST_P(MusicListOnALostOutput, TheShowPlaysOnAndTheMusicComesBackOnTheNextOutput) {
  const LossMoment moment = GetParam();
  Offer(First);
  Player.Reset(new TTesMusicPlayer(Source.get(), false));
  ASSERT_TRUE(Taken());
  ASSERT_TRUE(Player->START());
  if (moment.At < 0) First.Disconnect();
  Player->SETTIMEEX(0, -1);
  ASSERT_TRUE(WaitFor([&] { return Player->Ready.load(); }));
  Player->SETENABLED(true);
  if (moment.At >= 0) {
    WaitForShowTime(moment.At);
    ASSERT_TRUE(Player->OnRealTimeClock());
    First.Disconnect();
  }
  ASSERT_TRUE(WaitFor([&] { return !Player->OnRealTimeClock(); }));
  FakeSpeakers* back = &Next;
  if (moment.LoseTheNextWhileTried) {
    Offer(Next);
    ASSERT_TRUE(WaitFor(Taken));
    Next.Disconnect();
    back = &Last;
  }
  Offer(*back);
  ASSERT_TRUE(WaitFor(Taken));
  EXPECT_TRUE(WaitFor([&] { return Player->OnRealTimeClock(); }));
  EXPECT_TRUE(WaitFor([&] { return Heard(*back); }));
  // The show time never stood still for long across the loss.
  const double before = Player->GETCURTIME();
  EXPECT_TRUE(WaitFor([&] { return Player->GETCURTIME() > before + 100; }));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, MusicListOnALostOutput,
    testing::Values(LossMoment{"BeforeTheFirstData", -1}, LossMoment{"InsideTheFirstMember", 700},
                    LossMoment{"AtAMembersBoundary", kMemberMs},
                    LossMoment{"DuringAFadeIn", kMemberMs + 300},
                    LossMoment{"WhileTheVideoSounds", kSecondSlide + 500},
                    LossMoment{"WhileANewOutputIsTried", 700, true}),
    [](const testing::TestParamInfo<LossMoment>& info) { return std::string(info.param.Name); });

// The list of the table's show, each member a tone of its own pitch, following the audio clock
// (no slide times hold it): what the next output plays first tells where the list went on from.
class AFreeRunningMusicList : public MusicListOnALostOutput {
 protected:
  static constexpr double kPitches[] = {440, 587, 784};

  void SetUp() override {
    MusicListOnALostOutput::SetUp();
    if (HasFatalFailure()) return;
    auto tone = [](double pitch) { return test::Sine(44100 * kMemberMs / 1000, 2, 44100, pitch); };
    const std::string mp3 = Write("p1.mp3", test::SoundKind::Mp3, tone(kPitches[0]));
    const std::string ogg = Write("p2.ogg", test::SoundKind::Ogg, tone(kPitches[1]));
    const std::string wav = Write("p3.wav", test::SoundKind::Wav16, tone(kPitches[2]));
    test::MusicShow show{{9000}};
    show.ShowObjects = {test::Music({test::Item("LoadFromDisk:" + mp3, kMemberMs),
                                     test::Item("LoadFromDisk:" + ogg, kMemberMs),
                                     test::Item("LoadFromDisk:" + wav, kMemberMs)})};
    Source = test::MakeSource(test::MusicShowText(show));
  }

  // The member whose pitch sounds loudest in the first 20 ms stretch of the speakers that holds
  // one of them; -1: none was heard.
  static int FirstMemberHeard(FakeSpeakers& speakers) {
    constexpr size_t kFrames = 882;
    for (size_t n = 0; n < speakers.SourceCount(); ++n) {
      const std::vector<uint8_t> played = speakers.Played(n);
      for (size_t from = 0; (from + kFrames) * 4 <= played.size(); from += kFrames) {
        double loudest = 1000;
        int member = -1;
        for (int m = 0; m < 3; ++m) {
          const double level = Level(played, from, kFrames, kPitches[m]);
          if (level > loudest) loudest = level, member = m;
        }
        if (member >= 0) return member;
      }
    }
    return -1;
  }

 private:
  // The amplitude of a pitch in the left channel of 16-bit stereo frames, by Goertzel's filter.
  static double Level(const std::vector<uint8_t>& bytes, size_t from, size_t count, double pitch) {
    const double coeff = 2 * std::cos(2 * std::numbers::pi * pitch / 44100);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count; ++i) {
      int16_t sample;
      std::memcpy(&sample, bytes.data() + i * 4, 2);
      const double s0 = sample + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0)) / double(count);
  }
};

// The output's mixer stands for a while before its server goes: its heard clock, which the show
// time goes on from, ran on past the mixer's reading. The next output takes the clock just after
// the first member's end: the list goes on from the show time then, and the first member, whose
// time is over, is never heard on it.
TEST_F(AFreeRunningMusicList, GoesOnFromTheShowTimeOnTheNextOutputAfterAMixerThatStood) {
  Offer(First);
  Player.Reset(new TTesMusicPlayer(Source.get(), false));
  ASSERT_TRUE(Taken());
  ASSERT_TRUE(Player->START());
  Player->SETTIMEEX(0, -1);
  ASSERT_TRUE(WaitFor([&] { return Player->Ready.load(); }));
  Player->SETENABLED(true);
  WaitForShowTime(300);
  // Shorter than a stall, longer than the heard clock runs on by itself.
  First.Paused = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  First.Disconnect();
  ASSERT_TRUE(WaitFor([&] { return !Player->OnRealTimeClock(); }));
  // Its clock runs only from a moment that has it take over some 50 ms after the first member's
  // end, once it kept pace for kSettleMs.
  Next.Paused = true;
  Offer(Next);
  ASSERT_TRUE(WaitFor(Taken));
  WaitForShowTime(kMemberMs + 50 - TTesMusicPlayer::kSettleMs);
  Next.Paused = false;
  ASSERT_TRUE(WaitFor([&] { return Player->OnRealTimeClock(); }));
  const double backAt = Player->GETCURTIME();
  WaitForShowTime(backAt + 500);
  const int first = FirstMemberHeard(Next);
  ASSERT_GE(first, 0) << "nothing heard, back at " << backAt << " ms";
  EXPECT_GE(first, int(backAt) / kMemberMs) << "member " << first + 1 << " first, back at "
                                             << backAt << " ms";
}

}  // namespace
}  // namespace sp
