// A packed show that repeats: a still slide, then a slide with an H.264 video with an AAC sound
// track, under show-wide music that is a list of three files (MP3, Ogg Vorbis, WAVE), in a small
// window. Its pass is short, so that many passes play in a test's time. Header-only.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "ColourSlideShow.h"
#include "ContainerWriter.h"
#include "ProjectTextBuilder.h"
#include "SoundFiles.h"
#include "TempFolder.h"

namespace sp::test {

struct TRepeatingVideoShow {
  static constexpr int kStillMs = 500;
  static constexpr int kVideoMs = 1000;
  static constexpr int kPassMs = kStillMs + kVideoMs;
  static constexpr int kRate = 44100;

  // Makes an H.264 clip with an AAC sound track of ms in folder (its name), or false.
  static bool WriteClip(const TempFolder& folder, const std::string& name, int ms, int width,
                        int height) {
    const std::string seconds = std::to_string(ms / 1000.0);
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=" + std::to_string(width) + "x" +
        std::to_string(height) + ":r=25:d=" + seconds +
        " -f lavfi -i 'sine=frequency=330:sample_rate=44100:d=" + seconds +
        "' -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest '" + folder.Path() +
        "/" + name + "'";
    return std::system(command.c_str()) == 0;
  }

  // Writes the three members of a music list of memberMs each into the folder and the container
  // (under "Music\"); their stored names.
  static std::vector<std::string> WriteMusicList(const TempFolder& folder, ContainerWriter& writer,
                                                 int memberMs) {
    struct TMember {
      const char* Name;
      SoundKind Kind;
      double Pitch;
    };
    const TMember members[] = {{"list1.mp3", SoundKind::Mp3, 440},
                               {"list2.ogg", SoundKind::Ogg, 587},
                               {"list3.wav", SoundKind::Wav16, 784}};
    std::vector<std::string> names;
    for (const TMember& m : members) {
      WriteSoundFile(folder.Path() + "/" + m.Name, m.Kind,
                     Sine(kRate * memberMs / 1000, 1, kRate, m.Pitch, 0.3), 1, kRate);
      names.push_back(std::string("Music\\") + m.Name);
      writer.Add(names.back(), folder.Get(m.Name));
    }
    return names;
  }

  // The show-wide music of the list, each member memberMs long.
  static void AddMusic(ProjectTextBuilder& b, const std::vector<std::string>& members,
                       int memberMs) {
    b.Object("Music", "Music").Object("Track1", "TMusicTrack");
    for (size_t i = 0; i < members.size(); ++i)
      b.Object("Item" + std::to_string(i + 1), "TMusicItem")
          .Key("FileName", members[i])
          .Key("Duration", std::to_string(memberMs))
          .End();
    b.End().End();
  }

  // Writes the show into the folder with the given [Main] keys (the window's); its path, or
  // empty when the clip could not be made.
  static std::string Write(const TempFolder& folder, const TMainKeys& window) {
    ContainerWriter writer;
    if (!WriteClip(folder, "clip.mp4", kVideoMs, 320, 180)) return {};
    writer.Add("clip.mp4", folder.Get("clip.mp4"));
    const std::vector<std::string> music = WriteMusicList(folder, writer, kPassMs / 3);

    ProjectTextBuilder b;
    b.Section("Main").Key("TesVersion", "7.1.0.42").Key("opt_repeat", "repeat");
    for (const auto& [key, value] : window) b.Key(key, value);
    AddMusic(b, music, kPassMs / 3);
    b.Section("Times")
        .Key("opt_slidescount", "2")
        .Key("opt_synchpos1", std::to_string(kStillMs))
        .Key("opt_synchpos2", std::to_string(kPassMs));
    b.Section("Slide1").Key("slideid", "S1").Key("bstyle", "1").Key("bcolor", ColourNumber(kRed));
    b.Object("TheEffect", "AnEffect").Key("ref", "quick").End();
    b.Object("Root", "Container").End();
    b.Section("Slide2").Key("slideid", "S2").Key("bstyle", "1").Key("bcolor", ColourNumber(kBlue));
    b.Object("TheEffect", "AnEffect").Key("ref", "quick").End();
    b.Object("Root", "Container")
        .Object("video", "Video")
        .Key("GUID", "{0A1B2C3D-0000-4000-8000-000000003001}")
        .Key("FileName", "clip.mp4")
        .Key("Duration", std::to_string(kVideoMs))
        .Object("kf", "KeyPoint")
        .Key("Time", "0")
        .Key("ScaleX", "60")
        .Key("ScaleY", "60")
        .End()
        .End()
        .End();
    writer.Add("Project.tes", b.Text(), 1);
    writer.WriteFile(folder.Path() + "/Repeating.tesshow");
    return folder.Path() + "/Repeating.tesshow";
  }
};

}  // namespace sp::test
