// From launch to the first frame: the real player started on a show, beside feh started on the
// show's first picture, on the same X server, runs interleaved, medians. The player's stages come
// from its start-up marks (SP_STARTUP_TRACE); both first frames are seen on the screen: the moment
// a point of the window that the picture makes bright is no longer black (the window's ground,
// and the player's bars beside the picture, are black). Each program's time from its window's map
// (the X server's map event) to that first frame is counted too (counters *map_frame_ms): how
// long its window shows something else than its picture.
//
// With SP_BASELINE_PLAYER set to another build of the player, that build starts on the same show
// in the same runs, interleaved (counters base_*), for figures before and after a change.
//
// A bare EGL program (bare_egl_window) starts in the same runs too, with a window of the case's
// size that it only clears white and swaps (counters egl_*): the time the graphics driver alone
// needs to a first frame, a floor below which no player drawing through it can start. A second
// one (bare_gtk_egl_window, counters gtk_egl_*) does the same in a GTK window, its EGL started on a
// thread beside GTK's: the floor of the player's own stack. The same program drawing one picture
// the size of its window before its first swap (counters gtk_egl_picture_*) is the floor of a
// first frame that shows a picture.
//
// Run under a virtual X server with a full-HD screen:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/default/bench/startup_bench
// Shows: the demo (a 1280 x 720 window; feh shows its first picture in a window of that size) and
// a full-screen show of one 6000 x 4000 photograph (feh full screen on the same file).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ContainerWriter.h"
#include "PhotoJpeg.h"
#include "ProjectTextBuilder.h"
#include "ScratchFolder.h"
#include "base/core/SysObj2.h"
#include "base/streams/mvStream.h"
#include "presentation/container/ShowFileSources.h"
#include "presentation/container/mvTesUnpack.h"
// Last: Xlib's macros (None, Status, ...) would spoil the project's headers.
#include "PlayerHarness.h"

namespace sp::bench {
namespace {

using test::Clock;
using test::TRgb;

constexpr int32_t kPhotoWidth = 6000, kPhotoHeight = 4000;
constexpr int kRuns = 30;  // a multiple of the five or six programs, for their turns
constexpr int kLimitMs = 60000;
// The stages in the order the player passes them (the engine thread's, the loader's and the
// music's run beside each other): the engine opens the show, the window's GL context is made, the
// engine thread has its own, the music player is open, the engine has drawn a frame it does not
// show (its fixed costs paid while it waits), the first texture is uploaded, the first slide is
// prepared, the first frame is drawn and covers the window not yet shown (the picture it maps
// with), it is reported, the loader goes on with the rest of the slide window, the window is
// mapped, the clock starts.
const std::vector<std::string> kStages{"main",    "gtk",    "window",        "container", "project",
                                       "engine",  "device", "engine-thread", "music",     "unseen",
                                       "texture", "slide",  "prepared",      "covered",   "frame",
                                       "shown",   "mapped", "clock"};

struct TCase {
  std::string Show;     // the player's argument
  std::string Picture;  // feh's file
  std::vector<std::string> FehArgs;
  std::vector<std::string> BareArgs;  // the bare EGL program's window size
  double Fx, Fy;                      // where the picture is looked for, as fractions of the window
};

constexpr TRgb kBlack{0, 0, 0};
constexpr int kBlackTolerance = 40;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double MsSince(Clock::time_point start, Clock::time_point at) {
  return std::chrono::duration<double, std::milli>(at - start).count();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A full-screen show of one slide: the photograph fitted to the screen on black.
std::string PhotoShow(const std::string& folder, const std::vector<uint8_t>& jpeg) {
  test::ProjectTextBuilder b;
  b.Section("Main")
      .Key("TesVersion", "7.1.0.42")
      .Key("opt_scr_full", "1")
      .Key("opt_pausewheninactive", "0")
      .Key("opt_bstyle", "1")
      .Key("opt_bcolor", "0");
  b.Object("TheEffect", "AnEffect").Key("time", "1000").End();
  b.Section("Times").Key("opt_slidescount", "1").Key("opt_synchpos1", "60000");
  b.Section("Slide1").Key("slideid", "Photo").Key("bstyle", "1").Key("bcolor", "0");
  b.Object("TheEffect", "AnEffect").Key("ref", "quick").End();
  b.Object("Root", "Container")
      .Object("Photo", "Image")
      .Key("GUID", "{6F1C2A40-D3E0-4B7A-9C15-000000000001}")
      .Key("ImageName", "photo.jpg")
      .Object("kf", "KeyPoint")
      .Key("Time", "0")
      .End()
      .End()
      .End();
  test::ContainerWriter writer;
  writer.Add("photo.jpg", std::string(jpeg.begin(), jpeg.end()));
  writer.Add("Project.tes", b.Text(), 1);
  const std::string show = folder + "/Photo.tesshow";
  WriteFile(show, writer.Build());
  WriteFile(folder + "/photo.jpg", std::string(jpeg.begin(), jpeg.end()));
  return show;
}

// The demo's first picture, taken out of its container for feh.
std::string DemoPicture(const std::string& show, const std::string& folder) {
  TRef<TTesUnpack> unpack(new TTesUnpack(std::u16string(show.begin(), show.end())));
  TRef<TFileSource> source(new TPackedFileSource(unpack.Detach(), true));
  TRef<TStream> stream(source->GETSTREAM(u"Pictures\\Dawn.jpg"));
  if (!stream) return {};
  std::string bytes(size_t(stream->GETSIZE()), '\0');
  stream->READ(std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()),
               int32_t(bytes.size()));
  const std::string path = folder + "/Dawn.jpg";
  WriteFile(path, bytes);
  return path;
}

// One program's start: its first frame from its start, and from its window's map.
struct TSamples {
  std::vector<double> FirstFrame, MapToFrame;
  std::map<std::string, std::vector<double>> Stages;
};

// Waits for a viewable window of the process whose point shows the picture, and adds the time of
// that look from the start and from the window's map (the watch was made before the process);
// false when the process showed no picture.
bool AddFirstFrame(test::TXScreen& screen, test::TMapWatch& watch, test::TPlayerProcess& process,
                   const TCase& c, TSamples& samples) {
  bool seen = false;
  test::WaitUntil(
      [&] {
        if (process.POLL()) return true;
        watch.MAPPEDOF(process.GETPID());
        for (Window w : screen.WINDOWSOF(process.GETPID())) {
          if (screen.PIXEL(w, c.Fx, c.Fy).Near(kBlack, kBlackTolerance)) continue;
          const Clock::time_point now = Clock::now();
          samples.FirstFrame.push_back(MsSince(process.GETSTARTED(), now));
          if (watch.MAPPEDOF(process.GETPID()))
            samples.MapToFrame.push_back(MsSince(watch.MAPPEDAT(), now));
          seen = true;
          return true;
        }
        return false;
      },
      kLimitMs);
  return seen;
}

// The player's stage marks, as times from its start.
std::map<std::string, double> Stages(const std::string& output, Clock::time_point started) {
  const double origin =
      std::chrono::duration<double, std::milli>(started.time_since_epoch()).count();
  std::map<std::string, double> stages;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string tag, name;
    double ms = 0;
    if (words >> tag >> name >> ms && tag == "startup") stages.emplace(name, ms - origin);
  }
  return stages;
}

void EndProcess(test::TPlayerProcess& process) {
  process.SIGNAL(SIGKILL);
  process.WAIT(5000);
}

// One start of a player on the case's show: its first frame and its stage marks added to the
// samples; false, with the benchmark told why, when no frame was seen.
bool RunPlayer(benchmark::State& state, test::TXScreen& screen, const TCase& c,
               const std::string& player, const std::string& folder, TSamples& samples) {
  test::TMapWatch watch;
  test::TPlayerProcess p(player, {c.Show, "-log"}, {{"SP_STARTUP_TRACE", "1"}},
                         folder + "/player.log");
  const bool seen = AddFirstFrame(screen, watch, p, c, samples);
  EndProcess(p);
  if (!seen) {
    state.SkipWithError(("the player showed no frame:\n" + p.OUTPUT()).c_str());
    return false;
  }
  for (const auto& [name, at] : Stages(p.OUTPUT(), p.GETSTARTED()))
    samples.Stages[name].push_back(at);
  return true;
}

// One start of a reference program (feh, the bare EGL window), as RunPlayer.
bool RunReference(benchmark::State& state, test::TXScreen& screen, const TCase& c,
                  const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder, TSamples& samples) {
  const std::string name = std::filesystem::path(program).filename().string();
  test::TMapWatch watch;
  test::TPlayerProcess f(program, args, {}, folder + "/" + name + ".log");
  const bool seen = AddFirstFrame(screen, watch, f, c, samples);
  EndProcess(f);
  if (!seen) {
    state.SkipWithError((name + " showed no frame:\n" + f.OUTPUT()).c_str());
    return false;
  }
  return true;
}

// The median first frame and map-to-frame time of a program's samples, as counters under prefix,
// and the least first frame: on a busy machine, what the program needs when it gets the cores.
void Count(benchmark::State& state, const std::string& prefix, const TSamples& samples) {
  state.counters[prefix + "ms"] = Median(samples.FirstFrame);
  state.counters[prefix + "map_frame_ms"] = Median(samples.MapToFrame);
  if (!samples.FirstFrame.empty())
    state.counters[prefix + "least_ms"] =
        *std::min_element(samples.FirstFrame.begin(), samples.FirstFrame.end());
}

void Startup(benchmark::State& state, const TCase& c) {
  test::TXScreen screen;
  if (!screen.OK()) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  const char* baseline = getenv("SP_BASELINE_PLAYER");
  const std::string folder = ScratchFolder("startup_bench");
  TSamples player, base, feh, bare, bareGtk, bareGtkPicture;
  std::vector<std::string> pictureArgs = c.BareArgs;
  pictureArgs.push_back("picture");
  std::vector<std::string> fehArgs = c.FehArgs;
  fehArgs.push_back(c.Picture);
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      // Each program starts in turn in each place: a process started right after another one
      // ended finds the memory that one gave back ready, and starts markedly faster for it.
      std::vector<std::function<bool()>> starts{
          [&] { return RunPlayer(state, screen, c, SP_PLAYER_PATH, folder, player); },
          [&] { return RunReference(state, screen, c, "/usr/bin/feh", fehArgs, folder, feh); },
          [&] {
            return RunReference(state, screen, c, SP_BARE_EGL_PATH, c.BareArgs, folder, bare);
          },
          [&] {
            return RunReference(state, screen, c, SP_BARE_GTK_EGL_PATH, c.BareArgs, folder,
                                bareGtk);
          },
          [&] {
            return RunReference(state, screen, c, SP_BARE_GTK_EGL_PATH, pictureArgs, folder,
                                bareGtkPicture);
          }};
      if (baseline)
        starts.push_back([&] { return RunPlayer(state, screen, c, baseline, folder, base); });
      std::rotate(starts.begin(), starts.begin() + run % int(starts.size()), starts.end());
      for (const auto& start : starts)
        if (!start()) return;
    }
    state.SetIterationTime(Median(player.FirstFrame) / 1000.0);
  }
  Count(state, "player_", player);
  Count(state, "feh_", feh);
  Count(state, "egl_", bare);
  Count(state, "gtk_egl_", bareGtk);
  Count(state, "gtk_egl_picture_", bareGtkPicture);
  const double gtkEgl = std::max(1.0, Median(bareGtk.FirstFrame));
  state.counters["ratio"] = Median(player.FirstFrame) / std::max(1.0, Median(feh.FirstFrame));
  state.counters["gtk_egl_ratio"] = Median(player.FirstFrame) / gtkEgl;
  state.counters["gtk_egl_picture_ratio"] =
      Median(player.FirstFrame) / std::max(1.0, Median(bareGtkPicture.FirstFrame));
  for (const std::string& name : kStages)
    if (player.Stages.count(name)) state.counters["at_" + name] = Median(player.Stages[name]);
  if (baseline) {
    Count(state, "base_", base);
    state.counters["base_ratio"] = Median(base.FirstFrame) / std::max(1.0, Median(feh.FirstFrame));
    state.counters["base_gtk_egl_ratio"] = Median(base.FirstFrame) / gtkEgl;
    for (const std::string& name : kStages)
      if (base.Stages.count(name)) state.counters["base_at_" + name] = Median(base.Stages[name]);
  }
  std::filesystem::remove_all(folder);
}

void BM_Demo(benchmark::State& state) {
  const std::string folder = ScratchFolder("startup_bench");
  TCase c;
  c.Show = SP_DEMO_SHOW;
  c.Picture = DemoPicture(c.Show, folder);
  c.FehArgs = {"-g", "1280x720", "-Z", "--no-menus"};
  c.BareArgs = {"1280", "720"};
  // The glow above the hills, left of the sun.
  c.Fx = 0.3;
  c.Fy = 0.6;
  Startup(state, c);
}

void BM_Photo24Mpx(benchmark::State& state) {
  const std::string folder = ScratchFolder("startup_bench");
  TCase c;
  c.Show = PhotoShow(folder, MakePhotoJpeg(kPhotoWidth, kPhotoHeight));
  c.Picture = folder + "/photo.jpg";
  c.FehArgs = {"-F", "-Z", "--no-menus", "--hide-pointer"};
  c.BareArgs = {"1920", "1080"};
  c.Fx = 0.5;
  c.Fy = 0.5;
  Startup(state, c);
}

BENCHMARK(BM_Demo)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Photo24Mpx)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sp::bench
