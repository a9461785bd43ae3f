// A show with music played as on a desktop, through a sound server of the test's own (PulseAudio
// with a null sink, OpenAL Soft's pulse back end): the server killed mid-show, the show goes on at
// its own pace, reaches its last slide on time and closes the player as its end mode says, with
// one line of its own on why the music stopped; the server killed and started again, the music
// comes back; no server at all, the show plays silent, on time, and says once why.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ColourSlideShow.h"
#include "PlayerHarness.h"
#include "SoundFiles.h"
#include "SoundServer.h"
#include "TempFolder.h"

namespace sp::test {
namespace {

constexpr int kSlideMs = 1500;

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The lines of the player's log and standard error that tell of trouble with the sound: OpenAL
// Soft's and ALSA's own, the OpenAL errors, the clock's stalls and the player's lines on its
// sound output.
std::vector<std::string> SoundTrouble(const std::string& output) {
  std::vector<std::string> found;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line))
    for (const char* mark : {"AL lib", "ALSA lib", "ERROR", "stall", "sound output"})
      if (line.find(mark) != std::string::npos) {
        found.push_back(line);
        break;
      }
  return found;
}

double MsSince(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

class SoundOutput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Screen.OK()) << "no X display"; }

  // Slides of a colour each, kSlideMs long, under a tone for the whole show; the show closes the
  // player at its end.
  std::string Show(const std::vector<TRgb>& colours) {
    constexpr int kRate = 22050;
    const int frames = kRate * kSlideMs / 1000 * static_cast<int>(colours.size());
    const std::string ogg = Folder.Path() + "/tone.ogg";
    WriteSoundFile(ogg, SoundKind::Ogg, Sine(frames, 2, kRate, 440, 0.3), 2, kRate);
    const FileBytes tone = ReadBytes(ogg);
    Folder.Put("Sound.tesshow", ColourSlideShow({{"opt_scr_full", "0"},
                                                 {"opt_scr_caption", "Sound test"},
                                                 {"opt_scr_width", "320"},
                                                 {"opt_scr_height", "240"},
                                                 {"opt_pausewheninactive", "0"},
                                                 {"opt_repeat", "close"}},
                                                colours, kSlideMs, {},
                                                std::string(tone.begin(), tone.end())));
    return Folder.Path() + "/Sound.tesshow";
  }
  // Plays the show through OpenAL Soft's pulse back end alone, on the server the environment
  // names.
  void Start(const std::string& show, std::map<std::string, std::string> env) {
    env["ALSOFT_DRIVERS"] = "pulse";
    Process.emplace(SP_PLAYER_PATH, std::vector<std::string>{show, "-log"}, env,
                    Folder.Path() + "/output.log");
    ASSERT_GT(Process->GETPID(), 0) << Process->SPAWNERROR();
  }
  Window WaitWindow() { return Screen.WAITWINDOW(*Process, 10000); }
  bool WaitColour(Window window, const TRgb& colour, int milliseconds) {
    return WaitUntil([&] { return Screen.PIXEL(window, 0.5, 0.5).Near(colour); }, milliseconds);
  }
  // The show's end closes the player: status 0 and the log's epilog.
  void ExpectClosedByTheShow(int milliseconds) {
    const std::optional<int> code = Process->WAIT(milliseconds);
    ASSERT_TRUE(code.has_value()) << "the player did not end\n" << Process->OUTPUT();
    EXPECT_EQ(*code, 0);
    EXPECT_NE(Process->OUTPUT().find("Program stoped : "), std::string::npos) << Process->OUTPUT();
  }

  TempFolder Folder;
  TXScreen Screen;
  TSoundServer Server{Folder.Path()};
  std::optional<TPlayerProcess> Process;
};

// Killed as the second slide begins, the server takes the music with it: the show goes on on the
// system clock, shows its last slide when it is due, three slides later, and closes the player
// one slide after that. The loss costs a few lines: OpenAL Soft's own, the player's one, and one
// of OpenAL Soft's for each look for a new server.
TEST_F(SoundOutput, AShowWhoseSoundServerIsKilledReachesItsLastSlideOnTimeAndCloses) {
  const std::string show = Show({kRed, kGreen, kBlue, kYellow, kMagenta});
  ASSERT_TRUE(Server.START()) << Server.OUTPUT();
  Start(show, Server.CLIENTENV());
  const Window window = WaitWindow();
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ASSERT_TRUE(WaitColour(window, kGreen, 10000)) << Process->OUTPUT();
  const auto second = Clock::now();
  const size_t before = Process->OUTPUT().size();
  Server.KILL();
  ASSERT_TRUE(WaitColour(window, kMagenta, 9000)) << Process->OUTPUT();
  const double late = MsSince(second) - 3 * kSlideMs;
  EXPECT_GT(late, -300) << Process->OUTPUT();
  EXPECT_LT(late, 1000) << Process->OUTPUT();
  ExpectClosedByTheShow(kSlideMs + 3000);
  const std::string after = Process->OUTPUT().substr(before);
  const std::vector<std::string> trouble = SoundTrouble(after);
  EXPECT_LT(trouble.size(), 10u) << testing::PrintToString(trouble);
  EXPECT_EQ(CountOf(after, "the sound output went away"), 1u) << after;
}

// Started again a moment after it was killed, the server is found by the player's next look for
// one: the music plays on it again, and the show keeps its time and ends as before.
TEST_F(SoundOutput, WhenTheSoundServerComesBackTheMusicPlaysAgain) {
  const std::string show = Show({kRed, kGreen, kBlue, kYellow, kMagenta, kTeal, kRed, kOrange});
  ASSERT_TRUE(Server.START()) << Server.OUTPUT();
  Start(show, Server.CLIENTENV());
  const Window window = WaitWindow();
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ASSERT_TRUE(WaitColour(window, kGreen, 10000)) << Process->OUTPUT();
  const auto second = Clock::now();
  Server.KILL();
  ASSERT_TRUE(Server.START()) << Server.OUTPUT();
  const std::string recording = Folder.Path() + "/heard.wav";
  Server.RECORD(recording);
  ASSERT_TRUE(WaitColour(window, kOrange, 12000)) << Process->OUTPUT();
  const double late = MsSince(second) - 6 * kSlideMs;
  EXPECT_GT(late, -300) << Process->OUTPUT();
  EXPECT_LT(late, 1000) << Process->OUTPUT();
  ExpectClosedByTheShow(kSlideMs + 3000);
  Server.STOPRECORDING();
  const std::string output = Process->OUTPUT();
  EXPECT_EQ(CountOf(output, "sound output is back"), 1u) << output;
  // The new server heard nothing but the show's tone.
  int loudest = 0;
  for (const int16_t sample : SndfileDecode(recording))
    loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
  EXPECT_GT(loudest, 3000) << output;
}

// No sound server answers (and OpenAL Soft may use no other back end, as on a machine without a
// sound card): the show plays silent and on time to its end, and the log says once why.
TEST_F(SoundOutput, WithoutASoundServerTheShowPlaysSilentAndSaysSoOnce) {
  Start(Show({kRed, kGreen, kBlue}), Server.CLIENTENV());
  const Window window = WaitWindow();
  ASSERT_NE(window, 0u) << Process->OUTPUT();
  ASSERT_TRUE(WaitColour(window, kRed, 5000)) << Process->OUTPUT();
  const auto first = Clock::now();
  ASSERT_TRUE(WaitColour(window, kBlue, 6000)) << Process->OUTPUT();
  EXPECT_LT(MsSince(first), 2 * kSlideMs + 1000) << Process->OUTPUT();
  ExpectClosedByTheShow(kSlideMs + 3000);
  const std::string output = Process->OUTPUT();
  EXPECT_EQ(CountOf(output, "no sound output could be opened"), 1u) << output;
  EXPECT_EQ(CountOf(output, "went away"), 0u) << output;
}

}  // namespace
}  // namespace sp::test
