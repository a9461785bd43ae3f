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
//   first_longest_over_median     the goal: at most 2.5 (the first frame is no hitch)
//   loader_frames, _median, _longest, _longest_over_median (over the median of all frames)
//                           the frames whose span meets a phase of the slide window that the
//                           trace writes: prepare, deliver (which waits for the engine's next
//                           pass), free, trim
//   end_frames, _median, _longest, _median_over_median
//                           the frames that end a transition, showing the incoming slide alone
//   over_2x, over_2x_loader, over_2x_loader_work, over_2x_end
//                           how many frames are longer than twice the median, and of them how
//                           many meet a loader phase, one of those but delivering (the loader
//                           at work), or end a transition
// With SP_BASELINE_PLAYER set to another build of the player, that build plays the same shows in
// the same run (base_photos_*, base_tiny_*). With SP_BENCH_CONTENDED=1 every core the benchmark
// may use carries a spinning process while the players play (CoreSpinners.h; counter spinners).
//
// Run under a virtual X server with a full-HD screen:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/player_frames_bench
// contended on four cores:
//   SP_BENCH_CONTENDED=1 taskset -c 4-7 xvfb-run -a -s "-screen 0 1920x1080x24"
//     build/bench/bench/player_frames_bench   (one line)
#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CoreSpinners.h"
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

// A frame of the trace as measured: within a run its gap since the frame before, for a run's
// first frame the time from its first drawing to its showing; From..To the time it spans.
struct TMeasuredFrame {
  double Time = 0, From = 0, To = 0;
  bool First = false;
  // The frame after a transition's last, which shows the incoming slide alone.
  bool EndsTransition = false;
  // Its span meets one of the slide window's phases (the loader preparing, delivering, freeing
  // or trimming).
  bool DuringLoader = false;
  // ... one of those that keep a core busy: all but delivering, which waits for the engine.
  bool DuringLoaderWork = false;
};

struct TFrameGaps {
  std::vector<TMeasuredFrame> Frames;
  int32_t Runs = 0;
};

struct TTraceLine {
  double Ms = 0, Gap = 0, Draw = 0;
  bool Transition = false;
};

struct TPhaseSpan {
  double From = 0, To = 0;
  bool Works = false;
};

bool IsLoaderPhase(const std::string& name) {
  return name == "prepare" || name == "deliver" || name == "free" || name == "trim";
}

bool Overlaps(const TMeasuredFrame& frame, const std::vector<TPhaseSpan>& phases, bool workOnly) {
  for (const TPhaseSpan& phase : phases)
    if ((phase.Works || !workOnly) && phase.From < frame.To && frame.From < phase.To) return true;
  return false;
}

// The frames of the runs of frames of the trace, but the first run's. A frame that ends a
// transition is the first without the word "transition" after one with it; a trace without the
// word (an older player) counts each run's last frame, since a still slide is not drawn again.
TFrameGaps GapsOfTrace(const std::string& log) {
  std::ifstream in(log);
  std::string line;
  std::vector<TTraceLine> lines;
  std::vector<TPhaseSpan> phases;
  bool marked = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, name, mark;
    double a = 0, b = 0, c = 0;
    if (!(words >> word)) continue;
    if (word == "phase" && words >> name >> a >> b && IsLoaderPhase(name))
      phases.push_back({a, a + b, name != "deliver"});
    if (word != "frame" || !(words >> a >> b >> c)) continue;
    const bool transition = words >> mark && mark == "transition";
    marked = marked || transition;
    lines.push_back({a, b, c, transition});
  }
  TFrameGaps runs;
  size_t runStart = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TTraceLine& l = lines[i];
    const bool first = i == 0 || l.Gap > kStillMs;
    if (first && i > 0) ++runs.Runs;
    if (first) runStart = i;
    // The window filling is left out.
    if (runStart == 0) continue;
    TMeasuredFrame frame;
    frame.First = first;
    frame.Time = first ? l.Draw : l.Gap;
    frame.From = l.Ms - frame.Time;
    frame.To = l.Ms;
    const bool lastOfRun = i + 1 == lines.size() || lines[i + 1].Gap > kStillMs;
    frame.EndsTransition =
        marked ? !l.Transition && i > 0 && lines[i - 1].Transition : lastOfRun && !first;
    frame.DuringLoader = Overlaps(frame, phases, false);
    frame.DuringLoaderWork = Overlaps(frame, phases, true);
    runs.Frames.push_back(frame);
  }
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

template <class Wanted>
std::vector<double> TimesOf(const TFrameGaps& runs, Wanted wanted) {
  std::vector<double> times;
  for (const TMeasuredFrame& frame : runs.Frames)
    if (wanted(frame)) times.push_back(frame.Time);
  return times;
}

void Report(benchmark::State& state, const std::string& prefix, const TFrameGaps& runs) {
  const auto all = TimesOf(runs, [](const TMeasuredFrame&) { return true; });
  const auto firsts = TimesOf(runs, [](const TMeasuredFrame& f) { return f.First; });
  const auto loader = TimesOf(runs, [](const TMeasuredFrame& f) { return f.DuringLoader; });
  const auto ends = TimesOf(runs, [](const TMeasuredFrame& f) { return f.EndsTransition; });
  const double median = Percentile(all, 0.5);
  const double longest = Percentile(all, 1);
  auto over = [median](double time) { return median > 0 ? time / median : 0; };
  state.counters[prefix + "median"] = median;
  state.counters[prefix + "p99"] = Percentile(all, 0.99);
  state.counters[prefix + "longest"] = longest;
  state.counters[prefix + "longest_over_median"] = over(longest);
  state.counters[prefix + "runs"] = runs.Runs;
  state.counters[prefix + "first_median"] = Percentile(firsts, 0.5);
  state.counters[prefix + "first_longest"] = Percentile(firsts, 1);
  state.counters[prefix + "first_longest_over_median"] = over(Percentile(firsts, 1));
  state.counters[prefix + "loader_frames"] = double(loader.size());
  state.counters[prefix + "loader_median"] = Percentile(loader, 0.5);
  state.counters[prefix + "loader_longest"] = Percentile(loader, 1);
  state.counters[prefix + "loader_longest_over_median"] = over(Percentile(loader, 1));
  state.counters[prefix + "end_frames"] = double(ends.size());
  state.counters[prefix + "end_median"] = Percentile(ends, 0.5);
  state.counters[prefix + "end_longest"] = Percentile(ends, 1);
  state.counters[prefix + "end_median_over_median"] = over(Percentile(ends, 0.5));
  // The frames past the goal, any frame of a run, and how many of them the loader or a
  // transition's end explains.
  int32_t slow = 0, slowLoader = 0, slowWork = 0, slowEnd = 0;
  for (const TMeasuredFrame& frame : runs.Frames)
    if (frame.Time > 2 * median) {
      ++slow;
      slowLoader += frame.DuringLoader;
      slowWork += frame.DuringLoaderWork;
      slowEnd += frame.EndsTransition;
    }
  state.counters[prefix + "over_2x"] = slow;
  state.counters[prefix + "over_2x_loader"] = slowLoader;
  state.counters[prefix + "over_2x_loader_work"] = slowWork;
  state.counters[prefix + "over_2x_end"] = slowEnd;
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
  const TCoreSpinners spinners;
  state.counters["spinners"] = spinners.Count();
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
