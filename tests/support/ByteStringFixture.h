// Byte strings made from literal bytes, for the byte-string tests.
#pragma once

#include <string_view>

#include "base/text/mvByteString.h"

namespace sp::test {

inline TByteString Bs(std::string_view bytes) {
  return BYTESTRING(TBYTEDYNARRAY(bytes.begin(), bytes.end()));
}

inline std::string Text(const TByteString& bs) {
  auto view = bs.VIEW();
  return std::string(view.begin(), view.end());
}

}  // namespace sp::test
