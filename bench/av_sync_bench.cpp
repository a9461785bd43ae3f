// Sound and pictures as the user meets them: the engine plays a show of slides that dissolve into
// each other for 16 s over 16 s of music, in the player's own window on the X server, with OpenAL
// Soft's null back end in real time. For every frame shown during 12 s of steady play (from 2 s
// after the clock started), the show time the frame was drawn for is set against the music's
// position at the moment the frame's buffer swap returned, in show time (the music starts at
// show time 0). The position is taken three ways:
//   heard_*          what has left the output: the music source's offset less the output's
//                    latency (AL_SOFT_source_latency), carried forward between the mixer's steps
//                    on the monotonic clock (the source is read every millisecond beside the
//                    engine; of the readings within a second around the swap, the one furthest
//                    ahead of the monotonic clock is the one taken right after a mixer step)
//   latency_read_*   the offset less the latency as read at the swap, in the mixer's steps
//   sample_offset_*  the offset alone, as the engine read its clock before (SAMPLE_OFFSET)
// Each as the median, 99th percentile and worst of the absolute difference in ms (and bias_ms, the
// median of the signed difference against the heard position: above 0, the pictures run ahead).
// The engine runs once on the heard clock (clock:1, what it does now) and once on the mixer's
// clock (clock:0, how it read it before), in alternating rounds. Run it under an X server, e.g.
//   xvfb-run -a -s "-screen 0 1280x720x24" av_sync_bench
// With SP_AV_SYNC_FRAMES=file each run writes its frames there, one a line: ms since the clock
// started at the swap, the show time drawn for, the heard, latency-read and sample-offset
// positions, the engine's clock reading of the pass and when the pass read it.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AlsoftConf.h"
#include "BenchMain.h"
#include "BmpWriter.h"
#include "ContainerWriter.h"
#include "MainLoopPump.h"
#include "SoundFiles.h"
#include "WindowedApp.h"
#include "base/forms/mvForms.h"
#include "base/log/FrameTrace.h"
#include "base/time/MonotonicClock.h"
#include "engine/EngineUnits.h"
#include "engine/playback/mvTesEngine2.h"
#include "media/MediaUnits.h"
#include "media/audio/oalWaveOutDevice.h"
#include "media/output/ChannelKiller.h"
#include "media/output/MusicClasses.h"
#include "platform/gtk/macApplication.h"
#include "platform/gtk/macOpenGLForm.h"
#include "presentation/show/mvTesLoader2.h"
#include "render/device/DisplayHooks.h"
#include "render/device/SysDrawDevice.h"

namespace sp {
namespace {

constexpr int32_t kWidth = 640, kHeight = 360;
constexpr int32_t kSlides = 16;
constexpr int32_t kSlideMs = 1000;
constexpr double kLeadInMs = 2000;
constexpr double kSteadyMs = 12000;

double SteadyMs() { return MONOTONICMS(); }

// The music's output buffer and channel, kept as the engine's music player makes them.
struct TMusicTap {
  std::mutex Lock;
  TRef<TOpenALWaveOutBuffer> Buffer;
  TRef<TChannel> Channel;
  std::pair<TRef<TOpenALWaveOutBuffer>, TRef<TChannel>> Get() {
    std::lock_guard hold(Lock);
    return {Buffer, Channel};
  }
};
TMusicTap gTap;

class TTapDevice : public TOpenALOutDevice {
 public:
  TWaveOutBuffer* CREATEBUFFER(const TWaveFormatEx& format) override {
    TWaveOutBuffer* buffer = TOpenALOutDevice::CREATEBUFFER(format);
    std::lock_guard hold(gTap.Lock);
    gTap.Buffer = TRef<TOpenALWaveOutBuffer>::Share(static_cast<TOpenALWaveOutBuffer*>(buffer));
    return buffer;
  }
};

class TTapOutput : public TMusicPlayerClass {
 public:
  TTapOutput() : TMusicPlayerClass(new TTapDevice) {}
  TChannel* CREATECHANNEL(const std::u16string& name, int32_t position) override {
    TChannel* channel = TMusicPlayerClass::CREATECHANNEL(name, position);
    std::lock_guard hold(gTap.Lock);
    gTap.Channel = TRef<TChannel>::Share(channel);
    return channel;
  }
};

TMusicPlayer* TapOutput() { return new TTapOutput; }

struct TFrame {
  double At;
  double Show;
  double LatencyRead;
  double SampleOffset;
  double Music;
  double PassAt;
};
struct TReading {
  double At;
  double Heard;
};

// One run's records; the probe and the pass hook run on the engine's thread, the reader on its own.
struct TRecorder {
  std::mutex Lock;
  std::atomic<bool> Recording{false};
  // The music's place in its source where its buffer's position is 0.
  std::atomic<double> Base{-1e9};
  double PassShow = 0;
  double PassMusic = 0;
  double PassAt = 0;
  std::vector<TFrame> Frames;
  std::vector<TReading> Readings;

  // The music's position in show time: heard (with the latency) or mixed; false before it plays.
  static bool Music(double base, TOpenALWaveOutBuffer* buffer, double& heard, double& mixed) {
    if (!buffer || base < -1e8) return false;
    buffer->READPLAYED(mixed, heard);
    heard += base;
    mixed += base;
    return true;
  }
};
TRecorder* gRecorder = nullptr;

void OnPresented() {
  TRecorder* r = gRecorder;
  if (!r || !r->Recording) return;
  const double at = SteadyMs();
  auto [buffer, channel] = gTap.Get();
  double heard, mixed;
  if (!TRecorder::Music(r->Base, buffer.get(), heard, mixed)) return;
  std::lock_guard hold(r->Lock);
  r->Frames.push_back({at, r->PassShow, heard, mixed, r->PassMusic, r->PassAt});
}

std::string ProjectText(const std::string& song) {
  std::string text =
      "[Main]\r\nTesVersion=7.2\r\nopt_repeat=stop\r\nopt_scr_full=0\r\n"
      "opt_scr_width=" +
      std::to_string(kWidth) + "\r\nopt_scr_height=" + std::to_string(kHeight) +
      "\r\n"
      "object Music1:Music\r\n  object MusicTrack2:TMusicTrack\r\n"
      "    object MusicItem3:TMusicItem\r\n      FileName=LoadFromDisk:" +
      song + "\r\n      Duration=" + std::to_string(kSlides * kSlideMs + 2000) +
      "\r\n    end\r\n  end\r\nend\r\n[Times]\r\nopt_slidescount=" + std::to_string(kSlides) +
      "\r\n";
  for (int32_t i = 1; i <= kSlides; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * kSlideMs) + "\r\n";
  // Each slide dissolves in over most of its time, so that a frame is drawn nearly every pass.
  for (int32_t i = 1; i <= kSlides; ++i)
    text += "[Slide" + std::to_string(i) + "]\r\nbstyle=2\r\nbfn=slide" + std::to_string(i) +
            ".bmp\r\nobject TheEffect:AnEffect\r\n  ref=dissolve\r\n  time=" +
            std::to_string(kSlideMs * 9 / 10) + "\r\nend\r\n";
  return text;
}

std::string MakeShow(const std::string& folder) {
  const std::string song = folder + "/song.wav";
  const int frames = 44100 * (kSlides * kSlideMs + 2000) / 1000;
  test::WriteSoundFile(song, test::SoundKind::Wav16, test::Sine(frames, 2, 44100, 440, 0.2), 2,
                       44100);
  test::ContainerWriter writer;
  for (int32_t i = 1; i <= kSlides; ++i) {
    std::vector<std::vector<uint32_t>> rows(
        kHeight, std::vector<uint32_t>(kWidth, 0x203040u * i & 0xFFFFFF));
    test::TBmpFixture bmp(kWidth, kHeight, 24);
    bmp.Pixels = test::PackBmpRows(24, rows);
    writer.Add("slide" + std::to_string(i) + ".bmp", test::WriteBmp(bmp), 1);
  }
  writer.Add("Project.tes", ProjectText(song), 1);
  const std::string path = folder + "/Show.app";
  writer.WriteFile(path);
  return path;
}

std::string gShowPath;

// The engine's units with the sound's below them, as the program brings them up.
struct TPlayerUnits : bench::TRenderUnits {
  TPlayerUnits() {
    InitializeMediaUnits();
    InitializeEngineUnits();
  }
  ~TPlayerUnits() {
    // Played music leaves the channel killer's thread running: it ends before the hooks go.
    ChannelKiller::SHUTDOWN();
    FinalizeEngineUnits();
    FinalizeMediaUnits();
  }
};

struct TStats {
  double Median = 0, P99 = 0, Worst = 0;
};
TStats Stats(std::vector<double> v) {
  TStats s;
  if (v.empty()) return s;
  for (double& x : v) x = std::abs(x);
  std::sort(v.begin(), v.end());
  s.Median = v[v.size() / 2];
  s.P99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
  s.Worst = v.back();
  return s;
}

void Report(benchmark::State& state, const char* name, const std::vector<double>& differences) {
  const TStats s = Stats(differences);
  state.counters[std::string(name) + "_med"] = s.Median;
  state.counters[std::string(name) + "_p99"] = s.P99;
  state.counters[std::string(name) + "_worst"] = s.Worst;
}

// The heard position at `at`: the reading furthest ahead of the monotonic clock within a second
// either side, carried to `at`. Readings are in time order.
double HeardAt(const std::vector<TReading>& readings, double at) {
  auto first = std::lower_bound(readings.begin(), readings.end(), at - 1000,
                                [](const TReading& r, double t) { return r.At < t; });
  double lead = -1e18;
  for (auto it = first; it != readings.end() && it->At <= at + 1000; ++it)
    lead = std::max(lead, it->Heard - it->At);
  return at + lead;
}

void BM_AvSync(benchmark::State& state) {
  const bool heardClock = state.range(0) != 0;
  for (auto _ : state) {
    TRecorder recorder;
    gRecorder = &recorder;
    TRef<TMvForm> form(new TMvForm(ALLOCMACOPENGLCONTROLLER));
    form->SETBOUNDSRECT({0, 0, kWidth, kHeight});
    form->SETVISIBLE(true);
    test::RunMainLoopUntil([&] { return form->GETHANDLE() != 0; }, 10000);
    test::RunMainLoopFor(200);
    auto* device = new TMvFormDevice(form.get());
    device->SETPARAMS(form->GETCLIENTRECT(), form->CLIENTTOSCREEN({0, 0}), false);
    TRef<TThreadEventList> client(new TThreadEventList);
    bool firstFrame = false;
    client->OnPerform = [&](TThreadEventList*, uint32_t, TRefObject* data, bool& handled) {
      handled = true;
      if (auto* event = dynamic_cast<TTesEventData*>(data); event && event->Code == TEE_FIRSTDRAW)
        firstFrame = true;
    };
    std::u16string error;
    TRef<TTesShowLocator> show(
        GETEXESHOW(std::u16string(gShowPath.begin(), gShowPath.end()), error));
    if (!show) {
      state.SkipWithError("the show does not open");
      return;
    }
    TRef<TTesEngine> engine(new TTesEngine(device, true, true, false, client.get()));
    engine->HeardClock = heardClock;
    engine->OnPassClock = [&recorder](double showTime, double music) {
      recorder.PassShow = showTime;
      recorder.PassMusic = music;
      recorder.PassAt = SteadyMs();
    };
    engine->OPEN(show->Accessor->DUPLICATE(), std::exchange(show->Ini, nullptr), true, true, 0);
    engine->START();
    auto pump = [&](const std::function<bool()>& done, double ms) {
      const double until = SteadyMs() + ms;
      while (!done() && SteadyMs() < until) {
        client->PROCESSEVENTS();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    };
    pump([&] { return firstFrame; }, 30000);
    pump([] { return false; }, 500);
    engine->GETEVENTLIST()->POST(TEE_PAUSE, new TModeData(false));
    const double started = SteadyMs();
    // Reads the music beside the engine every millisecond; learns where its buffer starts in it.
    std::atomic<bool> reading{true};
    std::thread reader([&] {
      while (reading) {
        auto [buffer, channel] = gTap.Get();
        if (buffer && channel && channel->ISPLAYED()) {
          const double base = channel->GETPOSITION() - buffer->GETTIMEPLAYED();
          if (base > recorder.Base) recorder.Base = base;
          double heard, mixed;
          if (recorder.Recording && TRecorder::Music(recorder.Base, buffer.get(), heard, mixed)) {
            std::lock_guard hold(recorder.Lock);
            recorder.Readings.push_back({SteadyMs(), heard});
          }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(1000));
      }
    });
    pump([] { return false; }, kLeadInMs);
    recorder.Recording = true;
    pump([] { return false; }, kSteadyMs);
    recorder.Recording = false;
    reading = false;
    reader.join();
    const double played = SteadyMs() - started;
    gRecorder = nullptr;
    {
      // The music's objects go with the engine's music player, in its order.
      std::lock_guard hold(gTap.Lock);
      gTap.Buffer.Reset();
      gTap.Channel.Reset();
    }
    engine->STOP();
    engine.Reset();
    show.Reset();
    form.Reset();
    test::RunMainLoopFor(30);

    std::vector<double> heard, latencyRead, sampleOffset;
    const char* framesFile = getenv("SP_AV_SYNC_FRAMES");
    FILE* dump = framesFile ? fopen(framesFile, "w") : nullptr;
    for (const TFrame& f : recorder.Frames) {
      const double h = HeardAt(recorder.Readings, f.At);
      if (dump)
        fprintf(dump, "%.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", f.At - started, f.Show, h,
                f.LatencyRead, f.SampleOffset, f.Music, f.PassAt - started);
      heard.push_back(f.Show - h);
      latencyRead.push_back(f.Show - f.LatencyRead);
      sampleOffset.push_back(f.Show - f.SampleOffset);
    }
    if (dump) fclose(dump);
    Report(state, "heard", heard);
    Report(state, "latency_read", latencyRead);
    Report(state, "sample_offset", sampleOffset);
    std::vector<double> sorted = heard;
    std::sort(sorted.begin(), sorted.end());
    state.counters["bias_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    state.counters["frames"] = double(recorder.Frames.size());
    state.counters["played_s"] = played / 1000;
  }
}

BENCHMARK(BM_AvSync)
    ->ArgNames({"clock", "round"})
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace sp

int main(int argc, char** argv) {
  sp::bench::UseSoftwareGl(false);
  char folder[] = "/tmp/av_sync_benchXXXXXX";
  if (!mkdtemp(folder)) return 1;
  sp::test::UseAlsoftConf(folder, sp::test::NullOutputConf());
  sp::TPlayerUnits units;
  int result = 1;
  if (const sp::bench::TWindowedApp app(sp::kWidth, sp::kHeight); app) {
    const sp::wpMusic3::TMusicAlloc previous = sp::wpMusic3::MUSICALLOC;
    sp::wpMusic3::MUSICALLOC = sp::TapOutput;
    sp::SETFRAMEPRESENTEDPROBE(sp::OnPresented);
    sp::gShowPath = sp::MakeShow(folder);
    result = sp::bench::RunBenchmarks(argc, argv);
    sp::SETFRAMEPRESENTEDPROBE(nullptr);
    sp::wpMusic3::MUSICALLOC = previous;
  }
  std::filesystem::remove_all(folder);
  return result;
}
