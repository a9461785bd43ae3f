// Shared by the image-loader fuzz targets: the imaging units come up once, and a loader is run
// over the input as a stream. A refused input must leave the stream where it was; an accepted
// one must deliver its level 0 and a derived level.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "FuzzSetup.h"
#include "imaging/ImagingUnits.h"
#include "imaging/images/mvImage.h"

namespace sp::fuzz {

inline void InitializeImagingOnce() {
  static const bool done = [] {
    InitializeOnce();
    InitializeImagingUnits();
    return true;
  }();
  (void)done;
}

inline void RunLoader(TImageLoadFunc loader, const uint8_t* data, size_t size,
                      const std::u16string& name) {
  InitializeImagingOnce();
  TRef<TStream> stream(new TStringStream(std::string(reinterpret_cast<const char*>(data), size)));
  TRef<TBitmapStore> store(loader(stream.get(), name, false, DEFLOADFILTER));
  if (!store) {
    if (stream->GETPOSITION() != 0) std::abort();
    return;
  }
  TBitmap* level0 = store->GETBITMAP(0, PF_BGRA8, nullptr);
  if (!level0 || level0->Width < 1 || level0->Height < 1) std::abort();
  if (!store->GETBITMAP(1, nullptr, nullptr)) std::abort();
}

}  // namespace sp::fuzz
