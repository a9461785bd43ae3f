// Frame times of the real player in its window while it plays a full-screen 1080p show of
// 24-megapixel photographs through dissolves, or custom transitions, with slides short enough
// that the loader decodes and puts up the next photographs while transitions run; against the
// same show with tiny pictures in the same run. The player writes the moment of each frame it
// shows (SP_FRAME_TRACE); a still slide is not drawn again, so the frames come in runs, one a
// transition: the gaps between the frames of a run are the frame times measured, and the drawing
// time of a run's first frame; the first run (the window filling) is left out. Counters, in
// milliseconds, photos_* and tiny_*:
//   median, p99, longest    of the gaps within the runs
//   longest_over_median     the goal: at most 2 while a loader works
//   runs                    transitions seen (a hitch longer than a still would split one)
//   first_median, first_longest   of the drawing times of the runs' first frames
// With SP_BASELINE_PLAYER set to another build of the player, that build plays the same shows in
// the same run (base_photos_*, base_tiny_*).
//
// Run under a virtual X server with a full-HD screen:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/player_frames_bench
#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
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
constexpr int32_t kSlides = 8;
// Three prepared slides and 400 ms stills: the loader works through the transitions.
constexpr TPhotoShowTiming kTiming{1600, 1200, "stop"};
// A gap this long is a still slide, not a late frame.
constexpr double kStillMs = 300;

struct TFrameGaps {
  std::vector<double> Gaps;
  // The drawing time of each run's first frame.
  std::vector<double> Firsts;
  int32_t Runs = 0;
};

// The frame times of the runs of frames of the trace, but the first run's: within a run the gap
// since the frame before, for a run's first frame (whose gap holds the still before it) the time
// from its first drawing to its showing.
TFrameGaps GapsOfTrace(const std::string& log) {
  std::ifstream in(log);
  std::string line;
  TFrameGaps runs;
  std::vector<double> run;
  bool first = true;
  auto close = [&] {
    if (!first && !run.empty()) {
      runs.Gaps.insert(runs.Gaps.end(), run.begin(), run.end());
      runs.Firsts.push_back(run.front());
      ++runs.Runs;
    }
    first = false;
    run.clear();
  };
  bool any = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    double ms = 0, gap = 0, draw = 0;
    if (!(words >> word >> ms >> gap >> draw) || word != "frame") continue;
    if (any && gap <= kStillMs) {
      run.push_back(gap);
      continue;
    }
    if (any) close();
    run.push_back(draw);
    any = true;
  }
  close();
  return runs;
}

double Percentile(std::vector<double> times, double p) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, size_t(p * double(times.size() - 1) + 0.5))];
}

// Plays the show to its end with the trace on; false when the player stopped early.
bool Played(const std::string& player, const std::string& show, const std::string& log) {
  test::TPlayerProcess p(player, {show}, {{"SP_FRAME_TRACE", "1"}}, log);
  const int playMs = kSlides * kTiming.SlideMs + 3000;
  if (auto status = p.WAIT(playMs)) {
    fprintf(stderr, "%s on %s ended early (%d):\n%s\n", player.c_str(), show.c_str(), *status,
            p.OUTPUT().c_str());
    return false;
  }
  p.SIGNAL(SIGKILL);
  p.WAIT(5000);
  return true;
}

void Report(benchmark::State& state, const std::string& prefix, const TFrameGaps& runs) {
  const double median = Percentile(runs.Gaps, 0.5);
  const double longest = Percentile(runs.Gaps, 1);
  state.counters[prefix + "median"] = median;
  state.counters[prefix + "p99"] = Percentile(runs.Gaps, 0.99);
  state.counters[prefix + "longest"] = longest;
  state.counters[prefix + "longest_over_median"] = median > 0 ? longest / median : 0;
  state.counters[prefix + "runs"] = runs.Runs;
  state.counters[prefix + "first_median"] = Percentile(runs.Firsts, 0.5);
  state.counters[prefix + "first_longest"] = Percentile(runs.Firsts, 1);
}

void FrameGaps(benchmark::State& state, const std::string& transition) {
  if (!getenv("DISPLAY")) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  const std::string folder = ScratchFolder("player_frames_bench");
  const std::vector<std::string> transitions{transition};
  const std::string shows[] = {
      WritePhotoShow(folder + "/photos.tesshow", MakePhotoJpeg(kPhotoWidth, kPhotoHeight), kSlides,
                     kTiming, transitions),
      WritePhotoShow(folder + "/tiny.tesshow", MakePhotoJpeg(kTinyWidth, kTinyHeight), kSlides,
                     kTiming, transitions)};
  const char* names[] = {"photos_", "tiny_"};
  std::vector<std::pair<std::string, std::string>> players{{SP_PLAYER_PATH, ""}};
  if (const char* baseline = getenv("SP_BASELINE_PLAYER")) players.emplace_back(baseline, "base_");
  for (auto _ : state) {
    for (const auto& [player, prefix] : players)
      for (int s = 0; s < 2; ++s) {
        const std::string log = folder + "/" + prefix + names[s] + "trace.log";
        if (!Played(player, shows[s], log)) {
          state.SkipWithError("the player stopped before the show's end");
          return;
        }
        Report(state, prefix + names[s], GapsOfTrace(log));
      }
  }
  if (!getenv("SP_BENCH_KEEP_SHOWS")) std::filesystem::remove_all(folder);
}

void BM_PhotoShowDissolves1080p(benchmark::State& state) { FrameGaps(state, "dissolve"); }
void BM_PhotoShowCustomTransitions1080p(benchmark::State& state) { FrameGaps(state, "custom"); }

BENCHMARK(BM_PhotoShowDissolves1080p)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PhotoShowCustomTransitions1080p)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace sp::bench
