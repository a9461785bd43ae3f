// Peak resident memory of the real player playing a full-screen show of ten 24-megapixel
// photographs, against the same show with tiny pictures in the same run: the difference is what
// the photographs cost. The figure is the process's VmHWM (/proc/PID/status), read just before
// the player is stopped after the last slide. A repeating one-slide show of one photograph is
// measured the same way: its window holds three passes of the same slide.
//
// With SP_BASELINE_PLAYER set to another build of the player, that build plays the same shows in
// the same run (counters base_*), for figures before and after a change. With SP_BENCH_KEEP_SHOWS
// set, the shows stay in the temporary folder for playing by hand.
//
// Goal: the photographs' share at most 3 x (the slide's textures at screen size + its source at
// the decoded scale) + 64 MB; at 1080p, with 6000 x 4000 photos decoded at half scale, 160 MB.
//
// Run under a virtual X server with a full-HD screen:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/show_memory_bench
#include <benchmark/benchmark.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PhotoJpeg.h"
#include "PhotoShow.h"
#include "ScratchFolder.h"
// Last: Xlib's macros (None, Status, ...) would spoil the project's headers.
#include "PlayerHarness.h"

namespace sp::bench {
namespace {

constexpr int32_t kPhotoWidth = 6000, kPhotoHeight = 4000;
constexpr int32_t kTinyWidth = 60, kTinyHeight = 40;
constexpr int32_t kSlideMs = 1500;
constexpr int32_t kTransitionMs = 300;
// The photographs' allowance at 1080p: three slides of a 1920 x 1080 texture and a 3000 x 2000
// source (both 32-bit), and 64 MB.
constexpr double kGoalMiB = 160;

// The process's peak resident set in MiB, or a negative value.
double PeakResidentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

// Plays the show to its end and answers the peak, or a negative value when it stopped early.
double PlayedPeak(const std::string& player, const std::string& show, int slides,
                  const std::string& folder) {
  test::TPlayerProcess p(player, {show}, {}, folder + "/player.log");
  // A short show still needs the time to decode its photograph on a busy machine.
  const int playMs = std::max(slides * kSlideMs + 2000, 10000);
  if (auto status = p.WAIT(playMs)) {
    fprintf(stderr, "%s on %s ended early (%d):\n%s\n", player.c_str(), show.c_str(), *status,
            p.OUTPUT().c_str());
    return -1;
  }
  const double peak = PeakResidentMiB(p.GETPID());
  p.SIGNAL(SIGKILL);
  p.WAIT(5000);
  return peak;
}

struct TPeaks {
  double Photos = 0, Tiny = 0;
};

// The peaks of the player on both shows; false when it stopped before the end.
bool PlayBoth(const std::string& player, const std::string& photos, const std::string& tiny,
              int slides, const std::string& folder, TPeaks& peaks) {
  peaks.Tiny = PlayedPeak(player, tiny, slides, folder);
  peaks.Photos = PlayedPeak(player, photos, slides, folder);
  return peaks.Tiny >= 0 && peaks.Photos >= 0;
}

void Memory(benchmark::State& state, int slides, bool repeat) {
  if (!getenv("DISPLAY")) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  const char* baseline = getenv("SP_BASELINE_PLAYER");
  const std::string folder = ScratchFolder("show_memory_bench");
  const TPhotoShowTiming timing{kSlideMs, kTransitionMs, repeat ? "repeat" : "stop"};
  const std::string photos = WritePhotoShow(
      folder + "/photos.tesshow", MakePhotoJpeg(kPhotoWidth, kPhotoHeight), slides, timing);
  const std::string tiny = WritePhotoShow(
      folder + "/tiny.tesshow", MakePhotoJpeg(kTinyWidth, kTinyHeight), slides, timing);
  TPeaks now, before;
  for (auto _ : state) {
    if (!PlayBoth(SP_PLAYER_PATH, photos, tiny, slides, folder, now) ||
        (baseline && !PlayBoth(baseline, photos, tiny, slides, folder, before))) {
      state.SkipWithError("the player stopped before the show's end");
      break;
    }
  }
  state.counters["photos_MiB"] = now.Photos;
  state.counters["tiny_MiB"] = now.Tiny;
  state.counters["above_MiB"] = now.Photos - now.Tiny;
  state.counters["goal_MiB"] = kGoalMiB;
  if (baseline) {
    state.counters["base_photos_MiB"] = before.Photos;
    state.counters["base_tiny_MiB"] = before.Tiny;
    state.counters["base_above_MiB"] = before.Photos - before.Tiny;
  }
  if (!getenv("SP_BENCH_KEEP_SHOWS")) std::filesystem::remove_all(folder);
}

void BM_TenPhotos1080p(benchmark::State& state) { Memory(state, 10, false); }
void BM_OnePhotoRepeating1080p(benchmark::State& state) { Memory(state, 1, true); }

BENCHMARK(BM_TenPhotos1080p)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePhotoRepeating1080p)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sp::bench
