// Packed shows of plain-coloured slides, for tests that tell what the player shows by the colour
// on screen. Header-only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ContainerWriter.h"
#include "PlayerHarness.h"
#include "ProjectTextBuilder.h"

namespace sp::test {

using TMainKeys = std::vector<std::pair<std::string, std::string>>;

// The slides' colours, far enough apart that a probe tells each from the others and from black
// and white.
inline const TRgb kRed{220, 30, 30};
inline const TRgb kGreen{30, 200, 60};
inline const TRgb kBlue{30, 60, 220};
inline const TRgb kYellow{230, 210, 40};
inline const TRgb kMagenta{230, 40, 230};
inline const TRgb kTeal{20, 170, 160};
inline const TRgb kOrange{240, 140, 20};

// A plain rectangle of the slide's shape on a slide: its size in hundredths of the slide's, its
// centre's offset from the slide's middle in hundredths of half the slide's size, and the action
// a click on it runs.
struct TColourBox {
  TRgb Colour;
  int Scale;
  int X, Y;
  std::string Action = {};
};

// A colour as the project text writes it.
inline std::string RgbText(const TRgb& c) {
  return std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B);
}

// A colour as the project text writes it in one number: red in the low byte.
inline std::string ColourNumber(const TRgb& c) {
  return std::to_string(c.R | c.G << 8 | c.B << 16);
}

// Writes the box as an object of the open container: its GUID, and its own size ("W,H") in the
// slide's shape.
inline void WriteColourBox(ProjectTextBuilder& b, const std::string& name, const std::string& guid,
                           const std::string& size, const TColourBox& box) {
  b.Object(name, "Box").Key("GUID", guid).Key("Size", size).Key("Color1", RgbText(box.Colour));
  if (!box.Action.empty()) b.Key("Action", box.Action);
  b.Object("kf", "KeyPoint")
      .Key("Time", "0")
      .Key("ScaleX", std::to_string(box.Scale))
      .Key("ScaleY", std::to_string(box.Scale))
      .Key("Position", std::to_string(box.X) + "," + std::to_string(box.Y))
      .End()
      .End();
}

// One slide a colour, each slideMs long and cut in after the one before, on black; the window as
// the given [Main] keys say (opt_scr_full, opt_withoutborder, opt_scr_width, ...). boxes[i], when
// given, lie on slide i; their size is that of a slide of 16:9. With the bytes of an Ogg file,
// that is the show's music, from its start for the whole show.
inline std::string ColourSlideShow(const TMainKeys& window, const std::vector<TRgb>& colours,
                                   int slideMs,
                                   const std::vector<std::vector<TColourBox>>& boxes = {},
                                   const std::string& music = {}) {
  ProjectTextBuilder b;
  b.Section("Main").Key("TesVersion", "7.1.0.42");
  for (const auto& [key, value] : window) b.Key(key, value);
  b.Key("opt_bstyle", "1").Key("opt_bcolor", "0");
  b.Object("TheEffect", "AnEffect").Key("time", "300").End();
  if (!music.empty())
    b.Object("Music", "Music")
        .Object("Track1", "TMusicTrack")
        .Object("Item1", "TMusicItem")
        .Key("FileName", "Music\\tone.ogg")
        .Key("Duration", std::to_string(slideMs * static_cast<int>(colours.size())))
        .End()
        .End()
        .End();
  b.Section("Times").Key("opt_slidescount", std::to_string(colours.size()));
  for (size_t i = 1; i <= colours.size(); ++i)
    b.Key("opt_synchpos" + std::to_string(i), std::to_string(i * slideMs));
  for (size_t i = 0; i < colours.size(); ++i) {
    const TRgb& c = colours[i];
    b.Section("Slide" + std::to_string(i + 1))
        .Key("slideid", "S" + std::to_string(i + 1))
        .Key("bstyle", "1")
        .Key("bcolor", ColourNumber(c));
    b.Object("TheEffect", "AnEffect").Key("ref", "quick").End();
    b.Object("Root", "Container");
    for (size_t j = 0; i < boxes.size() && j < boxes[i].size(); ++j)
      WriteColourBox(b, "Box" + std::to_string(j + 1),
                     "{0A1B2C3D-0000-4000-8000-00000000" + std::to_string(1000 + 10 * i + j) + "}",
                     "1600,900", boxes[i][j]);
    b.End();
  }
  ContainerWriter writer;
  writer.Add("Project.tes", b.Text(), 1);
  if (!music.empty()) writer.Add("Music\\tone.ogg", music);
  return writer.Build();
}

}  // namespace sp::test
