// The engine's show time against the music player's clock while music plays on OpenAL Soft's
// null back end: the smoothed time of each pass stays within the interpolator's reach of the
// clock and does not drift away from it. SP_CLOCK_DRIFT_SECONDS runs it longer by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AlsoftConf.h"
#include "IniFixture.h"
#include "MusicShows.h"
#include "Sanitizers.h"
#include "SoundFiles.h"
#include "SpyRenderer.h"
#include "TempFolder.h"
#include "engine/playback/mvTesEngine2.h"
#include "presentation/show/mvTesLoader2.h"

namespace sp {
namespace {

using test::kUnderAddressSanitizer;
using test::kUnderThreadSanitizer;

struct TPass {
  double Show;
  double Music;
};

double Mean(const std::vector<TPass>& passes, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += passes[i].Show - passes[i].Music;
  return to > from ? sum / double(to - from) : 0;
}

TEST(EngineClock, TheShowTimeFollowsTheMusicClockWithoutDrift) {
  test::TempFolder folder;
  test::UseAlsoftConf(folder.Path(), test::NullOutputConf());
  const char* env = std::getenv("SP_CLOCK_DRIFT_SECONDS");
  const int seconds = env ? std::max(2, std::atoi(env)) : 3;
  const std::string song = folder.Path() + "/song.wav";
  test::WriteSoundFile(song, test::SoundKind::Wav16,
                       test::Sine(44100 * (seconds + 2), 2, 44100, 440, 0.2), 2, 44100);
  test::MusicShow show;
  show.Ends = {5000, 10000, 15000, 20000};
  show.Main = {{"opt_scr_full", "0"}, {"opt_scr_width", "160"}, {"opt_scr_height", "120"}};
  show.ShowObjects = {test::Music({test::Track(
      {test::Item("LoadFromDisk:" + song, (seconds + 2) * 1000)})})};

  // Kept for the process: the sound output's own threads outlive the engine, and hooks change
  // only while no thread runs.
  static test::TSpyEngineScope* spy = new test::TSpyEngineScope;
  (void)spy;
  TRef<TThreadEventList> client(new TThreadEventList);
  auto* device = new TDrawDevice(0);
  device->SETPARAMS({0, 0, 160, 120}, {}, false);
  TRef<TTesEngine> engine(new TTesEngine(device, true, false, false, client.get()));
  std::mutex lock;
  std::vector<TPass> passes;
  engine->OnPassClock = [&](double showTime, double musicTime) {
    std::lock_guard hold(lock);
    passes.push_back({showTime, musicTime});
  };
  engine->OPEN(ALLOCMAPPEDFILEACCESSOR(), test::LoadIni(test::MusicShowText(show)).Detach(), true,
               true, 0);
  ASSERT_TRUE(engine->START());
  engine->GETEVENTLIST()->POST(TEE_PAUSE, new TModeData(false));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 2);
  while (std::chrono::steady_clock::now() < end) {
    client->PROCESSEVENTS();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  engine->STOP();

  std::lock_guard hold(lock);
  ASSERT_GT(passes.size(), 200u);
  // The show ran on the music clock for the whole time asked for.
  EXPECT_GT(passes.back().Music, seconds * 1000.0);
  // Past the interpolator's warm-up and first ring, each pass stays close to the clock.
  const size_t first = 64;
  std::vector<double> differences;
  for (size_t i = first; i < passes.size(); ++i)
    differences.push_back(std::fabs(passes[i].Show - passes[i].Music));
  std::sort(differences.begin(), differences.end());
  const double worst = differences.back();
  const double p99 = differences[differences.size() * 99 / 100];
  const double median = differences[differences.size() / 2];
  const size_t n = passes.size() - first;
  const double early = Mean(passes, first, first + n / 4);
  const double late = Mean(passes, passes.size() - n / 4, passes.size());
  std::printf("passes %zu over %.0f ms of music: difference median %.2f ms, 99th percentile "
              "%.2f ms, worst %.2f ms; mean first quarter %.2f ms, last quarter %.2f ms\n",
              passes.size(), passes.back().Music, median, p99, worst, early, late);
  // A pass delayed by a busy machine meets a clock that jumped; the smoothing closes such a
  // gap within a few passes, so only the rare pass is far off. Under ThreadSanitizer every pass
  // runs several times slower: there the run checks the threads, and the limits are wider; under
  // AddressSanitizer, where CI runs this test, about twice as slow, on a machine that is loaded.
  const double slack = kUnderThreadSanitizer ? 4.0 : kUnderAddressSanitizer ? 2.0 : 1.0;
  EXPECT_LT(median, 12.0 * slack);
  EXPECT_LT(p99, 60.0 * slack);
  EXPECT_LT(std::fabs(late - early), 5.0 * slack);
}

}  // namespace
}  // namespace sp
