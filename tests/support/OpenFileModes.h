// How this process holds a file open, read from /proc: works whoever runs the tests (root may
// write any file, so a read-only mode alone would not catch a reader that asks for writing).
#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sp::test {

// The access mode (O_RDONLY, O_WRONLY or O_RDWR) of every descriptor of this process open on the
// file, in no particular order.
inline std::vector<int> OpenAccessModes(const std::string& path) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  std::vector<int> modes;
  if (error) return modes;
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return modes;
  while (dirent* entry = readdir(fds)) {
    const std::string fd = entry->d_name;
    if (fd == "." || fd == "..") continue;
    const std::filesystem::path link = std::filesystem::read_symlink("/proc/self/fd/" + fd, error);
    if (error || link != target) continue;
    std::ifstream info("/proc/self/fdinfo/" + fd);
    for (std::string line; std::getline(info, line);)
      if (line.rfind("flags:", 0) == 0)
        modes.push_back(static_cast<int>(std::strtol(line.c_str() + 6, nullptr, 8)) & O_ACCMODE);
  }
  closedir(fds);
  return modes;
}

}  // namespace sp::test
