// The real player left to repeat a show for as long as a kiosk plays it: a show with one of each
// kind of object the player draws (stills, texts, a button, a video with sound, an animated GIF,
// an image animation, key frames on every object, show-wide music that is a list of three
// files) and every built-in transition, through a PulseAudio server of its own with a null sink.
// Reported per pass: the most resident memory, threads and open files, and the processor seconds
// the pass took; and the ratio of the last pass's processor seconds to the second's. A player
// that keeps what a pass made grows pass after pass; a sound one stays flat.
//
// A second show is the plain case of a kiosk: a still, a video with sound and a still again, 15 s
// a pass, under the same music list.
//
// SP_SOAK_PASSES sets the passes (default 200: about 30 minutes for the first show, 50 for the
// second); SP_SOAK_PLAYER another build of the player to play them (figures before a change).
// The table goes to standard error as the passes end, and to the file SP_SOAK_TABLE names, if
// any. Run by hand under a virtual X server, with a window manager or without, one show at a
// time:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/default/bench/repeat_soak_bench
//       --benchmark_filter=EveryKind
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "GifWriter.h"
#include "PhotoJpeg.h"
#include "ProcessUse.h"
#include "SlideFixtures.h"
#include "TempFolder.h"
// Last: they bring Xlib, whose macros (None, Status, ...) would spoil the project's headers.
#include "PlayerHarness.h"
#include "RepeatingVideoShow.h"
#include "SoundServer.h"

namespace sp::bench {
namespace {

constexpr int kSlideMs = 800;
constexpr int kTransitionMs = 300;
// The cut, then every built-in kind of transition.
const char* const kTransitions[] = {"quick",  "dissolve", "hourhand", "shapes",  "gates", "page",
                                    "mosaic", "push",     "slide",    "curling", "flip",  "swap"};
constexpr int kSlides = int(std::size(kTransitions));
constexpr int kPassMs = kSlides * kSlideMs;

std::string Bytes(const std::vector<uint8_t>& data) {
  return std::string(data.begin(), data.end());
}

// A button skin of 60 x 40 pictures with 4-pixel borders, one picture a state.
void AddSkin(test::ContainerWriter& writer, const std::string& skin) {
  std::string ini;
  for (const auto& [section, file] :
       {std::pair{"NormalState", "n.bmp"}, std::pair{"HoverState", "h.bmp"},
        std::pair{"ClickState", "c.bmp"}}) {
    const std::string f = file;
    ini += std::string("[") + section + "]\r\n" + "LeftTop=" + f + ",0,0,4,4\r\nTop=" + f +
           ",4,0,56,4\r\nRightTop=" + f + ",56,0,60,4\r\nLeft=" + f + ",0,4,4,36\r\nCenter=" + f +
           ",4,4,56,36\r\nRight=" + f + ",56,4,60,36\r\nLeftBottom=" + f +
           ",0,36,4,40\r\nBottom=" + f + ",4,36,56,40\r\nRightBottom=" + f + ",56,36,60,40\r\n";
  }
  writer.Add(skin + "\\btn.ini", ini + "[TextParams]\r\nColor=#FFFFFF\r\n");
  writer.Add(skin + "\\n.bmp", test::SolidBmp(60, 40, FCOLOR(40, 60, 140)));
  writer.Add(skin + "\\h.bmp", test::SolidBmp(60, 40, FCOLOR(60, 80, 170)));
  writer.Add(skin + "\\c.bmp", test::SolidBmp(60, 40, FCOLOR(20, 40, 110)));
}

// Eight frames of 80 x 60 in turning colours, 100 ms each.
std::string AnimatedGif() {
  test::TGifSpec gif;
  gif.Width = 80;
  gif.Height = 60;
  gif.LoopCount = 0;
  gif.GlobalPalette = {FCOLORA(220, 30, 30, 255), FCOLORA(30, 200, 60, 255),
                       FCOLORA(30, 60, 220, 255), FCOLORA(230, 210, 40, 255)};
  for (int i = 0; i < 8; ++i) {
    test::TGifFrameSpec frame;
    frame.Width = 80;
    frame.Height = 60;
    frame.Indices.assign(80 * 60, uint8_t(i % 4));
    frame.GraphicControl = true;
    frame.Delay = 10;
    gif.Frames.push_back(frame);
  }
  return test::WriteGif(gif);
}

class TSoakShow {
 public:
  explicit TSoakShow(test::ProjectTextBuilder& b) : B(b) {}

  // An object with its keys, moving between two key frames over the slide.
  void Object(const std::string& className, const std::map<std::string, std::string>& keys,
              int scale) {
    Open(className);
    for (const auto& [key, value] : keys) B.Key(key, value);
    KeyFrames(scale);
    B.End();
  }
  // A text object, or a button labelled by one.
  void Text(const std::string& text, int scale) {
    Open("Text")
        .Key("FontName", "DejaVu Sans")
        .Key("TextColor", "255,255,255")
        .EscapedKey("Text", text);
    KeyFrames(scale);
    B.End();
  }
  void Button(const std::string& label) {
    Open("Button").Key("Theme", "blue");
    KeyFrames(30);
    Text(label, 80);
    B.End();
  }

 private:
  // Opens the next object's block with a GUID of its own.
  test::ProjectTextBuilder& Open(const std::string& className) {
    ++Count;
    return B.Object("o" + std::to_string(Count), className)
        .Key("GUID", "{5A0C0000-0000-4000-8000-" + std::to_string(100000000000 + Count) + "}");
  }
  void KeyFrames(int scale) {
    const std::string s = std::to_string(scale), t = std::to_string(scale + 6);
    B.Object("kf", "KeyPoint")
        .Key("Time", "0")
        .Key("ScaleX", s)
        .Key("ScaleY", s)
        .Key("Angle", "-3")
        .End();
    B.Object("kf", "KeyPoint")
        .Key("Time", std::to_string(kSlideMs))
        .Key("ScaleX", t)
        .Key("ScaleY", t)
        .Key("Angle", "3")
        .Key("Position", "5,5")
        .End();
  }

  test::ProjectTextBuilder& B;
  int Count = 0;
};

// A show that repeats in a 1280 x 720 window and plays on while another window is active.
void WriteMain(test::ProjectTextBuilder& b) {
  b.Section("Main")
      .Key("TesVersion", "7.1.0.42")
      .Key("opt_repeat", "repeat")
      .Key("opt_scr_full", "0")
      .Key("opt_scr_width", "1280")
      .Key("opt_scr_height", "720")
      .Key("opt_pausewheninactive", "0");
}

// Writes the show; its path, or empty when the clip could not be made.
std::string WriteShow(const test::TempFolder& folder) {
  using Show = test::TRepeatingVideoShow;
  test::ContainerWriter writer;
  if (!Show::WriteClip(folder, "clip.mp4", kSlideMs, 640, 360)) return {};
  writer.Add("clip.mp4", folder.Get("clip.mp4"));
  const std::vector<std::string> music = Show::WriteMusicList(folder, writer, kPassMs / 3);
  writer.Add("photo.jpg", Bytes(MakePhotoJpeg(1280, 720)));
  // Four frames side by side.
  writer.Add("sprites.jpg", Bytes(MakePhotoJpeg(640, 120, 11)));
  writer.Add("turning.gif", AnimatedGif());
  AddSkin(writer, "blue");

  test::ProjectTextBuilder b;
  WriteMain(b);
  Show::AddMusic(b, music, kPassMs / 3);
  b.Section("Times").Key("opt_slidescount", std::to_string(kSlides));
  for (int i = 1; i <= kSlides; ++i)
    b.Key("opt_synchpos" + std::to_string(i), std::to_string(i * kSlideMs));
  TSoakShow s(b);
  for (int i = 0; i < kSlides; ++i) {
    b.Section("Slide" + std::to_string(i + 1))
        .Key("slideid", "S" + std::to_string(i + 1))
        .Key("bstyle", "1")
        .Key("bcolor", std::to_string(0x202020 + 0x100810 * (i % 5)));
    b.Object("TheEffect", "AnEffect").Key("ref", kTransitions[i]);
    if (i > 0) b.Key("time", std::to_string(kTransitionMs));
    b.End();
    b.Object("Root", "Container");
    // Every slide a still under its kind of the moment, so that each kind meets each transition
    // in turn.
    s.Object("Image", {{"ImageName", "photo.jpg"}, {"FitMode", "Cover"}}, 100);
    switch (i % 5) {
      case 0:
        s.Text("Pass after pass", 20);
        break;
      case 1:
        s.Button("Next");
        break;
      case 2:
        s.Object("Video", {{"FileName", "clip.mp4"}, {"Duration", std::to_string(kSlideMs)}}, 50);
        break;
      case 3:
        s.Object("Image", {{"ImageName", "turning.gif"}, {"AnimEnable", "1"}}, 40);
        break;
      case 4:
        s.Object("Image",
                 {{"ImageName", "sprites.jpg"},
                  {"AnimEnable", "1"},
                  {"AnimColumns", "4"},
                  {"AnimRows", "1"},
                  {"AnimCount", "4"},
                  {"AnimInterval", "120"}},
                 40);
        break;
    }
    b.End();
  }
  writer.Add("Project.tes", b.Text(), 1);
  writer.WriteFile(folder.Path() + "/Soak.tesshow");
  return folder.Path() + "/Soak.tesshow";
}

void Report(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  if (const char* file = getenv("SP_SOAK_TABLE")) std::ofstream(file, std::ios::app) << text;
}

// Three slides of 15 s a pass: a still, an H.264 video of 640 x 360 with an AAC sound track for
// 8 s, another still; under a music list of three files of 5 s; in a 1280 x 720 window.
std::string WriteStillVideoStill(const test::TempFolder& folder) {
  using Show = test::TRepeatingVideoShow;
  test::ContainerWriter writer;
  if (!Show::WriteClip(folder, "clip.mp4", 8000, 640, 360)) return {};
  writer.Add("clip.mp4", folder.Get("clip.mp4"));
  const std::vector<std::string> music = Show::WriteMusicList(folder, writer, 5000);
  writer.Add("photo.jpg", Bytes(MakePhotoJpeg(1280, 720)));
  test::ProjectTextBuilder b;
  WriteMain(b);
  Show::AddMusic(b, music, 5000);
  b.Section("Times")
      .Key("opt_slidescount", "3")
      .Key("opt_synchpos1", "3500")
      .Key("opt_synchpos2", "11500")
      .Key("opt_synchpos3", "15000");
  TSoakShow s(b);
  for (int i = 0; i < 3; ++i) {
    b.Section("Slide" + std::to_string(i + 1)).Key("slideid", "S" + std::to_string(i + 1));
    b.Object("TheEffect", "AnEffect").Key("ref", i == 0 ? "quick" : "dissolve");
    if (i > 0) b.Key("time", "500");
    b.End();
    b.Object("Root", "Container");
    if (i == 1)
      s.Object("Video", {{"FileName", "clip.mp4"}, {"Duration", "8000"}}, 80);
    else
      s.Object("Image", {{"ImageName", "photo.jpg"}, {"FitMode", "Cover"}}, 100);
    b.End();
  }
  writer.Add("Project.tes", b.Text(), 1);
  writer.WriteFile(folder.Path() + "/StillVideoStill.tesshow");
  return folder.Path() + "/StillVideoStill.tesshow";
}

// Plays the show the writer makes, pass after pass, and reports each pass.
void Soak(benchmark::State& state, std::string (*write)(const test::TempFolder&), int passMs) {
  if (!getenv("DISPLAY")) {
    state.SkipWithError("no X display: run under xvfb-run");
    return;
  }
  const size_t passes = getenv("SP_SOAK_PASSES") ? std::stoul(getenv("SP_SOAK_PASSES")) : 200;
  const char* player = getenv("SP_SOAK_PLAYER") ? getenv("SP_SOAK_PLAYER") : SP_PLAYER_PATH;
  test::TempFolder folder;
  const std::string show = write(folder);
  if (show.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  test::TSoundServer server{folder.Path()};
  if (!server.START()) {
    state.SkipWithError("the sound server did not start");
    return;
  }
  std::map<std::string, std::string> env = server.CLIENTENV();
  env["ALSOFT_DRIVERS"] = "pulse";
  test::TPassRecorder record(passMs / 1000.0);
  for (auto _ : state) {
    test::TPlayerProcess process(player, {show}, env, folder.Path() + "/player.log");
    test::TXScreen screen;
    if (process.GETPID() <= 0 || !screen.OK() || screen.WAITWINDOW(process, 30000) == 0) {
      state.SkipWithError("the player did not show its window");
      return;
    }
    const auto start = test::Clock::now();
    Report(test::TPassRecorder::HEADER);
    test::TProcessUse use;
    size_t reported = 0;
    while (record.COMPLETE() < passes && !process.POLL() &&
           test::ReadProcessUse(process.GETPID(), use)) {
      record.ADD(std::chrono::duration<double>(test::Clock::now() - start).count(), use);
      for (; reported < record.COMPLETE(); ++reported) Report(record.LINE(reported));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    process.SIGNAL(SIGTERM);
    process.WAIT(10000);
  }
  const size_t done = record.COMPLETE();
  if (done < 3) {
    state.SkipWithError("the player ended before three passes");
    return;
  }
  const test::TPassUse &second = record.PASS(1), &last = record.PASS(done - 1);
  state.counters["passes"] = double(done);
  state.counters["second_MiB"] = second.MostResidentMiB;
  state.counters["last_MiB"] = last.MostResidentMiB;
  state.counters["second_threads"] = second.MostThreads;
  state.counters["last_threads"] = last.MostThreads;
  state.counters["second_files"] = second.MostOpenFiles;
  state.counters["last_files"] = last.MostOpenFiles;
  state.counters["second_cpu_s"] = second.CpuSeconds;
  state.counters["last_cpu_s"] = last.CpuSeconds;
  state.counters["cpu_last_to_second"] =
      second.CpuSeconds > 0 ? last.CpuSeconds / second.CpuSeconds : 0;
}

void BM_EveryKindAndTransition(benchmark::State& state) { Soak(state, WriteShow, kPassMs); }
void BM_StillVideoStill(benchmark::State& state) { Soak(state, WriteStillVideoStill, 15000); }

BENCHMARK(BM_EveryKindAndTransition)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StillVideoStill)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace sp::bench
