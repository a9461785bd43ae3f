// Shared by the targets that take a whole show container: the input is written to a scratch file
// in a folder of the process's own, and opened there by the loader as a packed show. A container
// the loader refuses must give one of its error texts.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/text/mvUTF8.h"
#include "presentation/container/mvTesUnpack.h"
#include "presentation/show/mvTesLoader2.h"

namespace sp::fuzz {

inline std::string& ScratchShowPath() {
  static std::string path;
  return path;
}

// Makes the scratch folder, named after the target; it goes with the process.
inline void MakeScratchShowFolder(const std::string& target) {
  static std::string folder;
  folder = "/tmp/" + target + "-XXXXXX";
  if (!mkdtemp(folder.data())) std::abort();
  ScratchShowPath() = folder + "/show.app";
  std::atexit([] {
    unlink(ScratchShowPath().c_str());
    rmdir(folder.c_str());
  });
}

// The input opened as a packed show; nil when the loader refused it.
inline TTesShowLocator* OpenInputAsShow(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(ScratchShowPath().c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  std::u16string error;
  TTesShowLocator* show = GETEXESHOW(UTF8TOWIDESTRING(ScratchShowPath()), error);
  const bool knownError = error.empty() || error == SLIDESHOWDAMAGED ||
                          error == SLIDESHOWMODIFIED || error == EXESHOWOPENERROR;
  if (!knownError || (show && !error.empty())) std::abort();
  return show;
}

}  // namespace sp::fuzz
