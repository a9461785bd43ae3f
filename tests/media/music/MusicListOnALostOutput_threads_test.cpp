// A show whose music is a list of files of every kind the player decodes, with a video's sound on
// its second slide, played on the output the program plays through while that output's sound
// server goes away at one moment of a table. The lost output's channels are freed on the music
// player's and the loader's threads (at the stop, on the test's), and their sound instances on the
// channel killer's, while the output itself is let go; nothing they free may reach the output
// after it has gone, and the music comes back on the next.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace sp
