// The environment of a child process whose GTK theme is fixed: the named theme, an empty private
// configuration folder (no user CSS or settings), no scaling, the X11 back end, no accessibility
// bus. The caller keeps the folder for as long as the child runs.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "TempFolder.h"

namespace sp::test {

inline std::vector<std::pair<std::string, std::string>> FixedThemeEnvironment(
    const TempFolder& config, const char* theme = "Adwaita") {
  return {{"GTK_THEME", theme},   {"XDG_CONFIG_HOME", config.Path()},
          {"GDK_SCALE", "1"},     {"GDK_DPI_SCALE", "1"},
          {"GDK_BACKEND", "x11"}, {"NO_AT_BRIDGE", "1"}};
}

}  // namespace sp::test
