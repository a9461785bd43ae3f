// A folder of its own under the temporary directory for a benchmark program's files, named by the
// program and its process so that runs side by side never share one. Header-only.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace sp::bench {

inline std::string ScratchFolder(const std::string& program) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (program + "." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder.string();
}

}  // namespace sp::bench
