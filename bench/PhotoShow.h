// Full-screen shows of photographs for the benchmarks that play them with the real player: each
// slide one picture of its own file fitted to the screen, on black, with the transitions given in
// turn. The transition "custom" is a custom transition whose effect slide shows the outgoing slide
// in the left half and the incoming one sliding down the right half. Header-only.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "ContainerWriter.h"
#include "ProjectTextBuilder.h"

namespace sp::bench {

struct TPhotoShowTiming {
  int32_t SlideMs = 1500;
  int32_t TransitionMs = 300;
  // "stop" or "repeat".
  std::string EndMode = "stop";
};

namespace detail {

// The custom transition's record in the catalogue and its effect slide.
inline void AddCustomTransition(test::ProjectTextBuilder& b, int32_t transitionMs) {
  b.Section("effect_custom")
      .Key("CustomEffTime", std::to_string(transitionMs))
      .Key("bstyle", "1")
      .Key("bcolor", "0");
  b.Object("Root", "Container");
  const struct {
    const char* Name;
    const char* Buffer;
    const char* From;
    const char* To;
  } halves[] = {{"outgoing", "1", "-50,0", "-50,0"}, {"incoming", "2", "50,-50", "50,50"}};
  for (const auto& half : halves)
    b.Object(half.Name, "Image")
        .Key("GUID", std::string("{6F1C2A40-D3E0-4B7A-9C15-00000000000") + half.Buffer + "}")
        .Key("ReplaceWithEffectBuffer", half.Buffer)
        .Object("kf", "KeyPoint")
        .Key("Time", "0")
        .Key("Position", half.From)
        .Key("ScaleX", "50")
        .Key("ScaleY", "50")
        .End()
        .Object("kf", "KeyPoint")
        .Key("Time", std::to_string(transitionMs))
        .Key("Position", half.To)
        .Key("ScaleX", "50")
        .Key("ScaleY", "50")
        .End()
        .End();
  b.End();
}

}  // namespace detail

// Writes the show of count slides to path, every picture the same JPEG under its own name, slide
// i with transitions[i % size]; answers path.
inline std::string WritePhotoShow(const std::string& path, const std::vector<uint8_t>& jpeg,
                                  int count, const TPhotoShowTiming& timing,
                                  const std::vector<std::string>& transitions = {"dissolve"}) {
  test::ProjectTextBuilder b;
  b.Section("Main")
      .Key("TesVersion", "7.1.0.42")
      .Key("opt_scr_full", "1")
      .Key("opt_pausewheninactive", "0")
      .Key("opt_repeat", timing.EndMode)
      .Key("opt_bstyle", "1")
      .Key("opt_bcolor", "0");
  b.Object("TheEffect", "AnEffect").Key("time", std::to_string(timing.TransitionMs));
  b.Object("custom", "custom").Key("stdidx", "14").Key("checked", "0").End();
  b.End();
  b.Section("Times").Key("opt_slidescount", std::to_string(count));
  for (int i = 1; i <= count; ++i)
    b.Key("opt_synchpos" + std::to_string(i), std::to_string(i * timing.SlideMs));
  test::ContainerWriter writer;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    const std::string file = "photo" + n + ".jpg";
    b.Section("Slide" + n).Key("slideid", "Photo" + n).Key("bstyle", "1").Key("bcolor", "0");
    b.Object("TheEffect", "AnEffect")
        .Key("ref", transitions[size_t(i - 1) % transitions.size()])
        .Key("time", std::to_string(timing.TransitionMs))
        .End();
    b.Object("Root", "Container")
        .Object("Photo", "Image")
        .Key("GUID", "{6F1C2A40-D3E0-4B7A-9C15-0000000000" + std::to_string(10 + i) + "}")
        .Key("ImageName", file)
        .Object("kf", "KeyPoint")
        .Key("Time", "0")
        .End()
        .End()
        .End();
    writer.Add(file, std::string(jpeg.begin(), jpeg.end()));
  }
  detail::AddCustomTransition(b, timing.TransitionMs);
  writer.Add("Project.tes", b.Text(), 1);
  const std::string bytes = writer.Build();
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  return path;
}

}  // namespace sp::bench
