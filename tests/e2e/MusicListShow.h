// A packed show whose show-wide music is a list of three files of the kinds the player decodes
// (MP3, Ogg Vorbis, WAVE), each a tone of its own pitch, under a still slide and then a slide with
// a video whose sound track is a tone of another pitch; and the strength of a pitch in a stretch
// of a recording, which tells which of them was heard when. Header-only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "ColourSlideShow.h"
#include "ContainerWriter.h"
#include "ProjectTextBuilder.h"
#include "SoundFiles.h"
#include "TempFolder.h"

namespace sp::test {

struct TMusicListShow {
  static constexpr int kMemberMs = 5000;
  // The still slide lasts to here; the video's slide to the show's end.
  static constexpr int kFirstSlideMs = 6000;
  static constexpr int kShowMs = 3 * kMemberMs;
  // The video plays from its slide's start for this long.
  static constexpr int kVideoMs = 6000;
  static constexpr double kVideoPitch = 330;
  static constexpr int kRate = 44100;

  struct TMember {
    const char* Name;
    SoundKind Kind;
    double Pitch;
  };
  static constexpr TMember kMembers[] = {{"list1.mp3", SoundKind::Mp3, 440},
                                         {"list2.ogg", SoundKind::Ogg, 587},
                                         {"list3.wav", SoundKind::Wav16, 784}};

  // Writes the show into the folder with the given [Main] keys; its path, or empty when the
  // video could not be made.
  static std::string Write(const TempFolder& folder, const TMainKeys& window) {
    ContainerWriter writer;
    for (const TMember& m : kMembers) {
      const std::string path = folder.Path() + "/" + m.Name;
      WriteSoundFile(path, m.Kind, Sine(kRate * kMemberMs / 1000, 1, kRate, m.Pitch, 0.3), 1,
                     kRate);
      writer.Add(std::string("Music\\") + m.Name, folder.Get(m.Name));
    }
    const std::string seconds = std::to_string(kVideoMs / 1000);
    const std::string clip =
        "ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x1e3cdc:s=160x120:r=25:d=" + seconds +
        " -f lavfi -i 'aevalsrc=0.3*sin(" + std::to_string(int(kVideoPitch)) +
        "*2*PI*t):s=44100:d=" + seconds + "' -c:v ffv1 -c:a pcm_s16le '" + folder.Path() +
        "/clip.mkv'";
    if (std::system(clip.c_str()) != 0) return {};
    writer.Add("clip.mkv", folder.Get("clip.mkv"));

    ProjectTextBuilder b;
    b.Section("Main").Key("TesVersion", "7.1.0.42");
    for (const auto& [key, value] : window) b.Key(key, value);
    b.Object("Music", "Music").Object("Track1", "TMusicTrack");
    for (size_t i = 0; i < std::size(kMembers); ++i)
      b.Object("Item" + std::to_string(i + 1), "TMusicItem")
          .Key("FileName", std::string("Music\\") + kMembers[i].Name)
          .Key("Duration", std::to_string(kMemberMs))
          .End();
    b.End().End();
    b.Section("Times")
        .Key("opt_slidescount", "2")
        .Key("opt_synchpos1", std::to_string(kFirstSlideMs))
        .Key("opt_synchpos2", std::to_string(kShowMs));
    const std::pair<TRgb, bool> slides[] = {{kRed, false}, {kGreen, true}};
    for (size_t i = 0; i < std::size(slides); ++i) {
      b.Section("Slide" + std::to_string(i + 1))
          .Key("slideid", "S" + std::to_string(i + 1))
          .Key("bstyle", "1")
          .Key("bcolor", ColourNumber(slides[i].first));
      b.Object("TheEffect", "AnEffect").Key("ref", "quick").End();
      b.Object("Root", "Container");
      if (slides[i].second)
        b.Object("video2", "Video")
            .Key("GUID", "{0A1B2C3D-0000-4000-8000-000000002001}")
            .Key("FileName", "clip.mkv")
            .Key("Duration", std::to_string(kVideoMs))
            .Object("kf", "KeyPoint")
            .Key("Time", "0")
            .Key("ScaleX", "40")
            .Key("ScaleY", "40")
            .End()
            .End();
      b.End();
    }
    writer.Add("Project.tes", b.Text(), 1);
    writer.WriteFile(folder.Path() + "/MusicList.tesshow");
    return folder.Path() + "/MusicList.tesshow";
  }

  // The member due at a show time, or -1 past the list.
  static int MemberAt(double ms) { return ms < 0 || ms >= kShowMs ? -1 : int(ms) / kMemberMs; }
};

// The amplitude of a pitch (on the samples' scale) in frames [from, from + count) of one channel
// of interleaved samples, by Goertzel's filter.
inline double PitchLevel(const Samples& samples, int channels, int rate, size_t from, size_t count,
                         double pitch) {
  const double coeff = 2 * std::cos(2 * std::numbers::pi * pitch / rate);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < from + count && i * channels < samples.size(); ++i) {
    const double s0 = samples[i * channels] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / double(count);
}

}  // namespace sp::test
