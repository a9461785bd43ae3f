// Start-up of the media fuzz targets: the base and media units once.
#pragma once

#include "FuzzSetup.h"
#include "media/MediaUnits.h"

// libvorbisfile itself leaks a few bytes on some damaged chained streams (its own open, read and
// clear do so with nothing of ours around them): not a leak of this program.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libvorbisfile.so\n";
}

namespace sp::fuzz {

inline void InitializeMediaOnce() {
  static bool done = [] {
    InitializeOnce();
    InitializeMediaUnits();
    return true;
  }();
  (void)done;
}

}  // namespace sp::fuzz
