// Resident memory while the engine plays a 20-slide 1080p show headless on Mesa, beside the
// memory that three prepared slides take in the same run. The engine keeps a window of three
// prepared slides, so playing the whole show should cost those three and a bounded overhead,
// whatever the length of the show. Each figure is a counter of one run (iterations 1):
//   three_slides_MB  resident growth once the first three slides are prepared and the first
//                    has played halfway by the engine's own position reports (the engine, the
//                    drawing context and the driver included)
//   peak_MB          the process's peak resident growth over the whole play-through
//   over_three_MB    peak_MB less three_slides_MB (the target: at most 64)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "BmpWriter.h"
#include "ContainerWriter.h"
#include "engine/EngineUnits.h"
#include "engine/playback/mvTesEngine2.h"
#include "presentation/show/mvTesLoader2.h"
#include "render/RenderUnits.h"
#include "render/device/DisplayHooks.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr int32_t kSlides = 20;
constexpr int32_t kSlideMs = 400;

// kB of the status line given ("VmRSS:", "VmHWM:").
double StatusMB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = key;
  while (std::getline(status, line))
    if (line.compare(0, prefix.size(), prefix) == 0)
      return std::atof(line.c_str() + prefix.size()) / 1024.0;
  return 0;
}

void ResetPeak() {
  // Writing 5 to clear_refs resets the peak resident size to the current one.
  std::ofstream("/proc/self/clear_refs") << "5";
}

std::string SolidBmp(uint32_t rgb) {
  std::vector<std::vector<uint32_t>> rows(kHeight, std::vector<uint32_t>(kWidth, rgb));
  test::TBmpFixture f(kWidth, kHeight, 24);
  f.Pixels = test::PackBmpRows(24, rows);
  return test::WriteBmp(f);
}

std::string ShowPath() {
  char folder[] = "/tmp/engine_play_benchXXXXXX";
  if (!mkdtemp(folder)) return {};
  const std::string path = std::string(folder) + "/Show.app";
  test::ContainerWriter writer;
  std::string project =
      "[Main]\r\nTesVersion=7.2\r\nopt_repeat=stop\r\nopt_scr_full=0\r\nopt_scr_width=1920\r\n"
      "opt_scr_height=1080\r\n[Times]\r\nopt_slidescount=" +
      std::to_string(kSlides) + "\r\n";
  for (int32_t i = 1; i <= kSlides; ++i)
    project += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * kSlideMs) + "\r\n";
  for (int32_t i = 1; i <= kSlides; ++i) {
    project += "[Slide" + std::to_string(i) + "]\r\nbstyle=2\r\nbfn=slide" + std::to_string(i) +
               ".bmp\r\nobject TheEffect:AnEffect\r\n  ref=dissolve\r\n  time=100\r\nend\r\n";
    // Pictures that differ, so that no cache can share them.
    writer.Add("slide" + std::to_string(i) + ".bmp",
               SolidBmp(uint32_t(0x102030 * i) & 0xFFFFFF), 1);
  }
  writer.Add("Project.tes", project, 1);
  writer.WriteFile(path);
  return path;
}

struct TPlayer {
  explicit TPlayer(const std::string& path) {
    std::u16string error;
    std::u16string wide(path.begin(), path.end());
    Show = TRef<TTesShowLocator>(GETEXESHOW(wide, error));
    Client.Reset(new TThreadEventList);
    Client->OnPerform = [this](TThreadEventList*, uint32_t, TRefObject* data, bool& handled) {
      handled = true;
      if (auto* event = dynamic_cast<TTesEventData*>(data)) {
        if (event->Code == TEE_FIRSTDRAW) FirstFrame = true;
        if (event->Code == TEE_POSITION && event->Values.size() >= 4) {
          Position = std::max(Position, int64_t(event->Values[1]));
          if (event->Values[3]) Ended = true;
        }
      }
    };
    auto* device = new TDrawDevice(0);
    device->SETPARAMS({0, 0, kWidth, kHeight}, {}, false);
    Engine.Reset(new TTesEngine(device, true, true, false, Client.get()));
    Engine->OPEN(Show->Accessor->DUPLICATE(), std::exchange(Show->Ini, nullptr), true, true, 0);
    Engine->START();
  }
  ~TPlayer() {
    Engine.Reset();
    Show.Reset();
  }
  template <typename Done>
  bool WaitFor(Done done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      Client->PROCESSEVENTS();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  bool Wait(const bool& flag, int seconds) {
    return WaitFor([&] { return flag; }, seconds);
  }
  TRef<TTesShowLocator> Show;
  TRef<TThreadEventList> Client;
  TRef<TTesEngine> Engine;
  bool FirstFrame = false;
  bool Ended = false;
  int64_t Position = -1;
};

void BM_EnginePlays20Slides1080p(benchmark::State& state) {
  const std::string path = ShowPath();
  for (auto _ : state) {
    const double base = StatusMB("VmRSS:");
    ResetPeak();
    TPlayer player(path);
    // Paused on the first slide until the window of three is there and one frame drawn; then
    // playing the first slide, whose start prepares all three fully.
    player.Wait(player.FirstFrame, 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    player.Client->PROCESSEVENTS();
    const auto start = std::chrono::steady_clock::now();
    player.Engine->GETEVENTLIST()->POST(TEE_PAUSE, new TModeData(false));
    // Halfway through the first slide the window of three is prepared and no slide has left it.
    player.WaitFor([&] { return player.Position >= kSlideMs / 2; }, 60);
    const double three = StatusMB("VmRSS:") - base;
    const bool ended = player.Wait(player.Ended, 120);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double peak = StatusMB("VmHWM:") - base;
    state.counters["three_slides_MB"] = three;
    state.counters["peak_MB"] = peak;
    state.counters["over_three_MB"] = peak - three;
    state.counters["played_s"] = seconds;
    state.counters["ended"] = ended ? 1 : 0;
  }
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

BENCHMARK(BM_EnginePlays20Slides1080p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  sp::bench::UseSoftwareGl();
  sp::bench::TEngineUnits units;
  sp::DISPLAYHOOKS().GetMonitors = [] {
    return std::vector<sp::TMonitorInfo>{{{0, 0, sp::kWidth, sp::kHeight}, 0, 60}};
  };
  const int result = sp::bench::RunBenchmarks(argc, argv);
  sp::DISPLAYHOOKS().GetMonitors = nullptr;
  return result;
}
