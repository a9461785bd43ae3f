// A show with music played as on a desktop, through a sound server of the test's own (PulseAudio
// with a null sink, OpenAL Soft's pulse back end): the server killed mid-show, the show goes on at
// its own pace, reaches its last slide on time and closes the player as its end mode says, with
// one line of its own on why the music stopped; the server killed and started again, the music
// comes back; no server at all, the show plays silent, on time, and says once why. A show whose
// music is a list of files of each kind the player decodes, beside a video's sound, loses its
// server at moments across it and gets it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ColourSlideShow.h"
#include "MusicListShow.h"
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

  // The music-list show in a small window, closing the player at its end; empty when the video
  // could not be made.
  std::string ListShow() {
    return TMusicListShow::Write(Folder, {{"opt_scr_full", "0"},
                                          {"opt_scr_caption", "Sound test"},
                                          {"opt_scr_width", "320"},
                                          {"opt_scr_height", "240"},
                                          {"opt_pausewheninactive", "0"},
                                          {"opt_repeat", "close"}});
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

// One run of the music-list show whose server is killed at a moment of it and started again a
// while later, told by what the player did and what the new server heard.
struct TListRun {
  int KillMs = 0;
  int RestartMs = 0;
  std::string Failure;
  std::optional<int> Exit;
  // When the player ended, in ms after the show's clock started; the show time of the return.
  double EndedAt = -1;
  double BackAt = -1;
  // When the new server answered, in ms after the clock started: a loaded machine starts it late.
  double ServerUpAt = -1;
  // The latest show time the player told (at the return, or where the show went on after the
  // process or the sound stood), and when the test read it, in ms after the clock started.
  double ToldShowMs = -1;
  double ToldAt = -1;
  std::string Output;
  // What the new server played: the list's members in the order heard, and for how long.
  std::vector<int> Members;
  double HeardMs = 0;
};

constexpr const char* kBackLine = "a sound output is back at show time ";
// Told instead when the player had no output before: its start did not get one in time.
constexpr const char* kFoundLine = "a sound output was found at show time ";
// The player's lines that tell its show time: from when each is read, the show's own clock says
// when its end is due.
constexpr const char* kShowTimeLines[] = {kBackLine, kFoundLine,
                                          "the show goes on from where it stood at ",
                                          "clock runs again after the stall at "};
// How much later than its show time says the player may end: its closing, and what a loaded
// machine's process loses without telling.
constexpr double kLateEndMs = 3000;

// The show time a log line of the player gives after `prefix`, or -1.
double ShowTimeAfter(const std::string& output, const std::string& prefix) {
  const size_t at = output.find(prefix);
  if (at == std::string::npos) return -1;
  double ms = -1;
  const char* from = output.data() + at + prefix.size();
  std::from_chars(from, output.data() + output.size(), ms);
  return ms;
}

// What the new server heard of the music: the members whose pitch alone sounds in a 100 ms
// stretch, in the order heard (each once a run of it), and how long some member was heard.
void JudgeRecording(const std::string& recording, TListRun& run) {
  int channels = 0, rate = 0;
  const Samples samples = SndfileDecode(recording, &channels, &rate);
  if (channels <= 0 || rate <= 0) return;
  const size_t count = size_t(rate / 10), frames = samples.size() / size_t(channels);
  for (size_t from = 0; from + count <= frames; from += count) {
    std::vector<double> levels;
    for (const TMusicListShow::TMember& m : TMusicListShow::kMembers)
      levels.push_back(PitchLevel(samples, channels, rate, from, count, m.Pitch));
    const auto loudest = std::max_element(levels.begin(), levels.end());
    const bool alone = std::all_of(levels.begin(), levels.end(), [&](const double& level) {
      return &level == &*loudest || level <= *loudest / 4;
    });
    if (*loudest < 1500 || !alone) continue;
    run.HeardMs += 100;
    const int member = int(loudest - levels.begin());
    if (run.Members.empty() || run.Members.back() != member) run.Members.push_back(member);
  }
}

// The environment of a player on the server through OpenAL Soft's pulse back end alone, which
// writes when its start-up stages are reached.
std::map<std::string, std::string> PulseClient(const TSoundServer& server) {
  std::map<std::string, std::string> env = server.CLIENTENV();
  env["ALSOFT_DRIVERS"] = "pulse";
  env["SP_STARTUP_TRACE"] = "1";
  return env;
}

// Plays the show on a server of its own, kills the server run.KillMs after the show's clock
// started and starts it again run.RestartMs later, recording what it plays from then until the
// player ends.
void PlayListAndLoseTheServer(const std::string& show, TListRun& run) {
  TempFolder folder;
  TSoundServer server{folder.Path()};
  if (!server.START() || !server.ANSWERS()) {
    run.Failure = "the server did not start: " + server.OUTPUT();
    return;
  }
  TPlayerProcess player(SP_PLAYER_PATH, {show, "-log"}, PulseClient(server),
                        folder.Path() + "/output.log");
  std::optional<Clock::time_point> start;
  WaitUntil([&] { return (start = StartupMark(player.OUTPUT(), "clock")) || player.POLL(); },
            20000);
  if (!start) {
    run.Failure = "the show's clock did not start";
    run.Exit = player.WAIT(0);
    run.Output = player.OUTPUT();
    return;
  }
  auto showTime = [&] {
    return std::chrono::duration<double, std::milli>(Clock::now() - *start).count();
  };
  std::this_thread::sleep_until(*start + std::chrono::milliseconds(run.KillMs));
  server.KILL();
  std::this_thread::sleep_until(*start + std::chrono::milliseconds(run.KillMs + run.RestartMs));
  if (!server.START()) run.Failure = "the server did not start again: " + server.OUTPUT();
  run.ServerUpAt = showTime();
  const std::string recording = folder.Path() + "/heard.wav";
  server.RECORD(recording);
  // Read now and then (the reading takes a loaded machine's time too): the latest show time
  // the player told.
  size_t read = 0;
  double lastRead = -1000;
  WaitUntil(
      [&] {
        if (player.POLL()) return true;
        if (showTime() < lastRead + 50) return false;
        lastRead = showTime();
        const std::string output = player.OUTPUT();
        for (size_t end; (end = output.find('\n', read)) != std::string::npos; read = end + 1) {
          const std::string line = output.substr(read, end - read);
          for (const char* prefix : kShowTimeLines)
            if (line.find(prefix) != std::string::npos) {
              run.ToldShowMs = ShowTimeAfter(line, prefix);
              run.ToldAt = lastRead;
            }
        }
        return false;
      },
      TMusicListShow::kShowMs + 10000 - int(showTime()));
  run.EndedAt = showTime();
  run.Exit = player.WAIT(0);
  server.STOPRECORDING();
  run.Output = player.OUTPUT();
  run.BackAt = ShowTimeAfter(run.Output, kBackLine);
  if (run.BackAt < 0) run.BackAt = ShowTimeAfter(run.Output, kFoundLine);
  if (run.BackAt >= 0) JudgeRecording(recording, run);
}

// The run went as planned, and the player ended with status 0 and the log's epilog.
template <class TRun>
void ExpectEndedWithStatusZero(const TRun& run) {
  EXPECT_EQ(run.Failure, "");
  ASSERT_TRUE(run.Exit.has_value()) << "the player did not end\n" << run.Output;
  EXPECT_EQ(*run.Exit, 0) << run.Output;
  EXPECT_NE(run.Output.find("Program stoped : "), std::string::npos) << run.Output;
}

// How long after a new output took the clock its first sound may be heard, ms.
constexpr double kFirstHeardMs = 1000;
// The player looks for a new output 1, 3, 7 and 15 s after it saw the loss, which comes after
// the kill: the first of those after the new server listened finds it.
constexpr double kLooksAfterLossMs[] = {1000, 3000, 7000, 15000};

// A server that a loaded machine started late may be found by a look too near the show's end for
// the return to be told or heard: then only the end is judged.
bool ReturnMayComeAfterTheEnd(const TListRun& run) {
  for (double look : kLooksAfterLossMs)
    if (run.KillMs + look >= run.ServerUpAt)
      return run.KillMs + look > TMusicListShow::kShowMs - 2 * kFirstHeardMs;
  return true;
}

// The player ended with status 0 at the show's end, having told of the loss and of the return
// once each; the list played on from the member due at the return (or the next, when the
// return falls just before a boundary) to its last, for most of the time left. The end is judged
// on the show's own clock, which stands while the process does: no sooner than the show's length
// after its clock started, and within a few seconds of when the latest show time the player told
// puts it (a test that read that line late only gives the player more time).
void ExpectPlayedOnAndClosed(const TListRun& run) {
  ExpectEndedWithStatusZero(run);
  if (run.Exit != 0) return;
  EXPECT_GT(run.EndedAt, TMusicListShow::kShowMs - 300) << run.Output;
  if (run.BackAt < 0 && ReturnMayComeAfterTheEnd(run)) {
    std::cout << "the server listened " << run.ServerUpAt - run.KillMs
              << " ms after its kill, too late for a look before the show's end: its return is "
                 "not judged\n";
    EXPECT_LT(run.EndedAt, (run.ToldAt < 0 ? 0 : run.ToldAt - run.ToldShowMs) +
                               TMusicListShow::kShowMs + kLateEndMs)
        << run.Output;
    return;
  }
  ASSERT_GE(run.ToldAt, 0) << "the return was not told (the server listened " << run.ServerUpAt
                           << " ms into the show)\n"
                           << run.Output;
  const double due = run.ToldAt + TMusicListShow::kShowMs - run.ToldShowMs;
  EXPECT_LT(run.EndedAt - due, kLateEndMs)
      << "due at " << due << " ms by the show time " << run.ToldShowMs << " ms told at "
      << run.ToldAt << " ms\n"
      << run.Output;
  // A loaded machine's server may answer the player's first opening too late for the start, which
  // then plays without sound until the opening ends or a look finds the server ("found"); killed
  // before that, the server took no output with it, and the one found is the return.
  // A killed server's output is told gone, or, when its connection's end is not seen first, as
  // one that stopped answering.
  EXPECT_LE(CountOf(run.Output, "sound output did not open within"), 1u) << run.Output;
  EXPECT_LE(CountOf(run.Output, kFoundLine), 1u) << run.Output;
  const size_t lost = CountOf(run.Output, "the sound output went away") +
                      CountOf(run.Output, "the sound output stopped answering");
  if (lost == 1) {
    EXPECT_EQ(CountOf(run.Output, kBackLine), 1u) << run.Output;
  } else {
    EXPECT_EQ(lost, 0u) << run.Output;
    EXPECT_EQ(CountOf(run.Output, "sound output did not open within"), 1u) << run.Output;
    EXPECT_EQ(CountOf(run.Output, kFoundLine), 1u) << run.Output;
    EXPECT_EQ(CountOf(run.Output, kBackLine), 0u) << run.Output;
  }
  // A new output whose server a loaded machine starves may take the clock only at the show's end,
  // with nothing left to hear.
  if (run.BackAt > TMusicListShow::kShowMs - 3 * kFirstHeardMs) {
    std::cout << "back at " << run.BackAt << " ms: what was heard after it is not judged\n";
    return;
  }
  ASSERT_FALSE(run.Members.empty()) << "back at " << run.BackAt << " ms (the server listened "
                                    << run.ServerUpAt << " ms into the show)\n"
                                    << run.Output;
  // The new server's first stream is heard a few hundred ms after the output took the clock (its
  // clock stands while the stream starts, longer on a loaded machine), and the music keeps the
  // show's time: a member with less than that left at the return is skipped.
  const int first = run.Members.front();
  EXPECT_TRUE(first == TMusicListShow::MemberAt(run.BackAt) ||
              first == TMusicListShow::MemberAt(run.BackAt + kFirstHeardMs))
      << "member " << first + 1 << " first, back at " << run.BackAt << " ms\n"
      << run.Output;
  std::vector<int> onwards;
  for (int m = first; m < int(std::size(TMusicListShow::kMembers)); ++m) onwards.push_back(m);
  EXPECT_EQ(run.Members, onwards);
  // Its first sound may take kFirstHeardMs; most of the rest is heard.
  EXPECT_GT(run.HeardMs, (TMusicListShow::kShowMs - run.BackAt - kFirstHeardMs) / 2)
      << "back at " << run.BackAt << " ms";
}

// A show whose music is a list of an MP3, an Ogg Vorbis and a WAVE file, 5 s each, under a still
// slide and then a video with its own sound, loses its server at moments across it: early in
// the first member, inside it, about the boundary to the second (the show's time trails its
// clock by its start's hold, a few hundred ms), and inside the second while the video sounds;
// the server comes back 1, 2 or 4 s later. Each time the player lets the lost output's sounds go,
// goes on on the system clock, finds the new server, plays the list on it from the show's time,
// and closes the show at its end with status 0. The runs play three side by side, each with its
// own server.
TEST_F(SoundOutput, AMusicListLosingItsServerAtAnyMomentPlaysOnAfterItsReturnAndEndsOnTime) {
  const std::string show = ListShow();
  ASSERT_FALSE(show.empty()) << "ffmpeg did not make the video";
  // A server back 1 or 2 s after its kill is found by the player's second look for one (3 s after
  // the loss), one back after 4 s by its third (7 s after it); either leaves the music time to be
  // heard before the show ends.
  const std::pair<int, int> moments[] = {{500, 2000},  {1000, 4000}, {2500, 2000},
                                         {3500, 4000}, {5400, 2000}, {7500, 1000}};
  std::vector<TListRun> runs(std::size(moments));
  for (size_t i = 0; i < runs.size(); ++i) std::tie(runs[i].KillMs, runs[i].RestartMs) = moments[i];
  // Three at a time: six players, their servers and X servers on two loaded cores starve the
  // servers' starts, which the runs then wait for rather than the player.
  constexpr size_t kAtOnce = 3;
  for (size_t from = 0; from < runs.size(); from += kAtOnce) {
    std::vector<std::thread> threads;
    for (size_t i = from; i < std::min(runs.size(), from + kAtOnce); ++i)
      threads.emplace_back([&show, &run = runs[i]] { PlayListAndLoseTheServer(show, run); });
    for (std::thread& thread : threads) thread.join();
  }
  for (const TListRun& run : runs) {
    SCOPED_TRACE("server killed at " + std::to_string(run.KillMs) + " ms, back " +
                 std::to_string(run.RestartMs) + " ms later");
    ExpectPlayedOnAndClosed(run);
  }
}

// One run of the music-list show whose server stops answering (SIGSTOP: it keeps its socket) or
// is not there yet, told by when the show's clock started and the player ended.
struct THungRun {
  std::string Failure;
  std::optional<int> Exit;
  // From the launch to the show's clock's start; from that start to the player's end; from that
  // start to the server's answering again (or starting).
  double ClockAfterLaunch = -1;
  double EndedAt = -1;
  double ServerBackAt = -1;
  std::string Output;
};

// Launches the player on the list show and waits for its show clock; its start, or none.
std::optional<Clock::time_point> LaunchAndWaitForTheClock(
    TPlayerProcess& player, THungRun& run, Clock::time_point launch) {
  std::optional<Clock::time_point> start;
  WaitUntil([&] { return (start = StartupMark(player.OUTPUT(), "clock")) || player.POLL(); },
            30000);
  if (start)
    run.ClockAfterLaunch = std::chrono::duration<double, std::milli>(*start - launch).count();
  else
    run.Failure = "the show's clock did not start";
  return start;
}

void EndRun(TPlayerProcess& player, THungRun& run, std::optional<Clock::time_point> start,
            int waitMs) {
  WaitUntil([&] { return player.POLL(); }, waitMs);
  if (start) run.EndedAt = MsSince(*start);
  run.Exit = player.WAIT(0);
  run.Output = player.OUTPUT();
}

// The server is stopped before the launch and goes on 12 s after it.
void PlayWithTheServerStoppedAtTheLaunch(const std::string& show, THungRun& run) {
  TempFolder folder;
  TSoundServer server{folder.Path()};
  // Stopped before it listens, the server would refuse the player instead of keeping it waiting.
  if (!server.START() || !server.ANSWERS()) {
    run.Failure = "the server did not start: " + server.OUTPUT();
    return;
  }
  server.PAUSE();
  const auto launch = Clock::now();
  const auto answers = launch + std::chrono::seconds(12);
  TPlayerProcess player(SP_PLAYER_PATH, {show, "-log"}, PulseClient(server),
                        folder.Path() + "/output.log");
  std::thread resume([&] {
    std::this_thread::sleep_until(answers);
    server.RESUME();
  });
  const std::optional<Clock::time_point> start = LaunchAndWaitForTheClock(player, run, launch);
  if (start)
    run.ServerBackAt = std::chrono::duration<double, std::milli>(answers - *start).count();
  EndRun(player, run, start, TMusicListShow::kShowMs + 20000);
  resume.join();
}

// The server stops 1 s into the show and goes on only after the show's end, if the player has
// not ended by then.
void PlayAndStopTheServerOneSecondIn(const std::string& show, THungRun& run) {
  TempFolder folder;
  TSoundServer server{folder.Path()};
  if (!server.START()) {
    run.Failure = "the server did not start: " + server.OUTPUT();
    return;
  }
  const auto launch = Clock::now();
  TPlayerProcess player(SP_PLAYER_PATH, {show, "-log"}, PulseClient(server),
                        folder.Path() + "/output.log");
  const std::optional<Clock::time_point> start = LaunchAndWaitForTheClock(player, run, launch);
  if (!start) {
    EndRun(player, run, start, 0);
    return;
  }
  std::this_thread::sleep_until(*start + std::chrono::seconds(1));
  server.PAUSE();
  EndRun(player, run, start, TMusicListShow::kShowMs + 10000);
  run.ServerBackAt = MsSince(*start);
  server.RESUME();
}

// No server at the launch; one starts 2 s into the show, and records what it plays.
void PlayWithAServerFromTwoSecondsIn(const std::string& show, TListRun& run) {
  TempFolder folder;
  TSoundServer server{folder.Path()};
  std::map<std::string, std::string> env = server.ALSACLIENTENV();
  env["SP_STARTUP_TRACE"] = "1";
  THungRun timing;
  const auto launch = Clock::now();
  TPlayerProcess player(SP_PLAYER_PATH, {show, "-log"}, env, folder.Path() + "/output.log");
  const std::optional<Clock::time_point> start = LaunchAndWaitForTheClock(player, timing, launch);
  if (!start) {
    run.Failure = timing.Failure;
    run.Exit = player.WAIT(0);
    run.Output = player.OUTPUT();
    return;
  }
  std::this_thread::sleep_until(*start + std::chrono::seconds(2));
  if (!server.START()) run.Failure = "the server did not start: " + server.OUTPUT();
  const std::string recording = folder.Path() + "/heard.wav";
  server.RECORD(recording);
  EndRun(player, timing, start, TMusicListShow::kShowMs + 10000);
  server.STOPRECORDING();
  run.EndedAt = timing.EndedAt;
  run.Exit = timing.Exit;
  run.Output = timing.Output;
  run.BackAt = ShowTimeAfter(run.Output, "a sound output was found at show time ");
  if (run.BackAt >= 0) JudgeRecording(recording, run);
}

// A sound server that answers nothing costs the show no more than one that is gone. Stopped
// before the launch, it does not hold the show's start: the clock runs long before the server
// answers again, the opening that waited for it is told once, and the player ends with status 0.
// Stopped 1 s into the show, its output is let go as one that stopped answering, told once, and
// the show ends on time while the server is still stopped. Not there at the launch, a server
// that starts 2 s into the show is found by the player's looks, told once with its show time,
// and plays the list from the member due then. The three runs play side by side.
TEST_F(SoundOutput, AServerThatStopsAnsweringOrComesLateCostsTheShowNoTime) {
  const std::string show = ListShow();
  ASSERT_FALSE(show.empty()) << "ffmpeg did not make the video";
  THungRun atLaunch, oneSecondIn;
  TListRun late;
  std::vector<std::thread> threads;
  threads.emplace_back([&] { PlayWithTheServerStoppedAtTheLaunch(show, atLaunch); });
  threads.emplace_back([&] { PlayAndStopTheServerOneSecondIn(show, oneSecondIn); });
  threads.emplace_back([&] { PlayWithAServerFromTwoSecondsIn(show, late); });
  for (std::thread& thread : threads) thread.join();
  {
    SCOPED_TRACE("the server stopped at the launch");
    ExpectEndedWithStatusZero(atLaunch);
    EXPECT_GT(atLaunch.ServerBackAt, 0) << "the clock started after the server answered again, "
                                        << atLaunch.ClockAfterLaunch << " ms after the launch";
    EXPECT_EQ(CountOf(atLaunch.Output, "sound output did not open within"), 1u) << atLaunch.Output;
    EXPECT_EQ(CountOf(atLaunch.Output, "went away"), 0u) << atLaunch.Output;
  }
  {
    SCOPED_TRACE("the server stopped 1 s into the show");
    ExpectEndedWithStatusZero(oneSecondIn);
    EXPECT_LT(oneSecondIn.EndedAt, oneSecondIn.ServerBackAt) << oneSecondIn.Output;
    // On a loaded machine the output may still be opening when the server stops: then it is let
    // go as a new output whose clock does not keep pace, which is as good for the show.
    const std::string& out = oneSecondIn.Output;
    const size_t stopped = CountOf(out, "sound output stopped answering");
    const size_t notTaken = CountOf(out, "new sound output was let go");
    EXPECT_EQ(stopped + notTaken, 1u) << out;
    // Once let go, the stopped server holds nothing: before the mend, its standing clock was
    // taken for a stall every 0.7 s and the show crawled. A fresh stream's clock may stand at its
    // start on a loaded machine, each time a stall of its own, so those before it are not counted.
    const size_t letGo =
        out.find(stopped ? "sound output stopped answering" : "sound output was let go");
    const std::string afterLetGo = letGo == std::string::npos ? std::string() : out.substr(letGo);
    EXPECT_EQ(CountOf(afterLetGo, "clock stall"), 0u) << oneSecondIn.Output;
  }
  {
    SCOPED_TRACE("a server from 2 s into the show");
    ExpectEndedWithStatusZero(late);
    EXPECT_EQ(CountOf(late.Output, "sound output was found at show time"), 1u) << late.Output;
    ASSERT_FALSE(late.Members.empty()) << "found at " << late.BackAt << " ms\n" << late.Output;
    const int first = late.Members.front();
    EXPECT_TRUE(first == TMusicListShow::MemberAt(late.BackAt) ||
                first == TMusicListShow::MemberAt(late.BackAt + kFirstHeardMs))
        << "member " << first + 1 << " first, found at " << late.BackAt << " ms";
    EXPECT_GT(late.HeardMs, (TMusicListShow::kShowMs - late.BackAt - kFirstHeardMs) / 2)
        << "found at " << late.BackAt << " ms";
  }
}

}  // namespace
}  // namespace sp::test
