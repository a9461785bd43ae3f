// Start-up of the media fuzz targets: the base and media units once, and the fuzz input as a
// memory stream.
#pragma once

#include <cstdint>
#include <cstring>

#include "FuzzSetup.h"
#include "base/streams/mvStream.h"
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

inline TRef<TMemoryStream> StreamOf(const uint8_t* data, size_t size) {
  TRef<TMemoryStream> stream(new TMemoryStream);
  if (size) stream->WRITE(std::span<const uint8_t>(data, size), static_cast<int32_t>(size));
  stream->SETPOSITION(0);
  return stream;
}

}  // namespace sp::fuzz
