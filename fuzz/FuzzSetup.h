// Start-up shared by the fuzz targets: the base units come up once, and assertion lines (which
// malformed input is expected to cause) are counted instead of printed.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/AssertHook.h"
#include "base/BaseUnits.h"

namespace sp::fuzz {

inline int gAssertions = 0;

inline void CountAssertion(std::string_view, std::string_view, int, uintptr_t) { ++gAssertions; }

inline void InitializeOnce() {
  InitializeBaseUnits();
  SetAssertProc(CountAssertion);
}

}  // namespace sp::fuzz
