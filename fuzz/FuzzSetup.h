// Start-up shared by the fuzz targets: the base units come up once, and assertion lines (which
// malformed input is expected to cause) are counted instead of printed.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "base/BaseUnits.h"
#include "base/core/AssertHook.h"
#include "base/streams/mvStream.h"
#include "imaging/ImagingUnits.h"
#include "presentation/PresentationUnits.h"

namespace sp::fuzz {

inline int gAssertions = 0;

inline void CountAssertion(std::string_view, std::string_view, int, uintptr_t) { ++gAssertions; }

// The start-up moves into the program's own folder; a fuzzer stays where it was started so that
// relative corpus paths keep working.
inline void InitializeOnce() {
  char* startedIn = getcwd(nullptr, 0);
  InitializeBaseUnits();
  if (startedIn && chdir(startedIn) != 0) std::abort();
  std::free(startedIn);
  SetAssertProc(CountAssertion);
}

// The presentation units after the imaging units, for the targets that open shows.
inline void InitializePresentationOnce() {
  static const bool started =
      (InitializeOnce(), InitializeImagingUnits(), InitializePresentationUnits(), true);
  (void)started;
}

// The fuzz input as a memory stream at position 0.
inline TRef<TMemoryStream> StreamOf(const uint8_t* data, size_t size) {
  TRef<TMemoryStream> stream(new TMemoryStream);
  if (size) stream->WRITE(std::span<const uint8_t>(data, size), static_cast<int32_t>(size));
  stream->SETPOSITION(0);
  return stream;
}

}  // namespace sp::fuzz
