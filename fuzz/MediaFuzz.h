// Start-up of the media fuzz targets: the base and media units once.
#pragma once

#include "FuzzSetup.h"
#include "media/MediaUnits.h"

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
