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

// One slide a colour, each slideMs long and cut in after the one before, on black; the window as
// the given [Main] keys say (opt_scr_full, opt_withoutborder, opt_scr_width, ...).
inline std::string ColourSlideShow(const TMainKeys& window, const std::vector<TRgb>& colours,
                                   int slideMs) {
  ProjectTextBuilder b;
  b.Section("Main").Key("TesVersion", "7.1.0.42");
  for (const auto& [key, value] : window) b.Key(key, value);
  b.Key("opt_bstyle", "1").Key("opt_bcolor", "0");
  b.Object("TheEffect", "AnEffect").Key("time", "300").End();
  b.Section("Times").Key("opt_slidescount", std::to_string(colours.size()));
  for (size_t i = 1; i <= colours.size(); ++i)
    b.Key("opt_synchpos" + std::to_string(i), std::to_string(i * slideMs));
  for (size_t i = 0; i < colours.size(); ++i) {
    const TRgb& c = colours[i];
    b.Section("Slide" + std::to_string(i + 1))
        .Key("slideid", "S" + std::to_string(i + 1))
        .Key("bstyle", "1")
        .Key("bcolor", std::to_string(c.R | c.G << 8 | c.B << 16));
    b.Object("TheEffect", "AnEffect").Key("ref", "quick").End();
    b.Object("Root", "Container").End();
  }
  ContainerWriter writer;
  writer.Add("Project.tes", b.Text(), 1);
  return writer.Build();
}

}  // namespace sp::test
