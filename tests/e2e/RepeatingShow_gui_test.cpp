// A show that repeats, with a video with sound and a music list, played for many short passes
// through a sound server of the test's own, as a kiosk plays it for hours: after the second pass
// the player holds the same threads and open files, its memory stays within a few MB, and no late
// pass takes more processor time than the early ones.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "PlayerHarness.h"
#include "ProcessUse.h"
#include "RepeatingVideoShow.h"
#include "SoundServer.h"
#include "TempFolder.h"

namespace sp::test {
namespace {

constexpr size_t kPasses = 22;
// What the last passes may hold above the passes after the second: a thread and an open file of a
// sound instance that outlives its pass by a moment, and memory of the allocator's noise, not of
// a pass (a pass that leaked its video kept a thread, a GL context and some MB for good).
constexpr int kThreadSlack = 1;
constexpr int kFileSlack = 1;
constexpr double kResidentSlackMiB = 5;

// The most of each measure over passes [from, to) of the record.
TPassUse MostOver(const TPassRecorder& record, size_t from, size_t to) {
  TPassUse most;
  for (size_t i = from; i < to; ++i) {
    const TPassUse& p = record.PASS(i);
    most.MostResidentMiB = std::max(most.MostResidentMiB, p.MostResidentMiB);
    most.MostThreads = std::max(most.MostThreads, p.MostThreads);
    most.MostOpenFiles = std::max(most.MostOpenFiles, p.MostOpenFiles);
    most.CpuSeconds = std::max(most.CpuSeconds, p.CpuSeconds);
  }
  return most;
}

TEST(RepeatingShow, ManyPassesWithAVideoAndAMusicListKeepThreadsFilesAndMemory) {
  TXScreen screen;
  ASSERT_TRUE(screen.OK()) << "no X display";
  TempFolder folder;
  const std::string show = TRepeatingVideoShow::Write(folder, {{"opt_scr_full", "0"},
                                                               {"opt_scr_width", "320"},
                                                               {"opt_scr_height", "240"},
                                                               {"opt_pausewheninactive", "0"}});
  ASSERT_FALSE(show.empty()) << "ffmpeg could not make the clip";
  TSoundServer server{folder.Path()};
  ASSERT_TRUE(server.START()) << server.OUTPUT();
  std::map<std::string, std::string> env = server.CLIENTENV();
  env["ALSOFT_DRIVERS"] = "pulse";
  env["SP_STARTUP_TRACE"] = "1";
  TPlayerProcess player(SP_PLAYER_PATH, {show, "-log"}, env, folder.Path() + "/output.log");
  ASSERT_GT(player.GETPID(), 0) << player.SPAWNERROR();
  ASSERT_NE(screen.WAITWINDOW(player, 20000), 0u) << player.OUTPUT();
  std::optional<Clock::time_point> clock;
  ASSERT_TRUE(
      WaitUntil([&] { return (clock = StartupMark(player.OUTPUT(), "clock")) || player.POLL(); },
                20000) &&
      clock)
      << "the show's clock never started\n"
      << player.OUTPUT();

  // Passes are counted on the test's clock from the start of the show's; the show's clock follows
  // the music's, a few ms a pass apart, so each pass of the record holds one pass of the show.
  TPassRecorder record(TRepeatingVideoShow::kPassMs / 1000.0);
  const Clock::time_point start = *clock;
  TProcessUse use;
  while (record.COMPLETE() < kPasses) {
    ASSERT_FALSE(player.POLL()) << "the player ended\n" << player.OUTPUT();
    ASSERT_TRUE(ReadProcessUse(player.GETPID(), use));
    record.ADD(std::chrono::duration<double>(Clock::now() - start).count(), use);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  player.SIGNAL(SIGTERM);
  EXPECT_TRUE(player.WAIT(10000).has_value());
  const std::string table = record.TABLE();

  // The show did repeat: the loader built the slides of the last passes recorded, give or take
  // the moments a loaded machine held its clock.
  const std::string last = "GetDrawContainer " + std::to_string(2 * (kPasses - 4));
  EXPECT_NE(player.OUTPUT().find(last), std::string::npos) << table;
  // The three passes after the second (the first two open what the show keeps for good) against
  // the last three.
  const TPassUse early = MostOver(record, 2, 5);
  const TPassUse late = MostOver(record, kPasses - 3, kPasses);
  EXPECT_LE(late.MostThreads, early.MostThreads + kThreadSlack) << table;
  EXPECT_LE(late.MostOpenFiles, early.MostOpenFiles + kFileSlack) << table;
  EXPECT_LE(late.MostResidentMiB, early.MostResidentMiB + kResidentSlackMiB) << table;
  // Processor time: no late pass is slower than the early ones, with room for a loaded machine
  // (a pass's time is tenths of a second, counted in hundredths).
  EXPECT_LE(late.CpuSeconds, early.CpuSeconds * 1.5 + 0.05) << table;
  RecordProperty("passes", table);
}

}  // namespace
}  // namespace sp::test
